// The scroll fetch's target on the ODBC side's cursor record: the start, and whether the fetch
// lands before the start, after the end or on the first rowset for one that overlapped the start.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <sqlext.h>

#include "util/cursor_move.h"
#include "tests/support/scroll_model.h"

namespace {

struct TargetCase {
    const char* what;
    uint16_t orientation;
    int64_t offset;
    int32_t at;  // kCursorBeforeFirst, kCursorAfterLast, or 1 on the rowset from cur
    int64_t cur, n, p, total;
    int64_t start;
    RowsetPlace place;
    bool firstRowset;
};

class ScrollTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ScrollTarget, GivesTheStartAndPlace) {
    const TargetCase& t = GetParam();
    const RowsetTarget got = CursorScrollTarget(t.orientation, t.offset, t.at, t.cur, t.n, t.p, t.total);
    EXPECT_EQ(int(t.place), int(got.place)) << t.what;
    if (t.place != RowsetPlace::kBeforeStart && t.place != RowsetPlace::kAfterEnd) {
        EXPECT_EQ(t.start, got.row) << t.what;
    }
    EXPECT_EQ(t.firstRowset, got.firstRowset) << t.what;
}

// Ten rows in rowsets of four unless said otherwise; -1 is a row count not yet known.
constexpr int32_t kOn = 1;
INSTANTIATE_TEST_SUITE_P(
    Orientations, ScrollTarget,
    ::testing::Values(
        TargetCase{"next inside", SQL_FETCH_NEXT, 0, kOn, 1, 4, 4, 10, 5, RowsetPlace::kRow, false},
        TargetCase{"next onto a partial end", SQL_FETCH_NEXT, 0, kOn, 5, 4, 4, 10, 9, RowsetPlace::kRow, false},
        TargetCase{"next past the end", SQL_FETCH_NEXT, 0, kOn, 9, 4, 4, 10, 0, RowsetPlace::kAfterEnd, false},
        TargetCase{"next by the previous size", SQL_FETCH_NEXT, 0, kOn, 1, 4, 2, 10, 3, RowsetPlace::kRow, false},
        TargetCase{"next, rows not yet counted", SQL_FETCH_NEXT, 0, kOn, 1, 4, 4, -1, 5, RowsetPlace::kRow, false},
        TargetCase{"next from before the start", SQL_FETCH_NEXT, 0, kCursorBeforeFirst, 0, 4, 4, 10, 1,
                   RowsetPlace::kRow, false},
        TargetCase{"first", SQL_FETCH_FIRST, 0, kOn, 7, 4, 4, 10, 1, RowsetPlace::kRow, false},
        TargetCase{"last", SQL_FETCH_LAST, 0, kOn, 1, 4, 4, 10, 7, RowsetPlace::kRow, false},
        TargetCase{"last of fewer rows than a rowset", SQL_FETCH_LAST, 0, kOn, 1, 4, 4, 2, 1, RowsetPlace::kRow, false},
        TargetCase{"last, rows not yet counted", SQL_FETCH_LAST, 0, kOn, 0, 4, 4, -1, 0, RowsetPlace::kLastRowset,
                   false},
        TargetCase{"prior inside", SQL_FETCH_PRIOR, 0, kOn, 7, 4, 4, 10, 3, RowsetPlace::kRow, false},
        TargetCase{"prior overlapping the start", SQL_FETCH_PRIOR, 0, kOn, 3, 4, 4, 10, 1, RowsetPlace::kRow, true},
        TargetCase{"prior from the first row", SQL_FETCH_PRIOR, 0, kOn, 1, 4, 4, 10, 0, RowsetPlace::kBeforeStart,
                   false},
        TargetCase{"prior from after the end of fewer rows than a rowset", SQL_FETCH_PRIOR, 0, kCursorAfterLast, 0, 10,
                   10, 7, 1, RowsetPlace::kRow, true},
        TargetCase{"absolute 0", SQL_FETCH_ABSOLUTE, 0, kOn, 5, 4, 4, 10, 0, RowsetPlace::kBeforeStart, false},
        TargetCase{"absolute 3", SQL_FETCH_ABSOLUTE, 3, kOn, 5, 4, 4, 10, 3, RowsetPlace::kRow, false},
        TargetCase{"absolute -1", SQL_FETCH_ABSOLUTE, -1, kOn, 5, 4, 4, 10, 10, RowsetPlace::kRow, false},
        TargetCase{"absolute -11", SQL_FETCH_ABSOLUTE, -11, kOn, 5, 4, 4, 10, 0, RowsetPlace::kBeforeStart, false},
        TargetCase{"absolute -3 of two rows", SQL_FETCH_ABSOLUTE, -3, kOn, 1, 4, 4, 2, 1, RowsetPlace::kRow, true},
        TargetCase{"absolute -9 of seven rows in rowsets of ten", SQL_FETCH_ABSOLUTE, -9, kOn, 1, 10, 10, 7, 1,
                   RowsetPlace::kRow, true},
        TargetCase{"absolute -28 of 23 rows in rowsets of 100", SQL_FETCH_ABSOLUTE, -28, kOn, 1, 100, 100, 23, 1,
                   RowsetPlace::kRow, true},
        TargetCase{"absolute -3, rows not yet counted", SQL_FETCH_ABSOLUTE, -3, kOn, 1, 4, 4, -1, -3,
                   RowsetPlace::kFromEnd, false},
        TargetCase{"absolute 11", SQL_FETCH_ABSOLUTE, 11, kOn, 1, 4, 4, 10, 0, RowsetPlace::kAfterEnd, false},
        TargetCase{"relative -1 from the first row", SQL_FETCH_RELATIVE, -1, kOn, 1, 5, 5, 10, 0,
                   RowsetPlace::kBeforeStart, false},
        TargetCase{"relative -2 from the first row", SQL_FETCH_RELATIVE, -2, kOn, 1, 4, 4, 10, 0,
                   RowsetPlace::kBeforeStart, false},
        TargetCase{"relative -6 from row 4 by more than a rowset", SQL_FETCH_RELATIVE, -6, kOn, 4, 5, 5, 10, 0,
                   RowsetPlace::kBeforeStart, false},
        TargetCase{"relative -5 from row 4 within a rowset", SQL_FETCH_RELATIVE, -5, kOn, 4, 5, 5, 10, 1,
                   RowsetPlace::kRow, true},
        TargetCase{"relative -8 from row 3", SQL_FETCH_RELATIVE, -8, kOn, 3, 4, 4, 10, 0, RowsetPlace::kBeforeStart,
                   false},
        TargetCase{"relative 3", SQL_FETCH_RELATIVE, 3, kOn, 2, 4, 4, 10, 5, RowsetPlace::kRow, false},
        TargetCase{"bookmark before row 1", SQL_FETCH_BOOKMARK, 0, kOn, 16, 5, 5, 20, 0, RowsetPlace::kBeforeStart,
                   false},
        TargetCase{"resume is not a target", uint16_t(7), 0, kOn, 2, 4, 4, 10, 0, RowsetPlace::kNone, false}),
    [](const auto& info) {
        std::string n;
        for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// With the row count known, every orientation from every place lands where ODBC's table says.
TEST(ScrollTargetRules, EveryOrientationFromEveryPlaceFollowsOdbcsTable) {
    using tvtest::ScrollPlace;
    const uint16_t orientations[] = {SQL_FETCH_NEXT,     SQL_FETCH_PRIOR,    SQL_FETCH_FIRST,   SQL_FETCH_LAST,
                                     SQL_FETCH_ABSOLUTE, SQL_FETCH_RELATIVE, SQL_FETCH_BOOKMARK};
    int checked = 0;
    for (int64_t N = 0; N <= 12; ++N)
        for (int64_t n = 1; n <= 7; ++n)
            for (int64_t p = 1; p <= 7; p += 3)
                for (int64_t cur = -1; cur <= N; ++cur) {
                    // cur -1: after the end, 0: before the start, else on the rowset from cur.
                    const ScrollPlace at = cur < 0    ? ScrollPlace{ScrollPlace::kAfter, 0}
                                           : cur == 0 ? ScrollPlace{ScrollPlace::kBefore, 0}
                                                      : ScrollPlace{ScrollPlace::kOn, cur};
                    const int32_t place = cur < 0 ? kCursorAfterLast : cur == 0 ? kCursorBeforeFirst : kOn;
                    for (uint16_t o : orientations)
                        for (int64_t off = -16; off <= 16; ++off) {
                            // A bookmark names row 1..N; the driver is given its row plus the offset.
                            const int64_t bm = N ? 1 + (off + 16) % N : 0;
                            const tvtest::ScrollOutcome want = tvtest::OdbcScrollRule(at, o, off, N, n, p, bm);
                            const RowsetTarget got = CursorScrollTarget(o, o == SQL_FETCH_BOOKMARK ? bm + off : off,
                                                                        place, cur < 1 ? 0 : cur, n, p, N);
                            ScrollPlace gotPlace{ScrollPlace::kOn, got.row};
                            if (got.place == RowsetPlace::kBeforeStart) gotPlace = {ScrollPlace::kBefore, 0};
                            if (got.place == RowsetPlace::kAfterEnd) gotPlace = {ScrollPlace::kAfter, 0};
                            const std::string where = "orientation " + std::to_string(o) + " offset " +
                                                      std::to_string(off) + " from " + tvtest::PlaceText(at) + " N " +
                                                      std::to_string(N) + " n " + std::to_string(n) + " p " +
                                                      std::to_string(p);
                            // Counted rows name every place: none is left to the layer below.
                            ASSERT_TRUE(got.place == RowsetPlace::kRow || got.place == RowsetPlace::kBeforeStart ||
                                        got.place == RowsetPlace::kAfterEnd)
                                << where;
                            ASSERT_EQ(tvtest::PlaceText(want.place), tvtest::PlaceText(gotPlace)) << where;
                            ASSERT_EQ(want.firstRowset, got.firstRowset) << where;
                            ++checked;
                        }
                }
    EXPECT_GT(checked, 100000);
}

}  // namespace
