// Calls answered by ODBC's state tables through the Driver Manager, on both builds: a prepared
// statement whose cursor was closed is described again (S3), a refused conversion returns
// nothing of the value, bindings past the result's last column are left alone, and a statement
// waiting for data-at-execution values keeps them while every call that would abandon them is
// refused with HY010.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rowops_fixture.h"

namespace resultstest {
namespace {

class StateRules : public TenRowTable {
protected:
    StateRules() : TenRowTable("strules") {}
};

// A prepared SELECT, executed, read and closed is prepared again (S3): its result is described,
// its IRD copied, and only reading rows waits for the next execution; on every cursor type.
TEST_P(StateRules, AClosedPreparedSelectIsDescribedAgain) {
    for (SQLULEN cursor : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
        SCOPED_TRACE("cursor type " + std::to_string(cursor));
        // A statement of its own: the last one stays prepared, where its cursor type is fixed.
        ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        SetAttr(SQL_ATTR_CURSOR_TYPE, cursor);
        const std::string sql = "select id, name from " + t + " where id < 4 order by id";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
            int rows = 0;
            while (SQLFetch(stmt) == SQL_SUCCESS) ++rows;
            EXPECT_EQ(3, rows);
            ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt)) << Diag();

            SQLSMALLINT n = -1;
            ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &n)) << Diag();
            EXPECT_EQ(2, n);
            const Described d = Describe(2);
            EXPECT_EQ("name", d.name);
            EXPECT_TRUE(d.type == SQL_VARCHAR || d.type == SQL_WVARCHAR) << d.type;
            EXPECT_EQ(12u, d.size);
            SQLLEN numeric = 0;
            EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &numeric)) << Diag();
            EXPECT_EQ(SQL_INTEGER, numeric);

            // The IRD copied into a descriptor of the application's: the two columns' records.
            SQLHDESC ird = SQL_NULL_HDESC, mine = SQL_NULL_HDESC;
            ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &mine));
            EXPECT_EQ(SQL_SUCCESS, SQLCopyDesc(ird, mine)) << Diag(SQL_HANDLE_DESC, mine);
            SQLSMALLINT count = 0;
            EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(mine, 0, SQL_DESC_COUNT, &count, 0, nullptr));
            EXPECT_EQ(2, count);
            SQLSMALLINT type = 0;
            EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(mine, 1, SQL_DESC_TYPE, &type, 0, nullptr));
            EXPECT_EQ(SQL_INTEGER, type);
            SQLFreeHandle(SQL_HANDLE_DESC, mine);

            // Rows wait for an execution; the cursor is closed already.
            EXPECT_EQ(SQL_ERROR, SQLFetch(stmt));
            EXPECT_EQ("HY010", State());
            EXPECT_EQ(SQL_ERROR, SQLCloseCursor(stmt));
            EXPECT_EQ("24000", State());
        }
    }
}

// A failed read of the IRD in a copy leaves its reason on the target, where the application
// looks: a prepared statement without a result has no column to copy.
TEST_P(StateRules, AFailedDescriptorCopyTellsWhyOnTheTarget) {
    const std::string sql = "insert into " + t + " values (99, 'x', 'y')";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
    SQLHDESC ird = SQL_NULL_HDESC, mine = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &mine));
    // A record of the application's own, which a failed copy must not leave half replaced.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(mine, 1, SQL_DESC_TYPE, SQLPOINTER(SQL_C_LONG), 0));
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(ird, mine));
    EXPECT_EQ("24000", StateOn(SQL_HANDLE_DESC, mine));
    SQLFreeHandle(SQL_HANDLE_DESC, mine);
}

// A conversion refused for one C type (22018 text that is no number, 07006 a date as a number,
// 22003 a number too large) returns nothing: the indicator keeps what it held and the value is
// still there for a call in another type; only then is the value spent.
TEST_P(StateRules, ARefusedConversionLeavesTheValueForTheNextRead) {
    Plain("update " + t + " set name = '12345678901' where id = 2");
    struct Case {
        const char* column;
        int id;
        SQLSMALLINT cType;
        const char* state;
        const char* text;  // what SQL_C_CHAR then reads
    };
    const Case cases[] = {
        {"name", 1, SQL_C_SLONG, "22018", "r1"},
        {"name", 3, SQL_C_DOUBLE, "22018", "r3"},
        {"name", 2, SQL_C_SLONG, "22003", "12345678901"},
        {"id * 1000", 5, SQL_C_STINYINT, "22003", "5000"},
        {"cast('2024-02-29' as ansidate)", 1, SQL_C_SLONG, "07006", "2024-02-29"},
    };
    for (SQLULEN cursor : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.column) + " as C type " + std::to_string(c.cType) + ", cursor type " +
                         std::to_string(cursor));
            Release();
            SetAttr(SQL_ATTR_CURSOR_TYPE, cursor);
            const std::string sql =
                std::string("select ") + c.column + " from " + t + " where id = " + std::to_string(c.id);
            ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
            char holder[16] = {};
            SQLLEN ind = kPoison();
            EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, c.cType, holder, sizeof holder, &ind));
            EXPECT_EQ(c.state, State());
            EXPECT_EQ(kPoison(), ind) << "the refused call wrote its indicator";
            char text[32] = {};
            ind = kPoison();
            ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind)) << Diag();
            EXPECT_STREQ(c.text, text);
            EXPECT_EQ(SQLLEN(std::strlen(c.text)), ind);
            EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind));
        }
    }
}

