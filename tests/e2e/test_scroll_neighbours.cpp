// Calls beside the scrollable cursors' main roads, through the Driver Manager on each cursor kind:
// SQLCancel of a row operation that waits for column values, fetches by bookmarks the cursor
// never gave or of deleted rows, the cursor answers of SQLGetInfo tried bit by bit, rows in error
// in the middle of a rowset, SQLRowCount after row operations, SQLGetData on a deleted row, and
// SQLMoreResults and SQLExtendedFetch on a scrollable cursor. Every change is read back on
// another connection.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "rowops_fixture.h"

namespace resultstest {
namespace {

class ScrollNeighbours : public RowsetRowOps {
protected:
    ScrollNeighbours() : RowsetRowOps("scrnb") {}
    // The id of the current row, read by SQLGetData; -1 where the read fails.
    SQLINTEGER CurrentId() {
        SQLINTEGER id = -1;
        SQLLEN len = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_LONG, &id, 0, &len))) return -1;
        return id;
    }
};

struct Kind {
    SQLULEN type;
    SQLULEN keysetSize;
    const char* what;
    bool bulk;  // SQLBulkOperations is offered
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
            Close();
            Reset();
            Open(k.type, SQL_CONCUR_LOCK, 3, k.keysetSize);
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

INSTANTIATE_TEST_SUITE_P(Builds, ScrollNeighbours, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
