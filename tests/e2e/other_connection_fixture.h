#pragma once
// A second connection beside a test's own, through the Driver Manager, and a count of rows read
// on a connection: what one connection did is read back on another.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "connect_fixture.h"

namespace resultstest {

using connecttest::kPassword;
using connecttest::kUser;

// A connection of its own (for a thread), in autocommit unless asked otherwise.
struct OwnConnection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;
    explicit OwnConnection(const std::string& dsn) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return;
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return;
        ok = SQL_SUCCEEDED(
            SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)kUser, SQL_NTS, (SQLCHAR*)kPassword, SQL_NTS));
    }
    ~OwnConnection() {
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;
};

// The rows of table (with the condition where, e.g. " where n > 1") as a statement of the
// connection counts them; -1 when that fails.
inline long CountOn(SQLHDBC dbc, const std::string& table, const std::string& where = "") {
    SQLHSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
    long n = -1;
    std::string sql = "select count(*) from " + table + where;
    if (SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(h))) {
        SQLINTEGER v = 0;
        SQLGetData(h, 1, SQL_C_SLONG, &v, 0, nullptr);
        n = v;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return n;
}

}  // namespace resultstest
