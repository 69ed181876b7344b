// What a column keeps of a value assigned to it, as the server's columns do, through the Driver
// Manager for both builds: an integer column drops a fraction (truncated toward zero), money
// keeps cents (rounded), and a char column's value is its text padded with blanks to the
// column's length, compared, grouped and keyed so; by literal, parameter, INSERT ... SELECT and
// UPDATE ... SET alike, and read back on a second connection. Tables made before still read.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "iiapi/iiapi.h"
#include "results_fixture.h"

namespace resultstest {
namespace {

class StoredValues : public ResultsTest {
protected:
    SQLHDBC second = SQL_NULL_HDBC;
    void TearDown() override {
        if (second) {
            SQLDisconnect(second);
            SQLFreeHandle(SQL_HANDLE_DBC, second);
        }
        ResultsTest::TearDown();
    }
    std::vector<std::string> Rows(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return RowsOn(stmt, sql);
    }
    // The rows as another connection reads them: what was stored, not what this one holds.
    std::vector<std::string> SecondRows(const std::string& sql) {
        if (!second) {
            const std::string dsn = Dsn();
            EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &second));
            EXPECT_TRUE(SQL_SUCCEEDED(SQLConnect(second, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)kUser, SQL_NTS,
                                                 (SQLCHAR*)kPassword, SQL_NTS)))
                << Diag(SQL_HANDLE_DBC, second);
        }
        return RowsOnConnection(second, sql);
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
