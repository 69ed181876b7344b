// Dates, times and timestamps found by value through the Driver Manager, for both builds: a
// parameter bound as a timestamp, date or time structure or as text, and the ODBC and Ingres
// literal forms, meet the column's stored value whatever its fraction digits, in every table
// however it got its columns (declared, CREATE TABLE AS, ALTER TABLE ADD) and in a view; and a
// plain SQLite file's timestamp column, which another program made, takes them in one form.
#include <sqlite3.h>

#include <string>
#include <tuple>
#include <vector>

#include "iiapi/iiapi.h"
#include "results_fixture.h"

namespace resultstest {
namespace {

class DateValues : public ResultsTest {
protected:
    // Where rows are read (`read`) and added (`write`): a table declared with its columns, one
    // CREATE TABLE AS made from it, a view over that one, and one whose columns ALTER TABLE ADD
    // gave it.
    struct Source {
        std::string read, write;
    };
    std::vector<Source> sources;
    std::string t;  // the source read now
    std::string view;
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        view = Table("dtvals_view");
        Exec("drop view " + view);
        SQLFreeStmt(stmt, SQL_CLOSE);
        const std::string declared =
            Make("dtvals", "n integer, ts timestamp(6), t0 timestamp(0), da ansidate, ig date, tm time");
        AddRows(declared);
        const std::string copy = Table("dtvals_as");
        Exec("drop table " + copy);
        SQLFreeStmt(stmt, SQL_CLOSE);
        Must("create table " + copy + " as select * from " + declared);
        tables.push_back(copy);
        Must("create view " + view + " as select * from " + copy);
        const std::string added = Make("dtvals_add", "n integer");
        for (const char* column : {"ts timestamp(6)", "t0 timestamp(0)", "da ansidate", "ig date", "tm time"})
            Must("alter table " + added + " add column " + column);
        AddRows(added);
        sources = {{declared, declared}, {copy, copy}, {view, copy}, {added, added}};
    }
    void TearDown() override {
        if (stmt) {
            SQLFreeStmt(stmt, SQL_CLOSE);
            Exec("drop view " + view);
        }
        ResultsTest::TearDown();
    }
    void AddRows(const std::string& table) {
        Must("insert into " + table +
             " values (1, '2024-01-15 10:20:30.123456', '2024-01-15 10:20:30', '2024-01-15', "
             "'2024-01-15 10:20:30', '10:20:30')");
        Must("insert into " + table +
             " values (2, '2024-01-16 00:00:00', '2024-01-16 00:00:00', '2024-01-16', '2024-01-16', '23:00:00')");
    }
    // The n of every row that sql (with its one parameter bound by bind) finds, in order.
    template <class Bind>
    std::vector<int> Found(const std::string& where, Bind bind) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        const std::string sql = "select n from " + t + " where " + where + " order by n";
        EXPECT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << sql << ": " << Diag();
        bind();
        SQLRETURN rc = SQLExecute(stmt);
        EXPECT_EQ(SQL_SUCCESS, rc) << sql << ": " << Diag();
        std::vector<int> ns = SQL_SUCCEEDED(rc) ? ReadIds() : std::vector<int>();
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        return ns;
    }
    using Ns = std::vector<int>;
};

