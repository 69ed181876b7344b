// What a column keeps of a value assigned to it, as the server's columns do, through the Driver
// Manager for both builds: an integer column drops a fraction (truncated toward zero), money
// keeps cents (rounded), and a char column's value is its text padded with blanks to the
// column's length, compared, grouped and keyed so; by literal, parameter, INSERT ... SELECT and
// UPDATE ... SET alike, and read back on a second connection. Tables made before still read. A
// boolean given its words stores the boolean; values computed are a value or an error.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "iiapi/iiapi.h"
#include "results_fixture.h"

namespace resultstest {
namespace {

class StoredValues : public ResultsTest {
protected:
    std::vector<std::string> Rows(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return RowsOn(stmt, sql);
    }
};

using Rowset = std::vector<std::string>;

// The report's table: the fraction is gone, so the rows compare, group, compute and sum as the
// integers they hold.
TEST_P(StoredValues, AnIntegerColumnDropsTheFraction) {
    const std::string t = Make("ints", "k integer, i integer");
    for (const char* row : {"1, 1.5", "2, 1", "3, 2.5", "4, 1.75", "5, -1.99"})
        Must("insert into " + t + " values (" + std::string(row) + ")");
    EXPECT_EQ((Rowset{"1|2|-1"}), Rows("select i, i * 2, -i from " + t + " where k = 1"));
    EXPECT_EQ((std::vector<int>{1, 2, 4}), ForwardIds("select k from " + t + " where i = 1 order by k"));
    EXPECT_EQ((Rowset{"-1|1", "1|3", "2|1"}), Rows("select i, count(*) from " + t + " group by i order by i"));
    EXPECT_EQ((Rowset{"4"}), Rows("select sum(i) from " + t));
    EXPECT_EQ((Rowset{"1|1", "2|1", "3|2", "4|1", "5|-1"}), SecondRows("select k, i from " + t + " order by k"));
}

// Every integer type, on every road to the column: a literal, INSERT ... SELECT of a float, a
// decimal, a numeric text and money, UPDATE ... SET an expression, and float, decimal, text and
// numeric parameters; a column added later too, and the fraction of a value at the type's bound.
TEST_P(StoredValues, EveryRoadToAnIntegerColumnDropsTheFraction) {
    const std::string t = Make("introads",
                               "k integer, i integer, s smallint, i1 integer1, i8 bigint, f float, d decimal(5,2), "
                               "v varchar(8), m money");
    Must("insert into " + t + " (k, i, s, i1, i8) values (1, 1.5, -2.5, 3.99, 4.5)");
    Must("insert into " + t + " (k, f, d, v, m) values (100, 7.9, -6.75, '5.5', 8.125)");
    Must("insert into " + t + " (k, i, s, i1, i8) select 2, f, d, v, m from " + t + " where k = 100");
    Must("insert into " + t + " (k, i, s, i1, i8) values (4, 1, 1, 1, 1)");
    Must("update " + t + " set i = i + 0.5, s = s * 1.5, i1 = i1 / 2.0, i8 = i8 - 0.25 where k = 4");
    Must("insert into " + t + " (k, i, s, i1, i8) values (5, 2147483647.5, -32768.9, -128.5, 4503599627370495.5)");

    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::string insert = "insert into " + t + " (k, i, s, i1, i8) values (3, ?, ?, ?, ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
    double floating = 2.5;
    char decimal[] = "-7.5", text[] = "9.9";
    SQL_NUMERIC_STRUCT numeric = NumericOf("15", 2, 1);
    SQLLEN zero = 0, nts = SQL_NTS, numericLen = sizeof numeric;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &floating, 0, &zero));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 5, 1, decimal, 0, &nts));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, text, 0, &nts));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 2, 1, &numeric,
                                            sizeof numeric, &numericLen));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    Must("alter table " + t + " add column j integer");
    Must("update " + t + " set j = k + 0.75 where k < 100");
    Must("insert into " + t + " (k, i, j) values (6, 6.5, -6.5)");
    const Rowset expected = {
        "1|1|-2|3|4|1", "2|7|-6|5|8|2", "3|2|-7|9|1|3", "4|1|1|0|0|4", "5|2147483647|-32768|-128|4503599627370495|5",
        "6|6|-|-|-|-6"};
    EXPECT_EQ(expected, SecondRows("select k, i, s, i1, i8, j from " + t + " where k < 100 order by k"));
    // Stored as integers: equal to the integer, in a sum and in a group.
    EXPECT_EQ((std::vector<int>{1, 4}), ForwardIds("select k from " + t + " where i = 1 order by k"));
    EXPECT_EQ((Rowset{"2147483664|5"}), Rows("select sum(i), count(distinct i) from " + t));
}

