// A prepared INSERT run again and again (a parameter array's rows) binds its values in their
// columns' stored form, so that the table's triggers find nothing to change: what is stored, what
// is refused and with which SQLSTATE must be what the same rows by literal give, through the
// Driver Manager for both builds, also when the table changes between two runs.
#include <sqlite3.h>

#include <algorithm>

#include <string>
#include <vector>

#include "iiapi/iiapi.h"
#include "results_fixture.h"

namespace resultstest {
namespace {

using Rowset = std::vector<std::string>;

class StoredFormInserts : public ResultsTest {
protected:
    void MustOnSecond(const std::string& sql) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, SecondConnection(), &h));
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS)))
            << sql << ": " << Diag(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // The rows as the store holds them, read by a connection of its own: each value's SQLite
    // type and bytes (quote()), so that two spellings of one value differ.
    Rowset Stored(const std::string& table, const std::string& columns) {
        char path[512];
        EXPECT_EQ(0, iiengine_databasePath(Dsn().c_str(), path, sizeof path));
        sqlite3* db = nullptr;
        Rowset rows;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path, &db));
        sqlite3_busy_timeout(db, 5000);
        std::string select;
        size_t from = 0;
        for (size_t at = 0; at <= columns.size(); ++at) {
            if (at < columns.size() && columns[at] != ',') continue;
            select +=
                (select.empty() ? "" : " || '|' || ") + std::string("quote(") + columns.substr(from, at - from) + ")";
            from = at + 1;
        }
        sqlite3_stmt* st = nullptr;
        const std::string sql =
            "SELECT " + select + " FROM " + table + " ORDER BY " + columns.substr(0, columns.find(','));
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr)) << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }
    // The SQLSTATE of running sql on a statement of its own (the fixture's keeps what it
    // prepared), "" when it succeeds.
    std::string StateOf(const std::string& sql) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h));
        const SQLRETURN rc = SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS);
        std::string state = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? "" : Diag(SQL_HANDLE_STMT, h).substr(0, 5);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return state;
    }
    // The table's stored-form triggers test ii_settled() first; with before, they are made again
    // as the ones of a table made before they did.
    void CheckTriggers(const std::string& arrays, bool before) {
        char path[512];
        ASSERT_EQ(0, iiengine_databasePath(Dsn().c_str(), path, sizeof path));
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path, &db));
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        std::vector<std::string> triggers;
        const std::string select = "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'ii_dates_%" +
                                   arrays + "' ORDER BY name";
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr));
        while (sqlite3_step(st) == SQLITE_ROW)
            triggers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        ASSERT_EQ(2u, triggers.size());
        for (std::string& sql : triggers) {
            const std::string test = "WHEN NOT ii_settled() AND (";
            const size_t at = sql.find(test), end = sql.find(") BEGIN");
            ASSERT_NE(std::string::npos, at) << sql;
            ASSERT_NE(std::string::npos, end) << sql;
            if (!before) continue;
            // The text of a table made before: the tests alone.
            sql = sql.substr(0, end) + sql.substr(end + 1);
            sql.replace(at, test.size(), "WHEN ");
        }
        if (before) {
            const std::string remake = "DROP TRIGGER \"ii_dates_in_" + arrays + "\"; DROP TRIGGER \"ii_dates_up_" +
                                       arrays + "\"; " + triggers[0] + "; " + triggers[1] + ";";
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, remake.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        }
        sqlite3_close(db);
    }
    static std::string Quoted(const std::string& v) {
        std::string q = "'";
        for (char ch : v) q += ch == '\'' ? std::string("''") : std::string(1, ch);
        return q + "'";
    }
};

// Text values of one column of a parameter array, bound as SQL_C_CHAR.
struct TextColumn {
    static constexpr SQLLEN kWidth = 40;
    std::vector<char> buf;
    std::vector<SQLLEN> len;
    explicit TextColumn(const std::vector<std::string>& values)
        : buf(values.size() * size_t(kWidth)), len(values.size()) {
        for (size_t r = 0; r < values.size(); ++r) {
            values[r].copy(&buf[r * size_t(kWidth)], values[r].size());
            len[r] = SQLLEN(values[r].size());
        }
    }
};

constexpr const char* kColumns =
    "k integer, i integer, m money, c char(6), n nchar(5), v varchar(8), ts timestamp, ts2 timestamp, d ansidate, "
    "tm time, g ingresdate, dc decimal(9,3), f float";
constexpr const char* kNames = "k,i,m,c,n,v,ts,ts2,d,tm,g,dc,f";

