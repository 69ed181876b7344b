// The statement classifier the agent, the cursor layer and the ODBC side share.
#include <gtest/gtest.h>

#include <cstring>

#include "util/sqlkind.h"

namespace {

struct KindCase {
    const char* text;
    SqlKind kind;
};

TEST(SqlKindTest, KindsOfStatements) {
    const KindCase cases[] = {
        {"SELECT 1", SqlKind::kSelect},
        {"  select\t*from t", SqlKind::kSelect},
        {"select*from t", SqlKind::kSelect},
        {"/* note */ SELECT ename FROM emp", SqlKind::kSelect},
        {"-- note\nSELECT ename FROM emp", SqlKind::kSelect},
        {"-- a\r\n/* b\n c */ -- d\n\tselect 1", SqlKind::kSelect},
        {"/* unclosed select", SqlKind::kNone},
        {"-- only a comment", SqlKind::kNone},
        {"", SqlKind::kNone},
        {"  \n ", SqlKind::kNone},
        {"(SELECT empno FROM emp)", SqlKind::kSelect},
        {"( /* c */ (select 1))", SqlKind::kSelect},
        {"(INSERT INTO t VALUES (1))", SqlKind::kOther},
        {"(", SqlKind::kOther},
        {"WITH x AS (SELECT 1 AS a) SELECT a FROM x", SqlKind::kSelect},
        {"with recursive x(n) as (select 1 union all select n + 1 from x where n < 3) select n from x",
         SqlKind::kSelect},
        {"WITH x AS (SELECT ')' AS a), y AS (SELECT \"(\" FROM x) SELECT * FROM y", SqlKind::kSelect},
        {"WITH x AS (SELECT 1 /* ) insert */) -- ) update\n DELETE FROM t WHERE a IN (SELECT * FROM x)",
         SqlKind::kDelete},
        {"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", SqlKind::kInsert},
        {"WITH x AS (SELECT 1) UPDATE t SET a = 1", SqlKind::kUpdate},
        {"WITH x AS (SELECT 1)", SqlKind::kOther},
        {"WITHOUT", SqlKind::kOther},
        {"selected", SqlKind::kOther},
        {"INSERT INTO t VALUES (1)", SqlKind::kInsert},
        {"update t set a = 1", SqlKind::kUpdate},
        {"/**/delete from t", SqlKind::kDelete},
        {"COMMIT", SqlKind::kCommit},
        {"commit work", SqlKind::kCommit},
        {"/* end */ Commit", SqlKind::kCommit},
        {"ROLLBACK", SqlKind::kRollback},
        {"rollback work", SqlKind::kRollback},
        {"abort", SqlKind::kRollback},
        {"ROLLBACK TO s1", SqlKind::kRollbackTo},
        {"rollback work to savepoint s1", SqlKind::kRollbackTo},
        {"rollback /* c */ to s1", SqlKind::kRollbackTo},
        {"rollbackto s1", SqlKind::kOther},
        {"SAVEPOINT s1", SqlKind::kSavepoint},
        {"SET AUTOCOMMIT ON", SqlKind::kAutocommitOn},
        {" /* c */ set autocommit off ;", SqlKind::kAutocommitOff},
        {"set autocommit on -- now", SqlKind::kAutocommitOn},
        {"set autocommit", SqlKind::kOther},
        {"set autocommit maybe", SqlKind::kOther},
        {"set autocommit on off", SqlKind::kOther},
        {"set lockmode session where readlock = nolock", SqlKind::kOther},
        {"CREATE TABLE t (a int)", SqlKind::kOther},
        {"{call p(?)}", SqlKind::kOther},
        // "--*(" opens a vendor escape, not a comment.
        {"--*(vendor(Microsoft),product(ODBC) fn now())--*)", SqlKind::kOther},
        {"\xC3\xA9select 1", SqlKind::kOther},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(int(c.kind), int(SqlStatementKind(c.text)));
        EXPECT_EQ(c.kind == SqlKind::kSelect, SqlIsSelect(c.text));
    }
    EXPECT_EQ(int(SqlKind::kNone), int(SqlStatementKind(nullptr)));
    EXPECT_FALSE(SqlIsSelect(nullptr));
}

TEST(SqlKindTest, SkipCommentsStopsAtTheStatement) {
    EXPECT_EQ(nullptr, SqlSkipComments(nullptr));
    const char* text = " /* a */ -- b\n  SELECT 1 -- c";
    EXPECT_STREQ("SELECT 1 -- c", SqlSkipComments(text));
    const char* vendor = "--*(vendor(x))--*)";
    EXPECT_EQ(vendor, SqlSkipComments(vendor));
    const char* unclosed = "/* open";
    EXPECT_EQ(unclosed + std::strlen(unclosed), SqlSkipComments(unclosed));
}

TEST(SqlKindTest, Changes) {
    for (SqlKind k : {SqlKind::kInsert, SqlKind::kUpdate, SqlKind::kDelete}) EXPECT_TRUE(SqlIsChange(k));
    for (SqlKind k : {SqlKind::kNone, SqlKind::kSelect, SqlKind::kCommit, SqlKind::kOther})
        EXPECT_FALSE(SqlIsChange(k));
}

}  // namespace