// Money keeps cents, rounded half away from zero, whatever brings the value.
TEST_P(StoredValues, MoneyKeepsCents) {
    const std::string t = Make("cents", "k integer, m money");
    Must("insert into " + t + " values (1, 12.345)");
    Must("insert into " + t + " values (2, 12.345)");
    Must("insert into " + t + " values (3, -0.125)");
    Must("insert into " + t + " (k, m) select 4, m / 3 from " + t + " where k = 1");
    Must("insert into " + t + " values (5, 0.1)");
    Must("update " + t + " set m = m + 0.2 where k = 5");
    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::string insert = "insert into " + t + " values (6, ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
    double floating = 7.005001;
    SQLLEN zero = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &floating, 0, &zero));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    EXPECT_EQ((Rowset{"1|12.35", "2|12.35", "3|-0.13", "4|4.12", "5|0.30", "6|7.01"}),
              SecondRows("select k, m from " + t + " order by k"));
    EXPECT_EQ((std::vector<int>{1, 2}), ForwardIds("select k from " + t + " where m = 12.35 order by k"));
    EXPECT_EQ((std::vector<int>{5}), ForwardIds("select k from " + t + " where m = 0.3"));
    EXPECT_EQ((Rowset{"24.70"}), Rows("select sum(m) from " + t + " where k < 3"));
    EXPECT_EQ((Rowset{"12.35"}), Rows("select cast(m as varchar(20)) from " + t + " where k = 1"));
}

// A char value is its text padded to the column's length: 'a', 'a ' and 'a  ' are one key, one
// group and one value, and any of them finds the rows; reading gives the padded value.
TEST_P(StoredValues, CharIsPaddedAndComparedPadded) {
    const std::string t = Make("padded", "c3 char(3) not null primary key, c5 char(5), n nchar(4), k integer");
    Must("insert into " + t + " values ('a', 'ab', N'x', 1)");
    EXPECT_EQ("23000", StateOf("insert into " + t + " values ('a ', 'ab', N'x', 2)"));
    EXPECT_EQ("23000", StateOf("insert into " + t + " values ('a  ', 'ab', N'x', 2)"));
    Must("insert into " + t + " values ('b', 'ab   ', N'x  ', 2)");
    Must("insert into " + t + " values ('c  ', 'ab ', N'x ', 3)");
    Must("insert into " + t + " (c3, c5, n, k) select 'd ', c5 || ' ', n, 4 from " + t + " where k = 1");
    EXPECT_EQ("23000", StateOf("update " + t + " set c3 = 'c ' where k = 4"));
    EXPECT_EQ((Rowset{"a  |ab   |x   |1", "b  |ab   |x   |2", "c  |ab   |x   |3", "d  |ab   |x   |4"}),
              SecondRows("select c3, c5, n, k from " + t + " order by c3"));
    for (const char* where : {"c5 = 'ab   '", "c5 = 'ab'", "'ab ' = c5", "c5 in ('ab  ', 'x')", "n = N'x   '",
                              "n = 'x'", "c5 between 'ab' and 'ab '"})
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ForwardIds("select k from " + t + " where " + where + " order by k"))
            << where;
    EXPECT_EQ((std::vector<int>{3}), ForwardIds("select k from " + t + " where c3 = 'c'"));
    EXPECT_EQ((std::vector<int>{}), ForwardIds("select k from " + t + " where c5 <> 'ab '"));
    EXPECT_EQ((Rowset{"ab   |4"}), Rows("select c5, count(*) from " + t + " group by c5"));
    EXPECT_EQ((Rowset{"ab   |x   "}), Rows("select distinct c5, n from " + t));
    // A parameter with or without the padding finds the same rows.
    for (const char* value : {"ab", "ab   ", "ab "}) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        const std::string sql = "select k from " + t + " where c5 = ? order by k";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        SQLLEN nts = SQL_NTS;
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 5, 0,
                                                const_cast<char*>(value), 0, &nts));
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ReadIds()) << "'" << value << "'";
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    // A char column added later is kept the same way.
    Must("alter table " + t + " add column extra char(4)");
    Must("update " + t + " set extra = 'x' where k < 3");
    Must("update " + t + " set extra = 'x   ' where k >= 3");
    EXPECT_EQ((Rowset{"x   |4"}), Rows("select extra, count(*) from " + t + " group by extra"));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ForwardIds("select k from " + t + " where extra = 'x  ' order by k"));
    EXPECT_EQ("23000", StateOf("insert into " + t + " (c3, k) values ('b  ', 5)"));
}

