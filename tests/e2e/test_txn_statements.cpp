// Transactions steered by statement text and by procedure calls, through unixODBC on both builds:
// COMMIT, ROLLBACK, SAVEPOINT and ROLLBACK TO as statements (and from the initial SQL file), and
// what a procedure that returns rows leaves behind in autocommit and manual commit. Every change
// is read back on a second connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "other_connection_fixture.h"
#include "results_fixture.h"
#include "tests/support/temp_dirs_fixture.h"

namespace resultstest {
namespace {

class TxnStatements : public ResultsTest {
protected:
    void SetAutocommit(SQLHDBC h, bool on) {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0))
            << Diag(SQL_HANDLE_DBC, h);
    }
    // Runs sql on a statement of its own of connection h and frees it; the return code.
    static SQLRETURN RunOn(SQLHDBC h, const std::string& sql, std::string* diag = nullptr) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, h, &s);
        SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (diag) *diag = DiagText(SQL_HANDLE_STMT, s);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return rc;
    }
    // The procedure of this build of the name made afresh, dropped when the test ends.
    std::string MakeProcedure(const std::string& base, const std::string& rest) {
        const std::string p = Table(base);
        Exec("drop procedure " + p);
        SQLFreeStmt(stmt, SQL_CLOSE);
        Must("CREATE PROCEDURE " + p + " " + rest);
        procedures.push_back(p);
        return p;
    }
    std::vector<std::string> procedures;
    void TearDown() override {
        if (stmt) {
            SQLFreeStmt(stmt, SQL_CLOSE);
            for (const std::string& p : procedures) Exec("drop procedure " + p);
        }
        ResultsTest::TearDown();
    }
};

// COMMIT and ROLLBACK sent as text end the transaction in both commit modes: the other
// connection sees what the end kept, and the next statement and SQLEndTran work.
TEST_P(TxnStatements, CommitAndRollbackAsTextEndTheTransaction) {
    const std::string t = Make("txt_end", "n integer");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok) << Diag(SQL_HANDLE_DBC, other.dbc);
    struct Case {
        const char* text;
        bool autocommit;
        long kept;  // rows the end leaves of the one inserted before it
    };
    const Case cases[] = {
        {"commit", false, 1},        {"COMMIT WORK", false, 1}, {"rollback", false, 0},
        {"ROLLBACK WORK", false, 0}, {"commit", true, 1},       {"rollback", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.autocommit ? " in autocommit" : " in manual commit"));
        SetAutocommit(dbc, true);
        Must("delete from " + t);
        SetAutocommit(dbc, c.autocommit);
        Must("insert into " + t + " values (1)");
        ASSERT_EQ(SQL_SUCCESS, Exec(c.text)) << Diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(c.kept, CountOn(other.dbc, t));
        // The connection goes on: a statement, then the end of its transaction.
        ASSERT_EQ(SQL_SUCCESS, Exec("insert into " + t + " values (2)")) << Diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << Diag(SQL_HANDLE_DBC, dbc);
        EXPECT_EQ(c.kept + 1, CountOn(other.dbc, t));
        EXPECT_EQ(c.kept + 1, CountOn(dbc, t));
    }
    SetAutocommit(dbc, true);
}

// SET AUTOCOMMIT sent as text switches the connection's mode as SQLSetConnectAttr does, from
// either mode: the attribute reads the new mode back, the work pending before it is committed
// (as the attribute commits it), and the next change is kept by a rollback only in autocommit.
TEST_P(TxnStatements, SetAutocommitAsTextSwitchesTheConnection) {
    const std::string t = Make("txt_auto", "n integer");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok) << Diag(SQL_HANDLE_DBC, other.dbc);
    struct Case {
        const char* text;
        bool from;  // the mode before the text
        bool to;    // the mode the text switches to
    };
    const Case cases[] = {
        {"set autocommit on", false, true},   {" /* mode */ SET AutoCommit ON;", false, true},
        {"SET AUTOCOMMIT OFF", true, false},  {"-- mode\nset autocommit off", true, false},
        {"set autocommit off", false, false}, {"set autocommit on", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.from ? " from autocommit" : " from manual commit"));
        SetAutocommit(dbc, true);
        Must("delete from " + t);
        SetAutocommit(dbc, c.from);
        Must("insert into " + t + " values (1)");
        // A statement with a scrollable cursor type: the cursor layer hands the text down.
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
        ASSERT_EQ(SQL_SUCCESS, Exec(c.text)) << Diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
        SQLULEN mode = 99;
        ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr));
        EXPECT_EQ(c.to ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF, mode);
        EXPECT_EQ(1, CountOn(other.dbc, t));
        Must("insert into " + t + " values (2)");
        ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)) << Diag(SQL_HANDLE_DBC, dbc);
        EXPECT_EQ(c.to ? 2 : 1, CountOn(other.dbc, t));
        EXPECT_EQ(c.to ? 2 : 1, CountOn(dbc, t));
    }
    SetAutocommit(dbc, true);
}