// Every kind of column the triggers keep, through a parameter array with values that need their
// stored form (fractions, cents, trailing blanks, date spellings, decimals with more digits),
// stored byte for byte as the same rows by literal are, and read so on a second connection.
TEST_P(StoredFormInserts, EveryColumnKindOfAParameterArrayIsStoredAsByLiteral) {
    const std::string arrays = Make("sfarray", kColumns), literal = Make("sfliteral", kColumns);
    const std::vector<int> k = {1, 2, 3, 4, 5};
    const std::vector<double> i = {1.5, -2.75, 7, 2147483647.5, 0};
    const std::vector<double> m = {12.345, 0.1 + 0.2, -0.125, 7, 999.999};
    const std::vector<std::string> c = {"ab    ", "x", "  lead", "", "abc   "};
    const std::vector<std::string> n = {"n1   ", "n", "n2 ", "", "x"};
    const std::vector<std::string> v = {"v1  ", "v", "", "vv ", "v"};
    const std::vector<std::string> ts = {"2024-01-02 03:04:05", "2024-01-02 03:04:05.250000", "1999-12-31 23:59:59",
                                         "2024-02-29 00:00:00.000001", "2000-01-01 00:00:00"};
    const std::vector<SQL_TIMESTAMP_STRUCT> ts2 = {{2024, 1, 2, 3, 4, 5, 0},
                                                   {2024, 1, 2, 3, 4, 5, 250000000},
                                                   {1999, 12, 31, 23, 59, 59, 999999000},
                                                   {2024, 2, 29, 0, 0, 0, 1000},
                                                   {2000, 1, 1, 0, 0, 0, 0}};
    const std::vector<std::string> ts2Text = {"2024-01-02 03:04:05", "2024-01-02 03:04:05.25",
                                              "1999-12-31 23:59:59.999999", "2024-02-29 00:00:00.000001",
                                              "2000-01-01 00:00:00"};
    const std::vector<std::string> d = {"2024-01-02", "1999-12-31", "2000-02-29", "2024-1-2", "0001-01-01"};
    const std::vector<std::string> tm = {"03:04:05", "23:59:59", "00:00:00", "03:04:05.5", "12:00:00"};
    const std::vector<std::string> g = {"2024-01-02 03:04:05", "2024-01-02", "1999-12-31 23:59:59", "02-jan-2024",
                                        "2000-01-01 00:00:00"};
    const std::vector<std::string> dc = {"1.5", "-2.12345", "0", "12345.6785", "  7.25 "};
    const std::vector<double> f = {0.25, -1.5, 3, 1e10, 0.1};
    const SQLULEN rows = k.size();

    for (size_t r = 0; r < rows; ++r) {
        char num[64];
        std::string values = std::to_string(k[r]);
        for (double x : {i[r], m[r]}) {
            std::snprintf(num, sizeof num, "%.17g", x);
            values += std::string(", ") + num;
        }
        for (const std::string* text : {&c[r], &n[r], &v[r], &ts[r], &ts2Text[r], &d[r], &tm[r], &g[r], &dc[r]})
            values += ", " + Quoted(*text);
        std::snprintf(num, sizeof num, "%.17g", f[r]);
        values += std::string(", ") + num;
        Must("insert into " + literal + " values (" + values + ")");
    }

    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::string insert = "insert into " + arrays + " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
    SQLULEN processed = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    TextColumn tc(c), tn(n), tv(v), tts(ts), td(d), ttm(tm), tg(g), tdc(dc);
    std::vector<int> kk = k;
    std::vector<double> ii = i, mm = m, ff = f;
    std::vector<SQL_TIMESTAMP_STRUCT> tts2 = ts2;
    SQLUSMALLINT p = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, kk.data(), 0, nullptr));
    for (double* x : {ii.data(), mm.data()})
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, x, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 6, 0, tc.buf.data(),
                                            TextColumn::kWidth, tc.len.data()));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WCHAR, 5, 0, tn.buf.data(),
                                            TextColumn::kWidth, tn.len.data()));
    for (TextColumn* col : {&tv, &tts})
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0,
                                                col->buf.data(), TextColumn::kWidth, col->len.data()));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6,
                                            tts2.data(), sizeof(SQL_TIMESTAMP_STRUCT), nullptr));
    for (TextColumn* col : {&td, &ttm, &tg, &tdc})
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0,
                                                col->buf.data(), TextColumn::kWidth, col->len.data()));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, ff.data(), 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    EXPECT_EQ(rows, processed);
    // Once more, under other keys: every row of this run comes after the first run of the text.
    for (int& key : kk) key += 10;
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    Must("insert into " + literal + " select k + 10, i, m, c, n, v, ts, ts2, d, tm, g, dc, f from " + literal);

    const Rowset stored = Stored(literal, kNames);
    ASSERT_EQ(2 * rows, stored.size());
    EXPECT_EQ(stored, Stored(arrays, kNames));
    // A fraction dropped, cents, no trailing blank kept, one spelling of a time, the decimal's scale.
    EXPECT_EQ("1|1|12.35|'ab'|'n1'|'v1  '", stored[0].substr(0, stored[0].find("|'2024")));
    EXPECT_NE(std::string::npos, stored[0].find("|'1.500'|")) << stored[0];
    const std::string columns = "k, i, m, c, n, v, ts, ts2, d, tm, g, dc, f";
    const Rowset read = SecondRows("select " + columns + " from " + literal + " order by k");
    EXPECT_EQ(2 * rows, read.size());
    EXPECT_EQ(read, SecondRows("select " + columns + " from " + arrays + " order by k"));
}