INSTANTIATE_TEST_SUITE_P(Builds, StoredValues, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

// SQLSetPos(SQL_UPDATE) through a char key shorter than its column: the row fetched (padded)
// finds the stored one under values concurrency, on keyset-driven, dynamic and static cursors,
// and the key stays one.
class CharKeyRowOps : public StoredValues {};

TEST_P(CharKeyRowOps, SetPosUpdatesTheRowOfAShortKey) {
    const std::string t = Make("kc", "c5 char(5) primary key, n integer");
    const struct {
        SQLULEN cursor, concurrency;
        const char* what;
    } kinds[] = {
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, "keyset-driven, values"},
        {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, "dynamic, values"},
        {SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, "static, values"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, "keyset-driven, lock"},
    };
    int round = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ++round;
        Must("delete from " + t);
        Must("insert into " + t + " values ('a', 1)");
        Must("insert into " + t + " values ('bb', 2)");
        Must("insert into " + t + " values ('ccccc', 3)");
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(kind.cursor), 0)));
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(kind.concurrency), 0)));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(3), 0));
        ASSERT_EQ(SQL_SUCCESS, Exec("select c5, n from " + t + " order by c5")) << Diag();
        SQLULEN granted = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &granted, 0, nullptr));
        ASSERT_EQ(kind.concurrency, granted);
        char keys[3][6] = {};
        SQLLEN keyLen[3] = {}, nLen[3] = {};
        SQLINTEGER n[3] = {};
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, keys, sizeof keys[0], keyLen));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_LONG, n, 0, nLen));
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_EQ(std::string("a    "), keys[0]);
        for (SQLSETPOSIROW row = 1; row <= 3; ++row) {
            n[row - 1] = 10 * round + SQLINTEGER(row);
            EXPECT_EQ(SQL_SUCCESS, SQLSetPos(stmt, row, SQL_UPDATE, SQL_LOCK_NO_CHANGE))
                << "row " << row << ": " << Diag();
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        const std::string r = std::to_string(round);
        EXPECT_EQ((Rowset{"a    |" + r + "1", "bb   |" + r + "2", "ccccc|" + r + "3"}),
                  SecondRows("select c5, n from " + t + " order by c5"));
        EXPECT_EQ((Rowset{"1"}), SecondRows("select count(*) from " + t + " where c5 = 'a'"));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, CharKeyRowOps, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

// A table the engine made before it kept these forms, as it declared it then (char as plain
// text, integers and money without range checks), with what it let in: it reads as before, and a
// column added to it leaves the old columns' values as they come.
class CharAndIntegersMadeBefore : public StoredValues {};

TEST_P(CharAndIntegersMadeBefore, StillRead) {
    const std::string t = Make("oldforms", "k integer, i integer, c char(3), m money");
    char path[512];
    ASSERT_EQ(0, iiengine_databasePath(Dsn().c_str(), path, sizeof path));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path, &db));
    sqlite3_busy_timeout(db, 5000);
    const std::string old = "DROP TABLE " + t + "; CREATE TABLE " + t +
                            " (k INT, i INT, c TEXT, m REAL); INSERT INTO " + t +
                            " VALUES (1, 7, 'ab', 1.5), (2, 8, 'ab ', 2.25);";
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, old.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
    EXPECT_EQ((Rowset{"1|7|ab |1.50", "2|8|ab |2.25"}), Rows("select k, i, c, m from " + t + " order by k"));
    Must("alter table " + t + " add column j integer");
    Must("insert into " + t + " (k, i, c, m, j) values (3, 9, 'cd', 3.5, 4.5)");
    EXPECT_EQ((Rowset{"1|7|ab |1.50|-", "2|8|ab |2.25|-", "3|9|cd |3.50|4"}),
              SecondRows("select k, i, c, m, j from " + t + " order by k"));
}

