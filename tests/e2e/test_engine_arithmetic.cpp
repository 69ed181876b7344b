// Arithmetic as the server answers it, through the Driver Manager for both builds: decimal
// results described with Ingres's precision and scale, division or MOD by zero reported as
// 22012 instead of a NULL, and an overflow, float or integer, as 22003.
#include <string>
#include <utility>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class Arithmetic : public ResultsTest {
protected:
    std::string t;
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        t = Make("arith", "k integer, n integer, sal decimal(8,2), rate decimal(5,3), f float");
        Must("insert into " + t + " values (1, 0, 1600.25, 1.125, 0.5)");
    }
    struct Described {
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = -1;
    };
    Described Describe(SQLUSMALLINT col) {
        Described d;
        SQLSMALLINT nullable = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, col, nullptr, 0, nullptr, &d.type, &d.size, &d.digits, &nullable))
            << Diag();
        return d;
    }
    // The SQLSTATE that running sql to its first row ends in, or "" when it succeeds.
    std::string FirstRowState(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLRETURN rc = Exec(sql);
        if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
        std::string state = rc == SQL_ERROR ? Diag().substr(0, 5) : "";
        SQLFreeStmt(stmt, SQL_CLOSE);
        return state;
    }
};

TEST_P(Arithmetic, DecimalResultsAreDescribedAsIngresTypesThem) {
    struct Case {
        const char* expr;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"sal * 3", SQL_DECIMAL, 18, 2, "4800.75"},         {"sal * rate", SQL_DECIMAL, 13, 5, "1800.28125"},
        {"sal + rate", SQL_DECIMAL, 10, 3, "1601.375"},     {"sal - k", SQL_DECIMAL, 13, 2, "1599.25"},
        {"sal + rate * 2", SQL_DECIMAL, 16, 3, "1602.500"}, {"sal / 3", SQL_DECIMAL, 31, 25, nullptr},
        {"sal * f", SQL_DOUBLE, 15, -1, "800.125"},         {"k * 3", SQL_INTEGER, 10, -1, "3"},
    };
    for (const Case& c : cases) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(std::string("select ") + c.expr + " from " + t)) << c.expr << ": " << Diag();
        const Described d = Describe(1);
        EXPECT_EQ(c.type, d.type) << c.expr;
        EXPECT_EQ(c.size, d.size) << c.expr;
        if (c.digits >= 0) {
            EXPECT_EQ(c.digits, d.digits) << c.expr;
        }
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << c.expr << ": " << Diag();
        char buf[64] = {};
        SQLLEN len = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &len))) << Diag();
        if (c.value) {
            EXPECT_STREQ(c.value, buf) << c.expr;
        }
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
}

TEST_P(Arithmetic, DivisionAndModByZeroAreErrors) {
    for (const char* e :
         {"k / n", "k / 0", "k / (k - 1)", "f / n", "sal / n", "mod(k, n)", "{fn MOD(k, 0)}", "{fn MOD(k, n)}"})
        EXPECT_EQ("22012", FirstRowState(std::string("select ") + e + " from " + t)) << e;
    EXPECT_EQ("22012", FirstRowState("select k from " + t + " where k / n = 1"));
    // A parameter of zero as the divisor.
    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::string sql = "select k / ? from " + t;
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
    SQLINTEGER zero = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &zero, 0, &ind));
    SQLRETURN rc = SQLExecute(stmt);
    if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
    EXPECT_EQ(SQL_ERROR, rc);
    EXPECT_EQ("22012", Diag().substr(0, 5));
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    // A change that divides by zero fails and leaves the row.
    SQLRETURN up = Exec("update " + t + " set k = k / n");
    EXPECT_EQ(SQL_ERROR, up);
    EXPECT_EQ("22012", Diag().substr(0, 5));
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ((std::vector<int>{1}), ForwardIds("select k from " + t));
    // Divisors other than zero divide as before; a NULL one gives NULL.
    EXPECT_EQ((std::vector<int>{2}), ForwardIds("select (k + 4) / 2 from " + t));
    EXPECT_EQ((std::vector<int>{1}), ForwardIds("select {fn MOD(k + 4, 2)} from " + t));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select k / null from " + t)) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQLINTEGER v = 0;
    SQLLEN vind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_LONG, &v, 0, &vind)) << Diag();
    EXPECT_EQ(SQL_NULL_DATA, vind);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// A float result beyond a double fails the statement with 22003 wherever it is computed (a