// A value refused by literal is refused from a prepared INSERT's later runs with the same
// SQLSTATE, and what is let in is stored alike.
TEST_P(StoredFormInserts, RefusalsKeepTheirState) {
    const char* columns = "k integer, c char(4), ts timestamp, dc decimal(5,2), d ansidate";
    const std::string prepared = Make("sfrefused", columns), literal = Make("sfrefusedlit", columns);
    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::string insert = "insert into " + prepared + " (k, c, ts, dc, d) values (?, ?, ?, ?, ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
    int key = 0;
    char text[4][40] = {};
    SQLLEN nts = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr));
    for (SQLUSMALLINT p = 0; p < 4; ++p)
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, SQLUSMALLINT(p + 2), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30,
                                                0, text[p], sizeof text[p], &nts));
    struct Case {
        const char *c, *ts, *dc, *d;
        bool refused;
    };
    const Case cases[] = {
        {"ab  ", "2024-01-02 03:04:05", "1.005", "2024-01-02", false},
        {"abcde", "2024-01-02 03:04:05", "1", "2024-01-02", true},
        {"ab", "2024-13-45 00:00:00", "1", "2024-01-02", true},
        {"ab", "not a time", "1", "2024-01-02", true},
        {"ab", "2024-01-02 03:04:05", "1234.5", "2024-01-02", true},
        {"ab", "2024-01-02 03:04:05", "abc", "2024-01-02", true},
        {"ab", "2024-01-02 03:04:05", "1", "2024-02-30", true},
        {"abcd    ", "2024-01-02 03:04:05.5", "-999.994", "1999-12-31", false},
    };
    for (const Case& cs : cases) {
        ++key;
        std::snprintf(text[0], sizeof text[0], "%s", cs.c);
        std::snprintf(text[1], sizeof text[1], "%s", cs.ts);
        std::snprintf(text[2], sizeof text[2], "%s", cs.dc);
        std::snprintf(text[3], sizeof text[3], "%s", cs.d);
        const std::string want =
            StateOf("insert into " + literal + " (k, c, ts, dc, d) values (" + std::to_string(key) + ", " +
                    Quoted(cs.c) + ", " + Quoted(cs.ts) + ", " + Quoted(cs.dc) + ", " + Quoted(cs.d) + ")");
        EXPECT_EQ(cs.refused, !want.empty()) << key << ": " << want;
        // Twice: the first run of a text is the common way, the later ones take the plan.
        for (int run = 0; run < 2; ++run) {
            const SQLRETURN rc = SQLExecute(stmt);
            const std::string got = SQL_SUCCEEDED(rc) ? "" : Diag().substr(0, 5);
            SQLFreeStmt(stmt, SQL_CLOSE);
            EXPECT_EQ(want, got) << "case " << key << " run " << run;
            // One row of each key stays.
            if (got.empty() && run == 0) {
                EXPECT_EQ("", StateOf("delete from " + prepared + " where k = " + std::to_string(key)));
            }
        }
    }
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    EXPECT_EQ(Stored(literal, "k,c,ts,dc,d"), Stored(prepared, "k,c,ts,dc,d"));
    EXPECT_EQ(2u, Stored(prepared, "k").size());
}