// A prepared COMMIT runs again and again, each time ending the work before it; a read-only
// connection may commit too.
TEST_P(TxnStatements, PreparedCommitEndsEachTransaction) {
    const std::string t = Make("txt_prep", "n integer");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok);
    SetAutocommit(dbc, false);
    SQLHSTMT commit = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &commit));
    // On a scrollable cursor's statement too: the cursor layer passes it down.
    SQLSetStmtAttr(commit, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(commit, (SQLCHAR*)"commit", SQL_NTS)) << DiagText(SQL_HANDLE_STMT, commit);
    for (int i = 1; i <= 3; ++i) {
        Must("insert into " + t + " values (" + std::to_string(i) + ")");
        EXPECT_EQ(i - 1, CountOn(other.dbc, t));
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(commit)) << DiagText(SQL_HANDLE_STMT, commit);
        EXPECT_EQ(i, CountOn(other.dbc, t));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, commit);
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0));
    EXPECT_EQ(SQL_SUCCESS, Exec("commit")) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(SQL_SUCCESS, Exec("rollback")) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0));
    SetAutocommit(dbc, true);
}

// SAVEPOINT and ROLLBACK TO as text undo part of a manual transaction; what is left ends with
// SQLEndTran or with a COMMIT text.
TEST_P(TxnStatements, SavepointAndRollbackToAsText) {
    const std::string t = Make("txt_sp", "n integer");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok);
    SetAutocommit(dbc, false);
    Must("insert into " + t + " values (1)");
    Must("savepoint s1");
    Must("insert into " + t + " values (2)");
    Must("rollback to s1");
    EXPECT_EQ(1, CountOn(dbc, t));
    EXPECT_EQ(0, CountOn(other.dbc, t));
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)) << Diag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(1, CountOn(other.dbc, t, " where n = 1"));
    EXPECT_EQ(1, CountOn(other.dbc, t));

    Must("savepoint s2");
    Must("insert into " + t + " values (3)");
    Must("rollback work to savepoint s2");
    Must("insert into " + t + " values (4)");
    Must("commit");
    EXPECT_EQ(2, CountOn(other.dbc, t));
    EXPECT_EQ(1, CountOn(other.dbc, t, " where n = 4"));
    Must("insert into " + t + " values (5)");
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)) << Diag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(2, CountOn(other.dbc, t));
    SetAutocommit(dbc, true);
}

// The initial SQL file's COMMIT commits what the file did before it, and the connection works on
// in both commit modes.
TEST_P(TxnStatements, InitialSqlCommitLeavesTheConnectionWorking) {
    const std::string t = Make("txt_init", "n integer");
    const std::string dir = tvtest::MakeTempDir("tvinit");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/init.sql";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fprintf(
        f, "insert into %s values (7);\ncommit;\ninsert into %s values (8);\nrollback;\ninsert into %s values (6);\n",
        t.c_str(), t.c_str(), t.c_str());
    std::fclose(f);
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok);
    for (const char* mode : {"", ";NOAC=YES"}) {
        const bool autocommit = *mode == '\0';
        SCOPED_TRACE(autocommit ? "autocommit" : "manual commit");
        Must("delete from " + t);
        SQLHDBC c = SQL_NULL_HDBC;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &c));
        const std::string in = "DSN=" + Dsn() + ";UID=" + kUser + ";PWD=" + kPassword + ";INITSQL=" + file + mode;
        SQLCHAR out[1024];
        SQLSMALLINT outLen = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLDriverConnect(c, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT)))
            << Diag(SQL_HANDLE_DBC, c);
        SQLULEN mode = 99;
        ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(c, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr));
        ASSERT_EQ(autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF, mode);
        EXPECT_EQ(1, CountOn(other.dbc, t, " where n = 7"));
        // In autocommit each request is committed as it runs: the ROLLBACK finds nothing to undo.
        EXPECT_EQ(autocommit ? 1 : 0, CountOn(other.dbc, t, " where n = 8"));
        EXPECT_EQ(autocommit ? 1 : 0, CountOn(other.dbc, t, " where n = 6"));
        std::string why;
        EXPECT_EQ(SQL_SUCCESS, RunOn(c, "insert into " + t + " values (9)", &why)) << why;
        EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, c, SQL_COMMIT)) << Diag(SQL_HANDLE_DBC, c);
        EXPECT_EQ(autocommit ? 4 : 3, CountOn(other.dbc, t));
        EXPECT_EQ(1, CountOn(other.dbc, t, " where n = 6"));
        SQLDisconnect(c);
        SQLFreeHandle(SQL_HANDLE_DBC, c);
    }
}

