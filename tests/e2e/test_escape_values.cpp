// The ODBC escapes through the Driver Manager for both builds, every stored value read back on a
// second connection: date and timestamp literals read as the same day under every date input
// setting (II_DATE_FORMAT) and the engine reads each setting's own date forms; every scalar
// function SQLGetInfo offers gives the answer ODBC's scalar functions define; and CONVERT of
// every pair the conversion masks offer gives a value of its target type, described so.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

using Rowset = std::vector<std::string>;

// Every date input setting the server documents ("" is none: US).
const char* const kDateSettings[] = {
    "", "US", "MULTINATIONAL", "MULTINATIONAL4", "ISO", "ISO4", "SWEDEN", "FINLAND", "GERMAN", "YMD", "DMY", "MDY"};

class EscapeValues : public ResultsTest {
protected:
    bool hadFormat = false;
    std::string oldFormat;
    void SetUp() override {
        const char* old = std::getenv("II_DATE_FORMAT");
        hadFormat = old != nullptr;
        if (old) oldFormat = old;
        ResultsTest::SetUp();
    }
    void TearDown() override {
        DateSetting("");
        ResultsTest::TearDown();
        if (hadFormat) setenv("II_DATE_FORMAT", oldFormat.c_str(), 1);
    }
    // The setting of the process, as the translation and the engine read it ("" none).
    static void DateSetting(const std::string& s) {
        if (s.empty())
            unsetenv("II_DATE_FORMAT");
        else
            setenv("II_DATE_FORMAT", s.c_str(), 1);
    }
    std::vector<std::string> Rows(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return RowsOn(stmt, sql);
    }
    // Runs sql with text beyond ASCII as this build's application would; asserts success.
    void MustText(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        const SQLRETURN rc = ExecText(stmt, sql);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << Diag();
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    static std::string Today() {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
        return buf;
    }
    // The first column of the one row of sql as SQLDescribeCol gives its type, as text and as the
    // number the text holds.
    struct Answer {
        SQLSMALLINT type = 0;
        std::string text;
        double number = 0;
        std::string state;  // where it fails
    };
    Answer Ask(const std::string& sql) {
        Answer a;
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLRETURN rc = ExecText(stmt, sql);
        if (SQL_SUCCEEDED(rc)) {
            a.type = Describe(1).type;
            rc = SQLFetch(stmt);
        }
        char buf[256] = {};
        SQLLEN len = 0;
        if (SQL_SUCCEEDED(rc)) rc = SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &len);
        if (SQL_SUCCEEDED(rc)) {
            a.text = len == SQL_NULL_DATA ? "-" : buf;
            // Every digit a double needs is in the text: it reads back as the very number.
            char* end = nullptr;
            a.number = std::strtod(buf, &end);
            if (end == buf) a.number = NAN;
        } else {
            a.state = Diag().substr(0, 5);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return a;
    }
};

// ---------------------------------------------------------------------------------------------
// Dates under every date input setting

// {d ...}, {ts ...} and a CONVERT of one to a date, stored under each setting into an ingresdate,
// an ANSI date and a timestamp column: the same day every time.
TEST_P(EscapeValues, DateLiteralsAreTheSameDayUnderEverySetting) {
    const std::string t = Make("esc_dates", "k integer, ig date, da ansidate, ts timestamp(0)");
    int k = 0;
    Rowset expected;
    for (const char* setting : kDateSettings) {
        DateSetting(setting);
        Must("insert into " + t + " values (" + std::to_string(++k) +
             ", {d '2024-03-04'}, {d '2024-03-04'}, {ts '2024-03-04 10:20:30'})");
        expected.push_back(std::to_string(k) + "|2024-03-04 00:00:00|2024-03-04|2024-03-04 10:20:30");
        Must("insert into " + t + " values (" + std::to_string(++k) +
             ", {ts '2024-03-04 10:20:30.5'}, {fn CONVERT({ts '2024-03-04 10:20:30'}, SQL_DATE)}, "
             "{d '2024-03-04'})");
        expected.push_back(std::to_string(k) + "|2024-03-04 10:20:30|2024-03-04|2024-03-04 00:00:00");
        // Found by the literal under the setting too.
        EXPECT_EQ((Rowset{std::to_string(k - 1)}),
                  Rows("select k from " + t + " where ig = {d '2024-03-04'} and k >= " + std::to_string(k - 1)))
            << setting;
    }
    DateSetting("");
    EXPECT_EQ(expected, SecondRows("select k, ig, da, ts from " + t + " order by k"));
}

// The engine reads each setting's own input forms, and the US ones where the setting takes
// them; a form the setting does not read is refused, not read another way.
TEST_P(EscapeValues, TheEngineReadsEachSettingsDateForms) {
    struct Case {
        const char* setting;
        const char* text;
        bool read;  // as 4 March 2024 (of this year where the form has none), else refused
    };
    const Case cases[] = {
        {"", "03/04/2024", true},
        {"US", "030424", true},
        {"US", "03-04-2024", true},
        {"US", "04-mar-2024", true},
        {"US", "2024.03.04", true},
        {"US", "2024_03_04", true},
        {"MULTINATIONAL", "04/03/24", true},
        {"MULTINATIONAL", "040324", true},
        {"MULTINATIONAL", "03-04-2024", true},
        {"MULTINATIONAL4", "04/03/2024", true},
        {"ISO", "240304", true},
        {"ISO", "20240304", true},
        {"ISO", "03/04/2024", true},
        {"ISO4", "20240304", true},
        {"ISO4", "240304 10:20:30", true},
        {"SWEDEN", "2024-03-04", true},
        {"SWEDEN", "03/04/2024", true},
        {"SWEDEN", "03-04-2024", false},
        {"FINLAND", "03/04/2024", true},
        {"GERMAN", "03/04/2024", true},
        {"GERMAN", "04.03.2024", true},
        {"GERMAN", "040324", true},
        {"GERMAN", "4032024", true},
        {"GERMAN", "04032024", true},
        {"YMD", "2024-03-04", true},
        {"YMD", "240304", true},
        {"YMD", "2024304", true},
        {"YMD", "20240304", true},
        {"YMD", "2024-mar-04", true},
        {"YMD", "03/04", true},
        {"YMD", "03/04/2024", false},
        {"DMY", "04-03-2024", true},
        {"DMY", "040324", true},
        {"DMY", "04032024", true},
        {"DMY", "04-mar-2024", true},
        {"DMY", "04/03", true},
        {"DMY", "03/04/2024", false},
        {"MDY", "03-04-2024", true},
        {"MDY", "030424", true},
        {"MDY", "3042024", true},
        {"MDY", "mar-04-2024", true},
        {"MDY", "03/04", true},
        {"MDY", "03/04/2024", false},
    };
    const std::string t = Make("esc_forms", "k integer, d date");
    const std::string thisYear = Today().substr(0, 4);
    Rowset expected;
    int k = 0;
    for (const Case& c : cases) {
        DateSetting(c.setting);
        const std::string insert =
            "insert into " + t + " values (" + std::to_string(++k) + ", date('" + std::string(c.text) + "'))";
        if (!c.read) {
            EXPECT_EQ("22007", StateOf(insert)) << c.setting << " " << c.text;
            continue;
        }
        EXPECT_EQ("", StateOf(insert)) << c.setting << " " << c.text;
        const bool noYear = std::string(c.text).size() == 5 && c.text[2] == '/';
        const bool withTime = std::string(c.text).find(':') != std::string::npos;
        expected.push_back(std::to_string(k) + "|" + (noYear ? thisYear : "2024") + "-03-04" +
                           (withTime ? " 10:20:30" : " 00:00:00"));
    }
    DateSetting("");
    EXPECT_EQ(expected, SecondRows("select k, d from " + t + " order by k"));
}

// ---------------------------------------------------------------------------------------------
// Scalar functions

// What a scalar function call gives: its text (NOW() and the like: its leading part, today's
// date where the text has "today"), the double it reads as where `number` is set (to the bit),
// and its SQL type (0: any text type).
struct FunctionCase {
    SQLUSMALLINT info;
    SQLUINTEGER bit;
    const char* call;
    const char* text;
    SQLSMALLINT type;
    double number = NAN;
};

const double kNoNumber = NAN;

// At least one case for every function of the four masks; a bit with none fails the test.
std::vector<FunctionCase> FunctionCases() {
    const SQLUSMALLINT S = SQL_STRING_FUNCTIONS, N = SQL_NUMERIC_FUNCTIONS, T = SQL_TIMEDATE_FUNCTIONS,
                       Y = SQL_SYSTEM_FUNCTIONS;
    return {
        {S, SQL_FN_STR_CONCAT, "{fn CONCAT('ab', 'cd')}", "abcd", 0},
        {S, SQL_FN_STR_LEFT, "{fn LEFT('abcd', 2)}", "ab", 0},
        {S, SQL_FN_STR_RIGHT, "{fn RIGHT('abcd', 2)}", "cd", 0},
        {S, SQL_FN_STR_LENGTH, "{fn LENGTH('ab  ')}", "2", SQL_INTEGER, 2},
        {S, SQL_FN_STR_LENGTH, "{fn LENGTH(' é ')}", "2", SQL_INTEGER, 2},
        {S, SQL_FN_STR_LCASE, "{fn LCASE('ÀÉÎ Ab')}", "àéî ab", 0},
        {S, SQL_FN_STR_UCASE, "{fn UCASE('éàé ab')}", "ÉÀÉ AB", 0},
        {S, SQL_FN_STR_LOCATE_2, "{fn LOCATE('z', 'abc')}", "0", SQL_INTEGER, 0},
        {S, SQL_FN_STR_LOCATE_2, "{fn LOCATE('c', 'ébcabc')}", "3", SQL_INTEGER, 3},
        {S, SQL_FN_STR_LOCATE, "{fn LOCATE('c', 'abcabc', 4)}", "6", SQL_INTEGER, 6},
        {S, SQL_FN_STR_BIT_LENGTH, "{fn BIT_LENGTH('é')}", "16", SQL_INTEGER, 16},
        {S, SQL_FN_STR_OCTET_LENGTH, "{fn OCTET_LENGTH('é')}", "2", SQL_INTEGER, 2},
        {S, SQL_FN_STR_CHAR_LENGTH, "{fn CHAR_LENGTH('éb  ')}", "4", SQL_INTEGER, 4},
        {S, SQL_FN_STR_CHARACTER_LENGTH, "{fn CHARACTER_LENGTH('éb')}", "2", SQL_INTEGER, 2},
        {N, SQL_FN_NUM_ABS, "{fn ABS(-3)}", "3", SQL_INTEGER, 3},
        {N, SQL_FN_NUM_ATAN, "{fn ATAN(1)}", nullptr, SQL_DOUBLE, std::atan(1.0)},
        {N, SQL_FN_NUM_COS, "{fn COS(0)}", "1", SQL_DOUBLE, 1},
        {N, SQL_FN_NUM_SIN, "{fn SIN(0)}", "0", SQL_DOUBLE, 0},
        {N, SQL_FN_NUM_EXP, "{fn EXP(1)}", nullptr, SQL_DOUBLE, std::exp(1.0)},
        {N, SQL_FN_NUM_LOG, "{fn LOG(100)}", nullptr, SQL_DOUBLE, std::log(100.0)},
        {N, SQL_FN_NUM_LOG10, "{fn LOG10(1000)}", "3", SQL_DOUBLE, 3},
        {N, SQL_FN_NUM_MOD, "{fn MOD(7, 3)}", "1", SQL_INTEGER, 1},
        {N, SQL_FN_NUM_SQRT, "{fn SQRT(16)}", "4", SQL_DOUBLE, 4},
        {N, SQL_FN_NUM_PI, "{fn PI()}", nullptr, SQL_DOUBLE, std::numbers::pi},
        {T, SQL_FN_TD_NOW, "{fn NOW()}", "today", SQL_TYPE_TIMESTAMP},
        {T, SQL_FN_TD_CURRENT_TIMESTAMP, "{fn CURRENT_TIMESTAMP()}", "today", SQL_TYPE_TIMESTAMP},
        {T, SQL_FN_TD_CURDATE, "{fn CURDATE()}", "today", SQL_TYPE_DATE},
        {T, SQL_FN_TD_CURRENT_DATE, "{fn CURRENT_DATE()}", "today", SQL_TYPE_DATE},
        {T, SQL_FN_TD_CURTIME, "{fn CURTIME()}", "", SQL_TYPE_TIME},
        {T, SQL_FN_TD_CURRENT_TIME, "{fn CURRENT_TIME()}", "", SQL_TYPE_TIME},
        {T, SQL_FN_TD_DAYOFMONTH, "{fn DAYOFMONTH({d '2024-03-04'})}", "4", SQL_INTEGER, 4},
        {T, SQL_FN_TD_MONTH, "{fn MONTH({ts '2024-03-04 10:20:30'})}", "3", SQL_INTEGER, 3},
        {T, SQL_FN_TD_QUARTER, "{fn QUARTER({d '2024-12-04'})}", "4", SQL_INTEGER, 4},
        {T, SQL_FN_TD_YEAR, "{fn YEAR({d '2024-03-04'})}", "2024", SQL_INTEGER, 2024},
        {T, SQL_FN_TD_WEEK, "{fn WEEK({d '2024-01-01'})}", "1", SQL_INTEGER, 1},
        {T, SQL_FN_TD_WEEK, "{fn WEEK({d '2024-03-04'})}", "10", SQL_INTEGER, 10},
        {T, SQL_FN_TD_WEEK, "{fn WEEK({d '2020-12-31'})}", "53", SQL_INTEGER, 53},
        {T, SQL_FN_TD_WEEK, "{fn WEEK({d '2021-01-03'})}", "53", SQL_INTEGER, 53},
        {T, SQL_FN_TD_WEEK, "{fn WEEK({d '2024-12-31'})}", "1", SQL_INTEGER, 1},
        {T, SQL_FN_TD_HOUR, "{fn HOUR({t '10:20:30'})}", "10", SQL_INTEGER, 10},
        {T, SQL_FN_TD_MINUTE, "{fn MINUTE({ts '2024-03-04 10:20:30'})}", "20", SQL_INTEGER, 20},
        {T, SQL_FN_TD_SECOND, "{fn SECOND({t '10:20:30'})}", "30", SQL_INTEGER, 30},
        {T, SQL_FN_TD_EXTRACT, "{fn EXTRACT(MONTH FROM {d '2024-03-04'})}", "3", SQL_INTEGER, 3},
        {Y, SQL_FN_SYS_USERNAME, "{fn USER()}", "tvuser", 0},
        {Y, SQL_FN_SYS_DBNAME, "{fn DATABASE()}", "database", 0},
        {Y, SQL_FN_SYS_IFNULL, "{fn IFNULL(NULL, 5)}", "5", SQL_INTEGER, 5},
    };
}

// Every function the four masks offer answers as ODBC defines it, and its value is stored so.
TEST_P(EscapeValues, EveryOfferedScalarFunctionGivesItsDefinedAnswer) {
    const std::vector<FunctionCase> cases = FunctionCases();
    const std::string t = Make("esc_fns", "k integer, s varchar(40), n float8");
    Rowset stored;
    int k = 0;
    for (SQLUSMALLINT info :
         {SQL_STRING_FUNCTIONS, SQL_NUMERIC_FUNCTIONS, SQL_TIMEDATE_FUNCTIONS, SQL_SYSTEM_FUNCTIONS}) {
        SQLUINTEGER mask = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, info, &mask, sizeof mask, nullptr)) << Diag(SQL_HANDLE_DBC, dbc);
        ASSERT_NE(0u, mask) << info;
        for (SQLUINTEGER bit = 1; bit; bit <<= 1) {
            if (!(mask & bit)) continue;
            bool tested = false;
            for (const FunctionCase& c : cases) {
                if (c.info != info || c.bit != bit) continue;
                tested = true;
                const Answer a = Ask(std::string("select ") + c.call);
                ASSERT_EQ("", a.state) << c.call;
                if (c.type) {
                    EXPECT_EQ(c.type, a.type) << c.call;
                } else {
                    EXPECT_TRUE(a.type == SQL_VARCHAR || a.type == SQL_CHAR || a.type == SQL_WVARCHAR) << c.call;
                }
                std::string want = c.text ? c.text : "";
                if (want == "today") want = Today();
                if (want == "database") want = Dsn();
                if (!std::isnan(c.number)) {
                    EXPECT_EQ(c.number, a.number) << c.call << " gave " << a.text;
                } else {
                    EXPECT_EQ(want, a.text.substr(0, want.size())) << c.call;
                }
                if (c.text && std::string(c.text) != "today" && *c.text) {
                    // Stored where it belongs, and read back so.
                    const bool number = !std::isnan(c.number);
                    MustText("insert into " + t + " (k, " + (number ? "n" : "s") + ") values (" + std::to_string(++k) +
                             ", " + c.call + ")");
                    stored.push_back(std::to_string(k) + "|" + (number ? "-|" : "") + want + (number ? "" : "|-"));
                }
            }
            EXPECT_TRUE(tested) << "offered but untested: info " << info << " bit 0x" << std::hex << bit;
        }
    }
    EXPECT_EQ(stored, SecondRows("select k, s, n from " + t + " order by k"));
}

