// Parameter arrays, data at execution and procedure calls through the Driver Manager for both
// builds on the embedded engine.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class ParamRuns : public ResultsTest {
protected:
    std::string t;
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        t = Table("parr");
        Exec("drop table " + t);
        SQLFreeStmt(stmt, SQL_CLOSE);
        Must("create table " + t + " (k integer, v varchar(40))");
    }
    void TearDown() override {
        if (stmt) {
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
            // The tests point these at their own locals, which are gone by now.
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
            Exec("drop table " + t);
        }
        ResultsTest::TearDown();
    }
    // "k=v;" for every row in key order ("k=NULL;" for a NULL).
    std::string Rows() {
        EXPECT_EQ(SQL_SUCCESS, Exec("select k, v from " + t + " order by k")) << Diag();
        std::string out;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            SQLINTEGER k = 0;
            char v[64] = {};
            SQLLEN kl = 0, vl = 0;
            SQLGetData(stmt, 1, SQL_C_LONG, &k, 0, &kl);
            SQLGetData(stmt, 2, SQL_C_CHAR, v, sizeof v, &vl);
            out += std::to_string(k) + "=" + (vl == SQL_NULL_DATA ? std::string("NULL") : std::string(v)) + ";";
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }
    // The keys of u as another connection reads them: what was committed.
    std::string CommittedKeys(const std::string& u) {
        std::string out;
        for (const std::string& k : SecondRows("select k from " + u + " order by k")) out += k + " ";
        return out;
    }
    void PrepareInsert() {
        const std::string sql = "insert into " + t + " values (?, ?)";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
    }
};

TEST_P(ParamRuns, ColumnWiseArrayWithIgnoredRowStatusesAndRowsProcessed) {
    SQLINTEGER keys[4] = {1, 2, 3, 4};
    SQLLEN keyInd[4] = {0, 0, 0, 0};
    char vals[4][12] = {"one", "two", "", "four"};
    SQLLEN valLen[4] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA, 2};
    SQLUSMALLINT ops[4] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    SQLUSMALLINT statuses[4] = {99, 99, 99, 99};
    SQLULEN processed = 99;
    PrepareInsert();
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)4, 0)) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, ops, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, keyInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, vals, 12, valLen);
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    EXPECT_EQ(3u, processed);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_UNUSED, statuses[1]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[2]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[3]);
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ("1=one;3=NULL;4=fo;", Rows());
}

TEST_P(ParamRuns, RowWiseArrayWithBindOffset) {
    struct Row {
        SQLINTEGER k;
        SQLLEN kInd;
        char v[16];
        SQLLEN vLen;
    };
    Row rows[5] = {{0, 0, "x", SQL_NTS},
                   {0, 0, "x", SQL_NTS},
                   {10, 0, "ten", SQL_NTS},
                   {11, 0, "eleven", SQL_NTS},
                   {12, 0, "twelve", SQL_NTS}};
    SQLLEN offset = 2 * sizeof(Row);
    SQLULEN processed = 0;
    PrepareInsert();
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(Row), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &rows[0].k, 0, &rows[0].kInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, rows[0].v, 16, &rows[0].vLen);
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    EXPECT_EQ(3u, processed);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0);
    EXPECT_EQ("10=ten;11=eleven;12=twelve;", Rows());
}

TEST_P(ParamRuns, ParameterSetSizeBeyondThirtyTwoBitsIsRefused) {
    PrepareInsert();
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)0x100000000ull, 0));
    EXPECT_EQ("HY107", FirstDiag(SQL_HANDLE_STMT, stmt).state);
}

TEST_P(ParamRuns, DataAtExecutionInPieces) {
    PrepareInsert();
    SQLINTEGER k = 1;
    int token = 0;
    SQLLEN kInd = 0, vLen = SQL_LEN_DATA_AT_EXEC(0);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, &kInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, &token, 0, &vLen);
    // Pieces joined.
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
    SQLPOINTER got = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &got));
    EXPECT_EQ(&token, got);
    EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "piece ", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "by piece", 8));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &got)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    // A NULL piece.
    k = 2;
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &got));
    EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, nullptr, SQL_NULL_DATA));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &got)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    // An empty value: nothing but a zero-length piece.
    k = 3;
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &got));
    EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "", 0));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &got)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ("1=piece by piece;2=NULL;3=;", Rows());
}