INSTANTIATE_TEST_SUITE_P(Builds, CharAndIntegersMadeBefore, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest

namespace resultstest {
namespace {

// Values the engine computes and stores as the server does, read back on a second connection.
class EngineValues : public StoredValues {
protected:
    // Binds text as a VARCHAR parameter, as an application passing 'true' would.
    void BindText(SQLUSMALLINT n, const char* text, SQLLEN* len) {
        *len = SQLLEN(std::strlen(text));
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                                                const_cast<char*>(text), 0, len))
            << Diag();
    }
    std::vector<std::string> RowsWithText(const std::string& sql, const char* text) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLLEN len = 0;
        BindText(1, text, &len);
        std::vector<std::string> rows = RowsOn(stmt, sql);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        return rows;
    }
};

// A boolean given its words ('true', 'FALSE', by literal, parameter or UPDATE) stores the boolean,
// so every test of the column agrees, on this connection and another.
TEST_P(EngineValues, BooleanWordsStoreTheBoolean) {
    const std::string t = Make("boolwords", "k integer, b boolean");
    for (const char* row : {"1, 'true'", "2, 'FALSE'", "3, true", "4, 0", "6, NULL"})
        Must("insert into " + t + " values (" + std::string(row) + ")");
    Must("update " + t + " set b = ' True ' where k = 4");
    SQLLEN len = 0;
    const std::string insert = "insert into " + t + " values (5, ?)";
    BindText(1, "false", &len);
    ASSERT_EQ(SQL_SUCCESS, Exec(insert)) << Diag();
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    EXPECT_EQ("22", StateOf("insert into " + t + " values (7, 'maybe')").substr(0, 2)) << "no boolean's word";

    const Rowset yes{"1", "3", "4"}, no{"2", "5"};
    for (const char* where : {"b", "b = TRUE", "b IS TRUE", "b = 'true'", "'TRUE' = b", "b <> 'false'"})
        EXPECT_EQ(yes, Rows("select k from " + t + " where " + std::string(where) + " order by k")) << where;
    for (const char* where : {"NOT b", "b = FALSE", "b IS FALSE", "b = 'false'"})
        EXPECT_EQ(no, Rows("select k from " + t + " where " + std::string(where) + " order by k")) << where;
    EXPECT_EQ(yes, RowsWithText("select k from " + t + " where b = ? order by k", "true"));
    EXPECT_EQ(no, RowsWithText("select k from " + t + " where b = ? order by k", "False"));
    EXPECT_EQ((Rowset{"1|1", "2|0", "3|1", "4|1", "5|0", "6|-"}), SecondRows("select k, b from " + t + " order by k"));
    EXPECT_EQ(yes, SecondRows("select k from " + t + " where b order by k"));
}

// Dates plus an interval's text, a power with no real value, ISO weeks: a value or an error,
// never a joined text or NULL.
TEST_P(EngineValues, ExpressionsAnswerAValueOrAnError) {
    const struct {
        const char* expr;
        const char* value;  // the text read, or the SQLSTATE of the failure
    } cases[] = {
        {"date('2024-03-15') + '1 day'", "2024-03-16"},
        {"'1 day' + date('2024-03-15')", "2024-03-16"},
        {"date('2024-03-31') - '1 month'", "2024-02-29"},
        {"date '2024-03-15' + '1 day'", "42000"},
        {"timestamp '2024-03-15 10:00:00' + '1 day'", "42000"},
        {"'a' + 'b'", "ab"},
        {"power(-8, 0.5)", "22003"},
        {"sqrt(-1)", "22003"},
        {"power(-2, 3)", "-8"},
        {"date_part('iso-week', date('2021-01-03'))", "53"},
        {"date_part('iso-week', date('2020-12-31'))", "53"},
        {"date_part('iso-week', date('2024-12-30'))", "1"},
        {"date_part('iso-week', date('2024-03-15'))", "11"},
        {"date_part('iso-week', date('2008-12-29'))", "1"},
        {"date_part('week', date('2021-01-03'))", "0"},
    };
    for (const auto& c : cases) {
        const Rowset rows = Rows(std::string("select ") + c.expr);
        ASSERT_EQ(1u, rows.size()) << c.expr;
        EXPECT_EQ(c.value, rows[0].substr(0, 10)) << c.expr;
    }
}

