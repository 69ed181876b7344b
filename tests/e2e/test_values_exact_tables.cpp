// ODBC's table of exact numbers read into numeric C types, written once as a model and run
// against the driver through the Driver Manager for both builds, for a DECIMAL and for a money
// column (which the server hands over as a double): the value's own digits at the column's scale,
// 01S07 where fraction digits that are not zero are dropped, 22003 where whole digits do not fit.
#include <cstdlib>
#include <cstring>
#include <string>

#include "results_fixture.h"

namespace resultstest {
namespace {

using ExactTables = ResultsTest;

// A value of two fraction digits as its sign and hundredths.
struct Exact {
    const char* literal;
    bool negative;
    unsigned long long hundredths;
};

const Exact kValues[] = {
    {"12.35", false, 1235},   {"0.29", false, 29},          {"-1234.57", true, 123457}, {"0.01", false, 1},
    {"300.00", false, 30000}, {"99999.99", false, 9999999}, {"-7.00", true, 700},
};

unsigned long long Pow10(int n) {
    unsigned long long p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The model for SQL_C_NUMERIC at scale s: the magnitude at that scale, 01S07 when digits that are
// not zero are dropped.
Answer ModelNumeric(const Exact& v, int s, unsigned long long* magnitude) {
    if (s >= 2) {
        *magnitude = v.hundredths * Pow10(s - 2);
        return {SQL_SUCCESS, ""};
    }
    *magnitude = v.hundredths / Pow10(2 - s);
    return v.hundredths % Pow10(2 - s) ? Answer{SQL_SUCCESS_WITH_INFO, "01S07"} : Answer{SQL_SUCCESS, ""};
}

// The model for an integer type of the range [low, high]: the whole part, truncated toward zero;
// 22003 when it does not fit, else 01S07 when a fraction that is not zero is dropped.
Answer ModelInteger(const Exact& v, long long low, long long high, long long* whole) {
    const long long w = (long long)(v.hundredths / 100) * (v.negative ? -1 : 1);
    *whole = w;
    if (w < low || w > high) return {SQL_ERROR, "22003"};
    return v.hundredths % 100 ? Answer{SQL_SUCCESS_WITH_INFO, "01S07"} : Answer{SQL_SUCCESS, ""};
}

TEST_P(ExactTables, AnExactNumberReadsAsItsDigitsIntoEveryNumericType) {
    const std::string t = Make("exact", "k integer, d decimal(10,2), m money");
    for (size_t k = 0; k < std::size(kValues); ++k)
        Must("insert into " + t + " values (" + std::to_string(k) + ", " + kValues[k].literal + ", " +
             kValues[k].literal + ")");
    for (const char* column : {"d", "m"}) {
        for (size_t k = 0; k < std::size(kValues); ++k) {
            const Exact& v = kValues[k];
            const std::string select =
                std::string("select ") + column + " from " + t + " where k = " + std::to_string(k);
            // SQL_C_NUMERIC with the ARD's precision and scale.
            for (int scale : {0, 1, 2, 4}) {
                SCOPED_TRACE(testing::Message() << column << " " << v.literal << " as NUMERIC scale " << scale);
                ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
                SQLHDESC ard = SQL_NULL_HDESC;
                ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
                ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_TYPE, SQLPOINTER(SQL_C_NUMERIC), 0));
                ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_PRECISION, SQLPOINTER(15), 0));
                ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_SCALE, SQLPOINTER(intptr_t(scale)), 0));
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
                SQL_NUMERIC_STRUCT n;
                std::memset(&n, 0, sizeof n);
                SQLLEN len = kPoison();
                const SQLRETURN rc = SQLGetData(stmt, 1, SQL_ARD_TYPE, &n, sizeof n, &len);
                unsigned long long expected = 0;
                const Answer model = ModelNumeric(v, scale, &expected);
                EXPECT_EQ(model, AnswerOf(rc, stmt));
                unsigned long long got = 0;
                for (int i = 15; i >= 0; --i) got = got * 256 + n.val[i];
                EXPECT_EQ(expected, got);
                EXPECT_EQ(scale, n.scale);
                EXPECT_EQ(v.negative ? 0 : 1, n.sign);
                SQLFreeStmt(stmt, SQL_CLOSE);
                SQLFreeStmt(stmt, SQL_UNBIND);
            }
            // The integer types, by their ranges.
            struct IntegerType {
                SQLSMALLINT cType;
                long long low, high;
                size_t size;
            };
            const IntegerType integers[] = {{SQL_C_SLONG, -2147483648LL, 2147483647LL, 4},
                                            {SQL_C_SSHORT, -32768, 32767, 2},
                                            {SQL_C_UTINYINT, 0, 255, 1},
                                            {SQL_C_SBIGINT, -9223372036854775807LL, 9223372036854775807LL, 8}};
            for (const IntegerType& it : integers) {
                SCOPED_TRACE(testing::Message() << column << " " << v.literal << " as C type " << it.cType);
                ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
                alignas(8) unsigned char buf[8] = {};
                SQLLEN len = kPoison();
                const SQLRETURN rc = SQLGetData(stmt, 1, it.cType, buf, sizeof buf, &len);
                long long expected = 0;
                const Answer model = ModelInteger(v, it.low, it.high, &expected);
                EXPECT_EQ(model, AnswerOf(rc, stmt));
                if (SQL_SUCCEEDED(rc)) {
                    long long got = 0;
                    if (it.size == 8) got = *reinterpret_cast<long long*>(buf);
                    if (it.size == 4) got = *reinterpret_cast<int*>(buf);
                    if (it.size == 2) got = *reinterpret_cast<short*>(buf);
                    if (it.size == 1) got = buf[0];
                    EXPECT_EQ(expected, got);
                    EXPECT_EQ(SQLLEN(it.size), len);
                }
                SQLFreeStmt(stmt, SQL_CLOSE);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ExactTables, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