// LOCATE's arguments are bound in the order the application wrote them.
TEST_P(EscapeValues, LocateTakesItsMarkersInOrder) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"select {fn LOCATE(?, ?)}", SQL_NTS)) << Diag();
    char what[] = "c", where[] = "abcabc";
    SQLLEN whatLen = SQL_NTS, whereLen = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, what, sizeof what, &whatLen));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, where,
                                            sizeof where, &whereLen));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQLINTEGER at = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_LONG, &at, 0, nullptr)) << Diag();
    EXPECT_EQ(3, at);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

// The engine's own case functions know the case of letters beyond ASCII.
TEST_P(EscapeValues, UpperAndLowerChangeTheCaseOfEveryLetter) {
    const std::string t = Make("esc_case", "k integer, v varchar(40), nv nvarchar(40)");
    MustText("insert into " + t + " values (1, 'Éa àÀ ÿ ß Жж Σσ', N'Éa àÀ ÿ ß Жж Σσ')");
    Must("insert into " + t + " select 2, upper(v), uppercase(nv) from " + t + " where k = 1");
    Must("insert into " + t + " select 3, lower(v), lowercase(nv) from " + t + " where k = 1");
    // ß has no single upper-case letter: it stays.
    const Rowset want = {"1|Éa àÀ ÿ ß Жж Σσ|Éa àÀ ÿ ß Жж Σσ", "2|ÉA ÀÀ Ÿ ß ЖЖ ΣΣ|ÉA ÀÀ Ÿ ß ЖЖ ΣΣ",
                         "3|éa àà ÿ ß жж σσ|éa àà ÿ ß жж σσ"};
    SQLHSTMT h = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, SecondConnection(), &h));
    EXPECT_EQ(want, RowsOn(h, "select k, v, nv from " + t + " order by k"));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// ---------------------------------------------------------------------------------------------