// The table changes between two runs of a kept prepared INSERT (made anew with other types by
// another connection; given a column by this one): the later rows are stored as the new table
// keeps them.
TEST_P(StoredFormInserts, TheTableChangesBetweenRuns) {
    const std::string t = Make("sfchanged", "k integer, x timestamp"),
                      twin = Make("sfchangedlit", "k integer, x timestamp");
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::string insert = "insert into " + t + " (k, x) values (?, ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
    int key = 0;
    char text[40] = {};
    SQLLEN nts = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, text, sizeof text, &nts));
    auto run = [&](int k, const char* x) {
        key = k;
        std::snprintf(text, sizeof text, "%s", x);
        EXPECT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << k << ": " << Diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ("", StateOf("insert into " + twin + " (k, x) values (" + std::to_string(k) + ", " + Quoted(x) + ")"));
    };
    run(1, "2024-01-02 03:04:05");
    run(2, "2024-01-02 03:04:05.5");
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    // Another connection makes both tables anew: x becomes a char column.
    for (const std::string& name : {t, twin}) {
        MustOnSecond("drop table " + name);
        MustOnSecond("create table " + name + " (k integer, x char(40))");
    }
    run(3, "2024-01-02 03:04:05  ");
    run(4, "2024-01-02 03:04:05.5");
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ((Rowset{"3|'2024-01-02 03:04:05'", "4|'2024-01-02 03:04:05.5'"}), Stored(t, "k,x"));
    // This connection gives both a timestamp column; x stays what it is.
    for (const std::string& name : {t, twin}) EXPECT_EQ("", StateOf("alter table " + name + " add column y timestamp"));
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    run(5, "2024-01-02 03:04:05   ");
    run(6, "2024-01-02 03:04:05.25");
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(Stored(twin, "k,x,y"), Stored(t, "k,x,y"));
    EXPECT_EQ(4u, Stored(t, "k").size());
    // And x becomes a timestamp again, in this connection's own transaction.
    for (const std::string& name : {t, twin}) {
        EXPECT_EQ("", StateOf("drop table " + name));
        EXPECT_EQ("", StateOf("create table " + name + " (k integer, x timestamp)"));
    }
    run(7, "2024-01-02 03:04:05");
    run(8, "2024-01-02 03:04:05.250");
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    const Rowset twinRows = Stored(twin, "k,x");
    EXPECT_EQ(2u, twinRows.size());
    EXPECT_EQ(twinRows, Stored(t, "k,x"));
    EXPECT_EQ(SecondRows("select k, x from " + twin + " order by k"),
              SecondRows("select k, x from " + t + " order by k"));
}

// What else sees a value before the triggers change it (a trigger of the application's, a CHECK
// of its own) sees it as it came, on every run of a prepared INSERT as by literal.
TEST_P(StoredFormInserts, OtherTriggersAndChecksSeeTheValueAsItCame) {
    const std::string t = Make("sfseen", "k integer, c char(6), ts timestamp");
    const std::string log = Make("sfseenlog", "k integer, c varchar(10), n integer, ts varchar(40)");
    Must("create trigger " + t + "_seen after insert on " + t + " for each row begin insert into " + log +
         " values (new.k, new.c, length(new.c), new.ts); end");
    const std::string checked = Make("sfchecked", "k integer, c char(6) check (length(c) <= 2)");
    auto runs = [&](const std::string& table, std::vector<std::string>& states) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        const std::string insert = "insert into " + table + " (k, c" + (table == t ? ", ts" : "") + ") values (?, ?" +
                                   (table == t ? ", ?" : "") + ")";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
        int key = 0;
        char c[] = "ab  ", ts[] = "2024-01-02 03:04:05";
        SQLLEN nts = SQL_NTS;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 6, 0, c, sizeof c, &nts));
        if (table == t) {
            ASSERT_EQ(SQL_SUCCESS,
                      SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, ts, sizeof ts, &nts));
        }
        for (key = 1; key <= 3; ++key) {
            const SQLRETURN rc = SQLExecute(stmt);
            states.push_back(SQL_SUCCEEDED(rc) ? "" : Diag().substr(0, 5));
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    };
    std::vector<std::string> states;
    runs(t, states);
    EXPECT_EQ("", StateOf("insert into " + t + " values (4, 'ab  ', '2024-01-02 03:04:05')"));
    EXPECT_EQ((std::vector<std::string>{"", "", ""}), states);
    EXPECT_EQ((Rowset{"1|'ab  '|4|'2024-01-02 03:04:05'", "2|'ab  '|4|'2024-01-02 03:04:05'",
                      "3|'ab  '|4|'2024-01-02 03:04:05'", "4|'ab  '|4|'2024-01-02 03:04:05'"}),
              Stored(log, "k,c,n,ts"));
    EXPECT_EQ(Stored(t, "k,c,ts")[3].substr(1), Stored(t, "k,c,ts")[1].substr(1));
    states.clear();
    runs(checked, states);
    const std::string literal = StateOf("insert into " + checked + " values (4, 'ab  ')");
    EXPECT_EQ("23000", literal);
    EXPECT_EQ((std::vector<std::string>{literal, literal, literal}), states);
    EXPECT_TRUE(Stored(checked, "k").empty());
}

