// Result columns typed as the server types them, through the Driver Manager for both builds: a
// UNION's columns from all its branches, a derived table's columns by their names, national
// literals sized in UTF-16 units, COALESCE and IFNULL as numbers of their arguments' type, the
// current date and time as dates and times, signs, mod, CASE, NULLIF, the rounding functions,
// date parts and length() as the numbers the server makes of them, and a CAST to a type Ingres
// does not have refused.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class ResultTyping : public ResultsTest {
protected:
    SQLSMALLINT TextType() const { return GetParam().wide ? SQL_WVARCHAR : SQL_VARCHAR; }
};

TEST_P(ResultTyping, UnionColumnsAreTypedFromEveryBranch) {
    const std::string t = Make("rtunion", "k integer, s smallint, v varchar(3), d decimal(6,2)");
    Must("insert into " + t + " values (1, 2, 'abc', 1234.56)");
    const struct {
        std::string sql;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        std::vector<std::string> rows;
    } cases[] = {
        {"select 1.5 as a union select -100.5 order by 1", SQL_DECIMAL, 4, 1, {"-100.5", "1.5"}},
        {"select 'a' as a union select 'hello' order by 1", SQL_VARCHAR, 5, 0, {"a", "hello"}},
        {"select null as a union select 'hello'", SQL_VARCHAR, 5, 0, {"-", "hello"}},
        {"select null as a union all select 12", SQL_INTEGER, 10, 0, {"-", "12"}},
        {"select s as a from " + t + " union all select 70000", SQL_INTEGER, 10, 0, {"2", "70000"}},
        {"select v as a from " + t + " union all select 'longer text' order by 1",
         SQL_VARCHAR,
         11,
         0,
         {"abc", "longer text"}},
        {"select k as a from " + t + " union select d from " + t + " order by 1",
         SQL_DECIMAL,
         12,
         2,
         {"1.00", "1234.56"}},
        {"(select 1 as a) union (select 2.25) order by 1", SQL_DECIMAL, 12, 2, {"1.00", "2.25"}},
        {"select 1 as a union select 1.5e0 order by 1", SQL_DOUBLE, 15, 0, {"1", "1.5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(c.sql)) << Diag();
        const Described d = Describe(1);
        EXPECT_EQ(d.name, "a");
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.size, c.size);
        if (c.type == SQL_DECIMAL) {
            EXPECT_EQ(d.digits, c.digits);
        }
        EXPECT_EQ(FirstColumn(), c.rows);
    }
    // A NULL is a value, not a name: its column is called by its position.
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select null union select 'hello'")) << Diag();
    EXPECT_EQ(Describe(1).name, "col1");
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"-", "hello"}));
}

// The text functions are sized from their arguments, as the server sizes them, where they were
// all varchar(2000): a case change or a cut keeps the text's kind and length, a trim or a substring
// makes it varying, a concatenation is as long as its parts.
TEST_P(ResultTyping, TextFunctionsAreSizedByTheirArguments) {
    const std::string t = Make("rttext", "c char(6), v varchar(10), w varchar(5)");
    Must("insert into " + t + " values ('ab', 'abcdefgh', 'xy')");
    const struct {
        const char* expr;
        bool fixed;
        SQLULEN size;
        const char* value;
    } cases[] = {
        {"upper(v)", false, 10, "ABCDEFGH"},
        {"lower(c)", true, 6, "ab    "},
        {"left(v, 3)", false, 10, "abc"},
        {"right(v, 2)", false, 10, "gh"},
        {"substring(v from 2 for 3)", false, 10, "bcd"},
        {"substr(c, 1, 1)", false, 6, "a"},
        {"trim(c)", false, 6, "ab"},
        {"concat(v, w)", false, 15, "abcdefghxy"},
        {"v || w || '!'", false, 16, "abcdefghxy!"},
        {"varchar(v)", false, 10, "abcdefgh"},
        {"char(w)", true, 5, "xy   "},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("select ") + c.expr + " from " + t;
        SCOPED_TRACE(sql);
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << Diag();
        const Described d = Describe(1);
        if (c.fixed)
            EXPECT_TRUE(d.type == SQL_CHAR || d.type == SQL_WCHAR) << d.type;
        else
            EXPECT_TRUE(d.type == SQL_VARCHAR || d.type == SQL_WVARCHAR) << d.type;
        EXPECT_EQ(d.size, c.size);
        EXPECT_EQ(FirstColumn(), (std::vector<std::string>{c.value}));
    }
}

