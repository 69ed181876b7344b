// Numbers bound in every numeric C type to every numeric SQL type, through the Driver Manager for
// both builds: a value whose whole part the SQL type holds is stored (read back on a second
// connection), any other is refused with 22003 (22001 for a fraction SQL_BIT cuts) and nothing
// is stored, whatever the C type's size; alone, in a parameter array and sent at execution.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "results_fixture.h"
#include "tests/support/number_edges.h"

namespace resultstest {
namespace {

// A numeric C type and its values: every one of the probes below that the type can hold.
struct CType {
    SQLSMALLINT id;
    const char* name;
    enum { Signed, Unsigned, Real4, Real8, Numeric } form;
    int bytes;
};
const CType kCTypes[] = {
    {SQL_C_STINYINT, "STINYINT", CType::Signed, 1},   {SQL_C_TINYINT, "TINYINT", CType::Signed, 1},
    {SQL_C_UTINYINT, "UTINYINT", CType::Unsigned, 1}, {SQL_C_SSHORT, "SSHORT", CType::Signed, 2},
    {SQL_C_SHORT, "SHORT", CType::Signed, 2},         {SQL_C_USHORT, "USHORT", CType::Unsigned, 2},
    {SQL_C_SLONG, "SLONG", CType::Signed, 4},         {SQL_C_LONG, "LONG", CType::Signed, 4},
    {SQL_C_ULONG, "ULONG", CType::Unsigned, 4},       {SQL_C_SBIGINT, "SBIGINT", CType::Signed, 8},
    {SQL_C_UBIGINT, "UBIGINT", CType::Unsigned, 8},   {SQL_C_FLOAT, "FLOAT", CType::Real4, 4},
    {SQL_C_DOUBLE, "DOUBLE", CType::Real8, 8},        {SQL_C_NUMERIC, "NUMERIC", CType::Numeric, 19}};

// A numeric SQL type, the column that stores it, and what it holds: whole numbers lo..hi, the
// bit's 0 and 1, an approximate number up to maxAbs, or (decimal(5,2)) three whole digits.
struct SqlType {
    SQLSMALLINT id;
    const char* name;
    const char* column;
    enum { Integer, Bit, Approx, Exact } cls;
    long double lo, hi;
};
const SqlType kSqlTypes[] = {
    {SQL_TINYINT, "TINYINT", "integer1", SqlType::Integer, -128.0L, 127.0L},
    {SQL_SMALLINT, "SMALLINT", "smallint", SqlType::Integer, -32768.0L, 32767.0L},
    {SQL_INTEGER, "INTEGER", "integer", SqlType::Integer, -2147483648.0L, 2147483647.0L},
    {SQL_BIGINT, "BIGINT", "bigint", SqlType::Integer, -9223372036854775808.0L, 9223372036854775807.0L},
    {SQL_BIT, "BIT", "integer1", SqlType::Bit, 0, 1},
    {SQL_REAL, "REAL", "float4", SqlType::Approx, -FLT_MAX, FLT_MAX},
    {SQL_DOUBLE, "DOUBLE", "float8", SqlType::Approx, -DBL_MAX, DBL_MAX},
    {SQL_FLOAT, "FLOAT", "float8", SqlType::Approx, -DBL_MAX, DBL_MAX},
    {SQL_DECIMAL, "DECIMAL", "decimal(5,2)", SqlType::Exact, -999.0L, 999.0L},
    {SQL_NUMERIC, "NUMERIC", "decimal(5,2)", SqlType::Exact, -999.0L, 999.0L}};

// Values on either side of every type's bounds (the report's among them): the integers are
// tvtest::kNumberEdges, and these for the floating types.
const long double kRealProbes[] = {0.5L,   1.5L,      -0.5L,         -1.5L,         127.75L,        128.25L,
                                   999.5L, -1000.25L, 2147483647.5L, 2147483648.0L, -2147483649.0L, 1e19L,
                                   -1e19L, 3.0e38L,   1.0e39L,       -1.0e300L};
// NUMERIC structures: digits at a scale (the value is digits / 10^scale).
struct NumericProbe {
    const char* digits;
    SQLSCHAR scale;
    bool negative;
};
const NumericProbe kNumericProbes[] = {{"12345", 2, false},
                                       {"99950", 2, true},
                                       {"100000", 2, false},
                                       {"5", 1, false},
                                       {"15", 1, false},
                                       {"32768", 0, true},
                                       {"1099511627776", 0, false},
                                       {"9223372036854775808", 0, true},
                                       {"9223372036854775808", 0, false},
                                       {"123456789012345678901234567890", 0, false}};

long double NumericValue(const NumericProbe& p) {
    long double v = std::strtold(p.digits, nullptr);
    for (int i = 0; i < p.scale; ++i) v /= 10;
    return p.negative ? -v : v;
}

// One value of a C type: its bytes as the application binds them, and its value.
struct Probe {
    unsigned char bytes[sizeof(SQL_NUMERIC_STRUCT)] = {};
    long double value = 0;
    std::string text;  // for the trace
};

std::vector<Probe> ProbesOf(const CType& c) {
    std::vector<Probe> out;
    if (c.form == CType::Signed || c.form == CType::Unsigned) {
        for (long double v : tvtest::kNumberEdges) {
            Probe p;
            if (!tvtest::IntegerBytesOf(v, c.bytes, c.form == CType::Unsigned, p.bytes)) continue;
            p.value = v;
            p.text = std::to_string(static_cast<long double>(v));
            out.push_back(p);
        }
    } else if (c.form == CType::Numeric) {
        for (const NumericProbe& n : kNumericProbes) {
            Probe p;
            SQL_NUMERIC_STRUCT s = NumericOf(n.digits, 38, n.scale);
            s.sign = n.negative ? 0 : 1;
            std::memcpy(p.bytes, &s, sizeof s);
            p.value = NumericValue(n);
            p.text = std::string(n.negative ? "-" : "") + n.digits + "e-" + std::to_string(n.scale);
            out.push_back(p);
        }
    } else {
        for (long double v : kRealProbes) {
            Probe p;
            if (c.form == CType::Real4) {
                const float f = static_cast<float>(v);
                if (std::isinf(f)) continue;
                std::memcpy(p.bytes, &f, 4);
                p.value = f;
            } else {
                const double d = static_cast<double>(v);
                std::memcpy(p.bytes, &d, 8);
                p.value = d;
            }
            p.text = std::to_string(static_cast<double>(p.value));
            out.push_back(p);
        }
    }
    return out;
}

// What ODBC's conversion of numeric C data gives: "" (stored), "22003" or "22001".
std::string Expected(const SqlType& s, long double v) {
    const long double whole = std::trunc(v);
    switch (s.cls) {
        case SqlType::Integer:
        case SqlType::Exact:
            return whole >= s.lo && whole <= s.hi ? "" : "22003";
        case SqlType::Bit:
            if (v == 0 || v == 1) return "";
            return v > 0 && v < 2 ? "22001" : "22003";
        case SqlType::Approx:
            return v >= s.lo && v <= s.hi ? "" : "22003";
    }
    return "?";
}

// The stored text read back stands for v as the column keeps it.
void ExpectStored(const SqlType& s, long double v, const std::string& text) {
    const long double got = std::strtold(text.c_str(), nullptr);
    switch (s.cls) {
        case SqlType::Integer:
        case SqlType::Bit:
            EXPECT_EQ(std::trunc(v), got) << text;
            break;
        case SqlType::Approx: {
            const long double want = s.id == SQL_REAL ? static_cast<float>(v) : static_cast<double>(v);
            EXPECT_LE(std::fabs(got - want), std::fabs(want) * 1e-6L) << text;
            break;
        }
        case SqlType::Exact:
            EXPECT_LT(std::fabs(got - v), 0.01L) << text;
            break;
    }
}

class ParamRanges : public ResultsTest {
protected:
    // Runs the prepared statement with parameter 2 bound as c / s to bytes (parameter 1 is k);
    // the SQLSTATE, "" on success.
    std::string Run(SQLINTEGER* k, const CType& c, const SqlType& s, void* bytes) {
        static SQLLEN zero = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, k, 0, &zero));
        const SQLULEN size = s.cls == SqlType::Exact ? 5 : 0;
        const SQLSMALLINT digits = s.cls == SqlType::Exact ? 2 : 0;
        EXPECT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, c.id, s.id, size, digits, bytes, c.bytes, &zero))
            << Diag();
        const SQLRETURN rc = SQLExecute(stmt);
        std::string state = SQL_SUCCEEDED(rc) ? "" : Diag().substr(0, 5);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        return state;
    }
};

