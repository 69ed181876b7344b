// Every fetch orientation of static, keyset-driven, mixed and dynamic cursors through the Driver
// Manager, held against ODBC's cursor-positioning rules (tests/support/scroll_model.h) over
// results of 0 to 23 rows and rowsets of 1 to 100: rows, rows fetched, statuses, 01S06, and where
// a fetch that finds no data leaves the cursor (the NEXT after it).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "results_fixture.h"
#include "tests/support/scroll_model.h"

namespace resultstest {
namespace {

using tvtest::OdbcScrollRule;
using tvtest::ScrollOutcome;
using tvtest::ScrollPlace;

struct RulesKind {
    const char* name;
    SQLULEN type;
    int keysetExtra;   // a mixed cursor's keyset size is the rowset size plus this; -1 none
    bool byRowNumber;  // ABSOLUTE, BOOKMARK, and RELATIVE into the result from outside it
};

constexpr RulesKind kKinds[] = {
    {"static", SQL_CURSOR_STATIC, -1, true},
    {"keyset", SQL_CURSOR_KEYSET_DRIVEN, -1, true},
    {"mixed", SQL_CURSOR_KEYSET_DRIVEN, 3, false},
    {"dynamic", SQL_CURSOR_DYNAMIC, -1, false},
};

class ScrollRules : public ResultsTest {
protected:
    static constexpr int kMaxRowset = 100;
    SQLINTEGER ids[kMaxRowset] = {};
    SQLLEN idLen[kMaxRowset] = {};
    SQLUSMALLINT status[kMaxRowset] = {};
    SQLULEN fetched = 0;
    SQLLEN fetchBookmark = 0;
    std::string t;

