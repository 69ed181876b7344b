// The cursor layer's states of a statement move only through their named moves; a move that would
// make them contradict each other stops a Debug build where it is made.
#include <gtest/gtest.h>

#include "scrs/sc_layerflags.h"
#include "util/dataset.h"

namespace {

TEST(LayerFlags, MovesLeaveTheStatesTheyName) {
    SCS_Cursor c{};
    SCS_LayerSetPrepared(&c);
    SCS_LayerResultCached(&c);
    EXPECT_EQ(c.layerFlags, kScsLPrepared | kScsLResultCached);
    // Closing takes the set-up and the cached rows; the next execute makes them again.
    SCS_LayerCursorClosed(&c);
    EXPECT_EQ(c.layerFlags, kScsLReprepare);
    SCS_LayerReprepared(&c);
    SCS_LayerSetPrepared(&c);
    EXPECT_EQ(c.layerFlags, kScsLPrepared);
    c.posRowCount = 3;
    SCS_LayerPosCounted(&c);
    c.posRowCount = -1;
    SCS_LayerPosCountDropped(&c);
    SCS_LayerCursorClosed(&c);
    SCS_LayerToCatalog(&c);  // a catalog result needs no set-up of its own
    EXPECT_EQ(c.layerFlags, kScsLPrepared);
    SCS_LayerUnprepare(&c);
    EXPECT_EQ(c.layerFlags, 0u);
    EXPECT_TRUE(SCS_LayerFlagsSound(&c));
}

TEST(LayerFlagsDeathTest, MovesOutOfOrderStopADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "invariants are checked in Debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SCS_Cursor c{};
    EXPECT_DEATH(SCS_LayerReprepared(&c), "");  // nothing waits to be set up again
    EXPECT_DEATH(SCS_LayerParamsKept(&c), "");  // no values kept
    c.posRowCount = -1;
    EXPECT_DEATH(SCS_LayerPosCounted(&c), "");  // no count recorded
    SCS_LayerCursorClosed(&c);
    EXPECT_DEATH(SCS_LayerSetPrepared(&c), "");  // set up while it waits to be set up again
    Dataset kept{};
    c.keptParams = &kept;
    EXPECT_DEATH(SCS_LayerParamsDropped(&c), "");  // the values still there
#endif
}

}  // namespace
