// An ODBC 2 application through the Driver Manager: SQLAllocEnv/SQLAllocConnect/SQLAllocStmt,
// SQLExecDirect, SQLFetch of bound columns, SQLExtendedFetch, SQLGetData, SQLFreeStmt.
#include <cstring>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class Odbc2 : public ::testing::TestWithParam<DriverBuild> {
protected:
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    void SetUp() override {
        connecttest::EnsureDatabases();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&env));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(env, &dbc));
        const std::string dsn = GetParam().wide ? "cw_wide" : "cw_narrow";
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)kUser, SQL_NTS, (SQLCHAR*)kPassword, SQL_NTS)));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(dbc, &stmt));
    }
    void TearDown() override {
        if (stmt) SQLFreeStmt(stmt, SQL_DROP);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeConnect(dbc);
        }
        if (env) SQLFreeEnv(env);
    }
    std::string Err() {
        SQLCHAR state[6] = {}, msg[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLError(env, dbc, stmt, state, &native, msg, sizeof msg, &len);
        return std::string((char*)state) + " " + (char*)msg;
    }
    void Must(const std::string& sql) {
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << Err();
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    std::string Table() const { return GetParam().wide ? "odbc2_w" : "odbc2_n"; }
    // The table's rows in the order of their ids, the id bound to id and idLen.
    void SelectBoundIds(SQLINTEGER* id, SQLLEN* idLen) {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLExecDirect(stmt, (SQLCHAR*)("select id, name from " + Table() + " order by id").c_str(), SQL_NTS))
            << Err();
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, id, 0, idLen));
    }
};

TEST_P(Odbc2, FetchAndExtendedFetchReadTheRows) {
    SQLExecDirect(stmt, (SQLCHAR*)("drop table " + Table()).c_str(), SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create table " + Table() + " (id integer, name varchar(8))");
    for (int i = 1; i <= 3; ++i)
        Must("insert into " + Table() + " values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
    SQLINTEGER id = 0;
    SQLLEN idLen = kPoison();
    SelectBoundIds(&id, &idLen);
    if (HasFatalFailure()) return;
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Err();
    EXPECT_EQ(1, id);
    EXPECT_EQ(4, idLen);
    char name[9];
    SQLLEN len = kPoison();
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &len)) << Err();
    EXPECT_STREQ("n1", name);
    EXPECT_EQ(2, len);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Err();
    EXPECT_EQ(2, id);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Err();
    EXPECT_EQ(3, id);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    // The Driver Manager keeps SQLFetch and SQLExtendedFetch apart: a new result for the latter.
    ASSERT_EQ(SQL_SUCCESS,
              SQLExecDirect(stmt, (SQLCHAR*)("select id, name from " + Table() + " order by id").c_str(), SQL_NTS))
        << Err();
    SQLUSMALLINT status[1] = {99};
    for (int i = 1; i <= 3; ++i) {
        SQLULEN rows = SQLULEN(kPoison());
        ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status)) << Err();
        EXPECT_EQ(1u, rows);
        EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
        EXPECT_EQ(i, id);
    }
    SQLULEN rows = SQLULEN(kPoison());
    EXPECT_EQ(SQL_NO_DATA, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, status));
    EXPECT_EQ(0u, rows);
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    Must("drop table " + Table());
}

// SQLFetch of an ODBC 2 application on a forward-only or static cursor reads a block at a time;
// a static cursor's blocks come from its cached result, which takes the block handed back in its
// place.
TEST_P(Odbc2, FetchOfAStaticCursorReadsEveryBlock) {
    SQLExecDirect(stmt, (SQLCHAR*)("drop table " + Table()).c_str(), SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create table " + Table() + " (id integer, name varchar(8))");
    // Past two blocks (a block holds 65535 / 24 rows of these columns).
    constexpr int kRows = 6000;
    std::vector<SQLINTEGER> ids(kRows);
    std::vector<SQLLEN> inds(kRows, 0);
    for (int i = 0; i < kRows; ++i) ids[i] = i + 1;
    ASSERT_EQ(SQL_SUCCESS, SQLParamOptions(stmt, kRows, nullptr)) << Err();
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids.data(), 0, inds.data()));
    Must("insert into " + Table() + " values (?, 'n')");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_EQ(SQL_SUCCESS, SQLParamOptions(stmt, 1, nullptr)) << Err();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC))) << Err();
    SQLINTEGER id = 0;
    SQLLEN idLen = kPoison();
    SelectBoundIds(&id, &idLen);
    if (HasFatalFailure()) return;
    for (int i = 1; i <= kRows; ++i) {
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << i << ": " << Err();
        ASSERT_EQ(i, id);
    }
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    Must("drop table " + Table());
}