    void TearDown() override {
        if (stmt) Release();
        ResultsTest::TearDown();
    }
    void SetAttr(SQLINTEGER attr, SQLULEN v) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, attr, reinterpret_cast<SQLPOINTER>(v), 0))) << Diag();
    }
    // This build's table of the name made afresh, with ids 1 to rows.
    void MakeIds(const std::string& base, int rows) {
        t = Make(base, "id integer not null primary key");
        Fill(rows);
    }
    void Fill(int rows) {
        Must("delete from " + t);
        for (int i = 1; i <= rows; ++i) Must("insert into " + t + " values (" + std::to_string(i) + ")");
    }
    // keysetFor: the largest rowset the cursor will read (n by default).
    void Open(const RulesKind& k, int n, int keysetFor = 0) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SetAttr(SQL_ATTR_CURSOR_TYPE, k.type);
        SetAttr(SQL_ATTR_KEYSET_SIZE, k.keysetExtra < 0 ? 0 : SQLULEN((keysetFor ? keysetFor : n) + k.keysetExtra));
        SetAttr(SQL_ATTR_USE_BOOKMARKS, k.byRowNumber ? SQL_UB_VARIABLE : SQL_UB_OFF);
        SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(n));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &fetchBookmark, 0));
        ASSERT_EQ(SQL_SUCCESS, Exec("select id from " + t + " order by id")) << Diag();
        SQLULEN granted = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &granted, 0, nullptr));
        ASSERT_EQ(k.type, granted) << k.name;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, ids, sizeof(SQLINTEGER), idLen));
    }

    struct Step {
        SQLSMALLINT orientation;
        SQLLEN offset;
    };

    // Fetches as asked and checks the answer against the rules; `at` moves on as they say.
    // p: the rowset size of the fetch before (NEXT steps over that many rows); n by default.
    void Check(const Step& s, ScrollPlace& at, int N, int n, const std::string& trail, int p = 0) {
        for (int i = 0; i < n; ++i) {
            ids[i] = -1;
            status[i] = 0xEEEE;
        }
        fetched = SQLULEN(kPoison());
        int64_t bookmarkRow = 0;
        if (s.orientation == SQL_FETCH_BOOKMARK) {
            // The bookmark of the current rowset's first row, read from column 0.
            ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << trail << Diag();
            SQLLEN len = 0;
            ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 0, SQL_C_VARBOOKMARK, &fetchBookmark, sizeof fetchBookmark, &len))
                << trail << Diag();
            bookmarkRow = at.start;
        }
        const ScrollOutcome want = OdbcScrollRule(at, s.orientation, s.offset, N, n, p ? p : n, bookmarkRow);
        const SQLRETURN rc = SQLFetchScroll(stmt, s.orientation, s.offset);
        const std::string what =
            trail + " -> expected " + tvtest::PlaceText(want.place) + (want.firstRowset ? " with 01S06" : "") + ": ";
        if (want.place.kind != ScrollPlace::kOn) {
            ASSERT_EQ(SQL_NO_DATA, rc) << what << Diag();
            EXPECT_EQ(0u, fetched) << what;
        } else {
            ASSERT_EQ(want.firstRowset ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS, rc) << what << Diag();
            if (want.firstRowset) {
                EXPECT_EQ("01S06", Diag().substr(0, 5)) << what;
            }
            const int64_t count = std::min<int64_t>(n, N - want.place.start + 1);
            ASSERT_EQ(SQLULEN(count), fetched) << what;
            for (int i = 0; i < n; ++i) {
                if (i < count) {
                    ASSERT_EQ(want.place.start + i, ids[i]) << what << "row " << i;
                    ASSERT_EQ(SQL_ROW_SUCCESS, status[i]) << what << "row " << i;
                } else {
                    ASSERT_EQ(SQL_ROW_NOROW, status[i]) << what << "row " << i;
                }
            }
        }
        at = want.place;
    }

    void Walk(const RulesKind& k) {
        t = Table(std::string("scrrules_") + k.name);
        Exec("drop table " + t);
        SQLFreeStmt(stmt, SQL_CLOSE);
        Must("create table " + t + " (id integer not null primary key)");
        tables.push_back(t);
        for (int N : {0, 1, 7, 23}) {
            Fill(N);
            for (int n : {1, 5, 7, 10, 100}) {
                Open(k, n);
                if (HasFatalFailure()) return;
                // Places to move from: the first rowset, one inside, the last, after the end and
                // before the start (each reached by a fetch the rules also check).
                std::vector<std::vector<Step>> setups = {
                    {{SQL_FETCH_FIRST, 0}},
                    {{SQL_FETCH_FIRST, 0}, {SQL_FETCH_RELATIVE, 3}},
                    {{SQL_FETCH_LAST, 0}},
                    {{SQL_FETCH_LAST, 0}, {SQL_FETCH_NEXT, 0}, {SQL_FETCH_NEXT, 0}},
                    {{SQL_FETCH_FIRST, 0}, {SQL_FETCH_PRIOR, 0}},
                };
                std::vector<Step> moves = {
                    {SQL_FETCH_NEXT, 0},          {SQL_FETCH_PRIOR, 0},     {SQL_FETCH_FIRST, 0},
                    {SQL_FETCH_LAST, 0},          {SQL_FETCH_RELATIVE, -1}, {SQL_FETCH_RELATIVE, -n},
                    {SQL_FETCH_RELATIVE, -n - 1}, {SQL_FETCH_RELATIVE, -2}, {SQL_FETCH_RELATIVE, 0},
                    {SQL_FETCH_RELATIVE, 1},      {SQL_FETCH_RELATIVE, n},  {SQL_FETCH_RELATIVE, N},
                };
                if (k.byRowNumber) {
                    for (SQLLEN off : {SQLLEN(-N - 1), SQLLEN(-n), SQLLEN(-1), SQLLEN(0), SQLLEN(1), SQLLEN(N),
                                       SQLLEN(N + 1), SQLLEN(-N - n), SQLLEN(-N - n - 1), SQLLEN(-N + 2)})
                        moves.push_back({SQL_FETCH_ABSOLUTE, off});
                    for (SQLLEN off : {SQLLEN(-3), SQLLEN(0), SQLLEN(2), SQLLEN(-n)})
                        moves.push_back({SQL_FETCH_BOOKMARK, off});
                }
                ScrollPlace at;
                for (const auto& setup : setups)
                    for (const Step& m : moves) {
                        std::string trail =
                            std::string(k.name) + " N " + std::to_string(N) + " n " + std::to_string(n) + ":";
                        for (const Step& s : setup) {
                            trail += " " + std::to_string(s.orientation) + "/" + std::to_string(s.offset);
                            Check(s, at, N, n, trail);
                            if (HasFatalFailure()) return;
                        }
                        // A bookmark names a row the cursor stands on; a mixed cursor numbers no rows
                        // from outside the result (an empty one's before and after are alike).
                        if (m.orientation == SQL_FETCH_BOOKMARK && at.kind != ScrollPlace::kOn) continue;
                        if (k.keysetExtra >= 0 && m.orientation == SQL_FETCH_RELATIVE && at.kind != ScrollPlace::kOn &&
                            (N == 0 || (at.kind == ScrollPlace::kBefore && m.offset > 0) ||
                             (at.kind == ScrollPlace::kAfter && m.offset < 0)))
                            continue;
                        trail += " then " + std::to_string(m.orientation) + "/" + std::to_string(m.offset);
                        Check(m, at, N, n, trail);
                        if (HasFatalFailure()) return;
                        trail += " then next";
                        Check({SQL_FETCH_NEXT, 0}, at, N, n, trail);
                        if (HasFatalFailure()) return;
                    }
            }
        }
    }
};