// CONVERT

// A source column of each SQL type the conversion masks name, the ODBC type name of a target,
// and the kind of value each holds.
struct ConvertSource {
    SQLUSMALLINT info;
    const char* column;
};
struct ConvertTarget {
    SQLUINTEGER bit;
    const char* name;
    SQLSMALLINT type;     // described so
    SQLSMALLINT synonym;  // or so: NUMERIC is DECIMAL and FLOAT is DOUBLE to the server
    const char* column;   // a column of the type, and its declaration
};

const ConvertSource kSources[] = {
    {SQL_CONVERT_BIGINT, "bi"},        {SQL_CONVERT_BIT, "bt"},       {SQL_CONVERT_CHAR, "ch"},
    {SQL_CONVERT_DATE, "da"},          {SQL_CONVERT_DECIMAL, "de"},   {SQL_CONVERT_DOUBLE, "db"},
    {SQL_CONVERT_FLOAT, "db"},         {SQL_CONVERT_INTEGER, "it"},   {SQL_CONVERT_LONGVARCHAR, "lv"},
    {SQL_CONVERT_NUMERIC, "de"},       {SQL_CONVERT_REAL, "re"},      {SQL_CONVERT_SMALLINT, "si"},
    {SQL_CONVERT_TIME, "tm"},          {SQL_CONVERT_TIMESTAMP, "ts"}, {SQL_CONVERT_TINYINT, "ti"},
    {SQL_CONVERT_VARCHAR, "vc"},       {SQL_CONVERT_WCHAR, "wc"},     {SQL_CONVERT_WLONGVARCHAR, "wl"},
    {SQL_CONVERT_WVARCHAR, "wv"},      {SQL_CONVERT_BINARY, "by"},    {SQL_CONVERT_VARBINARY, "vb"},
    {SQL_CONVERT_LONGVARBINARY, "lb"},
};

