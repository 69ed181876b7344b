// Calls beside the scrollable cursors' main roads, through the Driver Manager on each cursor kind:
// SQLCancel of a row operation that waits for column values, fetches by bookmarks the cursor
// never gave or of deleted rows, the cursor answers of SQLGetInfo tried bit by bit, rows in error
// in the middle of a rowset, SQLRowCount after row operations, SQLGetData on a deleted row, and
// SQLMoreResults and SQLExtendedFetch on a scrollable cursor. Every change is read back on
// another connection.
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rowops_fixture.h"

namespace resultstest {
namespace {

struct Kind {
    SQLULEN type;
    SQLULEN keysetSize;
    const char* what;
    bool bulk;  // SQLBulkOperations is offered
};

class ScrollNeighbours : public RowsetRowOps {
protected:
    ScrollNeighbours() : RowsetRowOps("scrnb") {}
    // A fresh table and a cursor of the kind over it, with rowsets of 3 rows.
    void Fresh(const Kind& k, SQLULEN concurrency, bool bookmarks = false) {
        Close();
        Reset();
        Open(k.type, concurrency, 3, k.keysetSize, bookmarks);
    }
    // The id of the current row, read by SQLGetData; -1 where the read fails.
    SQLINTEGER CurrentId() {
        SQLINTEGER id = -1;
        SQLLEN len = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_LONG, &id, 0, &len))) return -1;
        return id;
    }
};

constexpr Kind kChangeable[] = {
    {SQL_CURSOR_STATIC, 0, "static", true},
    {SQL_CURSOR_KEYSET_DRIVEN, 0, "keyset-driven", true},
    {SQL_CURSOR_KEYSET_DRIVEN, 4, "mixed, keyset of 4", false},
    {SQL_CURSOR_DYNAMIC, 0, "dynamic", false},
};

// A row operation's data-at-execution dialogue ended by SQLCancel: nothing changes, the cursor
// stays open on the row it stood on before the call, the next rowset follows the one fetched,
// and the same operation then runs to its end.
TEST_P(ScrollNeighbours, CancelOfARowOperationWaitingForDataKeepsTheCursor) {
    enum class Op { kUpdate, kAdd, kBulkAdd };
    struct Case {
        Op op;
        const char* what;
    };
    constexpr Case kOps[] = {{Op::kUpdate, "SQLSetPos(SQL_UPDATE)"},
                             {Op::kAdd, "SQLSetPos(SQL_ADD)"},
                             {Op::kBulkAdd, "SQLBulkOperations(SQL_ADD)"}};
    for (const Kind& k : kChangeable) {
        for (const Case& c : kOps) {
            if (c.op == Op::kBulkAdd && !k.bulk) continue;
            SCOPED_TRACE(std::string(k.what) + ", " + c.what);
            Fresh(k, SQL_CONCUR_LOCK);
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
            ASSERT_EQ((std::vector<SQLINTEGER>{4, 5, 6}), Ids(3));
            ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
            const SQLRETURN asked = [&] {
                switch (c.op) {
                    case Op::kUpdate:
                        SetName(1, "upd");
                        nameLen[1] = SQL_DATA_AT_EXEC;
                        return SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
                    case Op::kAdd:
                        ids[0] = 50;
                        idLen[0] = 0;
                        nameLen[0] = SQL_DATA_AT_EXEC;
                        return SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE);
                    case Op::kBulkAdd:
                        for (int i = 0; i < 3; ++i) {
                            ids[i] = 50 + i;
                            idLen[i] = 0;
                            nameLen[i] = SQL_DATA_AT_EXEC;
                        }
                        return SQLBulkOperations(stmt, SQL_ADD);
                }
                return SQLRETURN(SQL_ERROR);
            }();
            ASSERT_EQ(SQL_NEED_DATA, asked) << Diag();
            SQLPOINTER token = nullptr;
            ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "zz", SQL_NTS)) << Diag();
            EXPECT_EQ(SQL_SUCCESS, SQLCancel(stmt)) << Diag();
            EXPECT_EQ(Expected({}), Contents());
            // The cursor is open and on the row it stood on.
            EXPECT_EQ(6, CurrentId());
            ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
            EXPECT_EQ(4, CurrentId());
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
            EXPECT_EQ((std::vector<SQLINTEGER>{7, 8, 9}), Ids(3));
            // The operation runs afresh, its values given at once.
            if (c.op == Op::kUpdate) {
                SetName(1, "upd");
                ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
                EXPECT_EQ(Expected({{8, "8:upd:n8"}}), Contents());
            } else {
                SetName(0, "new");
                ids[0] = 50;
                idLen[0] = 0;
                ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE)) << Diag();
                EXPECT_EQ(Expected({}) + "50:new:- ", Contents());
            }
        }
    }
    Close();
}