// A timestamp structure as pyodbc binds a datetime (column size 26, 6 digits) and as other
// applications bind it (29 and 9, 19 and 0).
TEST_P(DateValues, TimestampParametersFindTheirRow) {
    struct Case {
        const char* where;
        SQL_TIMESTAMP_STRUCT v;
        SQLULEN size;
        SQLSMALLINT digits;
        Ns rows;
    };
    const std::vector<Case> cases = {
        {"ts = ?", {2024, 1, 15, 10, 20, 30, 123456000}, 26, 6, {1}},
        {"ts = ?", {2024, 1, 15, 10, 20, 30, 123456000}, 29, 9, {1}},
        {"ts = ?", {2024, 1, 15, 10, 20, 30, 123457000}, 26, 6, {}},
        {"ts = ?", {2024, 1, 16, 0, 0, 0, 0}, 19, 0, {2}},
        {"t0 = ?", {2024, 1, 15, 10, 20, 30, 0}, 19, 0, {1}},
        {"t0 = ?", {2024, 1, 15, 10, 20, 30, 500000000}, 26, 6, {}},
        {"ig = ?", {2024, 1, 15, 10, 20, 30, 0}, 19, 0, {1}},
        {"ig = ?", {2024, 1, 16, 0, 0, 0, 0}, 19, 0, {2}},
        {"da = ?", {2024, 1, 16, 0, 0, 0, 0}, 19, 0, {2}},
        {"ts >= ?", {2024, 1, 15, 10, 20, 30, 123456000}, 26, 6, {1, 2}},
        {"ts > ?", {2024, 1, 15, 10, 20, 30, 123456000}, 26, 6, {2}},
        {"ts between ? and {ts '2024-01-15 23:59:59'}", {2024, 1, 15, 10, 20, 30, 123456000}, 26, 6, {1}},
        {"ts in (?, {ts '2024-01-16 00:00:00'})", {2024, 1, 15, 10, 20, 30, 123456000}, 26, 6, {1, 2}},
    };
    for (const Source& source : sources) {
        t = source.read;
        SCOPED_TRACE(t);
        for (const Case& c : cases) {
            SQL_TIMESTAMP_STRUCT v = c.v;
            SQLLEN ind = 0;
            EXPECT_EQ(c.rows, Found(c.where,
                                    [&] {
                                        ASSERT_EQ(SQL_SUCCESS,
                                                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                                                   SQL_TYPE_TIMESTAMP, c.size, c.digits, &v, 0, &ind))
                                            << Diag();
                                    }))
                << c.where << " fraction " << c.v.fraction << " size " << c.size;
        }
    }
}

TEST_P(DateValues, DateTimeAndTextParametersFindTheirRow) {
    for (const Source& source : sources) {
        t = source.read;
        SCOPED_TRACE(t);
        SQLLEN ind = 0;
        SQL_DATE_STRUCT day{2024, 1, 16};
        auto date = [&] {
            ASSERT_EQ(SQL_SUCCESS,
                      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &day, 0, &ind))
                << Diag();
        };
        EXPECT_EQ((Ns{2}), Found("da = ?", date));
        EXPECT_EQ((Ns{2}), Found("ig = ?", date));
        EXPECT_EQ((Ns{2}), Found("ts = ?", date)) << "a date meets a timestamp at its midnight";
        EXPECT_EQ((Ns{1}), Found("ts < ?", date));
        SQL_TIME_STRUCT clock{10, 20, 30};
        auto time = [&] {
            ASSERT_EQ(SQL_SUCCESS,
                      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &clock, 0, &ind))
                << Diag();
        };
        EXPECT_EQ((Ns{1}), Found("tm = ?", time));
        EXPECT_EQ((Ns{2}), Found("tm > ?", time));
        // Text in the forms applications write.
        for (const auto& [where, text, rows] : std::vector<std::tuple<const char*, const char*, Ns>>{
                 {"ts = ?", "2024-01-15 10:20:30.123456000", {1}},
                 {"ts = ?", "2024-01-15 10:20:30.123456", {1}},
                 {"ts = ?", "2024-01-16", {2}},
                 {"t0 = ?", "2024-01-15 10:20:30.000", {1}},
                 {"t0 = ?", "15-jan-2024 10:20:30", {1}},
                 {"ig = ?", "2024-01-15 10:20:30", {1}},
                 {"da = ?", "01/16/2024", {2}},
                 {"tm = ?", "10:20:30.000000", {1}},
             }) {
            std::string buf = text;
            SQLLEN len = SQL_NTS;
            EXPECT_EQ(rows, Found(where,
                                  [&] {
                                      ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR,
                                                                              SQL_VARCHAR, 40, 0, buf.data(), 0, &len))
                                          << Diag();
                                  }))
                << where << " with '" << text << "'";
        }
    }
}