const ConvertTarget kTargets[] = {
    {SQL_CVT_CHAR, "SQL_CHAR", SQL_CHAR, SQL_CHAR, "c_ch char(30)"},
    {SQL_CVT_NUMERIC, "SQL_NUMERIC", SQL_NUMERIC, SQL_DECIMAL, "c_nu decimal(31,10)"},
    {SQL_CVT_DECIMAL, "SQL_DECIMAL", SQL_DECIMAL, SQL_DECIMAL, "c_de decimal(31,10)"},
    {SQL_CVT_INTEGER, "SQL_INTEGER", SQL_INTEGER, SQL_INTEGER, "c_it integer"},
    {SQL_CVT_SMALLINT, "SQL_SMALLINT", SQL_SMALLINT, SQL_SMALLINT, "c_si smallint"},
    {SQL_CVT_FLOAT, "SQL_FLOAT", SQL_FLOAT, SQL_DOUBLE, "c_fl float8"},
    {SQL_CVT_REAL, "SQL_REAL", SQL_REAL, SQL_REAL, "c_re float4"},
    {SQL_CVT_DOUBLE, "SQL_DOUBLE", SQL_DOUBLE, SQL_DOUBLE, "c_db float8"},
    {SQL_CVT_VARCHAR, "SQL_VARCHAR", SQL_VARCHAR, SQL_VARCHAR, "c_vc varchar(40)"},
    {SQL_CVT_LONGVARCHAR, "SQL_LONGVARCHAR", SQL_LONGVARCHAR, SQL_LONGVARCHAR, "c_lv long varchar"},
    {SQL_CVT_BINARY, "SQL_BINARY", SQL_BINARY, SQL_BINARY, "c_by byte(2)"},
    {SQL_CVT_VARBINARY, "SQL_VARBINARY", SQL_VARBINARY, SQL_VARBINARY, "c_vb varbyte(40)"},
    {SQL_CVT_BIT, "SQL_BIT", SQL_BIT, SQL_BIT, "c_bt boolean"},
    {SQL_CVT_TINYINT, "SQL_TINYINT", SQL_TINYINT, SQL_TINYINT, "c_ti integer1"},
    {SQL_CVT_BIGINT, "SQL_BIGINT", SQL_BIGINT, SQL_BIGINT, "c_bi bigint"},
    {SQL_CVT_DATE, "SQL_DATE", SQL_TYPE_DATE, SQL_TYPE_DATE, "c_da ansidate"},
    {SQL_CVT_TIME, "SQL_TIME", SQL_TYPE_TIME, SQL_TYPE_TIME, "c_tm time(0)"},
    {SQL_CVT_TIMESTAMP, "SQL_TIMESTAMP", SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "c_ts timestamp(0)"},
    {SQL_CVT_LONGVARBINARY, "SQL_LONGVARBINARY", SQL_LONGVARBINARY, SQL_LONGVARBINARY, "c_lb long byte"},
    {SQL_CVT_WCHAR, "SQL_WCHAR", SQL_WCHAR, SQL_WCHAR, "c_wc nchar(30)"},
    {SQL_CVT_WLONGVARCHAR, "SQL_WLONGVARCHAR", SQL_WLONGVARCHAR, SQL_WLONGVARCHAR, "c_wl long nvarchar"},
    {SQL_CVT_WVARCHAR, "SQL_WVARCHAR", SQL_WVARCHAR, SQL_WVARCHAR, "c_wv nvarchar(40)"},
};

