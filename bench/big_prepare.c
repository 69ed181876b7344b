/* Prepares (and, with "exec", runs) one statement of SIZE MiB, a literal of that size, through
   unixODBC; prints the answer. The peak resident size is measured around it by
   bench/big_statement.sh. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: big_prepare CONNECTION MIB [exec]\n");
        return 2;
    }
    size_t mib = (size_t)atol(argv[2]);
    const char* head = "SELECT LENGTH('";
    const char* tail = "')";
    size_t size = strlen(head) + (mib << 20) + strlen(tail) + 1;
    char* text = malloc(size);
    if (!text) return 3;
    strcpy(text, head);
    memset(text + strlen(head), 'x', mib << 20);
    strcpy(text + strlen(head) + (mib << 20), tail);
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
        return 4;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)text, SQL_NTS);
    if (rc == SQL_SUCCESS && argc > 3) {
        rc = SQLExecute(stmt);
        if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
    }
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR msg[256] = "";
    SQLSMALLINT len = 0;
    if (rc != SQL_SUCCESS) SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, &len);
    printf("answer %d %s %s\n", (int)rc, (char*)state, (char*)msg);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    free(text);
    return 0;
}