TEST_P(ParamRuns, ExecDirectAsksForDataAndSequenceErrors) {
    SQLPOINTER got = nullptr;
    EXPECT_EQ(SQL_ERROR, SQLParamData(stmt, &got));
    EXPECT_EQ("HY010", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    SQLINTEGER k = 7;
    int token = 0;
    SQLLEN kInd = 0, vLen = SQL_DATA_AT_EXEC;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, &kInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, &token, 0, &vLen);
    ASSERT_EQ(SQL_NEED_DATA, Exec("insert into " + t + " values (?, ?)")) << Diag();
    // Data before the driver asked for it.
    EXPECT_EQ(SQL_ERROR, SQLPutData(stmt, (SQLPOINTER) "early", SQL_NTS));
    EXPECT_EQ("HY010", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &got));
    EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "direct", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &got)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ("7=direct;", Rows());
}

TEST_P(ParamRuns, ProcedureWithInputOutputAndInputOutputParameters) {
    const std::string p = "ptri" + std::string(GetParam().wide ? "_w" : "_n");
    Exec("drop procedure " + p);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("CREATE PROCEDURE " + p +
         " (a integer NOT NULL, OUT b integer, INOUT c integer) AS BEGIN b = a * 2; c = c + a; RETURN a + 100; END");
    SQLINTEGER a = 5, b = -1, c = 10, ret = -1;
    SQLLEN aInd = 0, bInd = kPoison(), cInd = 0, retInd = kPoison();
    const std::string call = "{call " + p + "(?, ?, ?)}";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)call.c_str(), SQL_NTS)) << Diag();
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &a, 0, &aInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &b, 0, &bInd);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &c, 0, &cInd);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << Diag();
    EXPECT_EQ(10, b);
    EXPECT_EQ(SQLLEN(4), bInd);
    EXPECT_EQ(15, c);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    const std::string call2 = "{? = call " + p + "(?, ?, ?)}";
    a = 7;
    c = 1;
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)call2.c_str(), SQL_NTS)) << Diag();
    SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &ret, 0, &retInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &a, 0, &aInd);
    SQLBindParameter(stmt, 3, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &b, 0, &bInd);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &c, 0, &cInd);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << Diag();
    EXPECT_EQ(107, ret);
    EXPECT_EQ(14, b);
    EXPECT_EQ(8, c);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    Must("drop procedure " + p);
}

TEST_P(ParamRuns, SelectWithParametersAndReExecution) {
    Must("insert into " + t + " values (1, 'a')");
    Must("insert into " + t + " values (2, 'b')");
    Must("insert into " + t + " values (3, 'c')");
    SQLINTEGER k = 2;
    char v[16] = "";
    SQLLEN kInd = 0, vLen = 0;
    const std::string sql = "select v from " + t + " where k >= ? order by k";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, &kInd);
    SQLBindCol(stmt, 1, SQL_C_CHAR, v, sizeof v, &vLen);
    for (SQLINTEGER from : {2, 1, 3}) {
        k = from;
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
        std::string got;
        while (SQLFetch(stmt) == SQL_SUCCESS) got += v;
        EXPECT_EQ(std::string("abc").substr(size_t(from - 1)), got);
        // The cursor is open until the rows are read and it is closed.
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

// A row that fails in the middle of an array, in autocommit and in a transaction of the
// application's: the rows before it are done and counted, the failed one answers its error, the
// ones after it are not run; in autocommit each row done is committed, in a
// transaction they are the transaction's until it ends.
TEST_P(ParamRuns, ArrayWithAFailingRowInTheMiddle) {
    for (const bool autocommit : {true, false}) {
        SCOPED_TRACE(autocommit ? "autocommit" : "manual commit");
        const std::string u = Make("parr_u", "k integer not null primary key, v varchar(40)");
        Must("insert into " + u + " values (5, 'old')");
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                                 (SQLPOINTER)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
        const std::string sql = "insert into " + u + " values (?, ?)";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        SQLINTEGER keys[7] = {1, 2, 3, 4, 5, 6, 7};
        char vals[7][8] = {"a", "b", "c", "d", "dup", "f", "g"};
        SQLLEN valLen[7] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA, SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
        SQLUSMALLINT ops[7] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE,  SQL_PARAM_PROCEED, SQL_PARAM_PROCEED,
                               SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
        SQLUSMALLINT statuses[7] = {99, 99, 99, 99, 99, 99, 99};
        SQLULEN processed = 99;
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)7, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, ops, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, vals, 8, valLen);
        EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
        EXPECT_EQ("23000", FirstDiag(SQL_HANDLE_STMT, stmt).state);
        // The record names the set of parameters it is about: the fifth.
        SQLLEN rowNumber = 0;
        EXPECT_TRUE(
            SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, nullptr)));
        EXPECT_EQ(5, rowNumber);
        // The rows sent: the one left out is not counted.
        EXPECT_EQ(4u, processed);
        const SQLUSMALLINT want[7] = {SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS,
                                      SQL_PARAM_ERROR,   SQL_PARAM_UNUSED, SQL_PARAM_UNUSED};
        for (int r = 0; r < 7; ++r) EXPECT_EQ(want[r], statuses[r]) << "row " << r;
        SQLFreeStmt(stmt, SQL_CLOSE);
        // The failed row took nothing with it: in a transaction the rows before it wait for its end.
        EXPECT_EQ(autocommit ? "1 3 4 5 " : "5 ", CommittedKeys(u));
        if (!autocommit) {
            // The same statement runs its next array in the same transaction.
            keys[4] = 8;
            ops[1] = SQL_PARAM_PROCEED;
            SQLLEN count = -1;
            ASSERT_EQ(SQL_SUCCESS,
                      SQLExecDirect(stmt, (SQLCHAR*)("delete from " + u + " where k < 5").c_str(), SQL_NTS))
                << Diag();
            SQLFreeStmt(stmt, SQL_CLOSE);
            ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
            EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
            EXPECT_EQ(7, count);
            EXPECT_EQ(7u, processed);
            for (int r = 0; r < 7; ++r) EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[r]) << "row " << r;
            SQLFreeStmt(stmt, SQL_CLOSE);
            EXPECT_EQ("5 ", CommittedKeys(u));
            ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
            EXPECT_EQ("1 2 3 4 5 6 7 8 ", CommittedKeys(u));
            ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    }
}