// Rows of a parameter array whose values the engine binds in their stored forms skip the
// triggers' tests (ii_settled); rows with a value it cannot settle (a fraction for an integer) are
// still tested. Both are stored as by literal, under triggers made now and under the ones tables
// made before ii_settled have.
TEST_P(StoredFormInserts, SettledRowsAreStoredAsByLiteralUnderTriggersOfEitherAge) {
    const char* columns = "k integer, i integer, c char(6), ts timestamp, d ansidate";
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "triggers made before" : "triggers made now");
        const std::string base = before ? "sfsettledold" : "sfsettled";
        const std::string arrays = Make(base, columns), literal = Make(base + "lit", columns);
        ASSERT_NO_FATAL_FAILURE(CheckTriggers(arrays, before));

        const std::vector<int> k = {1, 2, 3, 4};
        const std::vector<double> i = {7, 8, 9.5, 10};
        const std::vector<std::string> c = {"ab    ", "x", "  lead ", ""};
        const std::vector<std::string> ts = {"2024-01-02 03:04:05", "2024-1-2 3:4:5.25", "1999-12-31 23:59:59",
                                             "2024-02-29 00:00:00.000001"};
        const std::vector<std::string> d = {"2024-01-02", "2024-1-2", "2000-02-29", "02-jan-2024"};
        const SQLULEN rows = k.size();
        for (size_t r = 0; r < rows; ++r) {
            char num[32];
            std::snprintf(num, sizeof num, "%.17g", i[r]);
            Must("insert into " + literal + " values (" + std::to_string(k[r]) + ", " + num + ", " + Quoted(c[r]) +
                 ", " + Quoted(ts[r]) + ", " + Quoted(d[r]) + ")");
            Must("insert into " + literal + " values (" + std::to_string(k[r] + 10) + ", " + num + ", " + Quoted(c[r]) +
                 ", " + Quoted(ts[r]) + ", " + Quoted(d[r]) + ")");
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        const std::string insert = "insert into " + arrays + " values (?, ?, ?, ?, ?)";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0));
        TextColumn tc(c), tts(ts), td(d);
        std::vector<int> kk = k;
        std::vector<double> ii = i;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, kk.data(), 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, ii.data(), 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 6, 0, tc.buf.data(),
                                                TextColumn::kWidth, tc.len.data()));
        SQLUSMALLINT p = 3;
        for (TextColumn* col : {&tts, &td})
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, ++p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0,
                                                    col->buf.data(), TextColumn::kWidth, col->len.data()));
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
        for (int& key : kk) key += 10;
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);

        const Rowset stored = Stored(literal, "k,i,c,ts,d");
        ASSERT_EQ(2 * rows, stored.size());
        EXPECT_EQ(stored, Stored(arrays, "k,i,c,ts,d"));
        // The fraction dropped, no trailing blank, one spelling of each date and time.
        EXPECT_EQ("3|9|'  lead'|'1999-12-31 23:59:59.000000'|'2000-02-29'", stored[2]);
        EXPECT_EQ("2|8|'x'|'2024-01-02 03:04:05.250000'|'2024-01-02'", stored[1]);
    }
}