// A column in an expression is typed from the statement's own tables, by the table or
// correlation name that qualifies it, whatever another table declares under that name: a decimal
// keeps its own digits and a float adds instead of joining as text.
TEST_P(ResultTyping, ColumnsAreTypedFromTheTablesTheStatementNames) {
    const std::string n = Make("rtnarrow", "k integer, amt decimal(5,2), x varchar(10)");
    const std::string w = Make("rtwide", "k integer, amt decimal(31,2), x float8");
    Must("insert into " + n + " values (1, 1.25, 'abc')");
    Must("insert into " + w + " values (1, 12345678901234567890123456.78, 2.5)");
    const std::string both = " from " + n + " a join " + w + " as b on a.k = b.k";
    const struct {
        std::string sql;
        SQLSMALLINT type;
        SQLULEN size;  // 0: not compared
        SQLSMALLINT digits;
        const char* value;
    } cases[] = {
        {"select amt + 1 from " + w, SQL_DECIMAL, 31, 2, "12345678901234567890123457.78"},
        {"select -amt from " + w, SQL_DECIMAL, 31, 2, "-12345678901234567890123456.78"},
        {"select min(amt) from " + w, SQL_DECIMAL, 31, 2, "12345678901234567890123456.78"},
        {"select amt + 1 from " + n, SQL_DECIMAL, 13, 2, "2.25"},
        {"select b.amt + 1" + both, SQL_DECIMAL, 31, 2, "12345678901234567890123457.78"},
        {"select a.amt + 1" + both, SQL_DECIMAL, 13, 2, "2.25"},
        {"select b.amt + a.amt" + both, SQL_DECIMAL, 31, 2, "12345678901234567890123458.03"},
        {"select sum(b.amt)" + both, SQL_DECIMAL, 31, 2, "12345678901234567890123456.78"},
        {"select " + w + ".amt - 1 from " + n + ", " + w + " where " + n + ".k = " + w + ".k", SQL_DECIMAL, 31, 2,
         "12345678901234567890123455.78"},
        {"select x + 1 from " + w, SQL_DOUBLE, 15, 0, "3.5"},
        {"select b.x + 1" + both, SQL_DOUBLE, 15, 0, "3.5"},
        {"select ifnull(b.x, 0)" + both, SQL_DOUBLE, 15, 0, "2.5"},
        {"select a.x + 'y'" + both, SQL_VARCHAR, 0, 0, "abcy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(c.sql)) << Diag();
        const Described d = Describe(1);
        EXPECT_EQ(d.type, c.type);
        if (c.size) {
            EXPECT_EQ(d.size, c.size);
        }
        if (c.type == SQL_DECIMAL) {
            EXPECT_EQ(d.digits, c.digits);
        }
        EXPECT_EQ(FirstColumn(), (std::vector<std::string>{c.value}));
    }
}

TEST_P(ResultTyping, DerivedTableColumnsKeepTheirNames) {
    ASSERT_EQ(SQL_SUCCESS, Exec("select * from (select 1 as a, 'xy' as b, 2.5 as c) x")) << Diag();
    SQLSMALLINT n = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &n));
    ASSERT_EQ(n, 3);
    const Described a = Describe(1), b = Describe(2), c = Describe(3);
    EXPECT_EQ((std::vector<std::string>{a.name, b.name, c.name}), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(a.type, SQL_INTEGER);
    EXPECT_EQ(b.type, SQL_VARCHAR);
    EXPECT_EQ(c.type, SQL_DECIMAL);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"1"}));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select x.b, x.* from (select 1 as a, 'xy' as b) x")) << Diag();
    EXPECT_EQ((std::vector<std::string>{Describe(1).name, Describe(2).name, Describe(3).name}),
              (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"xy"}));
}