TEST_P(ParamRanges, EveryNumericCTypeIntoEveryNumericSqlType) {
    for (const SqlType& s : kSqlTypes) {
        SCOPED_TRACE(s.name);
        const std::string t = Make(std::string("pr_") + s.name, std::string("k integer, v ") + s.column);
        const std::string sql = "insert into " + t + " values (?, ?)";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        std::vector<std::pair<SQLINTEGER, long double>> stored;
        SQLINTEGER k = 0;
        int refused = 0;
        for (const CType& c : kCTypes) {
            for (Probe& p : ProbesOf(c)) {
                SCOPED_TRACE(std::string(c.name) + " " + p.text);
                ++k;
                const std::string want = Expected(s, p.value);
                EXPECT_EQ(want, Run(&k, c, s, p.bytes));
                if (want.empty())
                    stored.emplace_back(k, p.value);
                else
                    ++refused;
            }
        }
        // Every type but the doubles has values beyond it among the probes.
        if (s.id != SQL_DOUBLE && s.id != SQL_FLOAT) {
            EXPECT_GT(refused, 0);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        // Only the values that fit are there, each as it went in.
        const std::vector<std::string> rows = SecondRows("select k, v from " + t + " order by k");
        ASSERT_EQ(stored.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t bar = rows[i].find('|');
            ASSERT_NE(std::string::npos, bar) << rows[i];
            EXPECT_EQ(std::to_string(stored[i].first), rows[i].substr(0, bar));
            ExpectStored(s, stored[i].second, rows[i].substr(bar + 1));
        }
    }
}

// The report's values: a 64-bit integer into INTEGER and SMALLINT, in a parameter array (one row
// out of range refuses the array, nothing of it stored) and sent at execution.
TEST_P(ParamRanges, ArraysAndValuesSentAtExecutionAreCheckedToo) {
    const std::string t = Make("pr_arrays", "k integer, i integer, s smallint");
    const std::string sql = "insert into " + t + " values (?, ?, ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
    SQLINTEGER keys[3] = {1, 2, 3};
    SQLBIGINT ints[3] = {2147483647, 1099511627776ll, -5};
    SQLBIGINT smalls[3] = {-32768, 7, 4294967301ll};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, ints, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_SMALLINT, 0, 0, smalls, 0, nullptr));
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_EQ("22003", Diag().substr(0, 5));
    EXPECT_EQ((std::vector<std::string>{"0"}), SecondRows("select count(*) from " + t));
    // In range, the same array is stored whole.
    ints[1] = -2147483648ll;
    smalls[2] = 32767;
    EXPECT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    EXPECT_EQ((std::vector<std::string>{"1|2147483647|-32768", "2|-2147483648|7", "3|-5|32767"}),
              SecondRows("select k, i, s from " + t + " order by k"));
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0));

    // Sent at execution: the value is checked when it is all there.
    for (const SQLBIGINT v : {SQLBIGINT(4294967297ll), SQLBIGINT(-40000)}) {
        SCOPED_TRACE(v);
        SQLINTEGER key = 9;
        SQLLEN atExec = SQL_DATA_AT_EXEC;
        SQLBIGINT zero = 0;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_INTEGER, 0, 0, &zero, 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_SMALLINT, 0, 0,
                                                reinterpret_cast<SQLPOINTER>(3), 0, &atExec));
        ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << Diag();
        SQLBIGINT value = v;
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, &value, sizeof value)) << Diag();
        EXPECT_EQ(SQL_ERROR, SQLParamData(stmt, &token));
        EXPECT_EQ("22003", Diag().substr(0, 5));
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    EXPECT_EQ((std::vector<std::string>{"0"}), SecondRows("select count(*) from " + t + " where k = 9"));
}

INSTANTIATE_TEST_SUITE_P(Builds, ParamRanges, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