// An UPDATE and a DELETE run for each row of an array in a transaction: the row count is the sum
// of the rows' own, a row that changes nothing included, and a rollback takes every row back.
TEST_P(ParamRuns, ChangeArraysInATransactionCountEveryRow) {
    Must("insert into " + t + " values (1, 'a')");
    Must("insert into " + t + " values (1, 'b')");
    Must("insert into " + t + " values (2, 'c')");
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    struct Case {
        std::string sql;
        SQLLEN count;
        const char* rows;
    };
    const Case cases[] = {
        {"update " + t + " set v = 'x' where k = ?", 5, "1=x;1=x;2=x;"},
        {"delete from " + t + " where k = ?", 3, ""},
    };
    SQLINTEGER keys[4] = {1, 3, 2, 1};
    SQLUSMALLINT statuses[4] = {};
    SQLULEN processed = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)4, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)c.sql.c_str(), SQL_NTS)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
        SQLLEN count = -1;
        EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(4u, processed);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[r]) << "row " << r;
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
        EXPECT_EQ(c.rows, Rows());
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)4, 0);
    }
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
    EXPECT_EQ("1=a;1=b;2=c;", Rows());
}

// Values given at execution for every row of an array in a transaction: the rows run once the
// last value is in, counted together, and are the transaction's until it ends.
TEST_P(ParamRuns, DataAtExecutionRowsInATransaction) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    PrepareInsert();
    SQLINTEGER keys[3] = {1, 2, 3};
    int tokens[3] = {};
    SQLLEN vLen[3] = {SQL_LEN_DATA_AT_EXEC(0), SQL_LEN_DATA_AT_EXEC(0), SQL_LEN_DATA_AT_EXEC(0)};
    SQLUSMALLINT statuses[3] = {99, 99, 99};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, tokens, sizeof tokens[0], vLen);
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
    SQLPOINTER got = nullptr;
    SQLRETURN rc;
    int asked = 0;
    while ((rc = SQLParamData(stmt, &got)) == SQL_NEED_DATA) {
        ASSERT_LT(asked, 3);
        if (asked == 1) {
            EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, nullptr, SQL_NULL_DATA));
        } else {
            EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "piece ", SQL_NTS));
            EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)(asked ? "three" : "one"), SQL_NTS));
        }
        ++asked;
    }
    ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
    EXPECT_EQ(3, asked);
    SQLLEN count = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
    EXPECT_EQ(3, count);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[r]) << "row " << r;
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    EXPECT_EQ("", CommittedKeys(t));
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
    EXPECT_EQ("1 2 3 ", CommittedKeys(t));
    EXPECT_EQ("1=piece one;2=NULL;3=piece three;", Rows());
}

