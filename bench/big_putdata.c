/* Writes one long varchar value of SIZE MiB through SQLPutData in pieces of PIECE KiB (data at
   execution) into a table made through the driver, and commits; with "check", reads the length
   back on a second connection. The peak resident size is measured around it by
   bench/big_putdata.sh. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(SQLSMALLINT type, SQLHANDLE h, const char* what) {
    SQLCHAR state[6] = "", msg[256] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
    printf("%s failed: %s %s\n", what, (char*)state, (char*)msg);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: big_putdata CONNECTION MIB PIECE_KIB [check]\n");
        return 2;
    }
    size_t total = (size_t)atol(argv[2]) << 20, piece = (size_t)atol(argv[3]) << 10;
    char* chunk = malloc(piece ? piece : 1);
    if (!chunk) return 3;
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
        return fail(SQL_HANDLE_DBC, dbc, "connect");
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE big_value", SQL_NTS);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE big_value (v LONG VARCHAR)", SQL_NTS)))
        return fail(SQL_HANDLE_STMT, stmt, "create");
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO big_value VALUES (?)", SQL_NTS)))
        return fail(SQL_HANDLE_STMT, stmt, "prepare");
    SQLLEN ind = SQL_LEN_DATA_AT_EXEC((SQLLEN)total);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, total, 0, (SQLPOINTER)1, 0, &ind);
    SQLRETURN rc = SQLExecute(stmt);
    if (rc != SQL_NEED_DATA) return fail(SQL_HANDLE_STMT, stmt, "execute");
    SQLPOINTER token = NULL;
    rc = SQLParamData(stmt, &token);
    for (size_t done = 0; rc == SQL_NEED_DATA && done < total;) {
        size_t n = total - done < piece ? total - done : piece;
        memset(chunk, 'a' + (int)((done / piece) % 26), n);
        if (!SQL_SUCCEEDED(SQLPutData(stmt, chunk, (SQLLEN)n))) return fail(SQL_HANDLE_STMT, stmt, "put");
        done += n;
    }
    rc = SQLParamData(stmt, &token);
    if (!SQL_SUCCEEDED(rc)) return fail(SQL_HANDLE_STMT, stmt, "param data");
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) return fail(SQL_HANDLE_DBC, dbc, "commit");
    free(chunk);
    if (argc > 4) {
        SQLHDBC second;
        SQLHSTMT read;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &second);
        if (!SQL_SUCCEEDED(
                SQLDriverConnect(second, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
            return fail(SQL_HANDLE_DBC, second, "connect");
        SQLAllocHandle(SQL_HANDLE_STMT, second, &read);
        SQLBIGINT length = -1;
        if (!SQL_SUCCEEDED(SQLExecDirect(read, (SQLCHAR*)"SELECT LENGTH(v) FROM big_value", SQL_NTS)) ||
            !SQL_SUCCEEDED(SQLFetch(read)) || !SQL_SUCCEEDED(SQLGetData(read, 1, SQL_C_SBIGINT, &length, 0, NULL)))
            return fail(SQL_HANDLE_STMT, read, "read back");
        printf("length %lld\n", (long long)length);
        SQLFreeHandle(SQL_HANDLE_STMT, read);
        SQLDisconnect(second);
        SQLFreeHandle(SQL_HANDLE_DBC, second);
    }
    printf("answer ok\n");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