// The rows of a parameter array for a table of kArrayColumns: keys, an integer column's values
// (a fraction is a value the engine cannot settle), a char(6) and a timestamp column's texts.
constexpr const char* kArrayColumns = "k integer, i integer, c char(6), ts timestamp";
struct ArrayRows {
    std::vector<int> k;
    std::vector<double> i;
    std::vector<std::string> c, ts;
    // Rows first..first+count-1, the ones listed in unsettled with a fraction.
    static ArrayRows Keys(int first, int count, const std::vector<int>& unsettled = {}) {
        ArrayRows r;
        for (int n = 0; n < count; ++n) {
            const int key = first + n;
            r.k.push_back(key);
            const bool fraction = std::find(unsettled.begin(), unsettled.end(), key) != unsettled.end();
            r.i.push_back(key * 10 + (fraction ? 0.5 : 0));
            r.c.push_back(std::string(key % 3 == 0 ? "" : "c") + std::to_string(key) + "  ");
            r.ts.push_back(key % 2 ? "2024-1-2 3:4:5." + std::to_string(key) : "2024-01-02 03:04:05");
        }
        return r;
    }
};
// SQLExecute of the INSERT of rows into table on h, prepared there: its SQLSTATE ("" when it
// succeeds) and the rows the driver says it processed.
std::pair<std::string, SQLULEN> InsertArray(SQLHSTMT h, const std::string& table, const ArrayRows& rows) {
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    const std::string insert = "insert into " + table + " (k, i, c, ts) values (?, ?, ?, ?)";
    EXPECT_EQ(SQL_SUCCESS, SQLPrepare(h, (SQLCHAR*)insert.c_str(), SQL_NTS)) << DiagText(SQL_HANDLE_STMT, h);
    SQLULEN processed = 0;
    const SQLULEN n = rows.k.size();
    std::vector<int> k = rows.k, whole(rows.i.begin(), rows.i.end());
    std::vector<double> i = rows.i;
    TextColumn c(rows.c), ts(rows.ts);
    // Whole numbers go as integers, which the engine settles; a double never is.
    const bool fractions = std::any_of(i.begin(), i.end(), [](double x) { return x != double(int(x)); });
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0));
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    EXPECT_EQ(SQL_SUCCESS,
              SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, k.data(), 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS,
              fractions
                  ? SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, i.data(), 0, nullptr)
                  : SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, whole.data(), 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS, SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 6, 0, c.buf.data(),
                                            TextColumn::kWidth, c.len.data()));
    EXPECT_EQ(SQL_SUCCESS, SQLBindParameter(h, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, ts.buf.data(),
                                            TextColumn::kWidth, ts.len.data()));
    const SQLRETURN rc = SQLExecute(h);
    std::pair<std::string, SQLULEN> out{SQL_SUCCEEDED(rc) ? "" : DiagText(SQL_HANDLE_STMT, h).substr(0, 5), processed};
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    return out;
}

class StoredFormArrays : public StoredFormInserts {
protected:
    // A table of kArrayColumns and its twin, whose trigger of the application's (logging every
    // row into log) keeps its rows on the common way, triggers and all.
    std::string table, twin, log;
    void MakeTables(const std::string& base) {
        table = Make(base, kArrayColumns);
        twin = Make(base + "twin", kArrayColumns);
        log = Make(base + "log", "k integer");
        Must("create trigger " + twin + "_log after insert on " + twin + " for each row begin insert into " + log +
             " values (new.k); end");
    }
    void Manual(bool on) {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON), 0));
    }
    // The same array into both tables: the same answer, the same rows stored.
    void BothTake(const ArrayRows& rows, const std::string& state = "") {
        const auto intoTable = InsertArray(stmt, table, rows), intoTwin = InsertArray(stmt, twin, rows);
        EXPECT_EQ(state, intoTable.first);
        EXPECT_EQ(intoTwin, intoTable);
        EXPECT_EQ(Own(twin), Own(table));
    }
    // The rows as this session reads them, its transaction's included.
    Rowset Own(const std::string& t) { return RowsOnConnection(dbc, "select k, i, c, ts from " + t + " order by k"); }
};

