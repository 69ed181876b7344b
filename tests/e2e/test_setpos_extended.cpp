// SQLSetPos after SQLExtendedFetch, through the Driver Manager, for an ODBC 2 application
// (SQLAllocEnv) and an ODBC 3 one: the row-status array given to SQLExtendedFetch is the one it
// writes, until another fetch or a new execution; SQLFetchScroll, and SQLBulkOperations before
// it, go back to SQL_ATTR_ROW_STATUS_PTR. Every change is read back on another connection.
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

constexpr int kRowset = 3;
constexpr SQLUSMALLINT kUntouched = 0x7777;

// A statement of an application of either ODBC version, on a connection of its own.
struct App {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App() { Close(); }
    void Close() {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
        stmt = SQL_NULL_HSTMT;
        dbc = SQL_NULL_HDBC;
        env = SQL_NULL_HENV;
    }
};

struct Case {
    int odbc;  // the application's ODBC version
    SQLULEN type;
    const char* what;
};
constexpr Case kCases[] = {
    {2, SQL_CURSOR_KEYSET_DRIVEN, "ODBC 2, keyset-driven"},
    {2, SQL_CURSOR_STATIC, "ODBC 2, static"},
    {2, SQL_CURSOR_DYNAMIC, "ODBC 2, dynamic"},
    {3, SQL_CURSOR_KEYSET_DRIVEN, "ODBC 3, keyset-driven"},
    {3, SQL_CURSOR_STATIC, "ODBC 3, static"},
    {3, SQL_CURSOR_DYNAMIC, "ODBC 3, dynamic"},
};

class ExtendedFetchRowOps : public ::testing::TestWithParam<DriverBuild> {
protected:
    std::string t;
    App reader;  // the other connection, an ODBC 3 application
    App app;
    SQLINTEGER ids[kRowset] = {};
    SQLLEN idLen[kRowset] = {};
    char names[kRowset][13] = {};
    SQLLEN nameLen[kRowset] = {};
    SQLUSMALLINT attrStatus[kRowset] = {};  // SQL_ATTR_ROW_STATUS_PTR of an ODBC 3 application
    SQLULEN attrFetched = 0;                // SQL_ATTR_ROWS_FETCHED_PTR of an ODBC 3 application

