// Which statements return rows, through unixODBC on both builds: queries that begin with a
// comment, WITH or a parenthesis on every cursor type, with and without markers; changes with
// RETURNING, which the server refuses; calls with a return value and no other argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "other_connection_fixture.h"
#include "results_fixture.h"

namespace resultstest {
namespace {

class StatementKinds : public ResultsTest {
protected:
    // The rows of the statement on a new statement handle of the cursor type, sorted; the
    // column count through *columns.
    std::vector<std::string> RowsOfCursor(SQLULEN cursorType, const std::string& sql, SQLSMALLINT* columns,
                                          SQLINTEGER* param = nullptr) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
        SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursorType), 0);
        if (param) SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, param, 0, nullptr);
        std::vector<std::string> rows;
        *columns = -1;
        if (!SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS)) ||
            !SQL_SUCCEEDED(SQLNumResultCols(h, columns))) {
            rows.push_back(DiagText(SQL_HANDLE_STMT, h));
        } else {
            SQLRETURN rc;
            while (SQL_SUCCEEDED(rc = SQLFetch(h))) {
                SQLINTEGER v = 0;
                SQLGetData(h, 1, SQL_C_SLONG, &v, 0, nullptr);
                rows.push_back(std::to_string(v));
            }
            if (rc != SQL_NO_DATA) rows.push_back(DiagText(SQL_HANDLE_STMT, h));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// A query is one whatever comment, WITH or parenthesis comes first, on every cursor type.
TEST_P(StatementKinds, QueriesAfterCommentsWithAndParenthesesReturnTheirRows) {
    const std::string t = Make("kind_q", "n integer");
    Must("insert into " + t + " values (1)");
    Must("insert into " + t + " values (2)");
    Must("insert into " + t + " values (3)");
    const std::string texts[] = {
        "/* note */ SELECT n FROM " + t,
        "-- note\nSELECT n FROM " + t,
        "  /* one */ -- two\n /* three */ select n from " + t,
        "WITH x AS (SELECT n FROM " + t + ") SELECT n FROM x",
        "with x (m) as (select n from " + t + " where n > 0), y as (select m from x) select m from y",
        "(SELECT n FROM " + t + ")",
        "/* c */ (select n from " + t + ")",
    };
    const std::vector<std::string> all{"1", "2", "3"};
    for (SQLULEN type : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE("cursor type " + std::to_string(type) + ": " + text);
            SQLSMALLINT columns = 0;
            EXPECT_EQ(all, RowsOfCursor(type, text, &columns));
            EXPECT_EQ(1, columns);
        }
    }
    // The ODBC side names it a query too.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)texts[0].c_str(), SQL_NTS)) << Diag();
    char fn[64] = {};
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_DYNAMIC_FUNCTION, fn, sizeof fn, &len));
    EXPECT_STREQ("SELECT CURSOR", fn);
}

// Markers in such queries take their values.
TEST_P(StatementKinds, QueriesWithMarkersAfterWithAndComments) {
    const std::string t = Make("kind_m", "n integer");
    for (int i = 1; i <= 3; ++i) Must("insert into " + t + " values (" + std::to_string(i) + ")");
    SQLINTEGER low = 1;
    const std::string texts[] = {
        "WITH x AS (SELECT n FROM " + t + " WHERE n > ?) SELECT n FROM x",
        "/* c */ SELECT n FROM " + t + " WHERE n > ?",
        "-- c\n(SELECT n FROM " + t + " WHERE n > ?)",
    };
    for (SQLULEN type : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            SQLSMALLINT columns = 0;
            EXPECT_EQ((std::vector<std::string>{"2", "3"}), RowsOfCursor(type, text, &columns, &low));
            EXPECT_EQ(1, columns);
        }
    }
}

// The server has no RETURNING: such a change is refused whole, literal, with markers or with an
// array of parameters, and the table stays as it was (read on another connection).
TEST_P(StatementKinds, ChangesWithReturningAreRefused) {
    const std::string t = Make("kind_r", "n integer");
    Must("insert into " + t + " values (1)");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok);
    const std::string literal[] = {
        "INSERT INTO " + t + " VALUES (9) RETURNING n",
        "UPDATE " + t + " SET n = n + 10 RETURNING n",
        "DELETE FROM " + t + " RETURNING n",
        "/* c */ insert into " + t + " (n) values (9) returning *",
    };
    for (const std::string& text : literal) {
        SCOPED_TRACE(text);
        EXPECT_EQ("42000", StateOf(text));
    }
    SQLINTEGER v[3] = {7, 8, 9};
    SQLLEN ind[3] = {0, 0, 0};
    for (SQLULEN size : {SQLULEN(1), SQLULEN(3)}) {
        SCOPED_TRACE("parameter sets: " + std::to_string(size));
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(size), 0);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, v, 0, ind);
        for (const std::string& text :
             {"INSERT INTO " + t + " VALUES (?) RETURNING n", "UPDATE " + t + " SET n = ? RETURNING n",
              "DELETE FROM " + t + " WHERE n <> ? RETURNING n"}) {
            SCOPED_TRACE(text);
            EXPECT_EQ(SQL_ERROR, Exec(text));
            EXPECT_EQ("42000", Diag().substr(0, 5));
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    }
    EXPECT_EQ(1, CountOn(other.dbc, t));
    EXPECT_EQ(1, CountOn(other.dbc, t, " where n = 1"));
}

