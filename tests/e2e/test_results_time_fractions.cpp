// A time with fraction digits, through the Driver Manager for both builds: read as text it keeps
// its fraction, as a timestamp it stands on the current date with its fraction, as a time it is
// cut with 01S07; every call that describes it gives size 9 + s and s digits; parameters of a
// time type with s digits store the fraction; a static cursor's files give it back whole.
#include <ctime>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class TimeFractions : public ResultsTest {
protected:
    std::string t;
    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        t = Make("tfrac",
                 "k integer not null primary key, t0 time(0), t3 time(3), t6 time(6), "
                 "tl time(3) with local time zone");
        Must("insert into " + t + " values (1, '12:34:56', '12:34:56.789', '01:02:03.456789', '23:59:58.5')");
    }
    void Attr(SQLINTEGER attr, SQLULEN v) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, attr, reinterpret_cast<SQLPOINTER>(v), 0))) << Diag();
    }
};

struct TimeColumn {
    const char* name;
    SQLULEN size;
    SQLSMALLINT digits;
    const char* text;
    SQLUSMALLINT hour, minute, second;
    SQLUINTEGER fraction;
};

const TimeColumn kColumns[] = {
    {"t0", 8, 0, "12:34:56", 12, 34, 56, 0},
    {"t3", 12, 3, "12:34:56.789", 12, 34, 56, 789000000},
    {"t6", 15, 6, "01:02:03.456789", 1, 2, 3, 456789000},
    {"tl", 12, 3, "23:59:58.500", 23, 59, 58, 500000000},
};

SQL_DATE_STRUCT Today() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return {SQLSMALLINT(local.tm_year + 1900), SQLUSMALLINT(local.tm_mon + 1), SQLUSMALLINT(local.tm_mday)};
}

// Every column read by SQLGetData as narrow and wide text, as a timestamp and as a time.
TEST_P(TimeFractions, ReadKeepsTheFraction) {
    for (const TimeColumn& c : kColumns) {
        SCOPED_TRACE(c.name);
        const std::string sql = std::string("select ") + c.name + " from " + t;
        ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        char text[32] = {};
        SQLLEN len = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &len)) << Diag();
        EXPECT_EQ(c.text, std::string(text));
        EXPECT_EQ(SQLLEN(std::string(c.text).size()), len);
        SQLFreeStmt(stmt, SQL_CLOSE);

        ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        SQLWCHAR wide[32] = {};
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &len)) << Diag();
        std::string back;
        for (size_t i = 0; wide[i]; ++i) back += char(wide[i]);
        EXPECT_EQ(c.text, back);
        SQLFreeStmt(stmt, SQL_CLOSE);

        ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        const SQL_DATE_STRUCT before = Today();
        SQL_TIMESTAMP_STRUCT ts{};
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &len)) << Diag();
        const SQL_DATE_STRUCT after = Today();
        const bool onBefore = ts.year == before.year && ts.month == before.month && ts.day == before.day;
        const bool onAfter = ts.year == after.year && ts.month == after.month && ts.day == after.day;
        EXPECT_TRUE(onBefore || onAfter) << ts.year << "-" << ts.month << "-" << ts.day;
        EXPECT_EQ(c.hour, ts.hour);
        EXPECT_EQ(c.minute, ts.minute);
        EXPECT_EQ(c.second, ts.second);
        EXPECT_EQ(c.fraction, ts.fraction);
        SQLFreeStmt(stmt, SQL_CLOSE);

        // A time structure has no fraction: one that is not zero is cut, and says so.
        ASSERT_EQ(SQL_SUCCESS, Exec(sql)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        SQL_TIME_STRUCT tm{};
        const SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_TYPE_TIME, &tm, sizeof tm, &len);
        if (c.fraction) {
            EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc);
            EXPECT_EQ("01S07", Diag().substr(0, 5));
        } else {
            EXPECT_EQ(SQL_SUCCESS, rc) << Diag();
        }
        EXPECT_EQ(c.hour, tm.hour);
        EXPECT_EQ(c.minute, tm.minute);
        EXPECT_EQ(c.second, tm.second);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

// Bound columns of a rowset take the same values as SQLGetData.
TEST_P(TimeFractions, BoundColumnsKeepTheFraction) {
    ASSERT_EQ(SQL_SUCCESS, Exec("select t3, t6, t3 from " + t)) << Diag();
    char t3[20] = {};
    SQL_TIMESTAMP_STRUCT t6{};
    SQL_TIME_STRUCT cut{};
    SQLLEN l1 = 0, l2 = 0, l3 = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, t3, sizeof t3, &l1));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_TYPE_TIMESTAMP, &t6, sizeof t6, &l2));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_TYPE_TIME, &cut, sizeof cut, &l3));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(stmt));
    EXPECT_EQ("01S07", Diag().substr(0, 5));
    EXPECT_EQ("12:34:56.789", std::string(t3));
    EXPECT_EQ(456789000u, t6.fraction);
    EXPECT_EQ(3, t6.second);
    EXPECT_EQ(56, cut.second);
    SQLFreeStmt(stmt, SQL_UNBIND);
}

