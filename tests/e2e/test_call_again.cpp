// Procedure calls as the clients run them, on both builds: DBD::ODBC executes a prepared call,
// asks for the row count, the column count and the further results (where output values are
// told), then executes again without closing anything; a row-producing procedure's rows carry
// its variables.
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class CallAgain : public ResultsTest {
protected:
    std::string proc;
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        proc = std::string("pcagain") + (GetParam().wide ? "_w" : "_n");
        Exec("drop procedure " + proc);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    void TearDown() override {
        if (stmt && !proc.empty()) {
            SQLFreeStmt(stmt, SQL_CLOSE);
            Exec("drop procedure " + proc);
        }
        ResultsTest::TearDown();
    }
};

// What the client calls between two executions.
enum class Between { kNothing, kMoreResults, kCountsThenMoreResults };

TEST_P(CallAgain, OutputParametersComeBackOnEveryExecution) {
    Must("CREATE PROCEDURE " + proc + " (a integer, INOUT b integer) AS BEGIN b = a * 2 + b; END");
    for (Between between : {Between::kNothing, Between::kMoreResults, Between::kCountsThenMoreResults}) {
        SCOPED_TRACE("between executions: " + std::to_string(int(between)));
        const std::string call = "{call " + proc + "(?, ?)}";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)call.c_str(), SQL_NTS)) << Diag();
        SQLINTEGER a = 10, b = 5;
        SQLLEN aInd = 0, bInd = 0;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aInd));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b, 0, &bInd));
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("execution " + std::to_string(run + 1));
            a = 10 + run;
            b = run;
            ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
            if (between == Between::kCountsThenMoreResults) {
                SQLLEN rows = 0;
                EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &rows)) << Diag();
                SQLSMALLINT cols = -1;
                EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &cols)) << Diag();
                EXPECT_EQ(0, cols);
            }
            if (between != Between::kNothing) {
                EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt)) << Diag();
                // No result is left behind for a describe or a fetch to find.
                SQLSMALLINT cols = -1;
                EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &cols)) << Diag();
                EXPECT_EQ(0, cols);
            }
            EXPECT_EQ((10 + run) * 2 + run, b);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
}

TEST_P(CallAgain, AReturnValueComesBackOnEveryExecution) {
    Must("CREATE PROCEDURE " + proc + " (a integer) AS BEGIN RETURN a + 1; END");
    const std::string call = "{? = call " + proc + "(?)}";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)call.c_str(), SQL_NTS)) << Diag();
    SQLINTEGER ret = 0, a = 0;
    SQLLEN retInd = 0, aInd = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &ret, 0, &retInd));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &aInd));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("execution " + std::to_string(run + 1));
        a = 41 + run;
        ret = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
        EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt)) << Diag();
        EXPECT_EQ(42 + run, ret);
    }
}

// RETURN ROW reads the procedure's parameters and local variables like any other expression.
TEST_P(CallAgain, RowsOfAProcedureCarryItsVariables) {
    struct Case {
        const char* body;  // after "CREATE PROCEDURE name"
        const char* call;  // arguments, "" for none
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {" RESULT ROW (integer) AS DECLARE i integer; BEGIN i = 1; WHILE i <= 3 DO RETURN ROW (i); i = i + 1; "
         "ENDWHILE; END",
         "",
         {"1", "2", "3"}},
        {" RESULT ROW (integer, varchar(10)) AS DECLARE i integer not null; t varchar(10); BEGIN i = 7; "
         "t = 'x'; RETURN ROW (i * 2, t + 'y'); END",
         "",
         {"14|xy"}},
        {" (a integer) RESULT ROW (integer) AS BEGIN RETURN ROW (a + 1); RETURN ROW (a); END", "(5)", {"6", "5"}},
        {" RESULT ROW (integer, varchar(4)) AS BEGIN RETURN ROW (1, 'a'); END", "", {"1|a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        SQLFreeStmt(stmt, SQL_CLOSE);
        Exec("drop procedure " + proc);
        SQLFreeStmt(stmt, SQL_CLOSE);
        Must("CREATE PROCEDURE " + proc + c.body);
        ASSERT_EQ(SQL_SUCCESS, Exec("{call " + proc + c.call + "}")) << Diag();
        SQLSMALLINT cols = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &cols)) << Diag();
        std::vector<std::string> rows;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            std::string row;
            for (SQLSMALLINT k = 1; k <= cols; ++k) {
                char buf[64] = {};
                SQLLEN len = 0;
                EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, SQLUSMALLINT(k), SQL_C_CHAR, buf, sizeof buf, &len)) << Diag();
                row += (k > 1 ? "|" : "") + std::string(len == SQL_NULL_DATA ? "<null>" : buf);
            }
            rows.push_back(row);
        }
        EXPECT_EQ(c.rows, rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, CallAgain, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
