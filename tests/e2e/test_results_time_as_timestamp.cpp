// A time of day read as a timestamp, through the Driver Manager for both builds: the date fields
// are the current date (ODBC's conversion of a time to a timestamp), whether the time comes from
// a time escape, an ingresdate that holds a time alone, CONVERT to SQL_TIMESTAMP or a time
// column; read by SQLGetData in the ODBC 3 and ODBC 2 codes, into bound columns, and on static
// and keyset-driven cursors.
#include <ctime>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

SQL_DATE_STRUCT Today() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return {SQLSMALLINT(local.tm_year + 1900), SQLUSMALLINT(local.tm_mon + 1), SQLUSMALLINT(local.tm_mday)};
}

class TimeAsTimestamp : public ResultsTest {
protected:
    std::string t;
    SQL_DATE_STRUCT before{}, after{};
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        t = Make("tmts", "k integer not null primary key, d ingresdate, tm time(0), ts timestamp(0)");
        Must("insert into " + t + " values (1, '10:20:30', '10:20:30', '2024-02-29 10:20:30')");
        Must("insert into " + t + " values (2, {t '10:20:30'}, {t '10:20:30'}, {ts '2024-02-29 10:20:30'})");
        before = Today();
    }
    // 10:20:30 on the current date (the test's run may pass midnight: either day).
    void ExpectTodayAt102030(const SQL_TIMESTAMP_STRUCT& ts, const std::string& what) {
        after = Today();
        const bool onBefore = ts.year == before.year && ts.month == before.month && ts.day == before.day;
        const bool onAfter = ts.year == after.year && ts.month == after.month && ts.day == after.day;
        EXPECT_TRUE(onBefore || onAfter) << what << ": " << ts.year << "-" << ts.month << "-" << ts.day;
        EXPECT_EQ(10, ts.hour) << what;
        EXPECT_EQ(20, ts.minute) << what;
        EXPECT_EQ(30, ts.second) << what;
        EXPECT_EQ(0u, ts.fraction) << what;
    }
    void Attr(SQLINTEGER attr, SQLULEN v) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, attr, reinterpret_cast<SQLPOINTER>(v), 0))) << Diag();
    }
};

// Every source of a time, read by SQLGetData in both codes of the timestamp type.
TEST_P(TimeAsTimestamp, GetDataGivesTheCurrentDate) {
    const std::string sources[] = {
        "select {t '10:20:30'}",
        "select d from " + t + " where k = 1",
        "select d from " + t + " where k = 2",
        "select {fn CONVERT({t '10:20:30'}, SQL_TIMESTAMP)}",
        "select tm from " + t + " where k = 1",
        "select cast('10:20:30' as ingresdate)",
    };
    for (const std::string& sql : sources)
        for (const SQLSMALLINT cType : {SQLSMALLINT(SQL_C_TYPE_TIMESTAMP), SQLSMALLINT(SQL_C_TIMESTAMP)}) {
            const std::string what = sql + " as " + std::to_string(cType);
            ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << what << ": " << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << what << ": " << Diag();
            SQL_TIMESTAMP_STRUCT ts{};
            SQLLEN len = 0;
            EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, cType, &ts, sizeof ts, &len)) << what << ": " << Diag();
            EXPECT_EQ(SQLLEN(sizeof ts), len) << what;
            ExpectTodayAt102030(ts, what);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
    // A timestamp keeps its own date.
    ASSERT_EQ(SQL_SUCCESS, Exec("select ts from " + t + " where k = 1")) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQL_TIMESTAMP_STRUCT ts{};
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, nullptr)) << Diag();
    EXPECT_EQ(2024, ts.year);
    EXPECT_EQ(2, ts.month);
    EXPECT_EQ(29, ts.day);
}

// Bound columns, a row at a time and in rowsets, on every cursor that holds rows of its own.
TEST_P(TimeAsTimestamp, BoundColumnsOnEveryCursorGiveTheCurrentDate) {
    for (const SQLULEN type :
         {SQLULEN(SQL_CURSOR_FORWARD_ONLY), SQLULEN(SQL_CURSOR_STATIC), SQLULEN(SQL_CURSOR_KEYSET_DRIVEN)}) {
        for (const SQLULEN rowset : {SQLULEN(1), SQLULEN(2)}) {
            const std::string what = "cursor " + std::to_string(type) + ", rowset " + std::to_string(rowset);
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_UNBIND);
            Attr(SQL_ATTR_CURSOR_TYPE, type);
            Attr(SQL_ATTR_ROW_ARRAY_SIZE, rowset);
            SQLINTEGER k[2] = {};
            SQL_TIMESTAMP_STRUCT d[2] = {}, tm[2] = {};
            SQLLEN kLen[2] = {}, dLen[2] = {}, tmLen[2] = {};
            ASSERT_EQ(SQL_SUCCESS, Exec("select k, d, tm from " + t + " order by k")) << what << ": " << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, k, sizeof k[0], kLen));
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_TYPE_TIMESTAMP, d, sizeof d[0], dLen));
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_TIMESTAMP, tm, sizeof tm[0], tmLen));
            int seen = 0;
            SQLRETURN rc;
            while ((rc = type == SQL_CURSOR_FORWARD_ONLY ? SQLFetch(stmt) : SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) ==
                   SQL_SUCCESS) {
                for (SQLULEN r = 0; r < rowset && seen < 2; ++r, ++seen) {
                    EXPECT_EQ(seen + 1, k[r]) << what;
                    ExpectTodayAt102030(d[r], what + " ingresdate row " + std::to_string(seen + 1));
                    ExpectTodayAt102030(tm[r], what + " time row " + std::to_string(seen + 1));
                }
            }
            EXPECT_EQ(SQL_NO_DATA, rc) << what << ": " << Diag();
            EXPECT_EQ(2, seen) << what;
            if (type != SQL_CURSOR_FORWARD_ONLY) {
                // Scrolling back reads the row held again the same way.
                ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << what << ": " << Diag();
                ExpectTodayAt102030(d[0], what + " first again");
            }
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_UNBIND);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, TimeAsTimestamp, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