    std::string Dsn() const { return GetParam().wide ? "cw_wide" : "cw_narrow"; }
    void Connect(App& a, int odbc) {
        if (odbc == 2) {
            ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&a.env));
            ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(a.env, &a.dbc));
        } else {
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &a.env));
            ASSERT_EQ(SQL_SUCCESS,
                      SQLSetEnvAttr(a.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, a.env, &a.dbc));
        }
        const std::string dsn = Dsn();
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(a.dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)connecttest::kUser,
                                             SQL_NTS, (SQLCHAR*)connecttest::kPassword, SQL_NTS)));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(a.dbc, &a.stmt));
    }
    void SetUp() override {
        connecttest::EnsureDatabases();
        t = GetParam().wide ? "xfops_w" : "xfops_n";
        Connect(reader, 3);
    }
    void TearDown() override { Run("drop table " + t, true); }
    std::string Diag() { return DiagText(SQL_HANDLE_STMT, app.stmt); }
    // Runs sql on the other connection (autocommit: at once visible).
    void Run(const std::string& sql, bool mayFail = false) {
        SQLRETURN rc = SQLExecDirect(reader.stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (!mayFail) {
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << DiagText(SQL_HANDLE_STMT, reader.stmt);
        }
        SQLFreeStmt(reader.stmt, SQL_CLOSE);
    }
    // The table of six rows (id i, name "ri") afresh.
    void Fill() {
        Run("drop table " + t, true);
        Run("create table " + t + " (id integer not null primary key, name varchar(12))");
        for (int i = 1; i <= 6; ++i)
            Run("insert into " + t + " values (" + std::to_string(i) + ", 'r" + std::to_string(i) + "')");
    }
    // The table as the other connection reads it: "id:name " per row.
    std::string Contents() {
        std::string out;
        const std::string q = "select id, name from " + t + " order by id";
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(reader.stmt, (SQLCHAR*)q.c_str(), SQL_NTS)));
        SQLINTEGER id = 0;
        char name[16] = {};
        SQLLEN a = 0, b = 0;
        SQLBindCol(reader.stmt, 1, SQL_C_LONG, &id, 0, &a);
        SQLBindCol(reader.stmt, 2, SQL_C_CHAR, name, sizeof name, &b);
        while (SQL_SUCCEEDED(SQLFetch(reader.stmt))) out += std::to_string(id) + ":" + name + " ";
        SQLFreeStmt(reader.stmt, SQL_CLOSE);
        SQLFreeStmt(reader.stmt, SQL_UNBIND);
        return out;
    }
    // The table as filled, with some rows replaced ("" drops the row) and rows added at the end.
    static std::string Expected(std::initializer_list<std::pair<int, std::string>> changes,
                                const std::string& added = "") {
        std::string out;
        for (int i = 1; i <= 6; ++i) {
            std::string row = std::to_string(i) + ":r" + std::to_string(i);
            for (const auto& [id, text] : changes)
                if (id == i) row = text;
            if (!row.empty()) out += row + " ";
        }
        return out + added;
    }
    // The application of the case, its cursor opened with values concurrency and a rowset of
    // three rows, id and name bound column-wise; an ODBC 3 application has its status and
    // rows-fetched attributes set too.
    void Open(const Case& c) {
        Connect(app, c.odbc);
        if (HasFatalFailure()) return;
        if (c.odbc == 2) {
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(app.stmt, SQL_CURSOR_TYPE, c.type))) << Diag();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(app.stmt, SQL_CONCURRENCY, SQL_CONCUR_VALUES))) << Diag();
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtOption(app.stmt, SQL_ROWSET_SIZE, kRowset))) << Diag();
        } else {
            auto set = [&](SQLINTEGER attr, SQLULEN v) {
                ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(app.stmt, attr, reinterpret_cast<SQLPOINTER>(v), 0)))
                    << Diag();
            };
            set(SQL_ATTR_CURSOR_TYPE, c.type);
            set(SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES);
            set(SQL_ROWSET_SIZE, kRowset);
            for (auto& s : attrStatus) s = kUntouched;
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(app.stmt, SQL_ATTR_ROW_STATUS_PTR, attrStatus, 0));
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(app.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &attrFetched, 0));
        }
        if (HasFatalFailure()) return;
        Select();
    }
    void Select() {
        const std::string q = "select id, name from " + t + " order by id";
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(app.stmt, (SQLCHAR*)q.c_str(), SQL_NTS)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(app.stmt, 1, SQL_C_LONG, ids, sizeof(SQLINTEGER), idLen));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(app.stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLen));
    }
    // Row r of the buffers holds this name (the id is left out of the change) or this whole row.
    void SetName(int r, const char* v) {
        std::snprintf(names[r], sizeof names[r], "%s", v);
        nameLen[r] = SQL_NTS;
        idLen[r] = SQL_COLUMN_IGNORE;
    }
    void SetRow(int r, int id, const char* v) {
        SetName(r, v);
        ids[r] = id;
        idLen[r] = 0;
    }
    SQLRETURN SetPos(SQLSETPOSIROW row, SQLUSMALLINT op) { return SQLSetPos(app.stmt, row, op, SQL_LOCK_NO_CHANGE); }
    static std::vector<SQLUSMALLINT> V(const SQLUSMALLINT* s) { return {s, s + kRowset}; }
    static std::vector<SQLUSMALLINT> Untouched() { return {kUntouched, kUntouched, kUntouched}; }
};

const std::vector<SQLUSMALLINT> kSSS = {SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS};