TEST_P(DateValues, LiteralsInOdbcAndIngresFormsFindTheirRow) {
    const std::vector<std::pair<const char*, Ns>> cases = {
        {"ig = {ts '2024-01-15 10:20:30'}", {1}},
        {"ts = {ts '2024-01-16 00:00:00'}", {2}},
        {"ts = {d '2024-01-16'}", {2}},
        {"t0 = {ts '2024-01-15 10:20:30.000'}", {1}},
        {"da = {d '2024-01-15'}", {1}},
        {"ig = {d '2024-01-16'}", {2}},
        {"tm = {t '23:00:00'}", {2}},
        {"ts = '2024_01_15 10:20:30.123456000'", {1}},
        {"ts = TIMESTAMP '2024-01-16 00:00:00'", {2}},
        {"t0 = '15-jan-2024 10:20:30'", {1}},
        {"ts < '2024-01-15 10:20:30.1234561'", {1}},
        {"tm = TIME '10:20:30'", {1}},
    };
    for (const Source& source : sources) {
        t = source.read;
        SCOPED_TRACE(t);
        for (const auto& [where, rows] : cases) EXPECT_EQ(rows, Found(where, [] {})) << where;
        // Ordering and grouping agree: two spellings of one instant are one group.
        Must("insert into " + source.write + " (n, ts) values (3, '2024_01_15 10:20:30.123456000')");
        Must("insert into " + source.write + " (n, ts) values (4, '2024-01-15 10:20:30.123455')");
        EXPECT_EQ((Ns{4, 1, 3, 2}), ForwardIds("select n from " + t + " order by ts, n"));
        EXPECT_EQ((Ns{1, 1, 2}), ForwardIds("select count(*) from " + t + " group by ts order by 1"));
        Must("delete from " + source.write + " where n > 2");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, DateValues, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

// Date, time and interval arithmetic through the Driver Manager, as the server computes and
// types it, and what it refuses: never SQLite's reading of a date as a number.
class DateArithmetic : public ResultsTest {
protected:
    using Ns = std::vector<int>;
    std::string t;
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        t = Make("dtarith",
                 "n integer, a ansidate, ts timestamp(6), tm time, g date, ym interval year to month, "
                 "ds interval day to second, k decimal(5,2)");
        Must("insert into " + t +
             " values (1, '2024-02-29', '2024-02-29 10:00:00.5', '10:00:00', '2024-01-31', '1-11', '-3 04:05:06', "
             "2.5)");
    }
    struct Value {
        SQLRETURN rc = SQL_ERROR;
        std::string text, state;
        SQLSMALLINT type = 0;
    };
    // The first column of the first row of sql as text, with its described SQL type; or the
    // SQLSTATE it failed with.
    Value Read(const std::string& sql) { return ReadOn(stmt, sql); }
    Value ReadOn(SQLHSTMT h, const std::string& sql) {
        Value v;
        SQLFreeStmt(h, SQL_CLOSE);
        v.rc = SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLSMALLINT columns = 0;
        if (SQL_SUCCEEDED(v.rc)) SQLNumResultCols(h, &columns);
        if (SQL_SUCCEEDED(v.rc) && columns > 0) {
            SQLCHAR name[64];
            SQLSMALLINT nameLen = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(h, 1, name, sizeof name, &nameLen, &v.type, &size, &digits, &nullable);
            v.rc = SQLFetch(h);
            if (v.rc == SQL_SUCCESS) {
                char buf[128] = {};
                SQLLEN len = 0;
                v.rc = SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &len);
                v.text = buf;
            }
        }
        if (v.rc == SQL_ERROR || v.rc == SQL_SUCCESS_WITH_INFO) {
            SQLCHAR state[6] = {}, msg[512];
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, msg, sizeof msg, &len);
            v.state = reinterpret_cast<char*>(state);
        }
        SQLFreeStmt(h, SQL_CLOSE);
        return v;
    }
};