// In a transaction, arrays whose rows the engine settles and arrays it cannot (a fraction for the
// integer goes as a double) store what the common way stores, in tables of either age; statements the session
// compiled before them (one prepared, one with rows not yet read) answer after them; and a row
// after the arrays meets the triggers again.
TEST_P(StoredFormArrays, RowsTheEngineCannotSettleAreStillMended) {
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "triggers made before" : "triggers made now");
        MakeTables(before ? "sfaold" : "sfanow");
        ASSERT_NO_FATAL_FAILURE(CheckTriggers(table, before));
        ASSERT_NO_FATAL_FAILURE(Manual(true));
        for (const std::string& t : {table, twin})
            Must("insert into " + t + " (k, i, c, ts) values (0, 0, 'zero', '2024-01-02 03:04:05')");
        SQLHSTMT prepared = SQL_NULL_HSTMT, open = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &prepared));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &open));
        const std::string count = "select count(*), sum(k) from " + table;
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(prepared, (SQLCHAR*)count.c_str(), SQL_NTS));
        const std::string first = "select k from " + table + " where k = 0";
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(open, (SQLCHAR*)first.c_str(), SQL_NTS));

        BothTake(ArrayRows::Keys(1, 12, {5, 9}));
        BothTake(ArrayRows::Keys(21, 6, {22}));
        BothTake(ArrayRows::Keys(31, 8, {}));
        BothTake(ArrayRows::Keys(51, 8, {}));
        BothTake(ArrayRows::Keys(41, 5, {42, 43, 44, 45}));
        // A row after the arrays, by literal, is mended.
        Must("insert into " + table + " (k, i, c, ts) values (99, 4.5, 'zz    ', '2024-1-2 3:4:5')");

        EXPECT_EQ((Rowset{"0"}), RowsOf(open, SQL_SUCCESS));
        EXPECT_EQ((Rowset{"41|" + std::to_string(78 + 141 + 276 + 436 + 215 + 99)}),
                  RowsOf(prepared, SQLExecute(prepared)));
        SQLFreeHandle(SQL_HANDLE_STMT, open);
        SQLFreeHandle(SQL_HANDLE_STMT, prepared);
        ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
        ASSERT_NO_FATAL_FAILURE(Manual(false));

        const Rowset stored = Stored(table, "k,i,c,ts");
        ASSERT_EQ(41u, stored.size());
        EXPECT_EQ("5|50|'c5'|'2024-01-02 03:04:05.500000'", stored[5]);
        EXPECT_EQ("6|60|'6'|'2024-01-02 03:04:05.000000'", stored[6]);
        EXPECT_EQ("99|4|'zz'|'2024-01-02 03:04:05.000000'", stored.back());
        EXPECT_EQ(40u, Stored(log, "k").size());
        EXPECT_EQ(SecondRows("select k, i, c, ts from " + twin + " order by k"),
                  SecondRows("select k, i, c, ts from " + table + " where k < 99 order by k"));
    }
}

// A row that fails in the middle of an array (a key taken) stops it as it stops the common way,
// with the rows before it kept; a savepoint taken before the array takes them back; the
// session's next rows, by array or by literal, meet the triggers.
TEST_P(StoredFormArrays, AFailingRowStopsTheArrayAsTheCommonWay) {
    MakeTables("sfafail");
    for (const std::string& t : {table, twin}) {
        Must("create unique index " + t + "_k on " + t + " (k)");
        Must("insert into " + t + " (k, i, c, ts) values (7, 0, 'seven', '2024-01-02 03:04:05')");
    }
    ASSERT_NO_FATAL_FAILURE(Manual(true));
    Must("insert into " + table + " (k, i, c, ts) values (50, 0, 'fifty', '2024-01-02 03:04:05')");
    Must("insert into " + twin + " (k, i, c, ts) values (50, 0, 'fifty', '2024-01-02 03:04:05')");
    BothTake(ArrayRows::Keys(1, 10, {}), "23000");
    const Rowset kept = Own(twin);
    Must("savepoint sfa");
    BothTake(ArrayRows::Keys(11, 10, {}));
    Must("rollback to sfa");
    EXPECT_EQ(kept, Own(twin));
    EXPECT_EQ(kept, Own(table));
    BothTake(ArrayRows::Keys(21, 6, {24}));
    BothTake(ArrayRows::Keys(31, 4, {}));
    Must("insert into " + table + " (k, i, c, ts) values (99, 4.5, 'zz    ', '2024-1-2 3:4:5')");
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    ASSERT_NO_FATAL_FAILURE(Manual(false));
    const Rowset stored = Stored(table, "k,i,c,ts");
    EXPECT_EQ("99|4|'zz'|'2024-01-02 03:04:05.000000'", stored.back());
    EXPECT_EQ(Stored(twin, "k,i,c,ts"), Rowset(stored.begin(), stored.end() - 1));
    EXPECT_EQ(Stored(twin, "k").size(), Stored(log, "k").size());
}