// SQL_UPDATE, SQL_DELETE, SQL_REFRESH and SQL_ADD after SQLExtendedFetch write the statuses of
// their rows into that call's array; after a second SQLExtendedFetch, into the second one's.
TEST_P(ExtendedFetchRowOps, SetPosWritesTheArrayOfTheExtendedFetch) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Fill();
        Open(c);
        if (HasFatalFailure()) return;
        SQLULEN n = 0;
        SQLUSMALLINT st[kRowset] = {99, 99, 99};
        ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(app.stmt, SQL_FETCH_NEXT, 0, &n, st)) << Diag();
        EXPECT_EQ(3u, n);
        EXPECT_EQ(kSSS, V(st));
        EXPECT_EQ((std::vector<SQLINTEGER>{1, 2, 3}), std::vector<SQLINTEGER>(ids, ids + kRowset));
        SetName(1, "u2");
        ASSERT_EQ(SQL_SUCCESS, SetPos(2, SQL_UPDATE)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SetPos(3, SQL_DELETE)) << Diag();
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_UPDATED, SQL_ROW_DELETED}), V(st));
        EXPECT_EQ(Expected({{2, "2:u2"}, {3, ""}}), Contents());
        // A refresh reads the updated row again: it stands as it is now.
        names[1][0] = '\0';
        ASSERT_EQ(SQL_SUCCESS, SetPos(2, SQL_REFRESH)) << Diag();
        EXPECT_STREQ("u2", names[1]);
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_DELETED}), V(st));
        // A row added from the first row of the buffers.
        SetRow(0, 20, "a20");
        ASSERT_EQ(SQL_SUCCESS, SetPos(1, SQL_ADD)) << Diag();
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_ADDED, SQL_ROW_SUCCESS, SQL_ROW_DELETED}), V(st));
        EXPECT_EQ(Expected({{2, "2:u2"}, {3, ""}}, "20:a20 "), Contents());
        if (c.odbc == 3) {
            EXPECT_EQ(Untouched(), V(attrStatus));
        }

        // The next rowset's array is another one: the first keeps what it was told.
        const std::vector<SQLUSMALLINT> first = V(st);
        SQLUSMALLINT st2[kRowset] = {99, 99, 99};
        ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(app.stmt, SQL_FETCH_NEXT, 0, &n, st2)) << Diag();
        ASSERT_EQ(4, ids[0]);
        ASSERT_EQ(SQL_SUCCESS, SetPos(1, SQL_DELETE)) << Diag();
        EXPECT_EQ(SQL_ROW_DELETED, st2[0]);
        EXPECT_EQ(first, V(st));
        EXPECT_EQ(Expected({{2, "2:u2"}, {3, ""}, {4, ""}}, "20:a20 "), Contents());
        if (c.odbc == 3) {
            EXPECT_EQ(Untouched(), V(attrStatus));
        }
        app.Close();
    }
}

// A result fetched with SQLFetchScroll after one fetched with SQLExtendedFetch (the Driver
// Manager allows no other fetch after SQLExtendedFetch on the same result) has its statuses in
// SQL_ATTR_ROW_STATUS_PTR, and SQLSetPos and SQLBulkOperations(SQL_ADD) write there, also on a
// result not fetched from yet; the array SQLExtendedFetch was given is left as it was.
TEST_P(ExtendedFetchRowOps, FetchScrollGoesBackToTheRowStatusAttribute) {
    for (const Case& c : kCases) {
        if (c.odbc != 3) continue;
        SCOPED_TRACE(c.what);
        Fill();
        Open(c);
        if (HasFatalFailure()) return;
        SQLULEN n = 0;
        SQLUSMALLINT st[kRowset] = {99, 99, 99};
        ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(app.stmt, SQL_FETCH_NEXT, 0, &n, st)) << Diag();
        EXPECT_EQ(Untouched(), V(attrStatus));
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(app.stmt, SQL_CLOSE));
        Select();
        if (HasFatalFailure()) return;
        // SQL_ADD before the first fetch of the new result (bulk operations: not on dynamic cursors).
        if (c.type != SQL_CURSOR_DYNAMIC) {
            for (int i = 0; i < kRowset; ++i) SetRow(i, 41 + i, ("c" + std::to_string(41 + i)).c_str());
            attrFetched = 77;
            ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(app.stmt, SQL_ADD)) << Diag();
            EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_ADDED, SQL_ROW_ADDED, SQL_ROW_ADDED}), V(attrStatus));
            EXPECT_EQ(3u, attrFetched);
            EXPECT_EQ(kSSS, V(st));
            EXPECT_EQ(Expected({}, "41:c41 42:c42 43:c43 "), Contents());
            for (int i = 0; i < kRowset; ++i) idLen[i] = nameLen[i] = 0;
        }
        attrFetched = 77;
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(app.stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_EQ(3u, attrFetched);
        EXPECT_EQ(kSSS, V(attrStatus));
        ASSERT_EQ(2, ids[1]);
        SetName(1, "u2");
        ASSERT_EQ(SQL_SUCCESS, SetPos(2, SQL_UPDATE)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SetPos(3, SQL_DELETE)) << Diag();
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_UPDATED, SQL_ROW_DELETED}), V(attrStatus));
        EXPECT_EQ(kSSS, V(st));
        const std::string added = c.type != SQL_CURSOR_DYNAMIC ? "41:c41 42:c42 43:c43 " : "";
        EXPECT_EQ(Expected({{2, "2:u2"}, {3, ""}}, added), Contents());
        app.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ExtendedFetchRowOps, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
