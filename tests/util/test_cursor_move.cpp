// How a fetch orientation moves a cursor's window, the one decision both cursor records follow:
// a target left to the layer below (rows not yet counted, or handed down in the slot's start
// word) lands, once counted, where the counted rules put it; and what each cursor kind does with
// an orientation from where it stands.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>

#include "util/cursor_move.h"
#include "util/errtable.h"

namespace {

std::string Text(const RowsetTarget& t) {
    static const char* const names[] = {"none", "before", "after", "row", "last", "from end", "kept"};
    return std::string(names[int(t.place)]) + " " + std::to_string(t.row) + (t.firstRowset ? " 01S06" : "");
}

// Every orientation from every place over results of 0 to 12 rows: the target made without the
// count, resolved once the count is known, is the one made with it; through the slot's start
// word the lower layer reads the same place and row.
TEST(CursorMove, UncountedTargetsLandWhereTheCountedRulesPutThem) {
    const uint16_t orientations[] = {SQL_FETCH_NEXT,     SQL_FETCH_PRIOR,    SQL_FETCH_FIRST,   SQL_FETCH_LAST,
                                     SQL_FETCH_ABSOLUTE, SQL_FETCH_RELATIVE, SQL_FETCH_BOOKMARK};
    int uncounted = 0;
    for (int64_t N = 0; N <= 12; ++N)
        for (int64_t n = 1; n <= 7; n += 2)
            for (int64_t cur = -1; cur <= N; ++cur) {
                const int32_t place = cur < 0 ? kCursorAfterLast : cur == 0 ? kCursorBeforeFirst : 1;
                for (uint16_t o : orientations)
                    for (int64_t off = -16; off <= 16; ++off) {
                        const int64_t c = cur < 1 ? 0 : cur;
                        const RowsetTarget counted = CursorScrollTarget(o, off, place, c, n, n, N);
                        const RowsetTarget open = CursorScrollTarget(o, off, place, c, n, n, -1);
                        const std::string where = "orientation " + std::to_string(o) + " offset " +
                                                  std::to_string(off) + " cur " + std::to_string(cur) + " N " +
                                                  std::to_string(N) + " n " + std::to_string(n) + ": " + Text(open);
                        if (open.place == RowsetPlace::kLastRowset || open.place == RowsetPlace::kFromEnd) ++uncounted;
                        const RowsetTarget resolved = RowsetCounted(open, N, n);
                        ASSERT_EQ(Text(counted), Text(resolved)) << where;
                        if (open.place == RowsetPlace::kBeforeStart || open.place == RowsetPlace::kAfterEnd) continue;
                        const RowsetTarget below = RowsetCounted(RowsetOfSlotStart(RowsetSlotStart(open, off)), N, n);
                        ASSERT_EQ(int(counted.place), int(below.place)) << where;
                        if (counted.place == RowsetPlace::kRow) {
                            ASSERT_EQ(counted.row, below.row) << where;
                        }
                    }
            }
    EXPECT_GT(uncounted, 1000);
}

CursorWindow Window(int32_t current, uint32_t first, uint32_t prev, int32_t total) {
    CursorWindow w;
    std::memset(&w, 0, sizeof w);
    w.Reset();
    w.SetResultRows(total);
    if (first != 0) w.RowsetFrom(first);
    if (current == kCursorBeforeFirst || current == kCursorAfterLast) w.SetPos(current);
    w.NextMovesBy(prev);
    return w;
}

struct MoveCase {
    const char* what;
    CursorKind kind;
    uint16_t orientation;
    int64_t offset;
    int32_t current;  // kCursorBeforeFirst, kCursorAfterLast, or 1 on the rowset from row 6
    uint32_t answer;
    uint16_t down;  // the orientation handed down when the slot is called
    RowsetPlace place;
    int64_t row;
    bool shortIsFirst;
};

constexpr int32_t kOn = 1;
constexpr int64_t kHuge = int64_t(INT32_MAX) + 1;

class FetchMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FetchMoves, AnswerOrSlotAsTheKindSays) {
    const MoveCase& t = GetParam();
    // Rows 6 to 10 of 20 fetched last (rowsets of 5), unless before the start or after the end.
    const CursorWindow w = Window(t.current, t.current == kOn ? 6 : 0, 5, 20);
    const FetchMove m = CursorFetchMove(t.kind, t.orientation, t.offset, w, 5);
    EXPECT_EQ(t.answer, m.answer) << t.what;
    EXPECT_EQ(int(t.place), int(m.target.place)) << t.what;
    if (t.answer == 0) {
        EXPECT_EQ(t.down, m.orientation) << t.what;
    }
    if (t.place == RowsetPlace::kRow) {
        EXPECT_EQ(t.row, m.target.row) << t.what;
    }
    EXPECT_EQ(t.shortIsFirst, m.target.shortIsFirst) << t.what;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FetchMoves,
    ::testing::Values(MoveCase{"forward-only next", CursorKind::kForwardOnly, SQL_FETCH_NEXT, 0, kOn, 0, SQL_FETCH_NEXT,
                               RowsetPlace::kRow, 11, false},
                      MoveCase{"forward-only next from before the start", CursorKind::kForwardOnly, SQL_FETCH_NEXT, 0,
                               kCursorBeforeFirst, 0, SQL_FETCH_NEXT, RowsetPlace::kRow, 1, false},
                      MoveCase{"forward-only stays after the end", CursorKind::kForwardOnly, SQL_FETCH_NEXT, 0,
                               kCursorAfterLast, kErrNoData, 0, RowsetPlace::kNone, 0, false},
                      MoveCase{"forward-only prior", CursorKind::kForwardOnly, SQL_FETCH_PRIOR, 0, kOn,
                               kErrFetchTypeRange, 0, RowsetPlace::kNone, 0, false},
                      MoveCase{"counted absolute 3", CursorKind::kCounted, SQL_FETCH_ABSOLUTE, 3, kOn, 0,
                               SQL_FETCH_ABSOLUTE, RowsetPlace::kRow, 3, false},
                      MoveCase{"counted bookmark goes down as absolute", CursorKind::kCounted, SQL_FETCH_BOOKMARK, 4,
                               kOn, 0, SQL_FETCH_ABSOLUTE, RowsetPlace::kRow, 4, false},
                      MoveCase{"counted relative past the end", CursorKind::kCounted, SQL_FETCH_RELATIVE, 30, kOn,
                               kErrNoData, 0, RowsetPlace::kAfterEnd, 0, false},
                      MoveCase{"counted prior from row 6", CursorKind::kCounted, SQL_FETCH_PRIOR, 0, kOn, 0,
                               SQL_FETCH_PRIOR, RowsetPlace::kRow, 1, false},
                      MoveCase{"counted absolute below the slot's word", CursorKind::kCounted, SQL_FETCH_ABSOLUTE,
                               -kHuge, kOn, kErrNoData, 0, RowsetPlace::kBeforeStart, 0, false},
                      MoveCase{"mixed next from before the start is first", CursorKind::kMixed, SQL_FETCH_NEXT, 0,
                               kCursorBeforeFirst, 0, SQL_FETCH_FIRST, RowsetPlace::kKept, 0, false},
                      MoveCase{"mixed prior from after the end is the last rowset", CursorKind::kMixed, SQL_FETCH_PRIOR,
                               kHuge, kCursorAfterLast, 0, SQL_FETCH_LAST, RowsetPlace::kKept, 0, true},
                      MoveCase{"mixed relative into the result from before it", CursorKind::kMixed, SQL_FETCH_RELATIVE,
                               3, kCursorBeforeFirst, kErrMixedRowNumbers, 0, RowsetPlace::kNone, 0, false},
                      MoveCase{"mixed relative further out stays", CursorKind::kMixed, SQL_FETCH_RELATIVE, 3,
                               kCursorAfterLast, kErrNoData, 0, RowsetPlace::kNone, 0, false},
                      MoveCase{"mixed absolute", CursorKind::kMixed, SQL_FETCH_ABSOLUTE, 3, kOn, kErrMixedRowNumbers, 0,
                               RowsetPlace::kNone, 0, false},
                      MoveCase{"mixed relative beyond the slot's word", CursorKind::kMixed, SQL_FETCH_RELATIVE, kHuge,
                               kOn, kErrRowRange, 0, RowsetPlace::kNone, 0, false},
                      MoveCase{"mixed prior from before the start stays", CursorKind::kMixed, SQL_FETCH_PRIOR, 0,
                               kCursorBeforeFirst, kErrNoData, 0, RowsetPlace::kNone, 0, false},
                      MoveCase{"dynamic relative into the result from before it", CursorKind::kDynamic,
                               SQL_FETCH_RELATIVE, 3, kCursorBeforeFirst, 0, SQL_FETCH_RELATIVE, RowsetPlace::kKept, 0,
                               false},
                      MoveCase{"dynamic absolute", CursorKind::kDynamic, SQL_FETCH_ABSOLUTE, 3, kOn, kErrFetchTypeRange,
                               0, RowsetPlace::kNone, 0, false},
                      MoveCase{"dynamic next after the end stays", CursorKind::kDynamic, SQL_FETCH_NEXT, 0,
                               kCursorAfterLast, kErrNoData, 0, RowsetPlace::kNone, 0, false},
                      MoveCase{"dynamic prior from after the end is the last rowset", CursorKind::kDynamic,
                               SQL_FETCH_PRIOR, 0, kCursorAfterLast, 0, SQL_FETCH_LAST, RowsetPlace::kKept, 0, true},
                      MoveCase{"an unknown kind", CursorKind::kUnknown, SQL_FETCH_NEXT, 0, kOn, kErrNotCapable, 0,
                               RowsetPlace::kNone, 0, false}),
    [](const auto& info) {
        std::string n;
        for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST(CursorMove, KindsOfCursorTypes) {
    EXPECT_EQ(int(CursorKind::kForwardOnly), int(CursorKindOf(SQL_CURSOR_FORWARD_ONLY, 0)));
    EXPECT_EQ(int(CursorKind::kCounted), int(CursorKindOf(SQL_CURSOR_STATIC, 9)));
    EXPECT_EQ(int(CursorKind::kCounted), int(CursorKindOf(SQL_CURSOR_KEYSET_DRIVEN, 0)));
    EXPECT_EQ(int(CursorKind::kMixed), int(CursorKindOf(SQL_CURSOR_KEYSET_DRIVEN, 10)));
    EXPECT_EQ(int(CursorKind::kDynamic), int(CursorKindOf(SQL_CURSOR_DYNAMIC, 0)));
    EXPECT_EQ(int(CursorKind::kUnknown), int(CursorKindOf(77, 0)));
}

}  // namespace