// SQL_FETCH_BOOKMARK names its rowset by a bookmark the cursor gave. One it never gave, or
// none, is HY111 and leaves the cursor where it stood; a row's bookmark still names the row once
// the row is deleted, by the cursor or by another connection (SQL_BP_DELETE), and with an offset
// past either end of the result it finds no data.
TEST_P(ScrollNeighbours, FetchByBookmarkTakesOnlyTheBookmarksTheCursorGave) {
    for (const Kind& k : kChangeable) {
        if (!k.bulk) continue;  // the cursors with bookmarks
        SCOPED_TRACE(k.what);
        Close();
        Reset();
        Open(k.type, SQL_CONCUR_VALUES, 2, k.keysetSize, true);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 3)) << Diag();
        const SQLLEN mark3 = bm[0], mark4 = bm[1];
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 7)) << Diag();
        const SQLLEN mark7 = bm[0];
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 3)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << Diag();
        Other("delete from " + t + " where id = 7");
        const bool seesOthers = k.type != SQL_CURSOR_STATIC;
        // The bookmark: none (a null pointer), one read back from the cursor, or a number it never gave.
        struct Case {
            const char* what;
            bool pointer;
            SQLLEN mark;
            SQLLEN offset;
            SQLRETURN rc;
            std::vector<SQLUSMALLINT> statuses;  // HY111 where empty and rc is SQL_ERROR
            SQLINTEGER firstId;                  // of a row not deleted; 0 none to check
        };
        const SQLUSMALLINT ok = SQL_ROW_SUCCESS, gone = SQL_ROW_DELETED;
        const Case cases[] = {
            {"row 3", true, mark3, 0, SQL_SUCCESS, {ok, gone}, 3},
            {"row 4, deleted by the cursor", true, mark4, 0, SQL_SUCCESS, {gone, ok}, 0},
            {"row 4 less one", true, mark4, -1, SQL_SUCCESS, {ok, gone}, 3},
            {"row 7, deleted by another",
             true,
             mark7,
             0,
             SQL_SUCCESS,
             {seesOthers ? gone : ok, ok},
             seesOthers ? 0 : 7},
            {"row 3 plus 8", true, mark3, 8, SQL_NO_DATA, {}, 0},
            {"row 3 less 3", true, mark3, -3, SQL_NO_DATA, {}, 0},
            {"no pointer", false, 0, 0, SQL_ERROR, {}, 0},
            {"0", true, 0, 0, SQL_ERROR, {}, 0},
            {"11", true, 11, 0, SQL_ERROR, {}, 0},
            {"11 less 5", true, 11, -5, SQL_ERROR, {}, 0},
            {"99", true, 99, 0, SQL_ERROR, {}, 0},
            {"-1 plus 3", true, -1, 3, SQL_ERROR, {}, 0},
            {"-1 with the least offset", true, -1, LLONG_MIN, SQL_ERROR, {}, 0},
            {"the greatest", true, INT_MAX, 0, SQL_ERROR, {}, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 5)) << Diag();
            SQLLEN mark = c.mark;
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, c.pointer ? &mark : nullptr, 0));
            for (auto& s : status) s = 0x7777;
            const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, c.offset);
            EXPECT_EQ(c.rc, rc) << Diag();
            if (rc == SQL_SUCCESS) {
                EXPECT_EQ(c.statuses, Statuses(2));
                if (c.firstId) {
                    EXPECT_EQ(c.firstId, ids[0]);
                }
            } else if (c.rc == SQL_ERROR) {
                EXPECT_EQ("HY111", State());
                // Nothing moved: the rowset of rows 5 and 6 is still the cursor's.
                ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
                EXPECT_EQ(6, CurrentId());
                ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
                EXPECT_EQ(8, ids[1]);
            }
        }
        SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, nullptr, 0);
        // SQLExtendedFetch is given the bookmark itself.
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        ASSERT_EQ(SQL_SUCCESS, Exec("select id, name, note from " + t + " order by id")) << Diag();
        SetAttr(SQL_ROWSET_SIZE, 2);
        SQLULEN rows = 0;
        SQLUSMALLINT statuses[2] = {};
        EXPECT_EQ(SQL_ERROR, SQLExtendedFetch(stmt, SQL_FETCH_BOOKMARK, 0, &rows, statuses));
        EXPECT_EQ("HY111", State());
        // Rows 4 and 7 are gone from the new result of eight rows.
        EXPECT_EQ(SQL_ERROR, SQLExtendedFetch(stmt, SQL_FETCH_BOOKMARK, 9, &rows, statuses));
        EXPECT_EQ("HY111", State());
        ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_BOOKMARK, 4, &rows, statuses)) << Diag();
        EXPECT_EQ(5, ids[0]);
        SetAttr(SQL_ROWSET_SIZE, 1);
    }
    Close();
}