// literal, an operator, a function, a conversion), never reaching the client as an infinity;
// results within the range are untouched.
TEST_P(Arithmetic, FloatOverflowIsAnError) {
    for (const char* e :
         {"1e309", "-1e309", "1e308 * 10", "f * 1e308 * 10", "-f * 1e308 * 10", "exp(1000)", "exp(k * 1000)",
          "power(10, 400)", "power(-10, k * 401)", "float8('1e309')", "cast('1e309' as float)",
          "cast(1e308 * 10 as decimal(31,2))", "money(1e308 * 10)", "sum(f * 1e308) * 10"})
        EXPECT_EQ("22003", FirstRowState(std::string("select ") + e + " from " + t)) << e;
    EXPECT_EQ("22003", FirstRowState("select k from " + t + " where f < 1e309"));
    const struct {
        const char* expr;
        double value;
    } fine[] = {
        {"exp(k)", 2.718281828459045},
        {"power(2, 10)", 1024},
        {"power(10, -400)", 0},
        {"f * 1e308 * 2", 1e308},
        {"-1.7976931348623157e308", -1.7976931348623157e308},
        {"float8('1e-400')", 0},
    };
    for (const auto& c : fine) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(std::string("select ") + c.expr + " from " + t)) << c.expr << ": " << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << c.expr << ": " << Diag();
        double d = -1;
        SQLLEN ind = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_DOUBLE, &d, 0, &ind)) << c.expr << ": " << Diag();
        EXPECT_DOUBLE_EQ(c.value, d) << c.expr;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// Integer arithmetic past a bigint fails with 22003 below -2^63 as above 2^63 - 1, however
// far past (a double near -2^63 is -2^63 for a thousand integers); -2^63 itself is a bigint.
TEST_P(Arithmetic, IntegerOverflowIsAnError) {
    for (const char* e : {"int8(k) - 9223372036854775807 - 3", "int8(k) - 9223372036854775807 - 1000",
                          "int8(-k) - 9223372036854775807 - 1", "int8(k) + 9223372036854775807",
                          "round(int8(k) + 9223372036854775805, -1)", "round(int8(-k) - 9223372036854775806, -1)",
                          "round(int8(k) + 4999999999999999999, -19)"})
        EXPECT_EQ("22003", FirstRowState(std::string("select ") + e + " from " + t)) << e;
    EXPECT_EQ("22003", FirstRowState("update " + t + " set k = int8(k) - 9223372036854775807 - 3"));
    for (const auto& [expr, value] :
         {std::pair<const char*, const char*>{"int8(k) - 9223372036854775807 - 2", "-9223372036854775808"},
          {"int8(-k) - 9223372036854775807", "-9223372036854775808"},
          {"round(int8(k) + 9223372036854775805, -2)", "9223372036854775800"},
          {"round(int8(k) + 4999999999999999997, -19)", "0"}}) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(std::string("select ") + expr + " from " + t)) << expr << ": " << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << expr << ": " << Diag();
        SQLBIGINT v = 0;
        SQLLEN ind = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_SBIGINT, &v, 0, &ind)) << expr << ": " << Diag();
        EXPECT_EQ(std::to_string(v), value) << expr;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ((std::vector<int>{1}), ForwardIds("select k from " + t));
}

// Numeric text reads one way for every type, in a CAST and in the conversion functions alike:
// '.' is the decimal point, and "1,5" no number (22018).
TEST_P(Arithmetic, NumericTextHasOnePoint) {
    for (const char* e :
         {"cast('1,5' as decimal(5,2))", "cast('1,5' as integer)", "cast('1,5' as bigint)", "cast('1,5' as float)",
          "cast('1,5' as real)", "cast('1,5' as money)", "decimal('1,5', 5, 2)", "money('1,5')", "float8('1,5')",
          "int4('1,5')", "cast('inf' as float)", "cast('nan' as float)", "cast('0x10' as float)", "money('1,234.00')"})
        EXPECT_EQ("22018", FirstRowState(std::string("select ") + e + " from " + t)) << e;
    const struct {
        const char* expr;
        const char* value;
    } fine[] = {
        {"cast('1.5' as decimal(5,2))", "1.50"},
        {"cast(' 2.5 ' as float)", "2.5"},
        {"money('$1.5')", "1.50"},
        {"cast('-7' as bigint)", "-7"},
        {"decimal('.25', 5, 2)", "0.25"},
        {"float8('1e3')", "1000"},
        // Every digit of a bigint, not a double's rounding of them.
        {"cast('123456789012345678' as bigint)", "123456789012345678"},
        {"cast(' 9223372036854775807' as bigint)", "9223372036854775807"},
        {"int8('-9223372036854775808')", "-9223372036854775808"},
    };
    for (const char* e : {"cast('9223372036854775808' as bigint)", "cast('-9223372036854775809' as bigint)",
                          "cast(-9223372036854775809 as bigint)"})
        EXPECT_EQ("22003", FirstRowState(std::string("select ") + e + " from " + t)) << e;
    for (const auto& c : fine) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(std::string("select ") + c.expr + " from " + t)) << c.expr << ": " << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << c.expr << ": " << Diag();
        char buf[64] = {};
        SQLLEN len = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &len))) << c.expr << ": " << Diag();
        EXPECT_STREQ(c.value, buf) << c.expr;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Builds, Arithmetic, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
