// Query forms an application may send, as the server takes them, through the Driver Manager for
// both builds: queries in nested parentheses, interval literals, a compound's columns under every
// operator, a literal past the longest varchar, and SET and GRANT statements that are incomplete
// or name what the data source lacks.
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class QueryForms : public ResultsTest {};

TEST_P(QueryForms, QueriesInNestedParentheses) {
    const std::string t = Make("qfpar", "k integer, v varchar(8)");
    Must("insert into " + t + " values (1, 'one')");
    Must("insert into " + t + " values (2, 'two')");
    const struct {
        std::string sql;
        std::vector<std::string> rows;
    } cases[] = {
        {"((select v from " + t + " where k = 1))", {"one"}},
        {"((select v from " + t + " where k = 1)) union ((select 'three')) order by 1", {"one", "three"}},
        {"select v from " + t + " where k in ((select 2) union (select 3))", {"two"}},
        {"select v from ((select v from " + t + ") union all (select 'x')) d order by 1", {"one", "two", "x"}},
        {"(select v from " + t + " order by k desc limit 1) union (select 'a') order by 1", {"a", "two"}},
        {"select v from " + t + " order by k offset 1 rows fetch first 1 rows only", {"two"}},
        {"select v from " + t + " order by k fetch first row only", {"one"}},
        {"select substring(v from 2 for 1) from " + t + " order by k", {"n", "w"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, Exec(c.sql)) << c.sql << ": " << Diag();
        const SQLSMALLINT type = Describe(1).type;
        EXPECT_TRUE(type == SQL_VARCHAR || type == SQL_WVARCHAR) << c.sql << ": " << type;
        EXPECT_EQ(c.rows, FirstColumn()) << c.sql;
    }
}

TEST_P(QueryForms, IntervalLiteralsAreIntervals) {
    const struct {
        const char* sql;
        SQLSMALLINT type;
        const char* text;
    } cases[] = {
        {"select interval '1 02:03:04' day to second", SQL_INTERVAL_DAY_TO_SECOND, "1 02:03:04"},
        {"select interval '2-03' year to month", SQL_INTERVAL_YEAR_TO_MONTH, "2-03"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, Exec(c.sql)) << c.sql << ": " << Diag();
        EXPECT_EQ(c.type, Describe(1).type) << c.sql;
        const std::vector<std::string> got = FirstColumn();
        ASSERT_EQ(1u, got.size()) << c.sql;
        EXPECT_NE(std::string::npos, got[0].find(c.text)) << c.sql << ": " << got[0];
    }
    EXPECT_EQ("42000", StateOf("select interval '3' day"));
}

// EXCEPT and INTERSECT name and type a column from every branch, as UNION does: what
// SQLDescribeCol says holds every value read.
TEST_P(QueryForms, CompoundColumnsUnderEveryOperator) {
    for (const char* op : {"union", "intersect", "except"}) {
        const std::string sql = std::string("select 'a' as t, 1 as n ") + op + " select 'abcdef', 2.25";
        ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << sql << ": " << Diag();
        const Described t = Describe(1), n = Describe(2);
        EXPECT_EQ("t", t.name) << sql;
        EXPECT_EQ(SQLULEN(6), t.size) << sql;
        EXPECT_EQ("n", n.name) << sql;
        EXPECT_EQ(SQL_DECIMAL, n.type) << sql;
        EXPECT_EQ(2, n.digits) << sql;
        FirstColumn();
    }
}

// A literal past 32000 bytes is a long varchar that reads whole, where it failed on fetch.
TEST_P(QueryForms, LiteralPastTheLongestVarcharReadsWhole) {
    const std::string lit(40000, 'z');
    ASSERT_EQ(SQL_SUCCESS, Exec("select '" + lit + "' as big")) << Diag();
    const SQLSMALLINT type = Describe(1).type;
    EXPECT_TRUE(type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR) << type;
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    std::string got;
    char buf[8192];
    SQLLEN len = 0;
    for (SQLRETURN rc; (rc = SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &len)) != SQL_NO_DATA;) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diag();
        got += buf;
    }
    EXPECT_EQ(lit, got);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

TEST_P(QueryForms, IncompleteSetAndGroupPermitsAreRefused) {
    const std::string t = Make("qfset", "k integer");
    for (const std::string& sql : {std::string("set autocommit"), std::string("set session isolation level"),
                                   std::string("set lockmode session"), "grant select on " + t + " to group clerks",
                                   "grant select on " + t + " to role auditor"})
        EXPECT_EQ("42000", StateOf(sql)) << sql;
    EXPECT_EQ("", StateOf("set session read write, isolation level read committed"));
}

// What the server refuses is refused, where SQLite answered: a column neither grouped nor in an
// aggregate beside one, a predicate as a select-list value, character values beside numbers in a
// compound's column. The legal forms beside them answer.
TEST_P(QueryForms, UngroupedPredicateAndMixedCompoundFormsAreRefused) {
    const std::string t = Make("qfgrp", "k integer, g integer, v varchar(8)");
    Must("insert into " + t + " values (1, 1, 'one')");
    Must("insert into " + t + " values (2, 1, 'two')");
    Must("insert into " + t + " values (3, 2, 'three')");
    for (const std::string& sql : {
             "select v, count(*) from " + t,
             "select g, v from " + t + " group by g",
             "select count(*) from " + t + " group by g having k > 1",
             "select k = 1 from " + t,
             "select v like 't%' from " + t,
             std::string("select 'a' union select 1"),
             "select v from " + t + " union select k from " + t,
         })
        EXPECT_EQ("42000", StateOf(sql)) << sql;
    const struct {
        std::string sql;
        std::vector<std::string> rows;
    } cases[] = {
        {"select count(*) from " + t, {"3"}},
        {"select g * 10, count(*) from " + t + " group by g order by 1", {"10", "20"}},
        {"select max(v) from " + t + " group by g having count(*) > 1", {"two"}},
        {"select case when k = 1 then 'y' else 'n' end from " + t + " order by k", {"y", "n", "n"}},
        {"select v from " + t + " where k = 1 union select 'x' order by 1", {"one", "x"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, Exec(c.sql)) << c.sql << ": " << Diag();
        EXPECT_EQ(c.rows, FirstColumn()) << c.sql;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, QueryForms, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