// Each answer about what the cursors do, bit by bit, tried on a fresh cursor of every kind it
// speaks of: a bit claimed works on each of them, and a bit that works on all of them is claimed
// (SQL_GD_BOUND, which works, the answer leaves out as it always has).
TEST_P(ScrollNeighbours, CursorAnswersMatchWhatTheCursorsDo) {
    struct Cursor {
        SQLULEN type, concurrency, keysetSize;
        const char* what;
    };
    const std::vector<Cursor> every = {{SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, 0, "forward-only"},
                                       {SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, 0, "static"},
                                       {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0, "keyset-driven"},
                                       {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 4, "mixed"},
                                       {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, 0, "dynamic"}};
    const std::vector<Cursor> forwardOnly(every.begin(), every.begin() + 1);
    // The cursors with a fixed result whose changes SQL_STATIC_SENSITIVITY speaks of, and those
    // with bookmarks.
    const std::vector<Cursor> counted(every.begin() + 1, every.begin() + 3);
    const auto unbound = [&] { return SQL_SUCCEEDED(SQLFreeStmt(stmt, SQL_UNBIND)); };
    const auto fetch = [&](SQLSMALLINT o, SQLLEN off = 0) { return SQLFetchScroll(stmt, o, off) == SQL_SUCCESS; };
    const auto idOf = [&](SQLUSMALLINT col) {
        SQLINTEGER v = -1;
        SQLLEN len = 0;
        return SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_LONG, &v, 0, &len)) ? v : -1;
    };
    const auto textOf = [&](SQLUSMALLINT col) {
        char v[16] = {};
        SQLLEN len = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_CHAR, v, sizeof v, &len))) return std::string("(failed)");
        return len == SQL_NULL_DATA ? std::string("-") : std::string(v);
    };
    // The rows of the result in order, read by FIRST and NEXT: "id" or "id deleted".
    const auto rows = [&] {
        std::string out;
        for (SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0); rc == SQL_SUCCESS;
             rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0))
            for (SQLULEN i = 0; i < fetched; ++i)
                out += std::to_string(ids[i]) + (status[i] == SQL_ROW_DELETED ? " deleted " : " ");
        return out;
    };
    const auto bookmarkFetch = [&](SQLLEN mark) {
        SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &mark, 0);
        const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, nullptr, 0);
        return rc == SQL_SUCCESS;
    };
    struct Probe {
        const char* what;
        SQLUSMALLINT info;
        SQLUINTEGER bit;
        const std::vector<Cursor>* kinds;
        bool bookmarks;
        std::function<bool()> works;  // on the cursor opened with rowsets of 3 rows
        bool mayLeaveOut = false;     // working everywhere, it need not be claimed
    };
    const Probe probes[] = {
        {"SQL_GD_ANY_COLUMN", SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN, &every, false,
         [&] {
             return unbound() && SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLen) == SQL_SUCCESS &&
                    fetch(SQL_FETCH_NEXT) && idOf(1) == 1;
         }},
        {"SQL_GD_ANY_ORDER", SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_ORDER, &every, false,
         [&] { return unbound() && fetch(SQL_FETCH_NEXT) && textOf(3) == "-" && idOf(1) == 1 && textOf(2) == "r1"; }},
        {"SQL_GD_BLOCK", SQL_GETDATA_EXTENSIONS, SQL_GD_BLOCK, &every, false,
         [&] {
             return unbound() && fetch(SQL_FETCH_NEXT) &&
                    SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE) == SQL_SUCCESS && idOf(1) == 2 &&
                    textOf(3) == "n2";
         }},
        {"SQL_GD_BOUND", SQL_GETDATA_EXTENSIONS, SQL_GD_BOUND, &every, false,
         [&] { return fetch(SQL_FETCH_NEXT) && textOf(2) == "r1" && idOf(1) == 1; }, true},
        {"SQL_CA1_POS_POSITION", SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_CA1_POS_POSITION, &forwardOnly, false,
         [&] {
             return fetch(SQL_FETCH_NEXT) && SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE) == SQL_SUCCESS &&
                    textOf(3) == "n3";
         }},
        {"SQL_CA1_LOCK_NO_CHANGE", SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_CA1_LOCK_NO_CHANGE, &forwardOnly, false,
         [&] {
             return fetch(SQL_FETCH_NEXT) && SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE) == SQL_SUCCESS &&
                    idOf(1) == 2;
         }},
        {"SQL_SS_UPDATES", SQL_STATIC_SENSITIVITY, SQL_SS_UPDATES, &counted, false,
         [&] {
             if (!fetch(SQL_FETCH_NEXT)) return false;
             SetName(1, "own");
             return SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE) == SQL_SUCCESS && fetch(SQL_FETCH_LAST) &&
                    fetch(SQL_FETCH_FIRST) && std::string(names[1]) == "own";
         }},
        {"SQL_SS_DELETIONS", SQL_STATIC_SENSITIVITY, SQL_SS_DELETIONS, &counted, false,
         [&] {
             return fetch(SQL_FETCH_NEXT) && SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE) == SQL_SUCCESS &&
                    fetch(SQL_FETCH_LAST) && rows() == "1 3 4 5 6 7 8 9 10 ";
         }},
        {"SQL_SS_ADDITIONS", SQL_STATIC_SENSITIVITY, SQL_SS_ADDITIONS, &counted, false,
         [&] {
             if (!fetch(SQL_FETCH_NEXT)) return false;
             SetName(0, "r11");
             ids[0] = 11;
             idLen[0] = 0;
             return SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE) == SQL_SUCCESS &&
                    rows().find("11 ") != std::string::npos;
         }},
        {"SQL_BP_DELETE", SQL_BOOKMARK_PERSISTENCE, SQL_BP_DELETE, &counted, true,
         [&] {
             if (!fetch(SQL_FETCH_NEXT)) return false;
             const SQLLEN mark = bm[1];
             return SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE) == SQL_SUCCESS && fetch(SQL_FETCH_LAST) &&
                    bookmarkFetch(mark) && status[0] == SQL_ROW_DELETED && ids[1] == 3;
         }},
        {"SQL_BP_SCROLL", SQL_BOOKMARK_PERSISTENCE, SQL_BP_SCROLL, &counted, true,
         [&] {
             if (!fetch(SQL_FETCH_NEXT)) return false;
             const SQLLEN mark = bm[2];
             return fetch(SQL_FETCH_LAST) && fetch(SQL_FETCH_PRIOR) && bookmarkFetch(mark) && ids[0] == 3;
         }},
    };
    for (const Probe& p : probes) {
        SQLUINTEGER answer = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, p.info, &answer, sizeof answer, nullptr)) << p.what;
        bool all = true;
        for (const Cursor& c : *p.kinds) {
            SCOPED_TRACE(std::string(p.what) + " on " + c.what);
            Close();
            Reset();
            Open(c.type, c.concurrency, 3, c.keysetSize, p.bookmarks);
            const bool works = p.works();
            if (answer & p.bit) {
                EXPECT_TRUE(works) << "claimed, and does not work: " << Diag();
            }
            all = all && works;
        }
        if (!p.mayLeaveOut || !all) {
            EXPECT_EQ(all, (answer & p.bit) != 0)
                << p.what << (all ? " works on every cursor, and is not claimed" : " is claimed");
        }
    }
    Close();
}