// In autocommit a call that returns rows holds nothing once its result is closed: the
// connection reads the other connection's later commits and writes without waiting on itself.
TEST_P(TxnStatements, AutocommitProcedureRowsEndTheirTransaction) {
    const std::string t = Make("proc_ac", "n integer");
    const std::string one = MakeProcedure("p_one", "RESULT ROW (integer) AS BEGIN RETURN ROW (1); END");
    const std::string rows =
        MakeProcedure("p_rows", "RESULT ROW (integer) AS DECLARE v integer; BEGIN FOR SELECT n INTO :v FROM " + t +
                                    " ORDER BY n DO RETURN ROW (:v); ENDFOR; END");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok);
    for (const std::string& p : {one, rows}) {
        SCOPED_TRACE(p);
        ASSERT_EQ(SQL_SUCCESS, RunOn(other.dbc, "insert into " + t + " values (1)"));
        const long before = CountOn(other.dbc, t);
        const std::vector<std::string> got = RowsOn(stmt, "{call " + p + "}");
        ASSERT_FALSE(got.empty());
        EXPECT_EQ("1", got.front());
        ASSERT_EQ(SQL_SUCCESS, RunOn(other.dbc, "insert into " + t + " values (2)"));
        EXPECT_EQ(before + 1, CountOn(dbc, t));
        std::string why;
        EXPECT_EQ(SQL_SUCCESS, RunOn(dbc, "insert into " + t + " values (3)", &why)) << why;
        EXPECT_EQ(before + 2, CountOn(other.dbc, t));
    }
    // The rows of a call read in part and freed with the statement: the same.
    SQLHSTMT h = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h));
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(h, (SQLCHAR*)("{call " + rows + "}").c_str(), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(h));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    const long before = CountOn(other.dbc, t);
    ASSERT_EQ(SQL_SUCCESS, RunOn(other.dbc, "insert into " + t + " values (4)"));
    EXPECT_EQ(before + 1, CountOn(dbc, t));
}

// In autocommit the change a row-returning call makes is committed when its result closes, not
// before and not never.
TEST_P(TxnStatements, AutocommitProcedureChangeCommitsWhenItsResultCloses) {
    const std::string t = Make("proc_acw", "n integer");
    const std::string p = MakeProcedure(
        "p_ins", "(v integer) RESULT ROW (integer) AS BEGIN INSERT INTO " + t + " VALUES (:v); RETURN ROW (:v); END");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok);
    ASSERT_EQ(SQL_SUCCESS, Exec("{call " + p + "(5)}")) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQLINTEGER v = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_SLONG, &v, 0, nullptr));
    EXPECT_EQ(5, v);
    EXPECT_EQ(0, CountOn(other.dbc, t));
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt)) << Diag();
    EXPECT_EQ(1, CountOn(other.dbc, t, " where n = 5"));
    // A rollback afterwards takes nothing back.
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
    EXPECT_EQ(1, CountOn(other.dbc, t));
}

// In manual commit a call's reads see what the isolation level says, as plain reads do: the last
// commits at read committed, the transaction's snapshot at serializable.
TEST_P(TxnStatements, ManualCommitProcedureReadsFollowTheIsolationLevel) {
    const std::string t = Make("proc_mc", "n integer");
    const std::string count =
        MakeProcedure("p_cnt", "RESULT ROW (integer) AS DECLARE v integer; BEGIN SELECT count(*) INTO :v FROM " + t +
                                   "; RETURN ROW (:v); END");
    OwnConnection other(Dsn());
    ASSERT_TRUE(other.ok);
    const std::string call = "{call " + count + "}";
    SetAutocommit(dbc, false);
    struct Case {
        SQLULEN isolation;
        bool snapshot;
    };
    for (const Case& c : {Case{SQL_TXN_READ_COMMITTED, false}, Case{SQL_TXN_SERIALIZABLE, true}}) {
        SCOPED_TRACE(c.snapshot ? "serializable" : "read committed");
        ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(c.isolation), 0))
            << Diag(SQL_HANDLE_DBC, dbc);
        const long start = CountOn(other.dbc, t);
        EXPECT_EQ(std::vector<std::string>{std::to_string(start)}, RowsOn(stmt, call));
        ASSERT_EQ(SQL_SUCCESS, RunOn(other.dbc, "insert into " + t + " values (1)"));
        const std::string seen = std::to_string(c.snapshot ? start : start + 1);
        EXPECT_EQ(std::vector<std::string>{seen}, RowsOn(stmt, call));
        EXPECT_EQ(std::vector<std::string>{seen}, RowsOn(stmt, "select count(*) from " + t));
        ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
        EXPECT_EQ(std::vector<std::string>{std::to_string(start + 1)}, RowsOn(stmt, call));
        // The connection's own change waits for no one.
        std::string why;
        EXPECT_EQ(SQL_SUCCESS, RunOn(dbc, "insert into " + t + " values (2)", &why)) << why;
        ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
        EXPECT_EQ(start + 2, CountOn(other.dbc, t));
    }
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0));
    SetAutocommit(dbc, true);
}

INSTANTIATE_TEST_SUITE_P(Builds, TxnStatements, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& i) { return BuildName(i.param); });

}  // namespace
}  // namespace resultstest