// A return value alone: with no argument list, an empty one, or literal arguments only.
TEST_P(StatementKinds, ReturnValueWithoutOtherParameters) {
    const std::string t = Make("kind_p", "n integer");
    Must("insert into " + t + " values (1)");
    Must("insert into " + t + " values (2)");
    const std::string count = Table("p_count");
    const std::string twice = Table("p_twice");
    for (const std::string& p : {count, twice}) {
        Exec("drop procedure " + p);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    Must("CREATE PROCEDURE " + count + " AS DECLARE v integer; BEGIN SELECT count(*) INTO :v FROM " + t +
         "; RETURN v; END");
    Must("CREATE PROCEDURE " + twice + " (a integer) AS BEGIN RETURN a * 2; END");
    struct Case {
        std::string text;
        SQLINTEGER want;
    };
    const Case cases[] = {
        {"{?=call " + count + "}", 2},      {"{? = call " + count + "()}", 2}, {"{?=call " + twice + "(1)}", 2},
        {"{?=call " + twice + "(21)}", 42}, {"{call " + count + "}", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool returns = c.want >= 0;
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)c.text.c_str(), SQL_NTS)) << Diag();
        SQLSMALLINT params = -1;
        ASSERT_EQ(SQL_SUCCESS, SQLNumParams(stmt, &params));
        EXPECT_EQ(returns ? 1 : 0, params);
        SQLINTEGER ret = -1;
        SQLLEN ind = kPoison();
        if (returns) {
            ASSERT_EQ(SQL_SUCCESS,
                      SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &ret, 0, &ind));
        }
        for (int run = 0; run < 2; ++run) {
            EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << Diag();
            if (returns) {
                EXPECT_EQ(c.want, ret);
                EXPECT_EQ(SQLLEN(sizeof(SQLINTEGER)), ind);
            }
            SQLFreeStmt(stmt, SQL_CLOSE);
            ret = -1;
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    for (const std::string& p : {count, twice}) Exec("drop procedure " + p);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// A searched UPDATE or DELETE, or an INSERT from a query, that changes no row answers SQL_NO_DATA
// to an ODBC 3 application, executed directly, prepared or with parameters, on every cursor type,
// and its row count says 0; one that changes rows, and any statement for an ODBC 2 application,
// succeeds.
TEST_P(StatementKinds, ChangesOfNoRowAnswerNoData) {
    const std::string t = Make("kinds_none", "n integer not null primary key, s varchar(10)");
    Must("insert into " + t + " values (1, 'a'), (2, 'b')");
    struct Case {
        std::string sql;
        SQLRETURN rc;
        SQLLEN count;
    };
    const Case cases[] = {
        {"update " + t + " set s = 'x' where n = 9", SQL_NO_DATA, 0},
        {"/* c */ DELETE from " + t + " where n > 5", SQL_NO_DATA, 0},
        {"insert into " + t + " select n + 10, s from " + t + " where n > 5", SQL_NO_DATA, 0},
        {"update " + t + " set s = 'current of' where n = 9", SQL_NO_DATA, 0},
        {"update " + t + " set s = 'y' where n = 1", SQL_SUCCESS, 1},
        {"insert into " + t + " values (3, 'c')", SQL_SUCCESS, 1},
        {"delete from " + t + " where n = 3", SQL_SUCCESS, 1},
    };
    for (SQLULEN cursor : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sql + ", cursor type " + std::to_string(cursor));
            SQLHSTMT h = SQL_NULL_HSTMT;
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h));
            SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), 0);
            EXPECT_EQ(c.rc, SQLExecDirect(h, (SQLCHAR*)c.sql.c_str(), SQL_NTS)) << DiagText(SQL_HANDLE_STMT, h);
            SQLLEN count = -7;
            EXPECT_EQ(SQL_SUCCESS, SQLRowCount(h, &count)) << DiagText(SQL_HANDLE_STMT, h);
            EXPECT_EQ(c.count, count);
            // Prepared, it answers so at every execution.
            ASSERT_EQ(SQL_SUCCESS, SQLPrepare(h, (SQLCHAR*)c.sql.c_str(), SQL_NTS)) << DiagText(SQL_HANDLE_STMT, h);
            if (c.rc == SQL_NO_DATA) {
                EXPECT_EQ(SQL_NO_DATA, SQLExecute(h));
                EXPECT_EQ(SQL_NO_DATA, SQLExecute(h));
            }
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    }
    // With a parameter: the same statement changes a row, then none.
    const std::string update = "update " + t + " set s = 'p' where n = ?";
    SQLINTEGER key = 2;
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)update.c_str(), SQL_NTS)) << Diag();
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    key = 99;
    EXPECT_EQ(SQL_NO_DATA, SQLExecute(stmt)) << Diag();
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    // An ODBC 2 application hears SQL_SUCCESS.
    SQLHENV env2 = SQL_NULL_HENV;
    SQLHDBC dbc2 = SQL_NULL_HDBC;
    SQLHSTMT h = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env2));
    SQLSetEnvAttr(env2, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env2, &dbc2));
    const std::string dsn = Dsn();
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLConnect(dbc2, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)kUser, SQL_NTS, (SQLCHAR*)kPassword, SQL_NTS)));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc2, &h));
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(h, (SQLCHAR*)cases[0].sql.c_str(), SQL_NTS)) << DiagText(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    SQLDisconnect(dbc2);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc2);
    SQLFreeHandle(SQL_HANDLE_ENV, env2);
}

INSTANTIATE_TEST_SUITE_P(Builds, StatementKinds, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& i) { return BuildName(i.param); });

}  // namespace
}  // namespace resultstest
