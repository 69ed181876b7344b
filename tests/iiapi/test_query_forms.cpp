// Query forms a client may send as the server takes them: queries in nested parentheses, interval
// literals, subquery aliases, compound queries' columns, long literals, and the SET and GRANT
// statements that must be complete.
#include "tests/iiapi/api_fixture.h"

#include <string>
#include <vector>

using namespace apitest;

namespace {

class QueryForms : public SampleDatabase {
protected:
    // The rows of a statement that must succeed, each row's values joined by '|'.
    std::vector<std::string> rows(const std::string& sql) {
        Result r = s.exec(sql);
        EXPECT_EQ(r.status, IIAPI_ST_SUCCESS) << sql << ": " << firstMessage(r.msgs);
        std::vector<std::string> out;
        for (const auto& row : r.rows) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + trimmed(row[i]);
            out.push_back(line);
        }
        return out;
    }
    // The SQLSTATE a statement fails with ("" when it succeeds).
    std::string failure(const std::string& sql) {
        Result r = s.exec(sql);
        if (r.status == IIAPI_ST_SUCCESS) return "";
        return r.msgs.empty() ? "?" : r.msgs[0].sqlstate;
    }
};

using Rows = std::vector<std::string>;

TEST_F(QueryForms, QueriesInNestedParentheses) {
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"((SELECT deptno FROM dept WHERE deptno = 10))", {"10"}},
        {"( ( ( SELECT dname FROM dept WHERE deptno = 20 ) ) )", {"Research"}},
        {"((SELECT deptno FROM dept WHERE deptno = 10)) UNION ((SELECT 99)) ORDER BY 1", {"10", "99"}},
        {"((SELECT deptno FROM dept WHERE deptno < 30) UNION ALL (SELECT 5)) ORDER BY 1 DESC", {"20", "10", "5"}},
        {"(SELECT deptno FROM dept WHERE deptno = 10 UNION SELECT 7) UNION (SELECT 8) ORDER BY 1", {"7", "8", "10"}},
        {"(SELECT deptno FROM dept ORDER BY deptno DESC LIMIT 1) UNION SELECT 1 ORDER BY 1", {"1", "30"}},
        {"(SELECT FIRST 1 deptno FROM dept ORDER BY deptno) UNION (SELECT 2) ORDER BY 1", {"2", "10"}},
        {"(SELECT deptno FROM dept WHERE deptno < 30) ORDER BY 1 DESC", {"20", "10"}},
        {"SELECT deptno FROM dept WHERE deptno = 10 EXCEPT (SELECT 20)", {"10"}},
        {"SELECT count(*) FROM emp WHERE deptno IN ((SELECT deptno FROM dept WHERE loc = 'Dallas'))", {"3"}},
        {"SELECT count(*) FROM emp WHERE deptno IN ((SELECT 10) UNION (SELECT 20))", {"4"}},
        {"SELECT x FROM ((SELECT 1 AS x) UNION (SELECT 2)) d ORDER BY x", {"1", "2"}},
        {"SELECT x FROM ((SELECT 3 AS x)) d", {"3"}},
        {"SELECT ((SELECT max(deptno) FROM dept)) FROM dept WHERE deptno = 10", {"30"}},
        {"SELECT ((SELECT max(deptno) FROM dept) + 1) FROM dept WHERE deptno = 10", {"31"}},
        {"SELECT (1 + (2)) * 3 FROM dept WHERE deptno = 10", {"9"}},
        {"SELECT count(*) FROM dept WHERE EXISTS ((SELECT 1 FROM emp WHERE emp.deptno = dept.deptno))", {"3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
    // Into a table, and as a view's query.
    ASSERT_EQ(s.exec("CREATE TABLE qf_n (n INTEGER)").status, IIAPI_ST_SUCCESS);
    EXPECT_EQ(failure("INSERT INTO qf_n ((SELECT 1) UNION (SELECT 2))"), "");
    EXPECT_EQ(failure("INSERT INTO qf_n (n) ((SELECT 3))"), "");
    EXPECT_EQ(failure("CREATE VIEW qf_v AS (SELECT n FROM qf_n WHERE n > 1) UNION (SELECT 9)"), "");
    EXPECT_EQ(rows("SELECT n FROM qf_v ORDER BY n"), (Rows{"2", "3", "9"}));
    // What is no query stays an error.
    EXPECT_EQ(failure("((SELECT 1) ORDER)"), "42000");
    EXPECT_EQ(failure("((SELECT 1)) UNION"), "42000");
}

TEST_F(QueryForms, OffsetAndFetchFirst) {
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"SELECT deptno FROM dept ORDER BY deptno OFFSET 1", {"20", "30"}},
        {"SELECT deptno FROM dept ORDER BY deptno OFFSET 1 ROWS", {"20", "30"}},
        {"SELECT deptno FROM dept ORDER BY deptno FETCH FIRST 2 ROWS ONLY", {"10", "20"}},
        {"SELECT deptno FROM dept ORDER BY deptno FETCH FIRST ROW ONLY", {"10"}},
        {"SELECT deptno FROM dept ORDER BY deptno OFFSET 1 ROW FETCH NEXT 1 ROWS ONLY", {"20"}},
        {"SELECT deptno FROM dept ORDER BY deptno LIMIT 1 OFFSET 2", {"30"}},
        {"SELECT count(*) FROM (SELECT deptno FROM dept ORDER BY deptno FETCH FIRST 2 ROWS ONLY) d", {"2"}},
        {"(SELECT deptno FROM dept ORDER BY deptno DESC FETCH FIRST 1 ROWS ONLY) UNION (SELECT 1) ORDER BY 1",
         {"1", "30"}},
        {"SELECT deptno AS offset FROM dept WHERE deptno = 10", {"10"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
    // Counts bound to markers.
    Result r =
        s.run("SELECT deptno FROM dept ORDER BY deptno OFFSET ? ROWS FETCH FIRST ? ROWS ONLY", {pInt(1), pInt(1)});
    ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(trimmed(r.rows[0][0]), "20");
    EXPECT_EQ(failure("SELECT deptno FROM dept FETCH FIRST 2 ROWS"), "42000");
}

TEST_F(QueryForms, SubstringFromFor) {
    EXPECT_EQ(rows("SELECT SUBSTRING('abcdef' FROM 2 FOR 3), substring(dname from 3), substring('abc', 2) "
                   "FROM dept WHERE deptno = 10"),
              (Rows{"bcd|counting|bc"}));
    EXPECT_EQ(rows("SELECT substring((SELECT max(dname) FROM dept) FROM 2 FOR 2) FROM dept WHERE deptno = 10"),
              (Rows{"al"}));
}

// An empty IN list is refused, where SQLite would answer no rows.
TEST_F(QueryForms, EmptyInListsAreRefused) {
    for (const char* sql : {"SELECT deptno FROM dept WHERE deptno IN ( )", "DELETE FROM emp WHERE empno IN ()",
                            "SELECT deptno FROM dept WHERE deptno NOT IN (/* none */)"})
        EXPECT_EQ(failure(sql), "42000") << sql;
    EXPECT_EQ(rows("SELECT count(*) FROM emp"), (Rows{"6"}));
    EXPECT_EQ(rows("SELECT deptno FROM dept WHERE deptno IN (10) AND 'in' IN ('in', '()')"), (Rows{"10"}));
}

// A grouped query names its tables' columns only as grouped or inside aggregates: the server
// refuses any other, where SQLite would answer a value of a row it picks.
TEST_F(QueryForms, UngroupedColumnsBesideAggregatesAreRefused) {
    for (const char* sql : {
             "SELECT deptno, count(*) FROM emp",
             "SELECT ename, max(sal) FROM emp",
             "SELECT e.ename, count(*) FROM emp e",
             "SELECT deptno, ename, count(*) FROM emp GROUP BY deptno",
             "SELECT deptno, sal + 1 FROM emp GROUP BY deptno",
             "SELECT upper(ename) FROM emp GROUP BY deptno",
             "SELECT count(*) FROM emp GROUP BY deptno HAVING sal > 1000",
             "SELECT count(*) FROM emp HAVING deptno > 10",
             "SELECT ename FROM emp HAVING count(*) > 1",
             "SELECT d.deptno, e.ename FROM dept d, emp e WHERE d.deptno = e.deptno GROUP BY d.deptno",
             "SELECT deptno FROM dept WHERE deptno IN (SELECT deptno FROM emp GROUP BY job)",
             "SELECT dname, (SELECT ename FROM emp WHERE emp.deptno = dept.deptno GROUP BY deptno) FROM dept",
             "SELECT deptno FROM dept UNION SELECT deptno + count(*) FROM emp",
             "INSERT INTO dept (deptno, dname) SELECT deptno, max(ename) FROM emp GROUP BY empno",
             "SELECT deptno, count(*) FROM emp GROUP BY deptno ORDER BY sal",
             "SELECT count(*) FROM emp ORDER BY ename DESC",
         })
        EXPECT_EQ(failure(sql), "42000") << sql;
    // Every legal form keeps its rows.
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"SELECT count(*), max(sal), min(ename) FROM emp", {"6|5000.00|Allen"}},
        {"SELECT deptno, count(*) FROM emp GROUP BY deptno ORDER BY deptno", {"10|1", "20|3", "30|2"}},
        {"SELECT e.deptno, count(*) FROM emp e GROUP BY deptno ORDER BY 1", {"10|1", "20|3", "30|2"}},
        {"SELECT emp.deptno, count(*) FROM emp GROUP BY emp.deptno HAVING count(*) > 1 ORDER BY 1", {"20|3", "30|2"}},
        {"SELECT deptno * 2 + 1, 'x', 7, count(*) FROM emp GROUP BY deptno ORDER BY 1",
         {"21|x|7|1", "41|x|7|3", "61|x|7|2"}},
        {"SELECT deptno + 1, count(*) FROM emp GROUP BY deptno + 1 ORDER BY 1", {"11|1", "21|3", "31|2"}},
        {"SELECT deptno AS d, count(*) FROM emp GROUP BY deptno HAVING deptno > 10 ORDER BY d", {"20|3", "30|2"}},
        {"SELECT job, deptno FROM emp GROUP BY deptno, job HAVING deptno = 30 ORDER BY job",
         {"manager|30", "salesman|30"}},
        {"SELECT count(DISTINCT deptno), sum(sal) - max(sal) FROM emp", {"3|11225.00"}},
        {"SELECT deptno FROM emp GROUP BY deptno HAVING max(sal) > 2900 ORDER BY 1", {"10", "20"}},
        {"SELECT dname, (SELECT count(*) FROM emp WHERE emp.deptno = dept.deptno) FROM dept ORDER BY 1",
         {"Accounting|1", "Research|3", "Sales|2"}},
        {"SELECT deptno, (SELECT max(deptno) FROM dept) FROM emp GROUP BY deptno ORDER BY 1",
         {"10|30", "20|30", "30|30"}},
        {"SELECT d.dname, count(*) FROM dept d, emp e WHERE d.deptno = e.deptno GROUP BY d.dname ORDER BY 1",
         {"Accounting|1", "Research|3", "Sales|2"}},
        {"SELECT x, count(*) FROM (SELECT deptno AS x FROM emp) s GROUP BY x ORDER BY 1", {"10|1", "20|3", "30|2"}},
        {"SELECT count(*) FROM emp WHERE deptno IN (SELECT deptno FROM dept GROUP BY deptno)", {"6"}},
        {"SELECT 'count', 1 FROM dept WHERE deptno = 10", {"count|1"}},
        {"SELECT deptno AS d, max(sal) FROM emp GROUP BY deptno ORDER BY max(sal) DESC, d",
         {"10|5000.00", "20|3000.00", "30|2850.00"}},
        {"SELECT deptno + 1, count(*) FROM emp GROUP BY deptno ORDER BY deptno + 1 DESC", {"31|2", "21|3", "11|1"}},
        {"SELECT deptno, count(*) FROM emp GROUP BY deptno ORDER BY 2, deptno", {"10|1", "30|2", "20|3"}},
        {"SELECT deptno FROM emp GROUP BY deptno UNION SELECT 5 FROM dept ORDER BY 1", {"5", "10", "20", "30"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

// A predicate is no value of a select list: the server refuses it, SQLite would give 0 or 1. It
// stays where it decides (a CASE, a call's argument, a subquery's WHERE).
TEST_F(QueryForms, PredicatesAsSelectItemsAreRefused) {
    for (const char* sql : {
             "SELECT deptno = 10 FROM dept",
             "SELECT dname, deptno <> 10 AS other FROM dept",
             "SELECT (deptno > 10) FROM dept",
             "SELECT deptno IN (10, 20) FROM dept",
             "SELECT dname LIKE 'A%' FROM dept",
             "SELECT loc IS NULL FROM dept",
             "SELECT deptno BETWEEN 1 AND 20 FROM dept",
             "SELECT NOT active FROM emp",
             "SELECT EXISTS (SELECT 1 FROM emp) FROM dept",
             "SELECT 1 = 1",
             "SELECT deptno FROM dept WHERE deptno IN (SELECT deptno >= 20 FROM emp)",
         })
        EXPECT_EQ(failure(sql), "42000") << sql;
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"SELECT CASE WHEN deptno = 10 THEN 'a' ELSE 'b' END FROM dept ORDER BY deptno", {"a", "b", "b"}},
        {"SELECT position('c' IN dname), substring(dname FROM 2 FOR 2) FROM dept WHERE deptno = 10", {"2|cc"}},
        {"SELECT (deptno + 1) * 2, -deptno FROM dept WHERE deptno = 10 AND dname <> 'x'", {"22|-10"}},
        {"SELECT (SELECT count(*) FROM emp WHERE emp.deptno = dept.deptno AND sal > 1000) FROM dept ORDER BY deptno",
         {"1", "2", "2"}},
        {"SELECT active FROM emp WHERE empno = 7902", {"FALSE"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

// A compound query's column holds values of one kind: the server refuses character values beside
// numbers, SQLite would mix them in one column.
TEST_F(QueryForms, CharacterBesideNumberInACompoundIsRefused) {
    for (const char* sql : {
             "SELECT 'abc' UNION SELECT 12",
             "SELECT dname FROM dept UNION ALL SELECT deptno FROM emp",
             "SELECT deptno, dname FROM dept UNION SELECT empno, sal FROM emp",
             "SELECT sal FROM emp EXCEPT SELECT ename FROM emp",
             "SELECT 1 INTERSECT SELECT '1'",
             "SELECT NULL UNION SELECT 1 UNION SELECT 'x'",
             "SELECT x FROM (SELECT 'a' AS x UNION SELECT 1) d",
             "SELECT count(*) FROM emp WHERE deptno IN (SELECT deptno FROM dept UNION SELECT dname FROM dept)",
         })
        EXPECT_EQ(failure(sql), "42000") << sql;
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"SELECT deptno, dname FROM dept WHERE deptno = 10 UNION SELECT empno, ename FROM emp WHERE empno = 7839 "
         "ORDER BY 1",
         {"10|Accounting", "7839|King"}},
        {"SELECT NULL UNION SELECT 1 UNION SELECT 2.5 ORDER BY 1", {"<null>", "1.0", "2.5"}},
        {"SELECT dname FROM dept WHERE deptno = 10 UNION SELECT loc FROM dept WHERE deptno = 20 ORDER BY 1",
         {"Accounting", "Dallas"}},
        {"SELECT ename FROM emp WHERE empno = 7839 UNION SELECT 'x' || dname FROM dept WHERE deptno = 20",
         {"King", "xResearch"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.rows) << c.sql;
}

TEST_F(QueryForms, IntervalLiterals) {
    const struct {
        const char* literal;
        short type;
        const char* value;
    } cases[] = {
        {"INTERVAL '1 02:03:04' DAY TO SECOND", IIAPI_INTDS_TYPE, "1 02:03:04"},
        {"interval '-3 00:00:01' day to second", IIAPI_INTDS_TYPE, "-3 00:00:01"},
        {"INTERVAL '1-2' YEAR TO MONTH", IIAPI_INTYM_TYPE, "1-02"},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("SELECT ") + c.literal + " FROM dept WHERE deptno = 10";
        Result r = s.exec(sql);
        ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << sql << ": " << firstMessage(r.msgs);
        ASSERT_EQ(r.desc.size(), 1u);
        EXPECT_EQ(r.desc[0].ds_dataType, c.type) << sql;
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(trimmed(r.rows[0][0]), c.value) << sql;
    }
    // In arithmetic, as a value of its type.
    EXPECT_EQ(rows("SELECT DATE '2020-01-31' + INTERVAL '1-1' YEAR TO MONTH FROM dept WHERE deptno = 10"),
              (Rows{"2021-02-28"}));
    // A qualifier the interval types lack, and a literal that is no interval, are refused.
    EXPECT_EQ(failure("SELECT INTERVAL '3' DAY FROM dept"), "42000");
    EXPECT_EQ(failure("SELECT INTERVAL '1 02:03:04' HOUR TO SECOND FROM dept"), "42000");
    EXPECT_NE(failure("SELECT INTERVAL 'soon' DAY TO SECOND FROM dept"), "");
}

TEST_F(QueryForms, SubqueryValueNamedWithoutAs) {
    Result r = s.exec("SELECT (SELECT max(deptno) FROM dept) m, deptno FROM dept WHERE deptno = 10");
    ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
    ASSERT_EQ(r.names.size(), 2u);
    EXPECT_EQ(r.names[0], "m");
    EXPECT_EQ(r.desc[0].ds_dataType, IIAPI_INT_TYPE);
    EXPECT_EQ(trimmed(r.rows.at(0)[0]), "30");
}

// INTERSECT and EXCEPT name and type their columns as UNION does: from every branch.
TEST_F(QueryForms, CompoundColumnsOfEveryOperator) {
    for (const char* op : {"UNION", "INTERSECT", "EXCEPT"}) {
        // The first branch without FROM: its list ends at the operator.
        const std::string sql =
            std::string("SELECT 1.5 AS c, 'a' AS t ") + op + " SELECT 12345, 'abcdef' FROM dept WHERE deptno = 20";
        Result r = s.exec(sql);
        ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << sql << ": " << firstMessage(r.msgs);
        ASSERT_EQ(r.names.size(), 2u) << sql;
        EXPECT_EQ(r.names[0], "c") << sql;
        EXPECT_EQ(r.names[1], "t") << sql;
        EXPECT_EQ(r.desc[0].ds_dataType, IIAPI_DEC_TYPE) << sql;
        EXPECT_EQ(r.desc[0].ds_scale, 1) << sql;
        EXPECT_EQ(r.desc[1].ds_dataType, IIAPI_VCH_TYPE) << sql;
        EXPECT_EQ(r.desc[1].ds_length, 6 + 2) << sql;
    }
}

// A literal past the longest varchar is a long varchar, read whole.
TEST_F(QueryForms, LiteralPastTheLongestVarcharIsLong) {
    for (size_t n : {size_t(32000), size_t(32001), size_t(40000), size_t(70000)}) {
        const std::string sql = "SELECT '" + std::string(n, 'q') + "' AS v FROM dept WHERE deptno = 10";
        Result r = s.exec(sql);
        ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << n << ": " << firstMessage(r.msgs);
        ASSERT_EQ(r.desc.size(), 1u);
        EXPECT_EQ(r.desc[0].ds_dataType, n > 32000 ? IIAPI_LVCH_TYPE : IIAPI_VCH_TYPE) << n;
        ASSERT_EQ(r.rows.size(), 1u);
        ASSERT_TRUE(r.rows[0][0].has_value());
        EXPECT_EQ(r.rows[0][0]->size(), n);
    }
}

TEST_F(QueryForms, SetStatementsMustBeComplete) {
    for (const char* sql :
         {"SET", "SET AUTOCOMMIT", "SET AUTOCOMMIT MAYBE", "SET AUTOCOMMIT ON OFF", "SET SESSION", "SET SESSION READ",
          "SET SESSION READ WRITE ,", "SET SESSION ISOLATION LEVEL", "SET SESSION ISOLATION LEVEL READ",
          "SET SESSION ISOLATION LEVEL SOMETIMES", "SET TRANSACTION ISOLATION", "SET LOCKMODE", "SET LOCKMODE SESSION",
          "SET LOCKMODE SESSION WHERE"})
        EXPECT_EQ(failure(sql), "42000") << sql;
    for (const char* sql :
         {"SET AUTOCOMMIT OFF", "set autocommit on", "SET AUTOCOMMIT OFF;",
          "SET SESSION READ WRITE , ISOLATION LEVEL REPEATABLE READ", "SET SESSION ISOLATION LEVEL READ UNCOMMITTED",
          "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "SET LOCKMODE ON emp WHERE READLOCK = NOLOCK",
          "SET LOCKMODE SESSION WHERE LEVEL = ROW, READLOCK = SHARED"})
        EXPECT_EQ(failure(sql), "") << sql;
}

TEST_F(QueryForms, PermitsForGroupsAndRolesAreRefused) {
    const Rows before = rows("SELECT permit_user FROM iipermits WHERE object_name = 'emp' ORDER BY 1");
    for (const char* sql : {"GRANT SELECT ON emp TO GROUP clerks", "GRANT SELECT ON emp TO ROLE auditor",
                            "GRANT SELECT ON emp TO public, ROLE auditor", "REVOKE SELECT ON emp FROM GROUP clerks"}) {
        Result r = s.exec(sql);
        ASSERT_EQ(r.status, IIAPI_ST_ERROR) << sql;
        EXPECT_EQ(r.msgs.at(0).sqlstate, "42000") << sql;
        EXPECT_NE(r.msgs.at(0).text.find("no groups or roles"), std::string::npos) << r.msgs.at(0).text;
    }
    EXPECT_EQ(rows("SELECT permit_user FROM iipermits WHERE object_name = 'emp' ORDER BY 1"), before)
        << "nothing recorded for a group or role";
    // USER names a user, as the name alone does.
    ASSERT_EQ(s.exec("GRANT SELECT ON emp TO USER alice, bob").status, IIAPI_ST_SUCCESS);
    EXPECT_EQ(rows("SELECT permit_user FROM iipermits WHERE object_name = 'emp' AND permit_user <> 'public' "
                   "ORDER BY 1"),
              (Rows{"alice", "bob"}));
}

}  // namespace