// A national literal holds as many characters as its UTF-16 units: a character beyond the
// basic plane counts two.
TEST_P(ResultTyping, NationalLiteralsAreSizedInUtf16Units) {
    ASSERT_EQ(SQL_SUCCESS, ExecText(stmt, "select N'😀x' as a")) << Diag();
    const Described d = Describe(1);
    EXPECT_EQ(d.type, TextType());
    EXPECT_EQ(d.size, 3u);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQLWCHAR w[8] = {};
    SQLLEN len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, w, sizeof w, &len)) << Diag();
    EXPECT_EQ(len, 6);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w), 3), Utf16("😀x"));
    SQLFreeStmt(stmt, SQL_CLOSE);
    // A CAST to a national type cuts at its units, never inside a pair.
    ASSERT_EQ(SQL_SUCCESS, ExecText(stmt, "select cast(N'😀😀' as nvarchar(3)) as a")) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, w, sizeof w, &len)) << Diag();
    EXPECT_EQ(len, 4);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

TEST_P(ResultTyping, FunctionResultsAreTypedAsTheServerTypesThem) {
    const std::string t = Make("rtfuncs", "k integer, s smallint, f float, v varchar(5)");
    Must("insert into " + t + " values (1, null, null, null)");
    const struct {
        const char* expr;
        SQLSMALLINT type;
        const char* value;  // null: not compared
    } cases[] = {
        {"coalesce(s, 0)", SQL_INTEGER, "0"},
        {"coalesce(k, 0)", SQL_INTEGER, "1"},
        {"ifnull(s, 0)", SQL_INTEGER, "0"},
        {"ifnull(s, s)", SQL_SMALLINT, "-"},
        {"ifnull(f, 0)", SQL_DOUBLE, "0"},
        {"{fn ifnull(k, 0)}", SQL_INTEGER, "1"},
        {"coalesce(v, 'none')", SQL_VARCHAR, "none"},
        {"ifnull(k, 0) + 1", SQL_INTEGER, "2"},
        {"1 + coalesce(s, 4)", SQL_INTEGER, "5"},
        {"ifnull(v, 'x') + 'y'", SQL_VARCHAR, "xy"},
        {"current_date", SQL_TYPE_DATE, nullptr},
        {"current_time", SQL_TYPE_TIME, nullptr},
        {"current_timestamp", SQL_TYPE_TIMESTAMP, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(std::string("select ") + c.expr + " from " + t)) << Diag();
        EXPECT_EQ(Describe(1).type, c.type);
        const std::vector<std::string> rows = FirstColumn();
        ASSERT_EQ(rows.size(), 1u);
        if (c.value) {
            EXPECT_EQ(rows[0], c.value);
        }
    }
    // The current timestamp reads as a timestamp structure.
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select current_timestamp, current_date from " + t)) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQL_TIMESTAMP_STRUCT ts{};
    SQL_DATE_STRUCT day{};
    SQLLEN len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &len)) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_TYPE_DATE, &day, sizeof day, &len)) << Diag();
    EXPECT_GE(ts.year, 2024);
    EXPECT_GE(day.year, 2024);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// Signs, mod, CASE, NULLIF, decimal(), the rounding functions, sign, date_part and the escapes