struct CursorCase {
    SQLULEN type;
    SQLULEN keysetSize;  // above 0 on a keyset-driven cursor: mixed
    const char* what;
};
constexpr CursorCase kCursors[] = {
    {SQL_CURSOR_KEYSET_DRIVEN, 0, "keyset-driven"},
    {SQL_CURSOR_KEYSET_DRIVEN, 4, "mixed"},
    {SQL_CURSOR_DYNAMIC, 0, "dynamic"},
    {SQL_CURSOR_STATIC, 0, "static"},
    {SQL_CURSOR_FORWARD_ONLY, 0, "forward-only"},
};

// SQLFetch reads every row of every cursor type one row at a time into buffers of one row,
// whatever SQL_ROWSET_SIZE says (it is SQLExtendedFetch's); SQLGetData reads the row fetched.
TEST_P(Odbc2, FetchReadsEveryCursorTypeRowByRow) {
    SQLExecDirect(stmt, (SQLCHAR*)("drop table " + Table()).c_str(), SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create table " + Table() + " (id integer not null primary key, name varchar(8))");
    for (int i = 1; i <= 7; ++i)
        Must("insert into " + Table() + " values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
    for (const CursorCase& c : kCursors) {
        for (SQLULEN rowset : {SQLULEN(1), SQLULEN(3)}) {
            SCOPED_TRACE(std::string(c.what) + ", rowset size " + std::to_string(rowset));
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, c.type))) << Err();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_KEYSET_SIZE, c.keysetSize))) << Err();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, rowset))) << Err();
            SQLINTEGER id = 0;
            SQLLEN idLen = kPoison();
            SelectBoundIds(&id, &idLen);
            if (HasFatalFailure()) return;
            SQLULEN type = 0;  // 64 bits wide on a 64-bit platform
            ASSERT_EQ(SQL_SUCCESS, SQLGetStmtOption(stmt, SQL_CURSOR_TYPE, &type)) << Err();
            ASSERT_EQ(c.type, type);
            for (int i = 1; i <= 7; ++i) {
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << i << ": " << Err();
                EXPECT_EQ(i, id);
                EXPECT_EQ(4, idLen);
                char name[9] = {};
                SQLLEN len = kPoison();
                ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &len)) << Err();
                EXPECT_EQ("n" + std::to_string(i), std::string(name));
            }
            EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
            EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
            EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
            SQLFreeStmt(stmt, SQL_UNBIND);
        }
    }
    Must("drop table " + Table());
}

