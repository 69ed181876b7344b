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

INSTANTIATE_TEST_SUITE_P(Builds, StatementKinds, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& i) { return BuildName(i.param); });

}  // namespace
}  // namespace resultstest