// SQLDescribeCol, SQLColAttribute, the IRD's precision and SQLColumns agree: 9 + s and s.
TEST_P(TimeFractions, EveryDescriptionGivesTheFractionDigits) {
    ASSERT_EQ(SQL_SUCCESS, Exec("select t0, t3, t6, tl from " + t)) << Diag();
    for (SQLUSMALLINT i = 1; i <= 4; ++i) {
        const TimeColumn& c = kColumns[i - 1];
        SCOPED_TRACE(c.name);
        const Described d = Describe(i);
        EXPECT_EQ(SQL_TYPE_TIME, d.type);
        EXPECT_EQ(c.size, d.size);
        EXPECT_EQ(c.digits, d.digits);
        SQLLEN scale = -1, precision = -1, length = -1;
        EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, i, SQL_DESC_SCALE, nullptr, 0, nullptr, &scale));
        EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, i, SQL_DESC_PRECISION, nullptr, 0, nullptr, &precision));
        EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, i, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length));
        EXPECT_EQ(SQLLEN(c.digits), precision);
        EXPECT_EQ(SQLLEN(c.size), length);
        SQLHDESC ird = SQL_NULL_HDESC;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
        SQLSMALLINT descPrecision = -1;
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ird, i, SQL_DESC_PRECISION, &descPrecision, 0, nullptr));
        EXPECT_EQ(c.digits, descPrecision);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)t.c_str(), SQL_NTS, nullptr, 0))
        << Diag();
    std::string got, want;
    for (const TimeColumn& c : kColumns)
        want += std::string(c.name) + ":" + std::to_string(c.size) + ":" + std::to_string(c.digits) + " ";
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        char name[64] = {};
        SQLINTEGER size = 0;
        SQLSMALLINT digits = -1, type = 0;
        SQLLEN ind = 0;
        SQLGetData(stmt, 4, SQL_C_CHAR, name, sizeof name, &ind);
        SQLGetData(stmt, 5, SQL_C_SSHORT, &type, 0, &ind);
        SQLGetData(stmt, 7, SQL_C_SLONG, &size, 0, &ind);
        SQLGetData(stmt, 9, SQL_C_SSHORT, &digits, 0, &ind);
        if (type == SQL_TYPE_TIME)
            got += std::string(name) + ":" + std::to_string(size) + ":" + std::to_string(digits) + " ";
    }
    EXPECT_EQ(want, got);
}

// A parameter of SQL_TYPE_TIME with s digits stores its fraction, from a timestamp structure or
// from text; another connection reads it back.
TEST_P(TimeFractions, ParametersStoreTheFraction) {
    struct Case {
        int k;
        SQLSMALLINT cType;
        const char* text;  // for SQL_C_CHAR and SQL_C_WCHAR
        SQL_TIMESTAMP_STRUCT ts;
        const char* stored;
    };
    const Case cases[] = {
        {2, SQL_C_TYPE_TIMESTAMP, nullptr, {2024, 2, 29, 12, 34, 56, 789000000}, "12:34:56.789"},
        {3, SQL_C_CHAR, "01:02:03.456", {}, "01:02:03.456"},
        {4, SQL_C_WCHAR, "23:00:00.007", {}, "23:00:00.007"},
        {5, SQL_C_TYPE_TIMESTAMP, nullptr, {2024, 2, 29, 0, 0, 1, 0}, "00:00:01.000"},
    };
    const std::string ins = "insert into " + t + " (k, t3) values (?, ?)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        SQLINTEGER k = c.k;
        SQLLEN kLen = 0, vLen = SQL_NTS;
        std::u16string wide = c.text ? Utf16(c.text) : u"";
        SQL_TIMESTAMP_STRUCT ts = c.ts;
        SQLPOINTER value = c.cType == SQL_C_TYPE_TIMESTAMP ? SQLPOINTER(&ts)
                           : c.cType == SQL_C_WCHAR        ? SQLPOINTER(wide.data())
                                                           : SQLPOINTER(c.text);
        if (c.cType == SQL_C_TYPE_TIMESTAMP) vLen = sizeof ts;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, &kLen));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, c.cType, SQL_TYPE_TIME, 12, 3, value, 0, &vLen));
        EXPECT_EQ(SQL_SUCCESS, Exec(ins)) << Diag();
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        EXPECT_EQ(std::vector<std::string>{c.stored},
                  SecondRows("select t3 from " + t + " where k = " + std::to_string(c.k)));
    }
}

// A static cursor whose result outgrows memory writes its cells to files: the fractions come back.
TEST_P(TimeFractions, AStaticCursorsFilesKeepTheFraction) {
    for (int have = 1; have < 8192; have *= 2)
        Must("insert into " + t + " select k + " + std::to_string(have) + ", t0, t3, t6, tl from " + t);
    Attr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    ASSERT_EQ(SQL_SUCCESS, Exec("select k, t3, t6 from " + t + " order by k")) << Diag();
    for (SQLLEN row : {SQLLEN(8000), SQLLEN(1), SQLLEN(6543), SQLLEN(8192)}) {
        SCOPED_TRACE(row);
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, row)) << Diag();
        SQLINTEGER k = 0;
        char t3[20] = {}, t6[20] = {};
        SQLLEN len = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_SLONG, &k, 0, &len));
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, t3, sizeof t3, &len));
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 3, SQL_C_CHAR, t6, sizeof t6, &len));
        EXPECT_EQ(row, SQLLEN(k));
        EXPECT_EQ("12:34:56.789", std::string(t3));
        EXPECT_EQ("01:02:03.456789", std::string(t6));
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Builds, TimeFractions, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
