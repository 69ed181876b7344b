// Float literals read as their nearest double, and 4-byte floats that take what rounds to one.
#include "tests/iiapi/api_fixture.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace apitest;

namespace {

class FloatLiterals : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(a.connect(environment(), freshDatabase(), "ann"), IIAPI_ST_SUCCESS); }
    // The one value of a one-row query, as the bytes of a T.
    template <typename T>
    bool value(const std::string& sql, T& out, const std::vector<Param>& params = {}) {
        IIAPI_STATUS st;
        std::vector<Msg> msgs;
        II_PTR h = a.open(sql, params, IIAPI_QT_QUERY, st, &msgs);
        EXPECT_EQ(st, IIAPI_ST_SUCCESS) << sql << ": " << firstMessage(msgs);
        if (st != IIAPI_ST_SUCCESS) return false;
        st = fetchOne(h, &out, &msgs);
        EXPECT_EQ(st, IIAPI_ST_SUCCESS) << sql << ": " << firstMessage(msgs);
        Session::close(h);
        return st == IIAPI_ST_SUCCESS;
    }
    static std::string state(const Result& r) { return r.msgs.empty() ? "" : r.msgs[0].sqlstate; }
    Session a;
};

TEST_F(FloatLiterals, ReadAsTheNearestDouble) {
    const char* cases[] = {
        "1.2345678901234568e-300",
        "2.2250738585072011e-308",
        "2.2250738585072012e-308",
        "4.9406564584124654e-324",
        "2.4703282292062328e-324",
        "1.7976931348623157e308",
        "1e23",
        "8.98846567431158e307",
        "9007199254740993e0",
        "123456789012345678901234567890e-10",
        "1.00000000000000011102230246251565404236316680908203125e0",
        "1.00000000000000011102230246251565404236316680908203126e0",
        "0.1E1",
        "7.0e-10",
        "3.4028235e+38",
    };
    for (const char* lit : cases) {
        const double want = std::strtod(lit, nullptr);
        for (const std::string& sql : {std::string("SELECT ") + lit, std::string("SELECT -") + lit}) {
            double got = 0;
            if (!value(sql, got)) continue;
            const double signedWant = sql[7] == '-' ? -want : want;
            EXPECT_EQ(std::memcmp(&got, &signedWant, sizeof got), 0) << sql << " read " << got;
        }
    }
    ASSERT_EQ(a.exec("CREATE TABLE f (x float8)").status, IIAPI_ST_SUCCESS);
    ASSERT_EQ(a.exec("INSERT INTO f VALUES (1.2345678901234568e-300)").status, IIAPI_ST_SUCCESS);
    int64_t n = 0;
    ASSERT_TRUE(value("SELECT count(*) FROM f WHERE x = float8('1.2345678901234568e-300')", n));
    EXPECT_EQ(n, 1);
    // Beyond a double is still refused.
    EXPECT_EQ(state(a.exec("SELECT 1e309")), "22003");
}

TEST_F(FloatLiterals, Float4TakesWhatRoundsToOne) {
    float f = 0;
    ASSERT_TRUE(value("SELECT float4(3.4028235e+38)", f));
    EXPECT_EQ(f, FLT_MAX);
    ASSERT_TRUE(value("SELECT float4(-3.4028235e+38)", f));
    EXPECT_EQ(f, -FLT_MAX);
    ASSERT_EQ(a.exec("CREATE TABLE g (x float4)").status, IIAPI_ST_SUCCESS);
    const double halfway = double(FLT_MAX) + std::ldexp(1.0, 103);
    const struct {
        double v;
        bool taken;
    } cases[] = {{3.4028235e+38, true},
                 {-3.4028235e+38, true},
                 {std::nextafter(halfway, 0.0), true},
                 {-std::nextafter(halfway, 0.0), true},
                 {halfway, false},
                 {-halfway, false},
                 {3.5e38, false}};
    for (const auto& c : cases) {
        Result r = a.run("INSERT INTO g VALUES (?)", {pFloat(c.v)});
        EXPECT_EQ(r.status == IIAPI_ST_SUCCESS, c.taken) << c.v << ": " << firstMessage(r.msgs);
        if (!c.taken) {
            EXPECT_EQ(state(r), "22003") << c.v;
        }
    }
    ASSERT_EQ(a.exec("INSERT INTO g VALUES (3.4028235e+38)").status, IIAPI_ST_SUCCESS);
    int64_t n = 0;
    ASSERT_TRUE(value("SELECT count(*) FROM g", n));
    EXPECT_EQ(n, 5);
    ASSERT_TRUE(value("SELECT x FROM g WHERE x > 0 ORDER BY x DESC", f));
    EXPECT_EQ(f, FLT_MAX);
    EXPECT_EQ(state(a.exec("SELECT float4(3.4028236e+38)")), "22003");
}

}  // namespace