TEST_P(DateArithmetic, ComputesAndTypesWhatTheServerSupports) {
    struct Case {
        const char* expr;
        const char* text;
        SQLSMALLINT type;
    };
    const std::vector<Case> cases = {
        // A date moved by an interval; the day kept within its month.
        {"a + ym", "2026-01-29", SQL_TYPE_DATE},
        {"ym + a", "2026-01-29", SQL_TYPE_DATE},
        {"a - ym", "2022-03-29", SQL_TYPE_DATE},
        {"a + cast('1-0' as interval year to month)", "2025-02-28", SQL_TYPE_DATE},
        {"a + ds", "2024-02-25 19:54:54", SQL_TYPE_TIMESTAMP},
        {"ts - ds", "2024-03-03 14:05:06.500000", SQL_TYPE_TIMESTAMP},
        {"ts + ym", "2026-01-29 10:00:00.500000", SQL_TYPE_TIMESTAMP},
        {"tm - ds", "14:05:06", SQL_TYPE_TIME},
        {"ds + tm", "05:54:54", SQL_TYPE_TIME},
        // The interval between two dates, two timestamps or two times.
        {"a - cast('2024-02-01' as ansidate)", "28 00:00:00", SQL_INTERVAL_DAY_TO_SECOND},
        {"cast('2024-03-01' as ansidate) - a", "1 00:00:00", SQL_INTERVAL_DAY_TO_SECOND},
        {"ts - ts", "0 00:00:00", SQL_INTERVAL_DAY_TO_SECOND},
        {"ts - a", "0 10:00:00", SQL_INTERVAL_DAY_TO_SECOND},
        {"tm - cast('11:30:00' as time)", "-0 01:30:00", SQL_INTERVAL_DAY_TO_SECOND},
        // Intervals of one kind together, and with numbers.
        {"ds * 2", "-6 08:10:12", SQL_INTERVAL_DAY_TO_SECOND},
        {"2 * ds", "-6 08:10:12", SQL_INTERVAL_DAY_TO_SECOND},
        {"ds / 2", "-1 14:02:33", SQL_INTERVAL_DAY_TO_SECOND},
        {"ds * k", "-7 22:12:45", SQL_INTERVAL_DAY_TO_SECOND},
        {"ym * 1.5", "2-11", SQL_INTERVAL_YEAR_TO_MONTH},
        {"-ds", "3 04:05:06", SQL_INTERVAL_DAY_TO_SECOND},
        {"ds - ds", "0 00:00:00", SQL_INTERVAL_DAY_TO_SECOND},
        {"ym + ym", "3-10", SQL_INTERVAL_YEAR_TO_MONTH},
        {"-ym", "-1-11", SQL_INTERVAL_YEAR_TO_MONTH},
        {"(a - cast('2024-02-28' as ansidate)) * 3", "3 00:00:00", SQL_INTERVAL_DAY_TO_SECOND},
        // ingresdate: a date or an interval, by its value (an interval read as its text).
        {"date('2024-01-31') + date('1 month')", "2024-02-29 00:00:00", SQL_TYPE_TIMESTAMP},
        {"g + '1 day'", "2024-02-01 00:00:00", SQL_TYPE_TIMESTAMP},
        {"g + date('4 hrs')", "2024-01-31 04:00:00", SQL_TYPE_TIMESTAMP},
        {"varchar(date('2024-03-01') - date('2024-02-01'))", "29 days", SQL_VARCHAR},
        {"varchar(g - date('2023-12-31 12:00:00'))", "30 days 12 hrs", SQL_VARCHAR},
        {"varchar(date('1 day') - date('3 days'))", "-2 days", SQL_VARCHAR},
    };
    for (const Case& c : cases) {
        const Value v = Read("select " + std::string(c.expr) + " from " + t);
        EXPECT_EQ(SQL_SUCCESS, v.rc) << c.expr << ": " << v.state;
        EXPECT_EQ(c.text, v.text) << c.expr;
        EXPECT_EQ(c.type, v.type) << c.expr;
    }
    // In a condition and an ordering, and stored by an UPDATE.
    EXPECT_EQ((Ns{1}), ForwardIds("select n from " + t + " where a + ym > cast('2025-12-31' as ansidate)"));
    EXPECT_EQ((Ns{}), ForwardIds("select n from " + t + " where ts - ds < ts"));
    EXPECT_EQ((Ns{1}), ForwardIds("select n from " + t + " order by ds * 2"));
    Must("update " + t + " set a = a + ym, ds = ds * 2");
    EXPECT_EQ("2026-01-29", Read("select a from " + t).text);
    EXPECT_EQ("-6 08:10:12", Read("select ds from " + t).text);
    // A table made from them declares the types, and holds the values.
    const std::string copy = Table("dtarith_as");
    Exec("drop table " + copy);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create table " + copy + " as select a - ym as d, ts - a as i, -ym as y from " + t);
    tables.push_back(copy);
    // And so does a view.
    const std::string view = Table("dtarith_view");
    Exec("drop view " + view);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create view " + view + " as select a - ym as d, ts - a as i, -ym as y from " + t);
    for (const std::string& source : {copy, view}) {
        for (const auto& [column, text, type] : std::vector<std::tuple<const char*, const char*, SQLSMALLINT>>{
                 {"d", "2024-02-29", SQL_TYPE_DATE},
                 {"i", "-699 13:59:59", SQL_INTERVAL_DAY_TO_SECOND},
                 {"y", "-1-11", SQL_INTERVAL_YEAR_TO_MONTH}}) {
            const Value v = Read("select " + std::string(column) + " from " + source);
            EXPECT_EQ(text, v.text) << source << "." << column;
            EXPECT_EQ(type, v.type) << source << "." << column;
        }
    }
    Must("drop view " + view);
}