// that become them, CURTIME and length() are numbers, decimals and times of the type the server
// gives them (a decimal's precision and scale kept), described so and fetched as those values.
TEST_P(ResultTyping, ExpressionsAreTypedAsTheServerTypesThem) {
    const std::string t = Make("rtexpr",
                               "k integer, i integer, s smallint, e decimal(5,2), w decimal(31,2), f float, "
                               "v varchar(5), d date, n nvarchar(3)");
    ASSERT_EQ(SQL_SUCCESS, ExecText(stmt, "insert into " + t +
                                              " values (1, 2000000000, 7, 1.25, 12345678901234567890123456.78, 2.5, "
                                              "'abc', '2026-05-17 04:05:06', N'😀x')"))
        << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    const struct {
        const char* expr;
        SQLSMALLINT type;
        SQLULEN size;  // 0: not compared
        SQLSMALLINT digits;
        const char* value;  // "-" NULL
    } cases[] = {
        {"-i", SQL_INTEGER, 10, 0, "-2000000000"},
        {"-(i)", SQL_INTEGER, 10, 0, "-2000000000"},
        {"- (k + 4)", SQL_INTEGER, 10, 0, "-5"},
        {"-s", SQL_SMALLINT, 5, 0, "-7"},
        {"-e", SQL_DECIMAL, 5, 2, "-1.25"},
        {"-(e)", SQL_DECIMAL, 5, 2, "-1.25"},
        {"-f", SQL_DOUBLE, 15, 0, "-2.5"},
        {"-abs(k)", SQL_INTEGER, 10, 0, "-1"},
        {"mod(i, 7)", SQL_INTEGER, 10, 0, "5"},
        {"{fn mod(s, 4)}", SQL_INTEGER, 10, 0, "3"},
        {"mod(e, 1)", SQL_DECIMAL, 12, 2, "0.25"},
        {"mod(123456.78, 7)", SQL_DECIMAL, 12, 2, "4.78"},
        {"mod(-w, 1000)", SQL_DECIMAL, 31, 2, "-456.78"},
        {"mod(f, 2)", SQL_DOUBLE, 15, 0, "0.5"},
        {"abs(-w)", SQL_DECIMAL, 31, 2, "12345678901234567890123456.78"},
        {"abs(w - 1)", SQL_DECIMAL, 31, 2, "12345678901234567890123455.78"},
        {"case when k = 1 then i else 0 end", SQL_INTEGER, 10, 0, "2000000000"},
        {"case when k = 1 then e else w end", SQL_DECIMAL, 31, 2, "1.25"},
        {"case when k = 2 then 1.5 else k end", SQL_DECIMAL, 11, 1, "1.0"},
        {"case k when 2 then 'x' else v end", SQL_VARCHAR, 5, 0, "abc"},
        {"case when k = 2 then 1.5 end", SQL_DECIMAL, 2, 1, "-"},
        {"case when k = 1 then f else 1 end", SQL_DOUBLE, 15, 0, "2.5"},
        {"case when k = 1 then case when s = 7 then s else 0 end else 1 end", SQL_INTEGER, 10, 0, "7"},
        {"nullif(i, 0)", SQL_INTEGER, 10, 0, "2000000000"},
        {"nullif(k, 1)", SQL_INTEGER, 10, 0, "-"},
        {"decimal(i, 12, 2)", SQL_DECIMAL, 12, 2, "2000000000.00"},
        {"decimal(f, 5, 1)", SQL_DECIMAL, 5, 1, "2.5"},
        {"decimal(123456.78, 7, 1)", SQL_DECIMAL, 7, 1, "123456.8"},
        {"round(123456.78, 1)", SQL_DECIMAL, 8, 2, "123456.80"},
        {"round(e, 1)", SQL_DECIMAL, 5, 2, "1.30"},
        {"round(w, 1)", SQL_DECIMAL, 31, 2, "12345678901234567890123456.80"},
        {"round(w, -2)", SQL_DECIMAL, 31, 2, "12345678901234567890123500.00"},
        {"round(-e)", SQL_DECIMAL, 5, 2, "-1.00"},
        {"ceil(e)", SQL_DECIMAL, 5, 2, "2.00"},
        {"floor(-e)", SQL_DECIMAL, 5, 2, "-2.00"},
        {"ceiling(w)", SQL_DECIMAL, 31, 2, "12345678901234567890123457.00"},
        {"floor(w)", SQL_DECIMAL, 31, 2, "12345678901234567890123456.00"},
        {"round(f)", SQL_DOUBLE, 15, 0, "3"},
        {"round(i)", SQL_INTEGER, 10, 0, "2000000000"},
        {"floor(s)", SQL_SMALLINT, 5, 0, "7"},
        // Digits left of the point round to tens, hundreds..., half away from zero.
        {"round(k + 14, -1)", SQL_INTEGER, 10, 0, "20"},
        {"round(k + 13, -1)", SQL_INTEGER, 10, 0, "10"},
        {"round(-(k + 14), -1)", SQL_INTEGER, 10, 0, "-20"},
        {"round(s, -1)", SQL_SMALLINT, 5, 0, "10"},
        {"round(i + 49999999, -8)", SQL_INTEGER, 10, 0, "2000000000"},
        {"round(i + 50000000, -8)", SQL_INTEGER, 10, 0, "2100000000"},
        {"round(k, -30)", SQL_INTEGER, 10, 0, "0"},
        {"round(f * 10, -1)", SQL_DOUBLE, 15, 0, "30"},
        {"round(-f, -1)", SQL_DOUBLE, 15, 0, "0"},
        {"round(f * 100 + 0.04, 1)", SQL_DOUBLE, 15, 0, "250"},
        {"round(k, 2)", SQL_INTEGER, 10, 0, "1"},
        {"smallint(s + 1)", SQL_SMALLINT, 5, 0, "8"},
        {"integer(f)", SQL_INTEGER, 10, 0, "2"},
        {"bigint(i) * 3", SQL_BIGINT, 19, 0, "6000000000"},
        {"sign(-e)", SQL_INTEGER, 10, 0, "-1"},
        {"sign(w)", SQL_INTEGER, 10, 0, "1"},
        {"sign(i - i)", SQL_INTEGER, 10, 0, "0"},
        {"date_part('yr', d)", SQL_INTEGER, 10, 0, "2026"},
        {"{fn YEAR(d)}", SQL_INTEGER, 10, 0, "2026"},
        {"{fn MONTH(d)}", SQL_INTEGER, 10, 0, "5"},
        {"{fn QUARTER(d)}", SQL_INTEGER, 10, 0, "2"},
        {"{fn WEEK(d)}", SQL_INTEGER, 10, 0, "20"},
        {"{fn DAYOFMONTH(d)}", SQL_INTEGER, 10, 0, "17"},
        {"{fn HOUR(d)}", SQL_INTEGER, 10, 0, "4"},
        {"{fn MINUTE(d)}", SQL_INTEGER, 10, 0, "5"},
        {"{fn SECOND(d)}", SQL_INTEGER, 10, 0, "6"},
        {"{fn EXTRACT(YEAR FROM d)}", SQL_INTEGER, 10, 0, "2026"},
        {"{fn CURTIME()}", SQL_TYPE_TIME, 0, 0, nullptr},
        {"length(v)", SQL_INTEGER, 10, 0, "3"},
        {"length(n)", SQL_INTEGER, 10, 0, "3"},
        {"length(N'😀x')", SQL_INTEGER, 10, 0, "3"},
        {"{fn LENGTH(N'😀x')}", SQL_INTEGER, 10, 0, "3"},
        {"length('😀x')", SQL_INTEGER, 10, 0, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, ExecText(stmt, std::string("select ") + c.expr + " from " + t)) << Diag();
        const Described d = Describe(1);
        EXPECT_EQ(d.type, c.type);
        if (c.size) {
            EXPECT_EQ(d.size, c.size);
        }
        SQLLEN concise = 0, precision = -1, scale = -1;
        ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &concise));
        EXPECT_EQ(concise, c.type);
        if (c.type == SQL_DECIMAL) {
            EXPECT_EQ(d.digits, c.digits);
            ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_PRECISION, nullptr, 0, nullptr, &precision));
            ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_SCALE, nullptr, 0, nullptr, &scale));
            EXPECT_EQ(precision, SQLLEN(c.size));
            EXPECT_EQ(scale, c.digits);
        }
        const std::vector<std::string> rows = FirstColumn();
        ASSERT_EQ(rows.size(), 1u);
        if (c.value) {
            EXPECT_EQ(rows[0], c.value);
        }
    }
}