// Every cursor kind a row operation test walks, the forward-only one with rowsets of 3 rows.
constexpr Kind kEvery[] = {
    {SQL_CURSOR_FORWARD_ONLY, 0, "forward-only", false},
    {SQL_CURSOR_STATIC, 0, "static", true},
    {SQL_CURSOR_KEYSET_DRIVEN, 0, "keyset-driven", true},
    {SQL_CURSOR_KEYSET_DRIVEN, 4, "mixed, keyset of 4", false},
    {SQL_CURSOR_DYNAMIC, 0, "dynamic", false},
};

// A rowset whose rows fail one by one (a name that is no number, read as SQL_C_LONG): every row
// is counted as fetched, each failed row says SQL_ROW_ERROR and the others SQL_ROW_SUCCESS, and
// the call succeeds with information; the rows without error are read as ever.
TEST_P(ScrollNeighbours, RowsInErrorMidRowsetAreCountedAndMarked) {
    for (const Kind& k : kEvery) {
        SCOPED_TRACE(k.what);
        Close();
        Reset();
        Plain("update " + t + " set name = '22' where id = 2");
        Plain("update " + t + " set name = '55' where id = 5");
        Open(k.type, k.type == SQL_CURSOR_FORWARD_ONLY ? SQL_CONCUR_READ_ONLY : SQL_CONCUR_VALUES, 3, k.keysetSize);
        SQLINTEGER asNumber[3] = {};
        SQLLEN numberLen[3] = {};
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_LONG, asNumber, 0, numberLen));
        const SQLUSMALLINT ok = SQL_ROW_SUCCESS, bad = SQL_ROW_ERROR;
        const struct {
            std::vector<SQLINTEGER> ids;
            std::vector<SQLUSMALLINT> statuses;
            SQLINTEGER number;  // of the row without error
        } rowsets[] = {{{1, 2, 3}, {bad, ok, bad}, 22}, {{4, 5, 6}, {bad, ok, bad}, 55}};
        for (const auto& r : rowsets) {
            fetched = 99;
            for (auto& st : status) st = 0x7777;
            EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
            EXPECT_EQ("22018", State());
            EXPECT_EQ(3u, fetched);
            EXPECT_EQ(r.statuses, Statuses(3));
            EXPECT_EQ(r.ids[1], ids[1]);
            EXPECT_EQ(r.number, asNumber[1]);
            ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
            EXPECT_EQ(r.ids[1], CurrentId());
        }
    }
    Close();
}