// With bookmarks on, SQLFetch of a static or keyset-driven cursor gives each row's bookmark in
// column 0 (bound, and through SQLGetData) beside its values, a row at a time whatever
// SQL_ROWSET_SIZE says; SQLExtendedFetch by that bookmark on the cursor opened again comes back
// to the same row.
TEST_P(Odbc2, FetchGivesTheBookmarkInColumnZero) {
    SQLExecDirect(stmt, (SQLCHAR*)("drop table " + Table()).c_str(), SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create table " + Table() + " (id integer not null primary key, name varchar(8))");
    for (int i = 1; i <= 7; ++i)
        Must("insert into " + Table() + " values (" + std::to_string(10 * i) + ", 'n" + std::to_string(i) + "')");
    for (SQLULEN type : {SQLULEN(SQL_CURSOR_STATIC), SQLULEN(SQL_CURSOR_KEYSET_DRIVEN)}) {
        for (SQLULEN rowset : {SQLULEN(1), SQLULEN(3)}) {
            SCOPED_TRACE(std::to_string(type) + ", rowset size " + std::to_string(rowset));
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, type))) << Err();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_USE_BOOKMARKS, SQL_UB_ON))) << Err();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, rowset))) << Err();
            SQLINTEGER id = 0;
            SQLLEN idLen = 0;
            SelectBoundIds(&id, &idLen);
            if (HasFatalFailure()) return;
            // An ODBC 2 application's bookmark: 4 bytes (SQL_C_BOOKMARK of a 32-bit build).
            SQLUINTEGER bookmark = 0;
            SQLLEN bookmarkLen = kPoison();
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 0, SQL_C_ULONG, &bookmark, sizeof bookmark, &bookmarkLen)) << Err();
            std::vector<std::pair<SQLUINTEGER, int>> marks;
            for (int i = 1; i <= 7; ++i) {
                bookmark = 0;
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << i << ": " << Err();
                EXPECT_EQ(10 * i, id);
                EXPECT_EQ(SQLLEN(sizeof bookmark), bookmarkLen);
                SQLUINTEGER again = 0;
                SQLLEN againLen = 0;
                ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 0, SQL_C_ULONG, &again, sizeof again, &againLen)) << Err();
                EXPECT_EQ(bookmark, again);
                for (const auto& [seen, at] : marks) EXPECT_NE(seen, bookmark) << "rows " << at << " and " << id;
                marks.emplace_back(bookmark, id);
            }
            EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
            ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
            SQLFreeStmt(stmt, SQL_UNBIND);
            // The Driver Manager keeps SQLFetch and SQLExtendedFetch apart: the cursor opened again.
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 1))) << Err();
            SelectBoundIds(&id, &idLen);
            if (HasFatalFailure()) return;
            SQLULEN rows = 0;
            SQLUSMALLINT status = 0;
            for (size_t k : {size_t(4), size_t(0), size_t(6)}) {
                ASSERT_EQ(SQL_SUCCESS,
                          SQLExtendedFetch(stmt, SQL_FETCH_BOOKMARK, SQLLEN(marks[k].first), &rows, &status))
                    << Err();
                EXPECT_EQ(marks[k].second, id);
            }
            ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
            SQLFreeStmt(stmt, SQL_UNBIND);
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_USE_BOOKMARKS, SQL_UB_OFF))) << Err();
        }
    }
    Must("drop table " + Table());
}

// Rows of a keyset-driven or dynamic cursor are read by their keys as SQLFetch comes to them:
// a row another connection changed meanwhile comes as it is now, and one it deleted is passed
// over (SQLFetch has no row status to tell of it).
TEST_P(Odbc2, FetchByKeysShowsOtherConnectionsChanges) {
    SQLExecDirect(stmt, (SQLCHAR*)("drop table " + Table()).c_str(), SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create table " + Table() + " (id integer not null primary key, name varchar(8))");
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(env, &other));
    const std::string dsn = GetParam().wide ? "cw_wide" : "cw_narrow";
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLConnect(other, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)kUser, SQL_NTS, (SQLCHAR*)kPassword, SQL_NTS)));
    SQLHSTMT o = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(other, &o));
    auto run = [&](const std::string& sql) {
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(o, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
        SQLFreeStmt(o, SQL_CLOSE);
    };
    for (SQLULEN type : {SQLULEN(SQL_CURSOR_KEYSET_DRIVEN), SQLULEN(SQL_CURSOR_DYNAMIC)}) {
        SCOPED_TRACE(type);
        run("delete from " + Table());
        for (int i = 1; i <= 5; ++i)
            run("insert into " + Table() + " values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, type))) << Err();
        SQLINTEGER id = 0;
        SQLLEN idLen = 0;
        SelectBoundIds(&id, &idLen);
        if (HasFatalFailure()) return;
        char name[9] = {};
        SQLLEN nameLen = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLen));
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Err();
        EXPECT_EQ(1, id);
        run("delete from " + Table() + " where id = 3");
        run("update " + Table() + " set name = 'x4' where id = 4");
        std::string rest;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) rest += std::to_string(id) + ":" + name + " ";
        EXPECT_EQ(SQL_NO_DATA, rc) << Err();
        EXPECT_EQ("2:n2 4:x4 5:n5 ", rest);
        EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        SQLFreeStmt(stmt, SQL_UNBIND);
    }
    SQLFreeStmt(o, SQL_DROP);
    SQLDisconnect(other);
    SQLFreeConnect(other);
    Must("drop table " + Table());
}

TEST_P(Odbc2, ServerErrorsComeBackInOdbc2Form) {
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"select from nowhere at all", SQL_NTS));
    const std::string e = Err();
    EXPECT_EQ("37000", e.substr(0, 5)) << e;
    EXPECT_NE(std::string::npos, e.find("[IngresII Server]")) << e;
}

INSTANTIATE_TEST_SUITE_P(Builds, Odbc2, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