// In a transaction, a row whose value goes in segments (longer than a short text may be) among
// short ones: every row is stored whole, in its order.
TEST_P(ParamRuns, ArrayWithALongValueAmongShortOnes) {
    const std::string u = Make("parr_l", "k integer, v long varchar");
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    const std::string sql = "insert into " + u + " values (?, ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
    constexpr SQLLEN kWidth = 70001;
    std::vector<char> vals(5 * kWidth, '\0');
    const size_t lens[5] = {3, 70000, 1, 40000, 2};
    SQLLEN valLen[5];
    for (int r = 0; r < 5; ++r) {
        std::memset(&vals[size_t(r) * kWidth], 'a' + r, lens[r]);
        valLen[r] = SQLLEN(lens[r]);
    }
    SQLINTEGER keys[5] = {1, 2, 3, 4, 5};
    SQLULEN processed = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)5, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 70000, 0, vals.data(), kWidth, valLen);
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    EXPECT_EQ(5u, processed);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
    const std::vector<std::string> want = {"1|3|a", "2|70000|b", "3|1|c", "4|40000|d", "5|2|e"};
    EXPECT_EQ(want, SecondRows("select k, length(v), left(v, 1) from " + u + " order by k"));
}

// The values of an array's rows, at the edges of their types, among rows of plain values: an
// array stores what each of its rows stores when run alone, and refuses what a row alone refuses
// (the rows before the refused one stored). Arrays' rows after their second find their values
// by each column's kind, chosen once; a row of a long text among them goes the common way.
TEST_P(ParamRuns, ArrayRowsStoreAndRefuseWhatEachRowAloneDoes) {
    constexpr SQLLEN kText = 33010;  // room for a text longer than a short type holds
    struct Row {
        SQLBIGINT b;
        double d;
        std::string v;  // "\x01" for NULL
        std::string lv;
        SQL_TIMESTAMP_STRUCT ts;  // year 0: NULL
        bool nulls;               // b and d NULL
    };
    const SQL_TIMESTAMP_STRUCT plain{2024, 1, 2, 3, 4, 5, 0};
    const std::string null("\x01");
    const std::string longText(33000, 'L');
    auto ts = [](SQLSMALLINT y, SQLUSMALLINT mo, SQLUSMALLINT dd, SQLUSMALLINT h, SQLUSMALLINT mi, SQLUSMALLINT se,
                 SQLUINTEGER f) { return SQL_TIMESTAMP_STRUCT{y, mo, dd, h, mi, se, f}; };
    const std::vector<Row> edges = {
        {INT64_MIN, -0.0, "", "", ts(1, 1, 1, 0, 0, 0, 0), false},
        {INT64_MAX, 1e300, "eightchr", "x", ts(9999, 12, 31, 23, 59, 59, 999999999), false},
        {0, 0, null, null, ts(0, 0, 0, 0, 0, 0, 0), true},
        {-1, -1.5e-300, "a", longText, ts(2024, 2, 29, 0, 0, 0, 123456000), false},
        {1, 4.9e-324, "bb", "", ts(2024, 2, 29, 12, 0, 0, 1000), false},
        {-999999999999999999, 2.5, "caf\xc3\xa9", null, ts(2000, 1, 1, 0, 0, 0, 1), false},
        {999999999999999999, -2.5, "1234567", "y", ts(1999, 12, 31, 23, 59, 59, 500000000), false},
    };
    // Arrays of two plain rows, then the edges, then a plain row; and arrays whose last row is
    // refused: a double the store holds no number for, a text beyond its declared length.
    std::vector<std::pair<std::string, std::vector<Row>>> arrays;
    std::vector<Row> many = {{7, 1.25, "p", "q", plain, false}, {8, 2.25, "r", "s", plain, false}};
    many.insert(many.end(), edges.begin(), edges.end());
    many.push_back({9, 3.25, "t", "u", plain, false});
    arrays.push_back({"edges", many});
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        arrays.push_back(
            {"double " + std::to_string(bad), {many[0], many[1], many[2], {5, bad, "z", "z", plain, false}}});
    arrays.push_back({"text beyond its length", {many[0], many[1], many[2], {5, 1, "ninechars", "z", plain, false}}});

    int round = 0;
    // In autocommit each row runs alone; in a transaction an array's rows go to the engine together.
    for (const bool autocommit : {true, false})
        for (const auto& [what, rows] : arrays) {
            SCOPED_TRACE(what + (autocommit ? ", autocommit" : ", manual commit"));
            ASSERT_EQ(SQL_SUCCESS,
                      SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                        (SQLPOINTER)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
            const std::string base = "parr_e" + std::to_string(round++);
            const std::string cols = "k integer, b bigint, d float, v varchar(8), lv long varchar, ts timestamp";
            const std::string whole = Make(base + "a", cols), alone = Make(base + "o", cols);
            const size_t n = rows.size();
            std::vector<SQLINTEGER> k(n);
            std::vector<SQLBIGINT> b(n);
            std::vector<double> d(n);
            std::vector<char> v(n * 16), lv(n * size_t(kText));
            std::vector<SQL_TIMESTAMP_STRUCT> t(n);
            std::vector<SQLLEN> bInd(n), dInd(n), vLen(n), lvLen(n), tInd(n);
            for (size_t r = 0; r < n; ++r) {
                const Row& x = rows[r];
                k[r] = SQLINTEGER(r + 1);
                b[r] = x.b;
                d[r] = x.d;
                bInd[r] = dInd[r] = x.nulls ? SQL_NULL_DATA : 0;
                std::memcpy(&v[r * 16], x.v.data(), x.v.size() < 15 ? x.v.size() : 15);
                vLen[r] = x.v == null ? SQL_NULL_DATA : SQLLEN(x.v.size());
                std::memcpy(&lv[r * size_t(kText)], x.lv.data(), x.lv.size());
                lvLen[r] = x.lv == null ? SQL_NULL_DATA : SQLLEN(x.lv.size());
                t[r] = x.ts;
                tInd[r] = x.ts.year == 0 ? SQL_NULL_DATA : 0;
            }
            // Binds the rows from `from` on, `count` of them, and runs the insert into u: its SQLSTATE
            // ("" when it succeeds) and the rows processed.
            auto run = [&](const std::string& u, size_t from, size_t count) {
                const std::string sql = "insert into " + u + " values (?, ?, ?, ?, ?, ?)";
                EXPECT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
                SQLULEN processed = 0;
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)count, 0);
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k[from], 0, nullptr);
                SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b[from], 0, &bInd[from]);
                SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d[from], 0, &dInd[from]);
                SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, &v[from * 16], 16,
                                 &vLen[from]);
                SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, kText, 0,
                                 &lv[from * size_t(kText)], kText, &lvLen[from]);
                SQLBindParameter(stmt, 6, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 29, 9, &t[from], 0,
                                 &tInd[from]);
                const SQLRETURN rc = SQLExecute(stmt);
                std::pair<std::string, SQLULEN> out{SQL_SUCCEEDED(rc) ? "" : FirstDiag(SQL_HANDLE_STMT, stmt).state,
                                                    processed};
                SQLFreeStmt(stmt, SQL_CLOSE);
                SQLFreeStmt(stmt, SQL_RESET_PARAMS);
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
                SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
                return out;
            };
            const auto array = run(whole, 0, n);
            std::string refused;
            for (size_t r = 0; r < n; ++r) {
                const auto one = run(alone, r, 1);
                if (!one.first.empty() && refused.empty()) refused = one.first;
            }
            if (!autocommit) {
                // The rows before a refused one wait for the transaction's end, as their own would.
                ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
                ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
            }
            EXPECT_EQ(refused, array.first);
            EXPECT_EQ(n, array.second);
            if (what == "edges") {
                EXPECT_EQ("", refused);
            }
            const std::string read = "select k, b, d, v, length(lv), left(lv, 2), ts from ";
            const std::vector<std::string> stored = SecondRows(read + whole + " order by k");
            EXPECT_EQ(SecondRows(read + alone + " order by k"), stored);
            EXPECT_EQ(refused.empty() ? n : n - 1, stored.size());
        }
}

