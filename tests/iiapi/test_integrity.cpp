// Answers the engine must never get wrong: a row id given once is never given to another row, a
// column named tid is a column, DROP TABLE takes its dependents and no other table's rows, and a
// procedure's variable has the type it was declared with.
#include "tests/iiapi/api_fixture.h"

using namespace apitest;

namespace {

class Integrity : public ::testing::Test {
protected:
    void SetUp() override {
        db = freshDatabase();
        ASSERT_EQ(a.connect(environment(), db, "ann"), IIAPI_ST_SUCCESS);
        ASSERT_EQ(b.connect(environment(), db, "bea"), IIAPI_ST_SUCCESS);
    }
    void ok(Session& s, const std::string& sql) {
        Result r = s.exec(sql);
        ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << sql << ": " << firstMessage(r.msgs);
    }
    // The rows of a query as text, "|" between values and "," between rows.
    std::string rows(Session& s, const std::string& sql) {
        Result r = s.exec(sql);
        EXPECT_EQ(r.status, IIAPI_ST_SUCCESS) << sql << ": " << firstMessage(r.msgs);
        std::string out;
        for (auto& row : r.rows) {
            if (!out.empty()) out += ",";
            for (size_t k = 0; k < row.size(); ++k) out += (k ? "|" : "") + trimmed(row[k]);
        }
        return out;
    }
    std::string db;
    Session a, b;
};

// Another session deletes the row with the largest tid and inserts; the tid a cursor kept names
// no row, and every new row has a tid above every tid given before, however the rows went.
TEST_F(Integrity, TidsAreNeverGivenTwice) {
    struct Case {
        const char* name;
        const char* remove;  // run by b: the row k = 3 (the last one) goes
        const char* insert;  // then b inserts
        bool sameTransaction;
    };
    const Case cases[] = {
        {"the last row", "DELETE FROM t WHERE k = 3", "INSERT INTO t VALUES (4, 'new')", false},
        {"every row", "DELETE FROM t", "INSERT INTO t VALUES (4, 'new')", false},
        {"in one transaction", "DELETE FROM t WHERE k >= 2", "INSERT INTO t VALUES (4, 'new')", true},
        {"many rows at once", "DELETE FROM t WHERE k = 3", "INSERT INTO t SELECT k + 10, 'new' FROM t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ok(a, "CREATE TABLE t (k integer, v varchar(10))");
        ok(a, "INSERT INTO t VALUES (1, 'old')");
        ok(a, "INSERT INTO t VALUES (2, 'old')");
        ok(a, "INSERT INTO t VALUES (3, 'old')");
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        const std::string kept = rows(a, "SELECT tid FROM t WHERE k = 3");
        const std::string top = rows(a, "SELECT max(tid) FROM t");
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        ok(b, c.remove);
        if (!c.sameTransaction) {
            ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
        }
        ok(b, c.insert);
        ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
        EXPECT_EQ(rows(a, "SELECT k FROM t WHERE tid = " + kept), "");
        EXPECT_EQ(rows(a, "SELECT count(*) FROM t WHERE v = 'new' AND tid <= " + top), "0");
        EXPECT_NE(rows(a, "SELECT count(*) FROM t WHERE v = 'new'"), "0");
        // Changes by the kept tid reach nothing.
        Result u = a.exec("UPDATE t SET v = 'lost' WHERE tid = " + kept);
        ASSERT_EQ(u.status, IIAPI_ST_SUCCESS);
        EXPECT_EQ(u.rowCount, 0);
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        EXPECT_EQ(rows(b, "SELECT count(*) FROM t WHERE v = 'lost'"), "0");
        // The next insert goes on above them.
        ok(b, "INSERT INTO t VALUES (5, 'next')");
        EXPECT_EQ(
            rows(b, "SELECT count(*) FROM t WHERE v = 'next' AND tid > (SELECT max(tid) FROM t WHERE v <> 'next')"),
            "1");
        ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
        ok(a, "DROP TABLE t");
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    }
}

// A session that inserted keeps the marks it read while no other connection commits: a mark
// another session (or its own delete) wrote since is seen at its next insert, also when the
// session read (and so saw the other's commit) in a transaction of its own between the two.
TEST_F(Integrity, MarksWrittenSinceTheLastInsertAreSeen) {
    struct Case {
        const char* name;
        bool otherDeletes;
        bool readBetween;
    };
    for (const Case& c : {Case{"another session's delete", true, false}, Case{"its own delete", false, false},
                          Case{"another session's delete, then a read", true, true}}) {
        SCOPED_TRACE(c.name);
        ok(a, "CREATE TABLE t (k integer, v varchar(10))");
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        for (int k = 1; k <= 3; ++k) {
            ok(a, "INSERT INTO t VALUES (" + std::to_string(k) + ", 'old')");
            ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        }
        const std::string top = rows(a, "SELECT max(tid) FROM t");
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        Session& deleter = c.otherDeletes ? b : a;
        ok(deleter, "DELETE FROM t WHERE k = 3");
        ASSERT_EQ(deleter.commit(), IIAPI_ST_SUCCESS);
        if (c.readBetween) {
            EXPECT_EQ(rows(a, "SELECT count(*) FROM t"), "2");
            ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        }
        ok(a, "INSERT INTO t VALUES (4, 'new')");
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        EXPECT_EQ(rows(b, "SELECT count(*) FROM t WHERE k = 4 AND tid > " + top), "1");
        ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
        ok(a, "DROP TABLE t");
        ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    }
}

// A table made before the engine kept tids (here by SQLite alone) keeps them from its first
// delete on.
TEST(IntegrityOfOlderTables, TidsAreNeverGivenTwice) {
    const std::string name =
        sqliteMadeDatabase("_older",
                           "CREATE TABLE older (k INTEGER, v TEXT); INSERT INTO older VALUES (1, 'old'), (2, 'old'), "
                           "(3, 'old'); CREATE TABLE keyed (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO keyed "
                           "VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    ASSERT_FALSE(name.empty());
    Session a, b;
    ASSERT_EQ(a.connect(environment(), name), IIAPI_ST_SUCCESS);
    ASSERT_EQ(b.connect(environment(), name), IIAPI_ST_SUCCESS);
    Result kept = a.exec("SELECT tid FROM older WHERE k = 3");
    ASSERT_EQ(kept.rows.size(), 1u);
    ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    ASSERT_EQ(b.exec("DELETE FROM older WHERE k = 3").status, IIAPI_ST_SUCCESS);
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    ASSERT_EQ(b.exec("INSERT INTO older VALUES (4, 'new')").status, IIAPI_ST_SUCCESS);
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(a.exec("SELECT k FROM older WHERE tid = " + trimmed(kept.rows[0][0])).rows.size(), 0u);
    Result moved = a.exec("SELECT tid FROM older WHERE k = 4");
    ASSERT_EQ(moved.rows.size(), 1u);
    EXPECT_GT(std::stoll(trimmed(moved.rows[0][0])), std::stoll(trimmed(kept.rows[0][0])));
    a.rollback();
    // Where the row id is the application's INTEGER PRIMARY KEY, the key given is kept.
    ASSERT_EQ(b.exec("DELETE FROM keyed WHERE id = 3").status, IIAPI_ST_SUCCESS);
    ASSERT_EQ(b.exec("INSERT INTO keyed VALUES (3, 'd')").status, IIAPI_ST_SUCCESS);
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    Result keys = a.exec("SELECT id, v FROM keyed ORDER BY id");
    ASSERT_EQ(keys.rows.size(), 3u);
    EXPECT_EQ(trimmed(keys.rows[2][0]) + trimmed(keys.rows[2][1]), "3d");
    a.rollback();
}

// TPC-B's tellers table: tid is its own column, stored, read, compared and changed as one; the
// table is then not addressed by tid (its best row id is not offered).
TEST_F(Integrity, ColumnNamedTidIsAColumn) {
    ok(a, "CREATE TABLE tellers (tid integer NOT NULL, bid integer, tbalance integer)");
    ok(a, "INSERT INTO tellers (tid, bid, tbalance) VALUES (7, 70, 0)");
    ok(a, "INSERT INTO tellers VALUES (8, 80, 0)");
    ok(a, "UPDATE tellers SET tbalance = tbalance + 5 WHERE tid = 7");
    ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(rows(b, "SELECT * FROM tellers ORDER BY tid"), "7|70|5,8|80|0");
    EXPECT_EQ(rows(b, "SELECT t.tid FROM tellers t WHERE t.bid = 80"), "8");
    EXPECT_EQ(rows(b, "SELECT table_subtype FROM iitables WHERE table_name = 'tellers'"), "I");
    // Other tables keep their tid.
    ok(a, "CREATE TABLE branches (bid integer)");
    ok(a, "INSERT INTO branches VALUES (70)");
    ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(rows(b, "SELECT count(*) FROM branches WHERE tid > 0"), "1");
    EXPECT_EQ(rows(b, "SELECT table_subtype FROM iitables WHERE table_name = 'branches'"), "N");
}

// DROP TABLE of a referenced table: its views go with it, the children's constraints that name
// it too, and no child row changes, whatever the children's actions.
TEST_F(Integrity, DropTableTakesItsDependentsAndNoRows) {
    ok(a, "CREATE TABLE p (k integer NOT NULL PRIMARY KEY)");
    ok(a, "CREATE TABLE cascading (k integer REFERENCES p (k) ON DELETE CASCADE, v integer)");
    ok(a,
       "CREATE TABLE nulling (k integer, v integer, CONSTRAINT fk_n FOREIGN KEY (k) REFERENCES p ON DELETE SET NULL)");
    ok(a, "CREATE TABLE plain (k integer CONSTRAINT fk_p REFERENCES p NOT NULL, v integer)");
    ok(a, "CREATE TABLE other (a integer, b integer)");
    ok(a, "CREATE VIEW pv AS SELECT k FROM p");
    ok(a, "CREATE VIEW pvv AS SELECT k FROM pv");
    ok(a, "CREATE VIEW ov AS SELECT a FROM other");
    for (const char* t : {"p", "cascading", "nulling", "plain"})
        ok(a, std::string("INSERT INTO ") + t + " VALUES (1" + (std::string(t) == "p" ? ")" : ", 10)"));
    ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    ok(a, "DROP TABLE p");
    ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    for (const char* t : {"cascading", "nulling", "plain"})
        EXPECT_EQ(rows(b, std::string("SELECT k, v FROM ") + t), "1|10") << t;
    EXPECT_EQ(rows(b, "SELECT table_name FROM iitables WHERE table_name IN ('p', 'pv', 'pvv', 'ov') ORDER BY 1"), "ov");
    EXPECT_EQ(rows(b, "SELECT count(*) FROM iiref_constraints"), "0");
    // The children take keys of their own now; their other constraints hold.
    ok(b, "INSERT INTO plain VALUES (99, 1)");
    EXPECT_NE(b.exec("INSERT INTO plain VALUES (NULL, 1)").status, IIAPI_ST_SUCCESS);
    ok(b, "ALTER TABLE other DROP COLUMN b");
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(rows(a, "SELECT count(*) FROM plain"), "2");
}

// A variable is typed by its declaration, not by a column of the same name somewhere.
TEST_F(Integrity, ProcedureVariablesKeepTheirDeclaredTypes) {
    ok(a, "CREATE TABLE unrelated (n varchar(10), s integer)");
    ok(a,
       "CREATE PROCEDURE counted AS DECLARE n integer; s varchar(10); BEGIN n = 1; n = n + 1; s = 'a';"
       " s = s + 'b'; IF n > 1 THEN n = n + 10; ENDIF; INSERT INTO unrelated VALUES (:s, :n + 1); RETURN n; END");
    ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    Result r = b.run("", {pService("counted")}, IIAPI_QT_EXEC_PROCEDURE);
    ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
    EXPECT_EQ(r.procReturn, 12);
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(rows(a, "SELECT n, s FROM unrelated"), "ab|13");
}

}  // namespace