// The values come as the numbers and times they are typed: integers into 32-bit integers, a
// decimal's remainder exactly, CURTIME into a time structure; a length past 32767 is no overflow.
TEST_P(ResultTyping, TypedExpressionsFetchAsTheirValues) {
    const std::string t = Make("rtvals", "k integer, w decimal(31,2), lv long varchar");
    Must("insert into " + t + " values (1, -12345678901234567890123456.78, '" + std::string(40000, 'x') + "')");
    // A prepared statement is described so before it runs.
    const std::string prepared = "select mod(w, 7), -k, {fn HOUR(current_timestamp)} from " + t;
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)prepared.c_str(), SQL_NTS)) << Diag();
    const Described modulo = Describe(1);
    EXPECT_EQ(modulo.type, SQL_DECIMAL);
    EXPECT_EQ(modulo.size, 31u);
    EXPECT_EQ(modulo.digits, 2);
    EXPECT_EQ(Describe(2).type, SQL_INTEGER);
    EXPECT_EQ(Describe(3).type, SQL_INTEGER);
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select length(lv), -(k * 2000000000), mod(w, 1000), {fn CURTIME()}, "
                                "case when k = 1 then w end from " +
                                t))
        << Diag();
    EXPECT_EQ(Describe(1).type, SQL_INTEGER);
    EXPECT_EQ(Describe(3).type, SQL_DECIMAL);
    EXPECT_EQ(Describe(4).type, SQL_TYPE_TIME);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQLINTEGER length = 0, negated = 0;
    SQLLEN len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_SLONG, &length, 0, &len)) << Diag();
    EXPECT_EQ(length, 40000);
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_SLONG, &negated, 0, &len)) << Diag();
    EXPECT_EQ(negated, -2000000000);
    double remainder = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 3, SQL_C_DOUBLE, &remainder, 0, &len)) << Diag();
    EXPECT_DOUBLE_EQ(remainder, -456.78);
    SQL_TIME_STRUCT now{99, 99, 99};
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 4, SQL_C_TYPE_TIME, &now, sizeof now, &len)) << Diag();
    EXPECT_LT(now.hour, 24);
    EXPECT_LT(now.minute, 60);
    char text[64] = {};
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 5, SQL_C_CHAR, text, sizeof text, &len)) << Diag();
    EXPECT_STREQ(text, "-12345678901234567890123456.78");
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// A marker in mod or round is the number bound to it; in mod, before a value is bound, its
// partner's type.
TEST_P(ResultTyping, MarkersInModAndRoundAreTheirNumbers) {
    SQLINTEGER twenty = 20;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"select mod(?, 7)", SQL_NTS)) << Diag();
    EXPECT_EQ(Describe(1).type, SQL_INTEGER);
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &twenty, 0, &ind));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    EXPECT_EQ(Describe(1).type, SQL_INTEGER);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"6"}));
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    double half = 2.5;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &half, 0, &ind));
    ASSERT_EQ(SQL_SUCCESS, Exec("select round(?)")) << Diag();
    EXPECT_EQ(Describe(1).type, SQL_DOUBLE);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"3"}));
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