// A value read as text without what a fixed length pads it with: blanks, or the zero bytes of
// a fixed binary (in hexadecimal digits) beyond the two of the sources.
std::string Unpadded(std::string text, bool binary) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (binary && text.size() > 4 && text.compare(text.size() - 2, 2, "00") == 0) text.resize(text.size() - 2);
    return text;
}

bool BinarySource(SQLUSMALLINT info) {
    return info == SQL_CONVERT_BINARY || info == SQL_CONVERT_VARBINARY || info == SQL_CONVERT_LONGVARBINARY;
}
bool DateTarget(SQLUINTEGER bit) { return bit == SQL_CVT_DATE || bit == SQL_CVT_TIME || bit == SQL_CVT_TIMESTAMP; }
bool TextTarget(SQLUINTEGER bit) {
    return bit == SQL_CVT_CHAR || bit == SQL_CVT_VARCHAR || bit == SQL_CVT_LONGVARCHAR || bit == SQL_CVT_WCHAR ||
           bit == SQL_CVT_WVARCHAR || bit == SQL_CVT_WLONGVARCHAR;
}

// Every pair the masks offer converts to a value of the target type, described so, and stored
// so; a date or time target reads the second row, whose texts are dates.
TEST_P(EscapeValues, EveryOfferedConversionGivesItsTargetType) {
    const std::string src =
        Make("esc_src",
             "k integer, bi bigint, bt boolean, ch char(12), da ansidate, de decimal(10,2), db float8, it integer, "
             "lv long varchar, re float4, si smallint, tm time(0), ts timestamp(0), ti integer1, vc varchar(20), "
             "wc nchar(12), wl long nvarchar, wv nvarchar(20), by byte(2), vb varbyte(4), lb long byte");
    Must("insert into " + src +
         " values (1, 1, true, '1', '2024-03-04', 1.00, 1, 1, '1', 1, 1, '10:20:30', '2024-03-04 10:20:30', 1, '1', "
         "N'1', N'1', N'1', X'4142', X'4142', X'4142')");
    Must("insert into " + src +
         " values (2, 1, true, '2024-03-04', '2024-03-04', 1.00, 1, 1, '2024-03-04', 1, 1, '10:20:30', "
         "'2024-03-04 10:20:30', 1, '2024-03-04 10:20:30', N'2024-03-04', N'2024-03-04 10:20:30', "
         "N'2024-03-04 10:20:30', X'4142', X'4142', X'4142')");
    std::string columns = "k integer";
    for (const ConvertTarget& to : kTargets) columns += std::string(", ") + to.column;
    const std::string out = Make("esc_cvt", columns);
    auto name = [](const ConvertTarget& to) {
        const std::string c = to.column;
        return c.substr(0, c.find(' '));
    };
    struct Stored {
        int k;
        std::string column, what, text;
    };
    std::vector<Stored> kept;
    int k = 0;
    for (const ConvertSource& from : kSources) {
        SQLUINTEGER mask = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, from.info, &mask, sizeof mask, nullptr)) << Diag(SQL_HANDLE_DBC, dbc);
        if (!GetParam().wide) {
            EXPECT_EQ(0u, mask & (SQL_CVT_WCHAR | SQL_CVT_WVARCHAR | SQL_CVT_WLONGVARCHAR)) << from.column;
        }
        for (const ConvertTarget& to : kTargets) {
            if (!(mask & to.bit)) continue;
            const std::string what = std::string(from.column) + " to " + to.name;
            const int row = DateTarget(to.bit) || (TextTarget(to.bit) && from.info == SQL_CONVERT_TIMESTAMP) ? 2 : 1;
            const std::string call = "{fn CONVERT(" + std::string(from.column) + ", " + to.name + ")}";
            const Answer a = Ask("select " + call + " from " + src + " where k = " + std::to_string(row));
            ASSERT_EQ("", a.state) << what;
            EXPECT_TRUE(a.type == to.type || a.type == to.synonym) << what << " described as " << a.type;
            const std::string text = Unpadded(a.text, to.bit == SQL_CVT_BINARY);
            if (to.bit == SQL_CVT_DATE) {
                EXPECT_EQ("2024-03-04", text) << what;
            } else if (to.bit == SQL_CVT_TIME) {
                EXPECT_EQ("10:20:30", text) << what;
            } else if (to.bit == SQL_CVT_TIMESTAMP && from.info == SQL_CONVERT_TIME) {
                // A time's date as a timestamp is the current date.
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                char today[16];
                std::strftime(today, sizeof today, "%Y-%m-%d", &local);
                EXPECT_EQ(std::string(today) + " 10:20:30", text.substr(0, 19)) << what;
            } else if (to.bit == SQL_CVT_TIMESTAMP) {
                const bool clock = from.info == SQL_CONVERT_TIMESTAMP || from.info == SQL_CONVERT_VARCHAR ||
                                   from.info == SQL_CONVERT_WVARCHAR || from.info == SQL_CONVERT_WLONGVARCHAR;
                EXPECT_EQ(clock ? "2024-03-04 10:20:30" : "2024-03-04 00:00:00", text.substr(0, 19)) << what;
            } else if (TextTarget(to.bit) && (from.info == SQL_CONVERT_DATE || from.info == SQL_CONVERT_TIMESTAMP)) {
                EXPECT_EQ(from.info == SQL_CONVERT_DATE ? "2024-03-04" : "2024-03-04 10:20:30", text.substr(0, 19))
                    << what;
            } else if (from.info == SQL_CONVERT_TIME) {
                EXPECT_EQ("10:20:30", text) << what;
            } else if (BinarySource(from.info)) {
                // The bytes as they are; as text, or in hexadecimal digits as binary reads as text.
                EXPECT_EQ(TextTarget(to.bit) ? "AB" : "4142", text) << what;
            } else {
                EXPECT_EQ(1.0, std::strtod(text.c_str(), nullptr)) << what << " gave " << a.text;
            }
            Must("insert into " + out + " (k, " + name(to) + ") select " + std::to_string(++k) + ", " + call +
                 " from " + src + " where k = " + std::to_string(row));
            kept.push_back({k, name(to), what, text});
        }
    }
    EXPECT_LT(0, k) << "no conversion offered";
    for (const Stored& one : kept) {
        Rowset rows = SecondRows("select " + one.column + " from " + out + " where k = " + std::to_string(one.k));
        if (!rows.empty()) rows[0] = Unpadded(rows[0], false);
        EXPECT_EQ(Rowset{one.text}, rows) << one.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, EscapeValues, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