// An INSERT whose value list does not match its columns is 21S01, and stores nothing.
TEST_P(EngineValues, InsertValueCountMismatchIs21S01) {
    const std::string t = Make("fewvalues", "a integer, b integer, c varchar(4)");
    EXPECT_EQ("21S01", StateOf("insert into " + t + " values (1, 2)"));
    EXPECT_EQ("21S01", StateOf("insert into " + t + " values (1, 2, 'x', 4)"));
    EXPECT_EQ("21S01", StateOf("insert into " + t + " (a, b) values (1)"));
    Must("insert into " + t + " values (1, 2, 'x')");
    EXPECT_EQ((Rowset{"1|2|x"}), SecondRows("select a, b, c from " + t));
}

// CURRENT_TIMESTAMP, CURRENT_TIME and CURRENT_DATE read the clock date('now') reads: the
// session's local time, here hours away from UTC.
TEST_P(EngineValues, ClockWordsReadTheLocalTime) {
    const char* kept = std::getenv("TZ");
    const std::string before = kept ? kept : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    const Rowset rows = Rows("select current_timestamp, date('now'), current_time, current_date");
    if (kept)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_EQ(1u, rows.size());
    int y[2] = {}, mo[2] = {}, d[2] = {}, h[3] = {}, mi[3] = {}, s[3] = {}, cy = 0, cm = 0, cd = 0;
    ASSERT_EQ(12, std::sscanf(rows[0].c_str(), "%d-%d-%d %d:%d:%d|%d-%d-%d %d:%d:%d", &y[0], &mo[0], &d[0], &h[0],
                              &mi[0], &s[0], &y[1], &mo[1], &d[1], &h[1], &mi[1], &s[1]))
        << rows[0];
    const size_t bar = rows[0].find('|', rows[0].find('|') + 1);
    ASSERT_EQ(6, std::sscanf(rows[0].c_str() + bar + 1, "%d:%d:%d|%d-%d-%d", &h[2], &mi[2], &s[2], &cy, &cm, &cd))
        << rows[0];
    const auto seconds = [&](int k) { return ((h[k] * 60) + mi[k]) * 60 + s[k]; };
    // Within the seconds the statement may straddle (midnight aside).
    EXPECT_LE(std::abs(seconds(0) - seconds(1)), 2) << rows[0];
    EXPECT_LE(std::abs(seconds(2) - seconds(1)), 2) << rows[0];
    EXPECT_EQ(d[0], d[1]) << rows[0];
    EXPECT_EQ(cd, d[1]) << rows[0];
}

// A procedure's text reads from iiprocedures in rows of at most 240 characters, numbered by
// text_sequence, which together are the text.
TEST_P(EngineValues, ProcedureTextReadsInSegments) {
    const std::string p = Table("longtext");
    Exec("drop procedure " + p);
    SQLFreeStmt(stmt, SQL_CLOSE);
    std::string body = "create procedure " + p + " (n integer) as begin return n";
    for (int k = 0; k < 150; ++k) body += " + " + std::to_string(k);
    body += "; end";
    ASSERT_GT(body.size(), 480u);
    Must(body);
    const std::string sql = "select text_sequence, text_segment from iiprocedures where procedure_name = '" + p +
                            "' order by text_sequence";
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << Diag();
    std::string joined;
    int expected = 1;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        SQLINTEGER seq = 0;
        char seg[512] = {};
        SQLLEN len = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_SLONG, &seq, 0, nullptr)) << Diag();
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, seg, sizeof seg, &len)) << Diag();
        EXPECT_EQ(expected++, seq);
        EXPECT_LE(len, 240);
        joined.append(seg, size_t(len));
    }
    EXPECT_EQ(SQL_NO_DATA, rc) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_GE(expected, 4) << "three rows at least";
    // The statement as it was given (the store keeps its lines' ends its own way).
    EXPECT_EQ(body.size(), joined.size()) << joined;
    EXPECT_EQ(body.substr(0, 600), joined.substr(0, 600));
    Must("drop procedure " + p);
}