TEST_P(ScrollRules, StaticCursorsFollowOdbcsPositioningRules) { Walk(kKinds[0]); }
TEST_P(ScrollRules, KeysetCursorsFollowOdbcsPositioningRules) { Walk(kKinds[1]); }
TEST_P(ScrollRules, MixedCursorsFollowOdbcsPositioningRules) { Walk(kKinds[2]); }
TEST_P(ScrollRules, DynamicCursorsFollowOdbcsPositioningRules) { Walk(kKinds[3]); }

// The loop of the report: stepping back a rowset at a time from anywhere ends before the start.
TEST_P(ScrollRules, SteppingBackEndsOnEveryScrollableCursor) {
    MakeIds("scrrules_back", 12);
    for (const RulesKind& k : kKinds) {
        Open(k, 5);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_LAST, 0)) << k.name << Diag();
        int steps = 0;
        SQLRETURN rc;
        while ((rc = SQLFetchScroll(stmt, SQL_FETCH_RELATIVE, -1)) != SQL_NO_DATA && steps < 50) {
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << k.name << Diag();
            ++steps;
        }
        EXPECT_EQ(7, steps) << k.name;  // rows 7, 6, ... 1, then before the start
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << k.name << Diag();
        EXPECT_EQ(1, ids[0]) << k.name;
        EXPECT_EQ(5u, fetched) << k.name;
    }
}

// SQL_ATTR_ROW_ARRAY_SIZE changed between fetches: NEXT steps over the rows of the fetch before,
// every other orientation (and the NEXT after it) works with the new size; on every kind, from
// each place, for a size grown and shrunk.
TEST_P(ScrollRules, ARowsetSizeChangedBetweenFetchesFollowsTheRules) {
    const int N = 11;
    MakeIds("scrrules_resize", N);
    const Step setups[][2] = {
        {{SQL_FETCH_FIRST, 0}, {SQL_FETCH_RELATIVE, 0}}, {{SQL_FETCH_FIRST, 0}, {SQL_FETCH_RELATIVE, 2}},
        {{SQL_FETCH_LAST, 0}, {SQL_FETCH_RELATIVE, 0}},  {{SQL_FETCH_LAST, 0}, {SQL_FETCH_NEXT, 0}},
        {{SQL_FETCH_FIRST, 0}, {SQL_FETCH_PRIOR, 0}},
    };
    const Step moves[] = {
        {SQL_FETCH_NEXT, 0},      {SQL_FETCH_PRIOR, 0},    {SQL_FETCH_LAST, 0},
        {SQL_FETCH_RELATIVE, -1}, {SQL_FETCH_RELATIVE, 3}, {SQL_FETCH_RELATIVE, -4},
    };
    for (const RulesKind& k : kKinds)
        for (const auto& sizes : {std::pair{4, 2}, std::pair{2, 5}, std::pair{1, 7}, std::pair{6, 1}})
            for (const auto& setup : setups)
                for (const Step& m : moves) {
                    const auto [from, to] = sizes;
                    Open(k, from, std::max(from, to));
                    if (HasFatalFailure()) return;
                    std::string trail =
                        std::string(k.name) + " rowset " + std::to_string(from) + " then " + std::to_string(to) + ":";
                    ScrollPlace at;
                    for (const Step& s : setup) {
                        trail += " " + std::to_string(s.orientation) + "/" + std::to_string(s.offset);
                        Check(s, at, N, from, trail);
                        if (HasFatalFailure()) return;
                    }
                    // A mixed cursor numbers no rows from outside the result.
                    if (k.keysetExtra >= 0 && m.orientation == SQL_FETCH_RELATIVE && at.kind != ScrollPlace::kOn)
                        continue;
                    SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(to));
                    trail += " then " + std::to_string(m.orientation) + "/" + std::to_string(m.offset);
                    Check(m, at, N, to, trail, from);
                    if (HasFatalFailure()) return;
                    trail += " then next";
                    Check({SQL_FETCH_NEXT, 0}, at, N, to, trail);
                    if (HasFatalFailure()) return;
                }
}

INSTANTIATE_TEST_SUITE_P(Builds, ScrollRules, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