// SQLRowCount after a row operation counts the rows it changed: one for a row, every row of the
// rowset for row 0, and the rows of an SQLBulkOperations.
TEST_P(ScrollNeighbours, RowCountAfterRowOperations) {
    for (const Kind& k : kChangeable) {
        SCOPED_TRACE(k.what);
        Fresh(k, SQL_CONCUR_VALUES, k.bulk);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        SQLLEN count = -7;
        SetName(1, "one");
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
        EXPECT_EQ(1, count);
        for (int i = 0; i < 3; ++i) SetName(i, "all" + std::to_string(i));
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
        EXPECT_EQ(3, count);
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 3, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
        EXPECT_EQ(1, count);
        SetName(0, "add");
        ids[0] = 60;
        idLen[0] = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
        EXPECT_EQ(1, count);
        if (k.bulk) {
            for (int i = 0; i < 3; ++i) {
                SetName(i, "bulk" + std::to_string(i));
                ids[i] = 70 + i;
                idLen[i] = 0;
            }
            ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
            EXPECT_EQ(3, count);
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 5)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_DELETE_BY_BOOKMARK)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
            EXPECT_EQ(3, count);
        }
        std::string want = Expected({{1, "1:all0:-"}, {2, "2:all1:n2"}, {3, ""}}) + "60:add:- ";
        if (k.bulk)
            want = Expected({{1, "1:all0:-"}, {2, "2:all1:n2"}, {3, ""}, {5, ""}, {6, ""}, {7, ""}}) +
                   "60:add:- 70:bulk0:- 71:bulk1:- 72:bulk2:- ";
        EXPECT_EQ(want, Contents());
    }
    Close();
}

// A row the cursor deleted stays in its rowset as deleted: SQLGetData on it, the bookmark column
// included, is refused with HY109, and the rows beside it read as before.
TEST_P(ScrollNeighbours, GetDataOnADeletedRow) {
    for (const Kind& k : kChangeable) {
        SCOPED_TRACE(k.what);
        Fresh(k, SQL_CONCUR_VALUES, k.bulk);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << Diag();
        EXPECT_EQ(SQL_ROW_DELETED, status[1]);
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
        for (SQLUSMALLINT col : {SQLUSMALLINT(1), SQLUSMALLINT(3), SQLUSMALLINT(0)}) {
            if (col == 0 && !k.bulk) continue;
            SQLLEN v = 0, len = 0;
            EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, col, col == 0 ? SQL_C_VARBOOKMARK : SQL_C_CHAR, &v, sizeof v, &len))
                << col;
            EXPECT_EQ("HY109", State()) << col;
        }
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
        EXPECT_EQ(3, CurrentId());
        if (k.bulk) {
            SQLLEN mark = 0, len = 0;
            ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 0, SQL_C_VARBOOKMARK, &mark, sizeof mark, &len)) << Diag();
            EXPECT_EQ(bm[2], mark);
        }
    }
    Close();
}

