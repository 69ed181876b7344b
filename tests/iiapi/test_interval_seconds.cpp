// An interval day to second keeps whole seconds, as the server's type does (it is described with
// no fractional digits): a fraction written to it goes, toward zero, wherever it is read.
#include "tests/iiapi/api_fixture.h"

using namespace apitest;

namespace {

TEST(IntervalSeconds, FractionsGoTowardZeroEverywhere) {
    Session a;
    ASSERT_EQ(a.connect(environment(), freshDatabase(), "ann"), IIAPI_ST_SUCCESS);
    ASSERT_EQ(a.exec("CREATE TABLE iv (k integer, x interval day to second)").status, IIAPI_ST_SUCCESS);
    Result r = a.exec("INSERT INTO iv VALUES (1, '-1 00:00:00.5'), (2, '0 00:00:01.7'), (3, '2 03:04:05.999')");
    ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
    const struct {
        const char* sql;
        std::vector<std::string> want;
    } cases[] = {
        {"SELECT x FROM iv ORDER BY k", {"-1 00:00:00", "0 00:00:01", "2 03:04:05"}},
        {"SELECT k FROM iv WHERE x = '-1 00:00:00' OR x = '0 00:00:01' OR x = '2 03:04:05' ORDER BY k",
         {"1", "2", "3"}},
        {"SELECT x + x FROM iv ORDER BY k", {"-2 00:00:00", "0 00:00:02", "4 06:08:10"}},
    };
    for (const auto& c : cases) {
        r = a.exec(c.sql);
        ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << c.sql << ": " << firstMessage(r.msgs);
        std::vector<std::string> got;
        for (const auto& row : r.rows) got.push_back(trimmed(row[0]));
        EXPECT_EQ(got, c.want) << c.sql;
    }
}

}  // namespace
