// An ingresdate holding an interval read through unixODBC, for both builds: no date, time or
// timestamp, but its text.
#include <cstring>
#include <iterator>
#include <string>

#include "results_fixture.h"

namespace resultstest {
namespace {

using IngresDates = ResultsTest;

// The engine's own text of column d of row k, as a cast to varchar gives it.
std::string EngineText(SQLHSTMT stmt, const std::string& table, int k) {
    const std::string sql = "select varchar(d) from " + table + " where k = " + std::to_string(k);
    if (SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS) != SQL_SUCCESS || SQLFetch(stmt) != SQL_SUCCESS) {
        ADD_FAILURE() << sql << ": " << DiagText(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return "";
    }
    char buf[128] = {};
    SQLLEN len = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &len)));
    SQLFreeStmt(stmt, SQL_CLOSE);
    return buf;
}

// A date, time or timestamp target of an interval is refused with 22018 (ODBC's "not a valid
// date-value, time-value or timestamp-value"), read with SQLGetData and at the fetch of a bound
// column; a text target gets the interval's text, the one the server gives; an ingresdate that
// holds a date and time on the same column reads as ever.
TEST_P(IngresDates, AnIntervalIsNoTimestampButReadsAsItsText) {
    const std::string t = Make("idates", "k integer, d ingresdate");
    const char* const intervals[] = {"1 day", "3 days 4 hours", "-2 days", "1 year 2 months"};
    int k = 0;
    for (const char* v : intervals) Must("insert into " + t + " values (" + std::to_string(++k) + ", '" + v + "')");
    Must("insert into " + t + " values (100, '2024-03-05 10:20:30')");
    const SQLSMALLINT refused[] = {SQL_C_TYPE_TIMESTAMP, SQL_C_TIMESTAMP, SQL_C_TYPE_DATE,
                                   SQL_C_DATE,           SQL_C_TYPE_TIME, SQL_C_TIME};
    for (k = 1; k <= int(std::size(intervals)); ++k) {
        SCOPED_TRACE(intervals[k - 1]);
        const std::string text = EngineText(stmt, t, k);
        ASSERT_FALSE(text.empty());
        const std::string select = "select d from " + t + " where k = " + std::to_string(k);
        for (SQLSMALLINT cType : refused) {
            SCOPED_TRACE(testing::Message() << "C type " << cType);
            ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
            alignas(8) unsigned char buf[16];
            std::memset(buf, 0, sizeof buf);
            SQLLEN ind = kPoison();
            EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, cType, buf, sizeof buf, &ind));
            EXPECT_EQ("22018", Diag().substr(0, 5)) << Diag();
            SQLFreeStmt(stmt, SQL_CLOSE);
            // The same at the fetch of a bound column.
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, cType, buf, sizeof buf, &ind));
            ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
            const SQLRETURN rc = SQLFetch(stmt);
            EXPECT_TRUE(rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) << rc;
            EXPECT_EQ("22018", Diag().substr(0, 5)) << Diag();
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_UNBIND);
        }
        ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        char narrow[64] = {};
        SQLLEN len = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, narrow, sizeof narrow, &len)) << Diag();
        EXPECT_EQ(text, narrow);
        EXPECT_EQ(SQLLEN(text.size()), len);
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        SQLWCHAR wide[64] = {};
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &len)) << Diag();
        EXPECT_EQ(Utf16(text), std::u16string(reinterpret_cast<const char16_t*>(wide)));
        EXPECT_EQ(SQLLEN(2 * text.size()), len);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    ASSERT_EQ(SQL_SUCCESS, Exec("select d from " + t + " where k = 100")) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind)) << Diag();
    EXPECT_EQ(2024, ts.year);
    EXPECT_EQ(3, ts.month);
    EXPECT_EQ(5, ts.day);
    EXPECT_EQ(10, ts.hour);
    EXPECT_EQ(20, ts.minute);
    EXPECT_EQ(30, ts.second);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// The scrollable cursors keep the interval as it came: refused as a timestamp, read as its text.
TEST_P(IngresDates, ScrollableCursorsKeepAnIntervalAsNoTimestamp) {
    const std::string t = Make("idscroll", "k integer not null primary key, d ingresdate");
    Must("insert into " + t + " values (1, '5 days')");
    Must("insert into " + t + " values (2, '2024-03-05 10:20:30')");
    const std::string text = EngineText(stmt, t, 1);
    ASSERT_FALSE(text.empty());
    for (SQLULEN cursor : {SQLULEN(SQL_CURSOR_STATIC), SQLULEN(SQL_CURSOR_KEYSET_DRIVEN)}) {
        SCOPED_TRACE(testing::Message() << "cursor type " << cursor);
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), SQL_IS_UINTEGER)));
        ASSERT_EQ(SQL_SUCCESS, Exec("select k, d from " + t + " order by k")) << Diag();
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 1)) << Diag();
            SQL_TIMESTAMP_STRUCT ts{};
            SQLLEN ind = 0;
            EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 2, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind));
            EXPECT_EQ("22018", Diag().substr(0, 5)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 1)) << Diag();
            char buf[64] = {};
            EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, buf, sizeof buf, &ind)) << Diag();
            EXPECT_EQ(text, buf);
            ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
            EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind)) << Diag();
            EXPECT_EQ(2024, ts.year);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), SQL_IS_UINTEGER);
}

INSTANTIATE_TEST_SUITE_P(Builds, IngresDates, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
