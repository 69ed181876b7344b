// Comparisons with ANY, SOME and ALL of a subquery's rows, in SQL's three values.
#include "tests/iiapi/api_fixture.h"

using namespace apitest;

namespace {

class Quantified : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(a.connect(environment(), freshDatabase(), "ann"), IIAPI_ST_SUCCESS);
        for (const char* sql :
             {"CREATE TABLE a (g integer, v integer)", "INSERT INTO a VALUES (1, 1), (1, 2), (1, 3), (2, 1), (2, NULL)",
              "CREATE TABLE d (v decimal(10,2))", "INSERT INTO d VALUES (2.50), (10.00)",
              "CREATE TABLE s (v varchar(5))", "INSERT INTO s VALUES ('b'), ('d')"})
            ASSERT_EQ(a.exec(sql).status, IIAPI_ST_SUCCESS) << sql << firstMessage(a.exec(sql).msgs);
    }
    // T, F or U (unknown) for a condition.
    std::string truth(const std::string& cond, const std::vector<Param>& params = {}) {
        Result r =
            a.run("SELECT CASE WHEN " + cond + " THEN 'T' WHEN NOT (" + cond + ") THEN 'F' ELSE 'U' END", params);
        EXPECT_EQ(r.status, IIAPI_ST_SUCCESS) << cond << ": " << firstMessage(r.msgs);
        return r.rows.size() == 1 && r.rows[0][0] ? trimmed(r.rows[0][0]) : "?";
    }
    Session a;
};

TEST_F(Quantified, AnswersInThreeValues) {
    const char* g1 = " (SELECT v FROM a WHERE g = 1)";    // 1, 2, 3
    const char* g2 = " (SELECT v FROM a WHERE g = 2)";    // 1, NULL
    const char* none = " (SELECT v FROM a WHERE g = 3)";  // no rows
    const struct {
        std::string cond;
        const char* want;
    } cases[] = {
        {std::string("3 >= ALL") + g1, "T"},
        {std::string("2 > ALL") + g1, "F"},
        {std::string("2 = ANY") + g1, "T"},
        {std::string("5 = SOME") + g1, "F"},
        {std::string("0 < SOME") + g1, "T"},
        {std::string("1 <> ALL") + g1, "F"},
        {std::string("4 <> ALL") + g1, "T"},
        {std::string("3 <= ANY") + g1, "T"},
        {std::string("1 = ANY") + g2, "T"},
        {std::string("2 = ANY") + g2, "U"},
        {std::string("0 < ALL") + g2, "U"},
        {std::string("1 < ALL") + g2, "F"},
        {std::string("2 != ALL") + g2, "U"},
        {std::string("1 = ANY") + none, "F"},
        {std::string("1 = ALL") + none, "T"},
        {std::string("CAST(NULL AS integer) = ANY") + g1, "U"},
        {std::string("CAST(NULL AS integer) = ALL") + none, "T"},
        {std::string("CAST(NULL AS integer) = ANY") + none, "F"},
        {std::string("NOT 2 > ALL") + g1, "T"},
        {std::string("NOT 2 = ANY") + g2, "U"},
        {std::string("1 + 2 = ANY") + g1, "T"},
        // Decimals are compared as numbers, not as their stored text.
        {"3 < ANY (SELECT v FROM d)", "T"},
        {"9.5 < ALL (SELECT v FROM d)", "F"},
        {"10 = ANY (SELECT v FROM d)", "T"},
        {"'c' > ANY (SELECT v FROM s)", "T"},
        {"'a' < ALL (SELECT v FROM s)", "T"},
        {"'c' < ALL (SELECT v FROM s)", "F"},
        {"3 = ANY (SELECT max(v) FROM a GROUP BY g)", "T"},
        {"2 = ANY (SELECT DISTINCT v AS w FROM a)", "T"},
        {"4 = ANY (SELECT v FROM a UNION SELECT 4)", "T"},
        {"4 = ALL (SELECT v FROM a WHERE g = 1 UNION ALL SELECT 4)", "F"},
        {"1 = ANY (SELECT v FROM a WHERE 2 = ALL (SELECT v FROM a WHERE g = 2))", "F"},
    };
    for (const auto& c : cases) EXPECT_EQ(truth(c.cond), c.want) << c.cond;
}

TEST_F(Quantified, CorrelatedDecimalAndMarkers) {
    Result r = a.exec(
        "SELECT o.g, o.v FROM a o WHERE o.v >= ALL (SELECT i.v FROM a i WHERE i.g = o.g AND i.v IS NOT NULL) "
        "ORDER BY o.g");
    ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(trimmed(r.rows[0][1]), "3");
    EXPECT_EQ(trimmed(r.rows[1][1]), "1");
    r = a.exec("SELECT x.v FROM d x WHERE x.v >= ALL (SELECT v FROM d)");
    ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(trimmed(r.rows[0][0]), "10.00");
    // The left side's names are the enclosing statement's, though the subquery's table has them too.
    const struct {
        const char* sql;
        std::vector<std::string> want;
    } scoped[] = {
        {"SELECT v FROM a WHERE v > ALL (SELECT v FROM a WHERE g = 2 AND v IS NOT NULL) ORDER BY v", {"2", "3"}},
        {"SELECT v FROM a WHERE v = ANY (SELECT max(v) FROM a)", {"3"}},
        {"SELECT v FROM d WHERE v > ALL (SELECT v FROM d WHERE v < 5)", {"10.00"}},
        {"SELECT v FROM d WHERE v >= ALL (SELECT g FROM a WHERE g < 3)", {"2.50", "10.00"}},
    };
    for (const auto& c : scoped) {
        r = a.exec(c.sql);
        ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << c.sql << ": " << firstMessage(r.msgs);
        std::vector<std::string> got;
        for (const auto& row : r.rows) got.push_back(trimmed(row[0]));
        EXPECT_EQ(got, c.want) << c.sql;
    }
    // truth() writes the condition twice: its markers are bound twice.
    EXPECT_EQ(truth("? = ANY (SELECT v FROM a WHERE g = ?)", {pInt(3), pInt(1), pInt(3), pInt(1)}), "T");
    EXPECT_EQ(truth("? = ANY (SELECT v FROM a WHERE g = ?)", {pInt(3), pInt(2), pInt(3), pInt(2)}), "U");
    EXPECT_EQ(truth("? > ALL (SELECT v FROM a WHERE g = ?)", {pInt(3), pInt(1), pInt(3), pInt(1)}), "F");
}

TEST_F(Quantified, RefusesWhatItCannotAnswer) {
    for (const char* sql : {"SELECT 1 FROM a WHERE 1 = ANY (SELECT g, v FROM a)",
                            "SELECT 1 FROM a WHERE 1 = ANY (SELECT v FROM a INTERSECT SELECT 1)"}) {
        Result r = a.exec(sql);
        EXPECT_EQ(r.status, IIAPI_ST_ERROR) << sql;
        ASSERT_FALSE(r.msgs.empty()) << sql;
        EXPECT_EQ(std::string(r.msgs[0].sqlstate), "42000") << sql;
    }
}

}  // namespace
