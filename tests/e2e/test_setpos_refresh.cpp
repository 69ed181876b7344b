// SQLSetPos after rows were added and around refreshes, through the Driver Manager: after
// SQLBulkOperations(SQL_ADD) no rowset row is there to change until the next fetch; a refresh of
// the whole rowset keeps a row another connection deleted as deleted; the row in error after a
// conflict is read again and then changed; a whole-rowset update of the rows not ignored is no
// conflict; SQLSetPos over the whole rowset says in the rows-fetched buffer how many rows it
// worked on; and a whole-rowset refresh writes the bound bookmark column again. Every change is
// read back on another connection.
#include <string>
#include <vector>

#include "rowops_fixture.h"

namespace resultstest {
namespace {

class RefreshRowOps : public RowsetRowOps {
protected:
    RefreshRowOps() : RowsetRowOps("rsrefr") {}
};

struct Kind {
    SQLULEN type, concurrency, keysetSize;
    const char* what;
};

// The rows SQLBulkOperations added are in the buffers: SQLSetPos(1, SQL_UPDATE) has no fetched
// row there to write (it wrote the added row's values over row 1), nor any other row operation.
TEST_P(RefreshRowOps, NoRowOperationBetweenABulkAddAndTheNextFetch) {
    const Kind kinds[] = {
        {SQL_CURSOR_STATIC, SQL_CONCUR_LOCK, 0, "static, lock"},
        {SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, 0, "static, values"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 0, "keyset-driven, lock"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0, "keyset-driven, values"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Reset();
        Open(k.type, k.concurrency, 2);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        for (int i = 0; i < 2; ++i) {
            ids[i] = 20 + i;
            SetName(i, "a" + std::to_string(20 + i));
            idLen[i] = 0;
        }
        ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << Diag();
        const std::string added = Expected({}) + "20:a20:- 21:a21:- ";
        ASSERT_EQ(added, Contents());
        for (SQLUSMALLINT op : {SQLUSMALLINT(SQL_UPDATE), SQLUSMALLINT(SQL_DELETE), SQLUSMALLINT(SQL_REFRESH),
                                SQLUSMALLINT(SQL_POSITION)}) {
            EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 1, op, SQL_LOCK_NO_CHANGE)) << op;
            EXPECT_EQ("HY109", State()) << op;
        }
        EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
        EXPECT_EQ("HY109", State());
        EXPECT_EQ(added, Contents());
        // A fetch names rows again.
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        EXPECT_EQ((std::vector<SQLINTEGER>{1, 2}), Ids(2));
        SetName(0, "u1");
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
        EXPECT_EQ(Expected({{1, "1:u1:-"}}) + "20:a20:- 21:a21:- ", Contents());
        Close();
    }
}

// A refresh of the whole rowset reads every row again; a row another connection deleted keeps
// SQL_ROW_DELETED, the others show their new values, and the rows-fetched buffer counts the rows.
TEST_P(RefreshRowOps, WholeRowsetRefreshKeepsADeletedRowDeleted) {
    const Kind kinds[] = {
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_READ_ONLY, 0, "keyset-driven, read-only"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0, "keyset-driven, values"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 8, "mixed, lock"},
        {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, 0, "dynamic, values"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Reset();
        Open(k.type, k.concurrency, 3, k.keysetSize);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        Other("delete from " + t + " where id = 2");
        Other("update " + t + " set name = 'o3' where id = 3");
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE))) << Diag();
        EXPECT_EQ(SQL_ROW_DELETED, status[1]);
        EXPECT_STREQ("o3", names[2]);
        fetched = 77;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE))) << Diag();
        EXPECT_EQ(SQL_ROW_DELETED, status[1]);
        EXPECT_EQ(3u, fetched);
        // The deleted row itself is none to refresh.
        EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE));
        EXPECT_EQ("HY109", State());
        Close();
    }
}

// After an optimistic conflict the row in error is read again, and then changes as the
// application asks (its only way on a static cursor, which does not read others' changes).
TEST_P(RefreshRowOps, TheRowInErrorIsReadAgainAndThenChanged) {
    const Kind kinds[] = {
        {SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, 0, "static, values"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0, "keyset-driven, values"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Reset();
        Open(k.type, k.concurrency, 3);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        Other("update " + t + " set name = 'o2' where id = 2");
        SetName(1, "u2");
        EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
        EXPECT_EQ("01001", State());
        EXPECT_EQ(SQL_ROW_ERROR, status[1]);
        EXPECT_EQ(Expected({{2, "2:o2:n2"}}), Contents());
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetPos(stmt, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE))) << Diag();
        EXPECT_NE(SQL_ROW_ERROR, status[1]);
        if (k.type != SQL_CURSOR_STATIC) {
            EXPECT_STREQ("o2", names[1]);
        }
        SetName(1, "u2");
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 2, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
        EXPECT_EQ(Expected({{2, "2:u2:n2"}}), Contents());
        Close();
    }
}