// Columns bound past the result's last column (bindings an application left from a wider
// result) are not written and do not fail the fetch, a row at a time or a rowset at a time.
TEST_P(StateRules, BindingsPastTheLastColumnAreLeftAlone) {
    struct Way {
        SQLULEN cursor;
        SQLULEN rowset;
    };
    for (const Way w : {Way{SQL_CURSOR_FORWARD_ONLY, 1}, Way{SQL_CURSOR_FORWARD_ONLY, 4}, Way{SQL_CURSOR_STATIC, 1},
                        Way{SQL_CURSOR_STATIC, 4}, Way{SQL_CURSOR_KEYSET_DRIVEN, 4}}) {
        SCOPED_TRACE("cursor type " + std::to_string(w.cursor) + ", rowset " + std::to_string(w.rowset));
        Release();
        SetAttr(SQL_ATTR_CURSOR_TYPE, w.cursor);
        SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, w.rowset);
        SQLINTEGER ids[4] = {};
        char names[4][16] = {};
        SQLINTEGER beyond[4] = {-7, -7, -7, -7};
        SQLLEN idInd[4] = {}, nameInd[4] = {}, beyondInd[4] = {kPoison(), kPoison(), kPoison(), kPoison()};
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idInd));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, names, 16, nameInd));
        for (SQLUSMALLINT col : {SQLUSMALLINT(3), SQLUSMALLINT(19)})
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, col, SQL_C_SLONG, beyond, 0, beyondInd));
        ASSERT_EQ(SQL_SUCCESS, Exec("select id, name from " + t + " order by id")) << Diag();
        std::string seen;
        SQLRETURN rc;
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
            ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
            for (SQLULEN r = 0; r < fetched; ++r) seen += std::to_string(ids[r]) + ":" + names[r] + " ";
        }
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        EXPECT_EQ("1:r1 2:r2 3:r3 4:r4 5:r5 6:r6 7:r7 8:r8 9:r9 10:r10 ", seen);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(-7, beyond[r]);
            EXPECT_EQ(kPoison(), beyondInd[r]);
        }
        // A read of such a column is still refused.
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        ASSERT_EQ(SQL_SUCCESS, Exec("select id, name from " + t + " order by id")) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        SQLINTEGER v = 0;
        SQLLEN ind = 0;
        EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 3, SQL_C_SLONG, &v, 0, &ind));
        EXPECT_EQ("07009", State());
    }
}

// The calls that would abandon a statement's data-at-execution values, made while it waits for
// them (S8 to S10): each is refused with HY010, the insert stays pending, and once its values
// are sent it is carried out and committed as usual (read back on another connection).
TEST_P(StateRules, CallsThatWouldAbandonDataAtExecutionAreRefused) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0)));
    SQLHSTMT side = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &side));
    const std::string other = "select count(*) from " + t;
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(side, (SQLCHAR*)other.c_str(), SQL_NTS));
    struct Call {
        const char* name;
        SQLSMALLINT type;  // where the refusal is told
        std::function<SQLRETURN()> run;
    };
    const std::string ins = "insert into " + t + " values (?, 'dae', null)";
    const std::vector<Call> calls = {
        {"SQLExecDirect", SQL_HANDLE_STMT, [&] { return Exec("select 1 from " + t); }},
        {"SQLPrepare", SQL_HANDLE_STMT, [&] { return SQLPrepare(stmt, (SQLCHAR*)other.c_str(), SQL_NTS); }},
        {"SQLEndTran commit", SQL_HANDLE_DBC, [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT); }},
        {"SQLEndTran rollback", SQL_HANDLE_DBC, [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); }},
        {"SQLDisconnect", SQL_HANDLE_DBC, [&] { return SQLDisconnect(dbc); }},
        {"SQLSetConnectAttr", SQL_HANDLE_DBC,
         [&] { return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0); }},
    };
    int id = 20;
    for (const Call& c : calls) {
        for (int asked = 0; asked < 2; ++asked) {  // S8, before SQLParamData; S9/S10, after it
            SCOPED_TRACE(std::string(c.name) + (asked ? " after SQLParamData" : " before SQLParamData"));
            ++id;
            SQLLEN atExec = SQL_DATA_AT_EXEC;
            SQLINTEGER token = 1;
            ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)ins.c_str(), SQL_NTS)) << Diag();
            ASSERT_EQ(SQL_SUCCESS,
                      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &token, 0, &atExec));
            ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
            SQLPOINTER which = nullptr;
            if (asked) {
                ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &which));
            }
            EXPECT_EQ(SQL_ERROR, c.run());
            EXPECT_EQ("HY010", StateOn(c.type, c.type == SQL_HANDLE_STMT ? SQLHANDLE(stmt) : SQLHANDLE(dbc)));
            // The dialogue goes on where it stood, and the other statement runs meanwhile.
            SQLLEN count = 0;
            if (!asked) {
                ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &which));
            }
            EXPECT_EQ(&token, which);
            ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, &id, 0));
            ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &which)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLExecute(side)) << Diag(SQL_HANDLE_STMT, side);
            ASSERT_EQ(SQL_SUCCESS, SQLFetch(side));
            ASSERT_EQ(SQL_SUCCESS, SQLGetData(side, 1, SQL_C_SLONG, &count, 0, nullptr));
            SQLCloseCursor(side);
            EXPECT_EQ(10 + (id - 20), count) << "the pending insert was lost or doubled";
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        }
    }
    // Still connected, the inserts of this transaction commit together, for another connection
    // to read.
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << Diag(SQL_HANDLE_DBC, dbc);
    std::string expected = Expected({});
    for (int i = 21; i <= id; ++i) expected += std::to_string(i) + ":dae:- ";
    EXPECT_EQ(expected, Contents());
    SQLFreeHandle(SQL_HANDLE_STMT, side);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0)));
}

INSTANTIATE_TEST_SUITE_P(Builds, StateRules, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