// One prepared INSERT executed again and again with arrays of other sizes, NULLs in other rows,
// shorter texts after longer ones and bindings changed between executions (a 64-bit integer
// bound for a BIGINT, then for a VARCHAR as its digits; a text moved to another buffer; a long
// value among short ones): each execution stores its own rows, values exactly as bound.
TEST_P(ParamRuns, ArraysExecutedAgainWithOtherSizesAndBindingsStoreTheirOwnRows) {
    const std::string u = Make("parr_x", "k integer, b bigint, t varchar(40), v varchar(40), lv long varchar");
    const std::string sql = "insert into " + u + " values (?, ?, ?, ?, ?)";
    const std::string null("\x01");
    struct Run {
        std::vector<SQLBIGINT> b;        // INT64_MIN + 1 for NULL
        bool bAsDigits;                  // b bound for t (VARCHAR) and t left NULL, or for b
        std::vector<std::string> v, lv;  // null for NULL
    };
    const SQLBIGINT kNull = INT64_MIN + 1;
    const std::string longText(5000, 'L');
    const std::vector<Run> runs = {
        {{INT64_MIN, INT64_MAX, kNull, 0, -1},
         false,
         {std::string(40, 'x'), "yy", null, "", "z"},
         {"a", null, "", "b", "c"}},
        {{kNull, 123456789012345678, -5}, true, {"s", null, std::string(39, 'w')}, {null, "d", "e"}},
        {{7, kNull, INT64_MAX, INT64_MIN}, false, {"", "q", null, "r"}, {"f", longText, null, "g"}},
        {{1}, true, {null}, {"h"}},
    };
    for (const bool autocommit : {false, true}) {
        SCOPED_TRACE(autocommit ? "autocommit" : "manual commit");
        Must("delete from " + u);
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                                 (SQLPOINTER)(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        std::vector<std::string> want;
        SQLINTEGER next = 1;
        // Every run's buffers live to the end: a binding left from an earlier run stays valid.
        std::vector<std::vector<SQLINTEGER>> keys;
        std::vector<std::vector<SQLBIGINT>> bs;
        std::vector<std::vector<char>> vs, lvs;
        std::vector<std::vector<SQLLEN>> bInds, vLens, lvLens;
        std::vector<SQLLEN> nulls(8, SQL_NULL_DATA);  // the other of b and t: NULL in every row
        for (const Run& run : runs) {
            const size_t n = run.b.size();
            keys.emplace_back(n);
            bs.emplace_back(n);
            vs.emplace_back(n * 41);
            lvs.emplace_back(n * 5001);
            bInds.emplace_back(n);
            vLens.emplace_back(n);
            lvLens.emplace_back(n);
            for (size_t r = 0; r < n; ++r) {
                keys.back()[r] = next++;
                bs.back()[r] = run.b[r];
                bInds.back()[r] = run.b[r] == kNull ? SQL_NULL_DATA : 0;
                std::memcpy(&vs.back()[r * 41], run.v[r].data(), run.v[r].size());
                vLens.back()[r] = run.v[r] == null ? SQL_NULL_DATA : SQLLEN(run.v[r].size());
                std::memcpy(&lvs.back()[r * 5001], run.lv[r].data(), run.lv[r].size());
                lvLens.back()[r] = run.lv[r] == null ? SQL_NULL_DATA : SQLLEN(run.lv[r].size());
                const std::string digits = run.b[r] == kNull ? "-" : std::to_string(run.b[r]);
                const auto shown = [&](const std::string& x) { return x == null ? std::string("-") : x; };
                const std::string lvLength = run.lv[r] == null ? "-" : std::to_string(run.lv[r].size());
                want.push_back(std::to_string(keys.back()[r]) + "|" + (run.bAsDigits ? "-|" + digits : digits + "|-") +
                               "|" + shown(run.v[r]) + "|" + lvLength);
            }
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)n, 0));
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                    keys.back().data(), 0, nullptr));
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, run.bAsDigits ? 3 : 2, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                                    run.bAsDigits ? SQL_VARCHAR : SQL_BIGINT, run.bAsDigits ? 40 : 0, 0,
                                                    bs.back().data(), 0, bInds.back().data()));
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, run.bAsDigits ? 2 : 3, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                                    run.bAsDigits ? SQL_BIGINT : SQL_VARCHAR, run.bAsDigits ? 0 : 40, 0,
                                                    bs.back().data(), 0, nulls.data()));
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0,
                                                    vs.back().data(), 41, vLens.back().data()));
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 5000, 0,
                                                    lvs.back().data(), 5001, lvLens.back().data()));
            SQLULEN processed = 0;
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
            ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
            EXPECT_EQ(n, processed);
            SQLLEN count = -1;
            EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &count));
            EXPECT_EQ(SQLLEN(n), count);
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
        if (!autocommit) {
            ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
            ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
        }
        EXPECT_EQ(want, SecondRows("select k, b, t, v, length(lv) from " + u + " order by k"));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ParamRuns, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