// A whole-rowset update or delete of exactly the rows not ignored succeeds without 01001, and
// the rows-fetched buffer counts those rows (a short last rowset's too).
TEST_P(RefreshRowOps, WholeRowsetChangeOfTheRowsAskedIsNoConflict) {
    const Kind kinds[] = {
        {SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, 0, "static, values"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 0, "keyset-driven, lock"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 8, "mixed, lock"},
        {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, 0, "dynamic, values"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Reset();
        Open(k.type, k.concurrency, 4, k.keysetSize);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        Ignore({1, 3});
        SetName(0, "u1");
        SetName(2, "u3");
        fetched = 77;
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
        EXPECT_EQ(2u, fetched);
        SQLLEN count = -1;
        ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
        EXPECT_EQ(2, count);
        EXPECT_EQ(Expected({{1, "1:u1:-"}, {3, "3:u3:n3"}}), Contents());
        // The last rowset holds two rows of four.
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        ASSERT_EQ(2u, fetched);
        ASSERT_EQ((std::vector<SQLINTEGER>{9, 10}), Ids(2));
        Ignore({});
        fetched = 77;
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 0, SQL_DELETE, SQL_LOCK_NO_CHANGE)) << Diag();
        EXPECT_EQ(2u, fetched);
        EXPECT_EQ(Expected({{1, "1:u1:-"}, {3, "3:u3:n3"}, {9, ""}, {10, ""}}), Contents());
        Close();
    }
}

// A refresh of the whole rowset with the bookmark column bound writes every row's bookmark again,
// as the fetch did: on a full rowset, on the last rowset's rows (two of four), on the rows of a
// fetch by bookmark and after a whole-rowset update, at every concurrency.
TEST_P(RefreshRowOps, WholeRowsetRefreshWritesTheBookmarkColumn) {
    struct Place {
        SQLSMALLINT orientation;
        SQLLEN offset;
        std::vector<SQLINTEGER> rows;
        bool update;  // a whole-rowset update before the refresh
    };
    const Place places[] = {
        {SQL_FETCH_FIRST, 0, {1, 2, 3, 4}, false},     {SQL_FETCH_ABSOLUTE, 9, {9, 10}, false},
        {SQL_FETCH_BOOKMARK, 2, {7, 8, 9, 10}, false}, {SQL_FETCH_ABSOLUTE, 4, {4, 5, 6, 7}, true},
        {SQL_FETCH_LAST, 0, {7, 8, 9, 10}, true},
    };
    for (SQLULEN type : {SQLULEN(SQL_CURSOR_STATIC), SQLULEN(SQL_CURSOR_KEYSET_DRIVEN)})
        for (SQLULEN concurrency :
             {SQLULEN(SQL_CONCUR_READ_ONLY), SQLULEN(SQL_CONCUR_LOCK), SQLULEN(SQL_CONCUR_VALUES)})
            for (const Place& p : places) {
                if (p.update && concurrency == SQL_CONCUR_READ_ONLY) continue;
                SCOPED_TRACE("cursor " + std::to_string(type) + ", concurrency " + std::to_string(concurrency) +
                             ", fetch " + std::to_string(p.orientation) + "/" + std::to_string(p.offset) +
                             (p.update ? " and update" : ""));
                Reset();
                Open(type, concurrency, 4, 0, true);
                SQLLEN mark = 0;
                ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &mark, 0));
                if (p.orientation == SQL_FETCH_BOOKMARK) {
                    // The bookmark of row 5, two rows before the rowset.
                    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 5)) << Diag();
                    mark = bm[0];
                }
                ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, p.orientation, p.offset)) << Diag();
                const int n = int(p.rows.size());
                ASSERT_EQ(SQLULEN(n), fetched);
                ASSERT_EQ(p.rows, Ids(n));
                const std::vector<SQLLEN> marks(bm, bm + n);
                if (p.update) {
                    for (int i = 0; i < n; ++i) SetName(i, "w" + std::to_string(p.rows[size_t(i)]));
                    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 0, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
                }
                for (int i = 0; i < kMost; ++i) {
                    bm[i] = -1;
                    bmLen[i] = kPoison();
                    ids[i] = -1;
                    idLen[i] = 0;
                    status[i] = 0xEEEE;
                }
                fetched = 77;
                ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 0, SQL_REFRESH, SQL_LOCK_NO_CHANGE)) << Diag();
                EXPECT_EQ(SQLULEN(n), fetched);
                EXPECT_EQ(p.rows, Ids(n));
                EXPECT_EQ(marks, std::vector<SQLLEN>(bm, bm + n));
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(SQLLEN(sizeof(SQLLEN)), bmLen[i]) << "row " << i;
                    EXPECT_EQ(SQL_ROW_SUCCESS, status[i]) << "row " << i;
                }
                for (int i = n; i < 4; ++i) EXPECT_EQ(SQL_ROW_NOROW, status[i]) << "row " << i;
                // The bookmarks written again name their rows.
                mark = bm[n - 1];
                ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0)) << Diag();
                EXPECT_EQ(p.rows.back(), ids[0]);
                Close();
            }
}

INSTANTIATE_TEST_SUITE_P(Builds, RefreshRowOps, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
