// Who may log in to a database made with an owner and a password, and what its permits answer,
// through the Driver Manager on both builds.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "connect_fixture.h"

namespace connecttest {
namespace {

SQLCHAR* T(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

// The files of the data directory whose names begin with the database's.
std::set<std::string> FilesOf(const std::string& db) {
    std::set<std::string> out;
    const char* dir = std::getenv("II_DATABASE_DIR");
    if (DIR* d = opendir(dir ? dir : ".")) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, db.c_str(), db.size()) == 0) out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

class AccountsConnect : public ConnectThroughDriverManager {
protected:
    std::string Db() const { return GetParam().wide ? "acct_w" : "acct_n"; }
    void SetUp() override {
        ConnectThroughDriverManager::SetUp();
        static std::set<std::string> made;
        if (made.insert(Db()).second) {
            std::string tool = std::string(TV_BUILD_DIR) + "/bin/iicreatedb";
            if (const char* env = std::getenv("TV_BUILD_DIR"); env && *env) tool = std::string(env) + "/bin/iicreatedb";
            ASSERT_EQ(0, std::system((tool + " -u Alice -P secret " + Db() + " >/dev/null").c_str()));
        }
    }
    SQLRETURN Login(SQLHDBC h, const std::string& user, const std::string& password) {
        const std::string in =
            "DRIVER={" + DriverName() + "};DSN=" + Db() + ";UID={" + user + "};PWD={" + password + "}";
        return SQLDriverConnect(h, nullptr, T(in), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    }
    static std::string Message(SQLHANDLE h, SQLSMALLINT type) {
        SQLCHAR state[6] = {}, msg[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(msg);
    }
    // Runs a statement on its own statement handle; the first record's state and text on failure.
    std::string Run(SQLHDBC h, const std::string& sql) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, h, &st));
        const SQLRETURN rc = SQLExecDirect(st, T(sql), SQL_NTS);
        std::string out = SQL_SUCCEEDED(rc) ? "" : Message(st, SQL_HANDLE_STMT);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }
    // The rows of a one-column-or-more query, cells joined by '|', text trimmed of trailing blanks.
    std::vector<std::string> Rows(SQLHSTMT st) {
        std::vector<std::string> out;
        SQLSMALLINT cols = 0;
        SQLNumResultCols(st, &cols);
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            std::string row;
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(cols); ++c) {
                char buf[256] = {};
                SQLLEN ind = 0;
                SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                std::string cell = ind == SQL_NULL_DATA ? "<null>" : buf;
                while (!cell.empty() && cell.back() == ' ') cell.pop_back();
                row += (c > 1 ? "|" : "") + cell;
            }
            out.push_back(row);
        }
        SQLCloseCursor(st);
        return out;
    }
    std::vector<std::string> Query(SQLHDBC h, const std::string& sql) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, h, &st));
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, T(sql), SQL_NTS))) << sql << ": " << Message(st, SQL_HANDLE_STMT);
        std::vector<std::string> out = Rows(st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return out;
    }
    // SQLTablePrivileges of one table: grantor, grantee and privilege of each row.
    std::vector<std::string> Privileges(SQLHDBC h, const std::string& table) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, h, &st));
        EXPECT_EQ(SQL_SUCCESS, SQLTablePrivileges(st, nullptr, 0, nullptr, 0, T(table), SQL_NTS))
            << Message(st, SQL_HANDLE_STMT);
        std::vector<std::string> out;
        for (const std::string& row : Rows(st)) {
            // TABLE_CAT|TABLE_SCHEM|TABLE_NAME|GRANTOR|GRANTEE|PRIVILEGE|IS_GRANTABLE
            std::vector<std::string> cells;
            size_t from = 0;
            for (size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1)
                cells.push_back(row.substr(from, bar - from));
            cells.push_back(row.substr(from));
            if (cells.size() == 7) out.push_back(cells[3] + " " + cells[4] + " " + cells[5]);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Only the owner logs in, by the name the server compares (trailing blanks dropped, letters in
// lower case) and with the password; any other name, or a wrong password, gets 28000, opens
// nothing and leaves the handle usable.
TEST_P(AccountsConnect, OnlyTheOwnerWithItsPasswordLogsIn) {
    const std::set<std::string> files = FilesOf(Db());
    struct Case {
        const char* user;
        const char* password;
        const char* text;  // part of the refusal's text
    } refused[] = {
        {"bob", "secret", "'bob' is not a user of database"},
        {"bob", "anything", "'bob' is not a user of database"},
        {"bob", "", "'bob' is not a user of database"},
        {"ALICE", "wrong", "invalid password for user 'alice'"},
        {"alice ", "", "invalid password for user 'alice'"},
        {" alice", "secret", "' alice' is not a user of database"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(SQL_ERROR, Login(dbc, c.user, c.password)) << c.user;
        const std::string msg = Message(dbc, SQL_HANDLE_DBC);
        EXPECT_EQ(0u, msg.find("28000 ")) << c.user << ": " << msg;
        EXPECT_NE(std::string::npos, msg.find(c.text)) << c.user << ": " << msg;
    }
    EXPECT_EQ(files, FilesOf(Db())) << "a refused login made a file";
    for (const char* user : {"alice", "ALICE", "alice ", "Alice  "}) {
        ASSERT_EQ(SQL_SUCCESS, Login(dbc, user, "secret")) << user << ": " << Message(dbc, SQL_HANDLE_DBC);
        EXPECT_EQ(Query(dbc, "SELECT dbmsinfo('username'), dbmsinfo('dba')"), std::vector<std::string>{"alice|alice"})
            << user;
        EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
    }
}

// A permit names PUBLIC or a user of the database: one for a name it does not know is refused with
// 42000 and changes nothing; the others are listed by SQLTablePrivileges on another connection,
// and a REVOKE takes its permit away there too. The owner's work is read back on the second.
TEST_P(AccountsConnect, PermitsNameTheDatabasesUsersAndAreReadBack) {
    const std::string table = GetParam().wide ? "permw" : "permn";
    ASSERT_EQ(SQL_SUCCESS, Login(dbc, "alice", "secret")) << Message(dbc, SQL_HANDLE_DBC);
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &other));
    ASSERT_EQ(SQL_SUCCESS, Login(other, "ALICE ", "secret")) << Message(other, SQL_HANDLE_DBC);
    Run(dbc, "DROP TABLE " + table);
    ASSERT_EQ("", Run(dbc, "CREATE TABLE " + table + " (a INTEGER)"));
    ASSERT_EQ("", Run(dbc, "INSERT INTO " + table + " VALUES (7)"));
    EXPECT_EQ(Query(other, "SELECT a FROM " + table), std::vector<std::string>{"7"});
    EXPECT_EQ(Query(other, "SELECT table_owner FROM iitables WHERE table_name = '" + table + "'"),
              std::vector<std::string>{"alice"});
    for (const std::string& sql :
         {"GRANT SELECT ON " + table + " TO bob", "GRANT SELECT ON " + table + " TO public, bob",
          "REVOKE SELECT ON " + table + " FROM bob"}) {
        const std::string msg = Run(dbc, sql);
        EXPECT_EQ(0u, msg.find("42000 ")) << sql << ": " << msg;
        EXPECT_NE(std::string::npos, msg.find("'bob' is not a user of database")) << msg;
    }
    EXPECT_EQ(Privileges(other, table), std::vector<std::string>{});
    ASSERT_EQ("", Run(dbc, "GRANT SELECT, UPDATE ON " + table + " TO public"));
    EXPECT_EQ(Privileges(other, table), (std::vector<std::string>{"alice public SELECT", "alice public UPDATE"}));
    ASSERT_EQ("", Run(dbc, "REVOKE UPDATE ON " + table + " FROM public"));
    EXPECT_EQ(Privileges(other, table), std::vector<std::string>{"alice public SELECT"});
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(other));
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

INSTANTIATE_TEST_SUITE_P(Builds, AccountsConnect, ::testing::ValuesIn(DriverBuilds()),
                         [](const ::testing::TestParamInfo<DriverBuild>& i) { return BuildName(i.param); });

}  // namespace
}  // namespace connecttest