TEST_P(DateArithmetic, RefusesWhatTheServerRefuses) {
    // A date and a number above all: SQLite would read the date as the number it begins with.
    for (const char* expr : {"a + 1",   "a * 2",  "1 + a", "a - 1",   "ts + 1",  "tm * 2", "g + 1",
                             "ds + 1",  "ym - 1", "a % 2", "a / 2",   "a + a",   "ds - a", "ds + ym",
                             "ym * ds", "-a",     "-ts",   "tm + ym", "a + 'x'", "a - ?",  "ds * 'x'"}) {
        const Value v = Read("select " + std::string(expr) + " from " + t);
        EXPECT_EQ(SQL_ERROR, v.rc) << expr << " gave " << v.text;
        EXPECT_EQ("42000", v.state) << expr;
    }
    // Refused as the statement is read, whether a row reaches the expression or not.
    for (const std::string& sql :
         {"select n from " + t + " where a + 1 > a", "update " + t + " set n = n where a * 2 = 0",
          "insert into " + t + " (a) select a + 1 from " + t, "select a - 1 from " + t + " where n < 0"}) {
        const Value v = Read(sql);
        EXPECT_EQ(SQL_ERROR, v.rc) << sql;
        EXPECT_EQ("42000", v.state) << sql;
    }
    // What only the values decide fails at the row: two dates added (22005 to the server), a
    // division by zero, a date past 9999 (22008), as the driver gives them to ODBC 3.
    const Value both = Read("select g + date('2024-01-01') from " + t);
    EXPECT_EQ(SQL_ERROR, both.rc);
    EXPECT_EQ("22018", both.state);
    EXPECT_EQ("22012", Read("select ds / 0 from " + t).state);
    EXPECT_EQ("22007", Read("select cast('9999-12-31' as ansidate) + ym from " + t).state);
}

// An interval literal's sign is the whole value's; a field past its range overflows (22015)
// instead of being read another way; what is stored reads back so on another connection.
TEST_P(DateArithmetic, IntervalsKeepTheirSignAndRange) {
    struct Case {
        const char* column;
        const char* literal;
        const char* stored;  // nullptr: refused with 22015
    };
    const std::vector<Case> cases = {
        {"ds", "-3 04:05:06", "-3 04:05:06"},
        {"ds", "-0 04:05:06", "-0 04:05:06"},
        {"ds", "+3 04:05:06", "3 04:05:06"},
        {"ds", "1000 23:59:59", "1000 23:59:59"},
        {"ds", "100000 00:00:00", "100000 00:00:00"},
        {"ds", "-3652047 23:59:59", "-3652047 23:59:59"},
        {"ds", "-0 00:00:00", "0 00:00:00"},
        {"ym", "-1-11", "-1-11"},
        {"ym", "9999-11", "9999-11"},
        {"ym", "1-12", nullptr},
        {"ym", "10000-0", nullptr},
        {"ds", "1 24:00:00", nullptr},
        {"ds", "1 23:60:00", nullptr},
        {"ds", "3652048 00:00:00", nullptr},
    };
    SQLHDBC other = SQL_NULL_HDBC;
    SQLHSTMT st2 = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &other));
    const std::string dsn = Dsn();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(other, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)connecttest::kUser, SQL_NTS,
                                         (SQLCHAR*)connecttest::kPassword, SQL_NTS)))
        << Diag(SQL_HANDLE_DBC, other);
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, other, &st2));
    int n = 10;
    for (const Case& c : cases) {
        const std::string type = c.column == std::string("ds") ? "interval day to second" : "interval year to month";
        const Value cast = Read("select cast('" + std::string(c.literal) + "' as " + type + ") from " + t);
        const Value insert = Read("insert into " + t + " (n, " + c.column + ") values (" + std::to_string(++n) + ", '" +
                                  c.literal + "')");
        if (!c.stored) {
            EXPECT_EQ("22015", cast.state) << c.literal << " read as " << cast.text;
            EXPECT_EQ("22015", insert.state) << c.literal;
            continue;
        }
        EXPECT_EQ(c.stored, cast.text) << c.literal;
        EXPECT_EQ(SQL_SUCCESS, insert.rc) << c.literal << ": " << insert.state;
        EXPECT_EQ(
            c.stored,
            ReadOn(st2, "select " + std::string(c.column) + " from " + t + " where n = " + std::to_string(n)).text)
            << c.literal;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st2);
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