// A subquery taken as one value that gives two rows fails with a cardinality error (21000)
// wherever it stands; with one row or none it is that value or NULL, and subqueries giving sets
// (IN, EXISTS, a derived table) are untouched.
TEST_P(EngineValues, ScalarSubqueryOfTwoRowsIs21000) {
    const std::string d = Make("subd", "n integer, m integer"), e = Make("sube", "n integer");
    for (const char* row : {"1, 10", "2, 20"}) Must("insert into " + d + " values (" + std::string(row) + ")");
    for (const char* row : {"1", "2", "3"}) Must("insert into " + e + " values (" + std::string(row) + ")");
    for (const std::string& sql : {"select n from " + e + " where n = (select n from " + d + ")",
                                   "select n, (select m from " + d + ") from " + e,
                                   "select n from " + e + " where (select m from " + d + " where m > 5) > 0",
                                   "select n from " + e + " where n = 1 or n = (select n from " + d + ")"})
        EXPECT_EQ("21000", Rows(sql).back()) << sql;
    EXPECT_EQ("21000", StateOf("update " + e + " set n = (select n from " + d + ") where n = 3"));
    EXPECT_EQ((Rowset{"1|10", "2|20", "3|-"}),
              Rows("select n, (select m from " + d + " x where x.n = " + e + ".n) from " + e + " order by n"));
    EXPECT_EQ((Rowset{"2"}), Rows("select n from " + e + " where n = (select n from " + d + " where m = 20)"));
    EXPECT_EQ((Rowset{"1|2", "2|2", "3|2"}),
              Rows("select n, (select count(*) from " + d + ") from " + e + " order by n"));
    EXPECT_EQ((Rowset{"1", "2"}), Rows("select n from " + e + " where n in (select n from " + d + ") order by n"));
    EXPECT_EQ((Rowset{"1|1", "2|2"}), Rows("select " + e + ".n, x.k from " + e + ", (select n as k from " + d +
                                           ") x where x.k = " + e + ".n order by 1"));
    // Typed as the one column is: a count an integer, a sum of integers one too.
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select (select count(*) from " + d + "), (select sum(m) from " + d + ") from " + e +
                                " where n = 1"))
        << Diag();
    for (SQLUSMALLINT col = 1; col <= 2; ++col) {
        const SQLSMALLINT type = Describe(col).type;
        EXPECT_TRUE(type == SQL_INTEGER || type == SQL_BIGINT) << "column " << col << " is " << type;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ((Rowset{"1", "2", "3"}), SecondRows("select n from " + e + " order by n"))
        << "the update changed nothing";
    // With one row left the value is that row's.
    Must("delete from " + d + " where n = 1");
    EXPECT_EQ((Rowset{"2"}), SecondRows("select n from " + e + " where n = (select n from " + d + ")"));
}

// The inner table's NOT NULL column of an outer join is described nullable: it gives NULL.
TEST_P(EngineValues, OuterJoinInnerColumnsAreNullable) {
    const std::string a = Make("outera", "k integer not null, v integer not null"),
                      b = Make("outerb", "k integer not null, w integer not null");
    Must("insert into " + a + " values (1, 10)");
    Must("insert into " + a + " values (2, 20)");
    Must("insert into " + b + " values (1, 100)");
    const struct {
        std::string sql;
        SQLSMALLINT nullable[2];
    } cases[] = {
        {"select " + a + ".v, " + b + ".w from " + a + " left join " + b + " on " + a + ".k = " + b + ".k order by 1",
         {SQL_NO_NULLS, SQL_NULLABLE}},
        {"select x.v, y.w from " + a + " x left outer join " + b + " y on x.k = y.k order by 1",
         {SQL_NO_NULLS, SQL_NULLABLE}},
        {"select " + a + ".v, " + b + ".w from " + a + " join " + b + " on " + a + ".k = " + b + ".k order by 1",
         {SQL_NO_NULLS, SQL_NO_NULLS}},
    };
    for (const auto& c : cases) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(c.sql)) << Diag();
        for (SQLUSMALLINT col = 1; col <= 2; ++col) {
            SQLCHAR name[64] = {};
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = -1;
            SQLULEN size = 0;
            ASSERT_EQ(SQL_SUCCESS,
                      SQLDescribeCol(stmt, col, name, sizeof name, &nameLen, &type, &size, &digits, &nullable));
            EXPECT_EQ(c.nullable[col - 1], nullable) << c.sql << " column " << col;
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    EXPECT_EQ((Rowset{"10|100", "20|-"}), SecondRows(cases[0].sql));
}

INSTANTIATE_TEST_SUITE_P(Builds, EngineValues, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
