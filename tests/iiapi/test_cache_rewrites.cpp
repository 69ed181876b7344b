// The session's rewrites of statement texts are kept for the next prepare of the same text, but
// never outlive the schema they looked up: a column's declared type decides what `+` means (concatenation or addition).
#include "tests/iiapi/api_fixture.h"

#include <sqlite3.h>

using namespace apitest;

namespace {

// Two sessions of a new database: a looks, b changes the schema.
class TwoSessions : public ::testing::Test {
protected:
    void SetUp() override {
        db = freshDatabase();
        ASSERT_EQ(a.connect(environment(), db, "owner"), IIAPI_ST_SUCCESS);
        ASSERT_EQ(b.connect(environment(), db, "owner"), IIAPI_ST_SUCCESS);
    }
    std::string db;
    Session a, b;
};

class KeptRewrites : public TwoSessions {
protected:
    void SetUp() override {
        TwoSessions::SetUp();
        if (HasFatalFailure()) return;
        remake(b, "varchar(10)", "'1'");
        ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    }
    // The table x of one row, its column v of the given type.
    static void remake(Session& s, const std::string& type, const std::string& value) {
        s.exec("DROP TABLE x");
        ASSERT_EQ(s.exec("CREATE TABLE x (v " + type + ")").status, IIAPI_ST_SUCCESS);
        ASSERT_EQ(s.exec("INSERT INTO x VALUES (" + value + ")").status, IIAPI_ST_SUCCESS);
    }
    // The text as a client sends it: prepared and executed, prepared again after each commit.
    static std::string sum(Session& s) {
        Result p = s.exec("PREPARE q INTO SQLDA FROM SELECT v + v FROM x");
        EXPECT_EQ(p.status, IIAPI_ST_SUCCESS) << firstMessage(p.msgs);
        Result r = s.run("q", {pService("cq")}, IIAPI_QT_OPEN);
        EXPECT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
        EXPECT_EQ(s.commit(), IIAPI_ST_SUCCESS);
        return r.rows.size() == 1 ? trimmed(r.rows[0][0]) : "(" + std::to_string(r.rows.size()) + " rows)";
    }
    // The committed schema version in the database's file.
    int64_t fileVersion() const {
        char path[512];
        EXPECT_EQ(iiengine_databasePath(db.c_str(), path, sizeof path), 0);
        sqlite3* h = nullptr;
        sqlite3_stmt* st = nullptr;
        int64_t v = -1;
        if (sqlite3_open_v2(path, &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(h, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(h);
        return v;
    }
};

TEST_F(KeptRewrites, AnotherSessionsSchemaChangeRewritesTheTextAgain) {
    EXPECT_EQ(sum(a), "11");  // text: concatenated
    EXPECT_EQ(sum(a), "11");
    remake(b, "integer", "1");
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(sum(a), "2");  // a number now: added
    remake(b, "varchar(10)", "'1'");
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(sum(a), "11");
}

// A change rolled back takes its schema version back; another session's change may then commit
// under that same version number.
TEST_F(KeptRewrites, ARewriteMadeUnderARolledBackChangeIsNotTakenForAnotherChange) {
    // How far making the table with an integer column moves the version.
    const int64_t v0 = fileVersion();
    remake(b, "integer", "1");
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    const int64_t moves = fileVersion() - v0;
    remake(b, "varchar(10)", "'1'");
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    const int64_t v1 = fileVersion();
    EXPECT_EQ(sum(a), "11");
    // Inside a's transaction, at version v1 + moves, the column is a number.
    remake(a, "integer", "1");
    Result p = a.exec("PREPARE q INTO SQLDA FROM SELECT v + v FROM x");
    ASSERT_EQ(p.status, IIAPI_ST_SUCCESS) << firstMessage(p.msgs);
    Result r = a.run("q", {pService("cq")}, IIAPI_QT_OPEN);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(trimmed(r.rows[0][0]), "2");
    ASSERT_EQ(a.rollback(), IIAPI_ST_SUCCESS);
    // The other session commits a text column at that very version.
    remake(b, "varchar(20)", "'1'");
    ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    for (int n = 0; fileVersion() < v1 + moves && n < 20; ++n) {
        ASSERT_EQ(b.exec("CREATE TABLE pad" + std::to_string(n) + " (k varchar(5))").status, IIAPI_ST_SUCCESS);
        ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    }
    ASSERT_EQ(fileVersion(), v1 + moves);
    EXPECT_EQ(sum(a), "11");
}

// The name-case check reads the schema once per version: a table or column another session makes
// in another case is still seen, and so is one it takes away.
class KeptSchemaNames : public TwoSessions {
protected:
    // The SQLSTATE a's statement answers ("" on success), its transaction ended after it.
    std::string stateOf(const std::string& sql) {
        Result r = a.exec(sql);
        EXPECT_EQ(a.commit(), IIAPI_ST_SUCCESS);
        if (r.status == IIAPI_ST_SUCCESS) return "";
        return r.msgs.empty() ? "(failed without a message)" : r.msgs.at(0).sqlstate;
    }
    void change(const std::string& sql) {
        ASSERT_EQ(b.exec(sql).status, IIAPI_ST_SUCCESS) << sql;
        ASSERT_EQ(b.commit(), IIAPI_ST_SUCCESS);
    }
};

TEST_F(KeptSchemaNames, AnotherSessionsChangesAreSeen) {
    change("CREATE TABLE y (k integer)");
    EXPECT_EQ(stateOf("SELECT k FROM y"), "");
    EXPECT_EQ(stateOf("SELECT * FROM tab"), "42S02");
    // The other session's tables and columns in another case than the statement's.
    change("CREATE TABLE \"Tab\" (k integer)");
    EXPECT_EQ(stateOf("SELECT * FROM tab"), "42000");
    EXPECT_EQ(stateOf("SELECT * FROM tab"), "42000");
    change("DROP TABLE y");
    change("CREATE TABLE y (\"K\" integer)");
    EXPECT_EQ(stateOf("SELECT k FROM y"), "42000");
    EXPECT_EQ(stateOf("SELECT \"K\" FROM y"), "");
    // And back: the names in the statement's case are the schema's again.
    change("DROP TABLE \"Tab\"");
    change("CREATE TABLE tab (k integer)");
    change("DROP TABLE y");
    change("CREATE TABLE y (k integer)");
    EXPECT_EQ(stateOf("SELECT * FROM tab"), "");
    EXPECT_EQ(stateOf("SELECT k FROM y"), "");
}

// A's own change rolled back takes the version back; the other session's change committed under
// that same number is what the check reads then.
TEST_F(KeptSchemaNames, NamesReadUnderARolledBackChangeAreNotTakenForAnotherChange) {
    change("CREATE TABLE y (k integer)");
    EXPECT_EQ(stateOf("SELECT k FROM y"), "");
    ASSERT_EQ(a.exec("CREATE TABLE \"Tab\" (k integer)").status, IIAPI_ST_SUCCESS);
    Result inside = a.exec("SELECT * FROM tab");
    ASSERT_FALSE(inside.msgs.empty());
    EXPECT_EQ(inside.msgs.at(0).sqlstate, "42000");
    ASSERT_EQ(a.rollback(), IIAPI_ST_SUCCESS);
    // The same change in the statement's case, by the other session.
    change("CREATE TABLE tab (k integer)");
    EXPECT_EQ(stateOf("SELECT * FROM tab"), "");
}

// A view's column types are read once per schema version. A's own view rolled back takes the
// version back, and the next view of that name comes at the same number: its columns are its own.
TEST_F(KeptSchemaNames, ViewColumnsReadUnderARolledBackChangeAreNotTakenForAnotherView) {
    change("CREATE TABLE t (k integer, s varchar(12))");
    // The type the catalog gives the view's column c, as "type length".
    auto columnOfView = [&]() {
        Result r = a.exec("SELECT column_datatype, column_length FROM iicolumns WHERE table_name = 'v'");
        EXPECT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
        if (r.rows.size() != 1 || !r.rows[0][0] || !r.rows[0][1]) return std::to_string(r.rows.size()) + " rows";
        return trimmed(*r.rows[0][0]) + " " + trimmed(*r.rows[0][1]);
    };
    ASSERT_EQ(a.exec("CREATE VIEW v AS SELECT k + 1 AS c FROM t").status, IIAPI_ST_SUCCESS);
    EXPECT_EQ(columnOfView(), "INTEGER 4");
    ASSERT_EQ(a.rollback(), IIAPI_ST_SUCCESS);
    ASSERT_EQ(a.exec("CREATE VIEW v AS SELECT s AS c FROM t").status, IIAPI_ST_SUCCESS);
    EXPECT_EQ(columnOfView(), "VARCHAR 12");
    ASSERT_EQ(a.commit(), IIAPI_ST_SUCCESS);
    EXPECT_EQ(columnOfView(), "VARCHAR 12");
}

}  // namespace