// What the report that found it did: pyodbc reads these as ints, Decimals and times, not texts.
TEST_P(ResultTyping, PyodbcReadsTypedExpressionsAsNumbers) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import pyodbc' 2>/dev/null") != 0)
        GTEST_SKIP() << "Debian's python3 with python3-pyodbc is not installed";
    const std::string t = Make("rtpy", "k integer, i integer, w decimal(31,2)");
    Must("insert into " + t + " values (1, 2000000000, 12345678901234567890123456.78)");
    int status = 0;
    const std::string out = RunCommand(InterpreterEnv(GetParam()) + python + " " + TV_SOURCE_DIR +
                                           "/tests/e2e/pyodbc_result_types.py " + Dsn() + " " + t + " 2>&1",
                                       &status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(0, WEXITSTATUS(status)) << out;
    EXPECT_NE(std::string::npos, out.find("result types ok")) << out;
}

// Ingres has no BIT type: a CAST to it is refused, not answered as text.
TEST_P(ResultTyping, CastToATypeIngresLacksIsRefused) {
    for (const char* sql : {"select cast(1 as bit)", "select 1 as a where cast(2 as BIT) = 1"}) {
        SCOPED_TRACE(sql);
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(SQL_ERROR, Exec(sql));
        EXPECT_EQ(Diag().substr(0, 5), "42000");
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Its own types still cast.
    ASSERT_EQ(SQL_SUCCESS, Exec("select cast(1 as integer1), cast('7' as smallint)")) << Diag();
    EXPECT_EQ(Describe(1).type, SQL_TINYINT);
    EXPECT_EQ(FirstColumn(), (std::vector<std::string>{"1"}));
}

INSTANTIATE_TEST_SUITE_P(Builds, ResultTyping, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