// SQLMoreResults on a scrollable cursor's statement: no other result, and the cursor is closed
// (the statement may be executed again); SQLFetchScroll after SQLExtendedFetch on one cursor is
// a function sequence error.
TEST_P(ScrollNeighbours, MoreResultsAndMixedFetchCalls) {
    for (const Kind& k : kEvery) {
        SCOPED_TRACE(k.what);
        Fresh(k, k.type == SQL_CURSOR_FORWARD_ONLY ? SQL_CONCUR_READ_ONLY : SQL_CONCUR_VALUES);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt)) << Diag();
        EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
        const std::string closed = State();
        EXPECT_TRUE(closed == "24000" || closed == "HY010") << closed;
        ASSERT_EQ(SQL_SUCCESS, Exec("select id, name, note from " + t + " order by id")) << Diag();
        SQLULEN rows = 0;
        SQLUSMALLINT statuses[3] = {};
        SetAttr(SQL_ROWSET_SIZE, 3);
        ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, statuses)) << Diag();
        EXPECT_EQ(3u, rows);
        EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
        EXPECT_EQ("HY010", State());
        EXPECT_EQ(SQL_ERROR, SQLFetch(stmt));
        EXPECT_EQ("HY010", State());
        ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, statuses)) << Diag();
        EXPECT_EQ((std::vector<SQLINTEGER>{4, 5, 6}), Ids(3));
        SetAttr(SQL_ROWSET_SIZE, 1);
    }
    Close();
}

// SQLSetPos(0, SQL_UPDATE) reads its values where SQL_ATTR_ROW_BIND_OFFSET_PTR points now, not
// where the fetch wrote: the row-operation array leaves row 2 out, SQL_COLUMN_IGNORE every id,
// and row 3's name comes at execution, its token the offset buffer. The next fetch writes at the
// offset too.
TEST_P(ScrollNeighbours, RowOperationOnBuffersMovedByTheBindOffset) {
    struct Buffers {
        SQLINTEGER ids[3];
        SQLLEN idLen[3];
        char names[3][13];
        SQLLEN nameLen[3];
    };
    for (const Kind& k : kChangeable) {
        SCOPED_TRACE(k.what);
        Fresh(k, SQL_CONCUR_VALUES);
        Buffers b[2] = {};
        SQLULEN offset = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, b[0].ids, sizeof(SQLINTEGER), b[0].idLen));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, b[0].names, sizeof b[0].names[0], b[0].nameLen));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_STREQ("r3", b[0].names[2]);
        offset = sizeof(Buffers);
        for (int i = 0; i < 3; ++i) {
            b[1].idLen[i] = SQL_COLUMN_IGNORE;
            std::snprintf(b[1].names[i], sizeof b[1].names[i], "o%d", i + 1);
            b[1].nameLen[i] = SQL_NTS;
        }
        b[1].nameLen[2] = SQL_LEN_DATA_AT_EXEC(0);
        Ignore({1});
        ASSERT_EQ(SQL_NEED_DATA, SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << Diag();
        EXPECT_EQ(static_cast<SQLPOINTER>(b[1].names[2]), token);
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "p", 1)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "3", SQL_NTS)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << Diag();
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_UPDATED, SQL_ROW_SUCCESS, SQL_ROW_UPDATED}), Statuses(3));
        EXPECT_EQ(Expected({{1, "1:o1:-"}, {3, "3:p3:n3"}}), Contents());
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, nullptr, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        EXPECT_EQ((std::vector<SQLINTEGER>{1, 2, 3}), std::vector<SQLINTEGER>(b[1].ids, b[1].ids + 3));
        EXPECT_STREQ("o1", b[1].names[0]);
        EXPECT_STREQ("r2", b[1].names[1]);
        EXPECT_STREQ("p3", b[1].names[2]);
        EXPECT_STREQ("r3", b[0].names[2]);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, nullptr, 0);
        SQLFreeStmt(stmt, SQL_UNBIND);
    }
    Close();
}

INSTANTIATE_TEST_SUITE_P(Builds, ScrollNeighbours, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
