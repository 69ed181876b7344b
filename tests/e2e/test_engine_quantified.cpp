// Quantified comparisons (ANY, SOME, ALL of a subquery) and float literals as the server answers
// them, through the Driver Manager for both builds.
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class QuantifiedAndFloats : public ResultsTest {};

TEST_P(QuantifiedAndFloats, QuantifiedComparisonsAnswerInThreeValues) {
    const std::string t = Make("quant", "g integer, v integer, d decimal(10,2)");
    Must("insert into " + t + " values (1, 1, 2.50), (1, 3, 10.00), (2, NULL, NULL)");
    const struct {
        std::string cond;
        const char* want;
    } cases[] = {
        {"3 >= ALL (SELECT v FROM " + t + " WHERE g = 1)", "T"},
        {"2 > ALL (SELECT v FROM " + t + " WHERE g = 1)", "F"},
        {"3 = ANY (SELECT v FROM " + t + ")", "T"},
        {"2 = SOME (SELECT v FROM " + t + ")", "U"},
        {"2 = ANY (SELECT v FROM " + t + " WHERE g = 9)", "F"},
        {"2 = ALL (SELECT v FROM " + t + " WHERE g = 9)", "T"},
        {"NOT 0 < ALL (SELECT v FROM " + t + ")", "U"},
        {"3 < ANY (SELECT d FROM " + t + ")", "T"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> rows =
            RowsOn(stmt, "SELECT CASE WHEN " + c.cond + " THEN 'T' WHEN NOT (" + c.cond + ") THEN 'F' ELSE 'U' END");
        ASSERT_EQ(rows.size(), 1u) << c.cond;
        EXPECT_EQ(rows[0], c.want) << c.cond;
    }
    // Correlated, with a marker on the left.
    EXPECT_EQ(RowsOn(stmt, "SELECT o.v FROM " + t + " o WHERE o.d >= ALL (SELECT i.d FROM " + t +
                               " i WHERE i.g = o.g) ORDER BY o.v"),
              std::vector<std::string>{"3"});
    const std::string sql = "SELECT count(*) FROM " + t + " WHERE ? = ANY (SELECT v FROM " + t + " WHERE g = 1)";
    SQLINTEGER want = 3;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &want, 0, &ind));
    EXPECT_EQ(RowsOn(stmt, sql), std::vector<std::string>{"3"});
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    EXPECT_EQ(StateOf("SELECT 1 FROM " + t + " WHERE 1 = ANY (SELECT g, v FROM " + t + ")"), "42000");
}

TEST_P(QuantifiedAndFloats, FloatLiteralsReadAsTheNearestDouble) {
    for (const char* lit : {"1.2345678901234568e-300", "2.2250738585072011e-308", "4.9406564584124654e-324", "1e23",
                            "1.7976931348623157e308", "9007199254740993e0"}) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_TRUE(SQL_SUCCEEDED(Exec(std::string("SELECT -") + lit))) << lit << ": " << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        double got = 0;
        SQLLEN ind = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_DOUBLE, &got, 0, &ind)) << Diag();
        const double want = -std::strtod(lit, nullptr);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << lit << " read " << got;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The largest float4 as the driver prints it is a float4.
    ASSERT_TRUE(SQL_SUCCEEDED(Exec("SELECT float4(3.4028235e+38)"))) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    float f = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_FLOAT, &f, 0, &ind)) << Diag();
    EXPECT_EQ(f, FLT_MAX);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Builds, QuantifiedAndFloats, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