// A negative interval sent as a parameter's text is stored whole: minus three days four hours, not
// minus three days plus four hours.
TEST_P(DateArithmetic, NegativeIntervalParametersKeepTheirSign) {
    struct Case {
        const char* column;
        SQLSMALLINT sqlType;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"ds", SQL_INTERVAL_DAY_TO_SECOND, "-3 04:05:06"},
        {"ds", SQL_VARCHAR, "-0 04:05:06"},
        {"ym", SQL_INTERVAL_YEAR_TO_MONTH, "-1-11"},
    };
    SQLINTEGER n = 100;
    for (const Case& c : cases) {
        const std::string sql = "insert into " + t + " (n, " + c.column + ") values (?, ?)";
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        std::string text = c.text;
        SQLLEN nInd = 0, ind = SQL_NTS;
        ++n;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &nInd));
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, c.sqlType, 20, 0, text.data(),
                                                SQLLEN(text.size() + 1), &ind))
            << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << c.text << ": " << Diag();
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        EXPECT_EQ(c.text,
                  Read("select " + std::string(c.column) + " from " + t + " where n = " + std::to_string(n)).text);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, DateArithmetic, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

// A table another program made in the file has no date triggers: what is written into its
// timestamp column through the driver is stored in the one form of the program's own values
// ("yyyy-mm-dd hh:mm:ss" and six fraction digits when there is a fraction), so that it compares
// and sorts with them by its bytes.
class PlainFileDates : public ResultsTest {
protected:
    std::string t;
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        t = Table("plain_ts");
        char path[512];
        ASSERT_EQ(0, iiengine_databasePath(Dsn().c_str(), path, sizeof path));
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path, &db));
        sqlite3_busy_timeout(db, 5000);
        const std::string make = "DROP TABLE IF EXISTS " + t + "; CREATE TABLE " + t +
                                 " (n integer, d timestamp); INSERT INTO " + t +
                                 " VALUES (1, '2020-01-15 09:00:00.250000'), (2, '2020-03-01 00:00:00');";
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, make.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        sqlite3_close(db);
        tables.push_back(t);
    }
    std::vector<std::string> StoredTexts() {
        char path[512];
        std::vector<std::string> out;
        EXPECT_EQ(0, iiengine_databasePath(Dsn().c_str(), path, sizeof path));
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path, &db));
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT d FROM " + t + " ORDER BY n";
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr)) << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
};

TEST_P(PlainFileDates, TimestampsWrittenThroughTheDriverCompareAndSortWithTheFilesOwn) {
    const std::string sql = "insert into " + t + " values (?, ?)";
    const struct {
        SQLINTEGER n;
        SQL_TIMESTAMP_STRUCT v;
    } rows[] = {
        {3, {2020, 1, 15, 10, 0, 0, 500000000}},
        {4, {2020, 1, 15, 10, 0, 0, 0}},
        {5, {2020, 2, 10, 8, 30, 0, 123456789}},
    };
    for (const auto& r : rows) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        SQLINTEGER n = r.n;
        SQL_TIMESTAMP_STRUCT v = r.v;
        SQLLEN ind = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &ind));
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 29,
                                                9, &v, 0, &ind));
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    }
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"2020-01-15 09:00:00.250000", "2020-03-01 00:00:00",
                                                       "2020-01-15 10:00:00.500000", "2020-01-15 10:00:00",
                                                       "2020-02-10 08:30:00.123456789"}));
    EXPECT_EQ((std::vector<int>{1, 4, 3, 5, 2}), ForwardIds("select n from " + t + " order by d"));
    EXPECT_EQ((std::vector<int>{1, 4, 3}), ForwardIds("select n from " + t + " where d < '2020-02-01' order by d"));
    EXPECT_EQ((std::vector<int>{3}),
              ForwardIds("select n from " + t + " where d > '2020-01-15 10:00:00' and d < '2020-02-01'"));
    // Read back whole.
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select d from " + t + " where n = 5")) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQL_TIMESTAMP_STRUCT back{};
    SQLLEN len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &back, sizeof back, &len)) << Diag();
    EXPECT_EQ(back.fraction, 123456789u);
    EXPECT_EQ(back.month, 2);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Builds, PlainFileDates, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