// Another connection gives the table a trigger of its own between two arrays of this session's
// (compiled before it): every row of the later array meets it. The other connection's rows meet
// the table's triggers while this session runs its arrays.
TEST_P(StoredFormArrays, AnotherConnectionsTriggerMeetsTheNextArray) {
    MakeTables("sfaother");
    const std::string seen = Make("sfaotherseen", "k integer");
    ASSERT_NO_FATAL_FAILURE(Manual(true));
    BothTake(ArrayRows::Keys(1, 8, {}));
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    MustOnSecond("create trigger " + table + "_seen after insert on " + table + " for each row begin insert into " +
                 seen + " values (new.k); end");
    BothTake(ArrayRows::Keys(11, 8, {}));
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ((Rowset{"11", "12", "13", "14", "15", "16", "17", "18"}), Stored(seen, "k"));
    MustOnSecond("drop trigger " + table + "_seen");
    BothTake(ArrayRows::Keys(21, 8, {}));
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    MustOnSecond("insert into " + table + " (k, i, c, ts) values (99, 4.5, 'zz    ', '2024-1-2 3:4:5')");
    ASSERT_NO_FATAL_FAILURE(Manual(false));
    EXPECT_EQ(8u, Stored(seen, "k").size());
    EXPECT_EQ("99|4|'zz'|'2024-01-02 03:04:05.000000'", Stored(table, "k,i,c,ts").back());
}

// Rows of (k, x integer1, v varchar(4)) with a timestamp the engine settles: SQLExecute of an
// array of them on h (paramset n) or of each alone; the SQLSTATE of the first refusal ("" none).
std::string InsertChecked(SQLHSTMT h, const std::string& table, const std::vector<int>& k, const std::vector<int>& x,
                          const std::vector<std::string>& v, bool alone) {
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    const std::string insert = "insert into " + table + " (k, x, v, ts) values (?, ?, ?, ?)";
    EXPECT_EQ(SQL_SUCCESS, SQLPrepare(h, (SQLCHAR*)insert.c_str(), SQL_NTS)) << DiagText(SQL_HANDLE_STMT, h);
    std::string state;
    const size_t rows = k.size();
    for (size_t from = 0; from < rows && state.empty(); from += alone ? 1 : rows) {
        const size_t n = alone ? 1 : rows;
        std::vector<int> kk(k.begin() + long(from), k.begin() + long(from + n)),
            xx(x.begin() + long(from), x.begin() + long(from + n));
        TextColumn vv(std::vector<std::string>(v.begin() + long(from), v.begin() + long(from + n))),
            ts(std::vector<std::string>(n, "2024-01-02 03:04:05"));
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0));
        SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, kk.data(), 0, nullptr);
        SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, xx.data(), 0, nullptr);
        SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, vv.buf.data(), TextColumn::kWidth,
                         vv.len.data());
        SQLBindParameter(h, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, ts.buf.data(), TextColumn::kWidth,
                         ts.len.data());
        const SQLRETURN rc = SQLExecute(h);
        if (!SQL_SUCCEEDED(rc)) state = DiagText(SQL_HANDLE_STMT, h).substr(0, 5);
        SQLFreeStmt(h, SQL_CLOSE);
    }
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    return state;
}

// The column checks of a made table refuse in an array what they refuse row by row: values at
// the edges of an integer1's range and of a varchar(4)'s bytes, each just past them in the middle
// of an array; the rows stored are the same, byte for byte.
TEST_P(StoredFormArrays, ColumnChecksRefuseInArraysAsRowByRow) {
    const std::string columns = "k integer, x integer1, v varchar(4), ts timestamp";
    const std::string arrays = Make("sfachecks", columns), alone = Make("sfacheckslit", columns);
    ASSERT_NO_FATAL_FAILURE(Manual(true));
    struct Case {
        int x;
        std::string v, state;
    };
    const Case cases[] = {
        {127, "abcd", ""},     {-128, "\xc3\xa9\xc3\xa9", ""}, {128, "ab", "22003"}, {-129, "ab", "22003"},
        {5, "abcde", "22001"}, {5, "abc\xc3\xa9", "22001"},    {0, "", ""}};
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " '" + c.v + "'");
        const std::vector<int> k = {key + 1, key + 2, key + 3, key + 4}, x = {1, 2, c.x, 4};
        const std::vector<std::string> v = {"a", "b", c.v, "d"};
        key += 10;
        EXPECT_EQ(c.state, InsertChecked(stmt, arrays, k, x, v, false));
        EXPECT_EQ(c.state, InsertChecked(stmt, alone, k, x, v, true));
    }
    ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    ASSERT_NO_FATAL_FAILURE(Manual(false));
    const Rowset stored = Stored(arrays, "k,x,v,ts");
    EXPECT_EQ(Stored(alone, "k,x,v,ts"), stored);
    EXPECT_EQ(4u * 3 + 2 * 4, stored.size());
}

INSTANTIATE_TEST_SUITE_P(Builds, StoredFormInserts, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });
INSTANTIATE_TEST_SUITE_P(Builds, StoredFormArrays, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
