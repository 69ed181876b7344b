// ODBC's conversion tables for timestamps and intervals, each written once as a model and run
// against the driver through the Driver Manager for both builds: a timestamp read as a date or a
// time (01S07 where a part that is not zero is dropped), a C timestamp sent to a date or a time
// column (22008 where it would be cut), an interval read as another interval type (01S07 for a
// trailing field dropped, 22015 for a leading field too wide, 07006 across the two families), an
// interval read as a number or another C type (07006 from two fields), and a number sent to an
// interval of one field.
#include <cstring>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

using DatetimeTables = ResultsTest;

// ---- a timestamp into the C date, time and timestamp structures --------------------------------

// The model: the structure holds the fields it has; a date drops the time of day, a time the date
// and the fraction, and dropping a part that is not zero is 01S07 ("Fractional truncation").
Answer ModelTimestampRead(const SQL_TIMESTAMP_STRUCT& ts, SQLSMALLINT cType, unsigned char* expected, SQLLEN* length) {
    switch (cType) {
        case SQL_C_TYPE_DATE:
        case SQL_C_DATE: {
            const SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
            std::memcpy(expected, &d, sizeof d);
            *length = sizeof d;
            const bool cut = ts.hour || ts.minute || ts.second || ts.fraction;
            return cut ? Answer{SQL_SUCCESS_WITH_INFO, "01S07"} : Answer{SQL_SUCCESS, ""};
        }
        case SQL_C_TYPE_TIME:
        case SQL_C_TIME: {
            const SQL_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
            std::memcpy(expected, &t, sizeof t);
            *length = sizeof t;
            return ts.fraction ? Answer{SQL_SUCCESS_WITH_INFO, "01S07"} : Answer{SQL_SUCCESS, ""};
        }
        default:
            std::memcpy(expected, &ts, sizeof ts);
            *length = sizeof ts;
            return {SQL_SUCCESS, ""};
    }
}

struct TimestampRow {
    const char* literal;
    SQL_TIMESTAMP_STRUCT value;
};

// Midnight, a time of day, a fraction alone, a second alone; the first and last days of the range
// and a leap day.
const TimestampRow kTimestamps[] = {
    {"2024-02-29 00:00:00", {2024, 2, 29, 0, 0, 0, 0}},
    {"2024-02-29 10:20:30", {2024, 2, 29, 10, 20, 30, 0}},
    {"2000-01-01 00:00:00.5", {2000, 1, 1, 0, 0, 0, 500000000}},
    {"0001-01-01 00:00:01", {1, 1, 1, 0, 0, 1, 0}},
    {"9999-12-31 23:59:59.999999", {9999, 12, 31, 23, 59, 59, 999999000}},
    {"1900-02-28 12:00:00.000001", {1900, 2, 28, 12, 0, 0, 1000}},
};

const SQLSMALLINT kDateTimeTargets[] = {SQL_C_TYPE_DATE, SQL_C_DATE,           SQL_C_TYPE_TIME,
                                        SQL_C_TIME,      SQL_C_TYPE_TIMESTAMP, SQL_C_TIMESTAMP};

// Every timestamp into every structure, by SQLGetData and by a bound column's fetch.
TEST_P(DatetimeTables, ATimestampReadAsADateOrATimeWarnsOfWhatItDrops) {
    const std::string t = Make("tsread", "k integer, ts timestamp(6)");
    for (size_t k = 0; k < std::size(kTimestamps); ++k)
        Must("insert into " + t + " values (" + std::to_string(k) + ", timestamp '" + kTimestamps[k].literal + "')");
    for (size_t k = 0; k < std::size(kTimestamps); ++k) {
        const std::string select = "select ts from " + t + " where k = " + std::to_string(k);
        for (SQLSMALLINT cType : kDateTimeTargets) {
            SCOPED_TRACE(testing::Message() << kTimestamps[k].literal << " as C type " << cType);
            alignas(8) unsigned char expected[16] = {};
            SQLLEN expectedLength = 0;
            const Answer model = ModelTimestampRead(kTimestamps[k].value, cType, expected, &expectedLength);
            for (bool bound : {false, true}) {
                alignas(8) unsigned char got[16] = {};
                SQLLEN length = kPoison();
                if (bound) {
                    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, cType, got, sizeof got, &length));
                }
                ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
                SQLRETURN rc = SQLFetch(stmt);
                if (!bound) {
                    ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
                    rc = SQLGetData(stmt, 1, cType, got, sizeof got, &length);
                }
                EXPECT_EQ(model, AnswerOf(rc, stmt)) << (bound ? "bound" : "SQLGetData");
                EXPECT_EQ(expectedLength, length);
                EXPECT_EQ(0, std::memcmp(expected, got, size_t(expectedLength)));
                SQLFreeStmt(stmt, SQL_CLOSE);
                SQLFreeStmt(stmt, SQL_UNBIND);
            }
        }
    }
}

// ---- a C timestamp (or its text) sent to a date or a time column -------------------------------

// The model: a date column takes a timestamp whose time is midnight, a time column one without a
// fraction; anything else would be cut and is refused with "Date overflow", nothing stored. The
// driver's 22008 reaches an ODBC 3 application as 22007, as every 22008 of the driver does.
Answer ModelTimestampSend(const SQL_TIMESTAMP_STRUCT& ts, SQLSMALLINT sqlType) {
    const bool cut = sqlType == SQL_TYPE_DATE ? ts.hour || ts.minute || ts.second || ts.fraction : ts.fraction != 0;
    return cut ? Answer{SQL_ERROR, "22007"} : Answer{SQL_SUCCESS, ""};
}

// The text a column of the type holds of the timestamp.
std::string StoredText(const SQL_TIMESTAMP_STRUCT& ts, SQLSMALLINT sqlType) {
    char buf[32];
    if (sqlType == SQL_TYPE_DATE)
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", ts.year, ts.month, ts.day);
    else
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", ts.hour, ts.minute, ts.second);
    return buf;
}

TEST_P(DatetimeTables, ATimestampSentToADateOrATimeColumnIsRefusedWhereItWouldBeCut) {
    struct Target {
        SQLSMALLINT sqlType;
        const char* column;
    };
    const Target targets[] = {{SQL_TYPE_DATE, "d"}, {SQL_TYPE_TIME, "t"}};
    const std::string t = Make("tssend", "k integer, d ansidate, t time(0)");
    int key = 0;
    for (const TimestampRow& row : kTimestamps) {
        for (const Target& target : targets) {
            // The structure and its escape, narrow and wide. (A plain text goes to the server as
            // it is.)
            for (SQLSMALLINT cType : {SQL_C_TYPE_TIMESTAMP, SQL_C_CHAR, SQL_C_WCHAR}) {
                SCOPED_TRACE(testing::Message() << row.literal << " as C type " << cType << " into " << target.column);
                ++key;
                const std::string insert =
                    "insert into " + t + " (k, " + target.column + ") values (" + std::to_string(key) + ", ?)";
                SQL_TIMESTAMP_STRUCT ts = row.value;
                std::string text = std::string("{ts '") + row.literal + "'}";
                std::u16string wide = Utf16(text);
                SQLLEN ind = SQLLEN(sizeof ts);
                void* value = &ts;
                if (cType == SQL_C_CHAR) ind = SQLLEN(text.size()), value = text.data();
                if (cType == SQL_C_WCHAR) ind = SQLLEN(2 * wide.size()), value = wide.data();
                ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, cType, target.sqlType,
                                                        cType == SQL_C_TYPE_TIMESTAMP ? 26 : 0, 0, value, ind, &ind))
                    << Diag();
                const Answer model = ModelTimestampSend(row.value, target.sqlType);
                EXPECT_EQ(model, AnswerOf(SQLExecDirect(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS), stmt));
                SQLFreeStmt(stmt, SQL_CLOSE);
                SQLFreeStmt(stmt, SQL_RESET_PARAMS);
                const std::vector<std::string> stored = RowsOn(
                    stmt, std::string("select ") + target.column + " from " + t + " where k = " + std::to_string(key));
                if (model.rc == SQL_SUCCESS) {
                    EXPECT_EQ(std::vector<std::string>{StoredText(row.value, target.sqlType)}, stored);
                } else {
                    EXPECT_TRUE(stored.empty()) << stored.front();
                }
            }
        }
    }
}

// ---- an interval read as another interval type -------------------------------------------------

struct IntervalType {
    SQLSMALLINT cType;
    const char* fields;  // Y year, M month, D day, H hour, I minute, S second; leading first
};

const IntervalType kIntervalTypes[] = {
    {SQL_C_INTERVAL_YEAR, "Y"},
    {SQL_C_INTERVAL_MONTH, "M"},
    {SQL_C_INTERVAL_YEAR_TO_MONTH, "YM"},
    {SQL_C_INTERVAL_DAY, "D"},
    {SQL_C_INTERVAL_HOUR, "H"},
    {SQL_C_INTERVAL_MINUTE, "I"},
    {SQL_C_INTERVAL_SECOND, "S"},
    {SQL_C_INTERVAL_DAY_TO_HOUR, "DH"},
    {SQL_C_INTERVAL_DAY_TO_MINUTE, "DHI"},
    {SQL_C_INTERVAL_DAY_TO_SECOND, "DHIS"},
    {SQL_C_INTERVAL_HOUR_TO_MINUTE, "HI"},
    {SQL_C_INTERVAL_HOUR_TO_SECOND, "HIS"},
    {SQL_C_INTERVAL_MINUTE_TO_SECOND, "IS"},
};

bool YearMonth(const char* fields) { return fields[0] == 'Y' || fields[0] == 'M'; }

// A field's size in the family's smallest unit (months, seconds), and its range below the
// leading place.
unsigned long long UnitOf(char f) {
    switch (f) {
        case 'Y':
            return 12;
        case 'D':
            return 86400;
        case 'H':
            return 3600;
        case 'I':
            return 60;
        default:
            return 1;
    }
}
unsigned long long RangeOf(char f) { return f == 'M' ? 12 : f == 'H' ? 24 : 60; }

SQLUINTEGER& Field(SQL_INTERVAL_STRUCT& iv, char f) {
    switch (f) {
        case 'Y':
            return iv.intval.year_month.year;
        case 'M':
            return iv.intval.year_month.month;
        case 'D':
            return iv.intval.day_second.day;
        case 'H':
            return iv.intval.day_second.hour;
        case 'I':
            return iv.intval.day_second.minute;
        default:
            return iv.intval.day_second.second;
    }
}

// The model: a value of one family goes into every type of its family, the leading field taking
// all above the next (22015 beyond nine digits), 01S07 when the last field leaves a part that is not
// zero; into the other family's types it does not go (07006).
Answer ModelIntervalRead(bool negative, unsigned long long total, const IntervalType& to, SQL_INTERVAL_STRUCT* out) {
    out->interval_type = SQLINTERVAL(to.cType - SQL_C_INTERVAL_YEAR + SQL_IS_YEAR);
    out->interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    bool cut = false;
    for (const char* f = to.fields; *f; ++f) {
        unsigned long long v = total / UnitOf(*f);
        if (f == to.fields && v > 999999999ull) return {SQL_ERROR, "22015"};
        if (f != to.fields) v %= RangeOf(*f);
        Field(*out, *f) = SQLUINTEGER(v);
        if (!f[1]) cut = total % UnitOf(*f) != 0;
    }
    return cut ? Answer{SQL_SUCCESS_WITH_INFO, "01S07"} : Answer{SQL_SUCCESS, ""};
}

struct IntervalRow {
    const char* literal;
    bool negative;
    unsigned long long total;  // months or seconds
};

TEST_P(DatetimeTables, AnIntervalReadsAsEveryIntervalTypeOfItsFamily) {
    const std::string t = Make("ivread", "k integer, ym interval year to month, ds interval day to second");
    const IntervalRow yearMonths[] = {{"0-00", false, 0},  {"3-00", false, 36}, {"3-07", false, 43},
                                      {"-2-11", true, 35}, {"0-05", false, 5},  {"9999-11", false, 9999ull * 12 + 11}};
    const IntervalRow dayTimes[] = {
        {"0 00:00:00", false, 0},
        {"2 00:00:00", false, 2 * 86400},
        {"2 03:00:00", false, 2 * 86400 + 3 * 3600},
        {"2 03:04:00", false, 2 * 86400 + 3 * 3600 + 4 * 60},
        {"-1 02:03:04", true, 86400 + 2 * 3600 + 3 * 60 + 4},
        {"0 00:00:59", false, 59},
        {"3652047 23:59:59", false, 3652047ull * 86400 + 23 * 3600 + 59 * 60 + 59},
    };
    struct Column {
        const char* name;
        const IntervalRow* rows;
        size_t count;
    };
    const Column columns[] = {{"ym", yearMonths, std::size(yearMonths)}, {"ds", dayTimes, std::size(dayTimes)}};
    int key = 0;
    for (const Column& column : columns) {
        for (size_t r = 0; r < column.count; ++r) {
            const IntervalRow& row = column.rows[r];
            ++key;
            Must("insert into " + t + " (k, " + column.name + ") values (" + std::to_string(key) + ", '" + row.literal +
                 "')");
            const std::string select =
                std::string("select ") + column.name + " from " + t + " where k = " + std::to_string(key);
            for (const IntervalType& to : kIntervalTypes) {
                SCOPED_TRACE(testing::Message() << column.name << " " << row.literal << " as C type " << to.cType);
                SQL_INTERVAL_STRUCT expected;
                std::memset(&expected, 0, sizeof expected);
                Answer model{SQL_ERROR, "07006"};
                if (YearMonth(to.fields) == (column.name[0] == 'y'))
                    model = ModelIntervalRead(row.negative, row.total, to, &expected);
                for (bool bound : {false, true}) {
                    SQL_INTERVAL_STRUCT got;
                    std::memset(&got, 0, sizeof got);
                    SQLLEN length = kPoison();
                    if (bound) {
                        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, to.cType, &got, sizeof got, &length));
                    }
                    ASSERT_EQ(SQL_SUCCESS, Exec(select)) << Diag();
                    SQLRETURN rc = SQLFetch(stmt);
                    if (!bound) {
                        ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
                        rc = SQLGetData(stmt, 1, to.cType, &got, sizeof got, &length);
                    }
                    EXPECT_EQ(model, AnswerOf(rc, stmt)) << (bound ? "bound" : "SQLGetData");
                    if (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(model.rc)) {
                        EXPECT_EQ(SQLLEN(sizeof got), length);
                        EXPECT_EQ(0, std::memcmp(&expected, &got, sizeof got));
                    }
                    SQLFreeStmt(stmt, SQL_CLOSE);
                    SQLFreeStmt(stmt, SQL_UNBIND);
                }
            }
        }
    }
}

// ---- an interval read as, and sent from, another C type --------------------------------------

// The model: an interval goes into text and bytes as its text; into an exact number only from an
// interval of one field, which neither of the server's types is; into nothing else (07006).
Answer ModelIntervalIntoOther(SQLSMALLINT cType) {
    switch (cType) {
        case SQL_C_CHAR:
        case SQL_C_WCHAR:
        case SQL_C_BINARY:
            return {SQL_SUCCESS, ""};
        default:
            return {SQL_ERROR, "07006"};
    }
}

TEST_P(DatetimeTables, AnIntervalOfTwoFieldsReadsAsTextOnly) {
    const std::string t = Make("ivother", "ym interval year to month, ds interval day to second");
    Must("insert into " + t + " values ('3-07', '2 03:04:05')");
    const SQLSMALLINT targets[] = {
        SQL_C_CHAR,  SQL_C_WCHAR,     SQL_C_BINARY,    SQL_C_STINYINT,       SQL_C_UTINYINT, SQL_C_SSHORT, SQL_C_USHORT,
        SQL_C_SLONG, SQL_C_ULONG,     SQL_C_SBIGINT,   SQL_C_UBIGINT,        SQL_C_NUMERIC,  SQL_C_FLOAT,  SQL_C_DOUBLE,
        SQL_C_BIT,   SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, SQL_C_GUID};
    for (const char* column : {"ym", "ds"}) {
        for (SQLSMALLINT cType : targets) {
            SCOPED_TRACE(testing::Message() << column << " as C type " << cType);
            for (bool bound : {false, true}) {
                alignas(16) unsigned char got[64] = {};
                SQLLEN length = kPoison();
                if (bound) {
                    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, cType, got, sizeof got, &length));
                }
                ASSERT_EQ(SQL_SUCCESS, Exec(std::string("select ") + column + " from " + t)) << Diag();
                SQLRETURN rc = SQLFetch(stmt);
                if (!bound) {
                    ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
                    rc = SQLGetData(stmt, 1, cType, got, sizeof got, &length);
                }
                EXPECT_EQ(ModelIntervalIntoOther(cType), AnswerOf(rc, stmt)) << (bound ? "bound" : "SQLGetData");
                if (cType == SQL_C_CHAR && SQL_SUCCEEDED(rc)) {
                    EXPECT_STREQ(column[0] == 'y' ? "3-07" : "2 03:04:05", reinterpret_cast<char*>(got));
                }
                SQLFreeStmt(stmt, SQL_CLOSE);
                SQLFreeStmt(stmt, SQL_UNBIND);
            }
        }
    }
}

// A number sent to an interval SQL type: into one of a single field it is that field's count, so
// the value is the number times the field's unit (months, seconds); a fraction is cut, a count
// beyond nine digits is 22015. Into an interval of two fields, or from an approximate number or
// any other C type, it does not go (07006, when it is bound).
struct NumberToInterval {
    SQLSMALLINT sqlType;
    unsigned long long unit;  // of the field, in months or seconds
};

const NumberToInterval kIntervalSends[] = {
    {SQL_INTERVAL_YEAR, 12},         {SQL_INTERVAL_MONTH, 1},         {SQL_INTERVAL_DAY, 86400},
    {SQL_INTERVAL_HOUR, 3600},       {SQL_INTERVAL_MINUTE, 60},       {SQL_INTERVAL_SECOND, 1},
    {SQL_INTERVAL_YEAR_TO_MONTH, 0}, {SQL_INTERVAL_DAY_TO_SECOND, 0}, {SQL_INTERVAL_HOUR_TO_MINUTE, 0},
};

bool YearMonthSqlType(SQLSMALLINT sqlType) {
    return sqlType == SQL_INTERVAL_YEAR || sqlType == SQL_INTERVAL_MONTH || sqlType == SQL_INTERVAL_YEAR_TO_MONTH;
}

// The server's text of an interval of `total` months or seconds.
std::string IntervalText(bool yearMonth, bool negative, unsigned long long total) {
    char buf[64];
    const char* sign = negative && total ? "-" : "";
    if (yearMonth)
        std::snprintf(buf, sizeof buf, "%s%llu-%02llu", sign, total / 12, total % 12);
    else
        std::snprintf(buf, sizeof buf, "%s%llu %02llu:%02llu:%02llu", sign, total / 86400, total % 86400 / 3600,
                      total % 3600 / 60, total % 60);
    return buf;
}

struct SentNumber {
    SQLSMALLINT cType;
    long long whole;      // the value's whole part
    const char* numeric;  // SQL_C_NUMERIC: its digits and scale below
    SQLSCHAR scale;
};

TEST_P(DatetimeTables, ANumberSentToAnIntervalOfOneFieldCountsThatField) {
    const std::string t = Make("ivsend", "k integer, ym interval year to month, ds interval day to second");
    const SentNumber numbers[] = {
        {SQL_C_SLONG, 0, nullptr, 0},           {SQL_C_SLONG, 5, nullptr, 0},
        {SQL_C_SLONG, -5, nullptr, 0},          {SQL_C_SLONG, 30, nullptr, 0},
        {SQL_C_SLONG, 17, nullptr, 0},          {SQL_C_STINYINT, -100, nullptr, 0},
        {SQL_C_USHORT, 65535, nullptr, 0},      {SQL_C_SBIGINT, 1000000000, nullptr, 0},
        {SQL_C_SBIGINT, 999999999, nullptr, 0}, {SQL_C_NUMERIC, 1, "15", 1},
        {SQL_C_NUMERIC, 2000, "2000", 0},       {SQL_C_DOUBLE, 5, nullptr, 0},
        {SQL_C_FLOAT, 5, nullptr, 0},           {SQL_C_BIT, 1, nullptr, 0},
    };
    int key = 0;
    for (const NumberToInterval& to : kIntervalSends) {
        const bool yearMonth = YearMonthSqlType(to.sqlType);
        for (const SentNumber& n : numbers) {
            SCOPED_TRACE(testing::Message()
                         << "C type " << n.cType << " value " << n.whole << " into SQL type " << to.sqlType);
            ++key;
            alignas(16) unsigned char value[32] = {};
            auto put = [&value](auto v) { std::memcpy(value, &v, sizeof v); };
            switch (n.cType) {
                case SQL_C_SLONG:
                    put(SQLINTEGER(n.whole));
                    break;
                case SQL_C_STINYINT:
                    put(SQLSCHAR(n.whole));
                    break;
                case SQL_C_USHORT:
                    put(SQLUSMALLINT(n.whole));
                    break;
                case SQL_C_SBIGINT:
                    put(SQLBIGINT(n.whole));
                    break;
                case SQL_C_NUMERIC:
                    put(NumericOf(n.numeric, 10, n.scale));
                    break;
                case SQL_C_DOUBLE:
                    put(double(n.whole));
                    break;
                case SQL_C_FLOAT:
                    put(float(n.whole));
                    break;
                default:
                    put(static_cast<unsigned char>(n.whole));
                    break;
            }
            const bool exact = n.cType != SQL_C_DOUBLE && n.cType != SQL_C_FLOAT && n.cType != SQL_C_BIT;
            const bool converts = exact && to.unit != 0;
            SQLLEN ind = 0;
            const SQLRETURN bound =
                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, n.cType, to.sqlType, 0, 0, value, sizeof value, &ind);
            if (!converts) {
                EXPECT_EQ((Answer{SQL_ERROR, "07006"}), AnswerOf(bound, stmt));
                SQLFreeStmt(stmt, SQL_RESET_PARAMS);
                continue;
            }
            ASSERT_EQ(SQL_SUCCESS, bound) << Diag();
            const unsigned long long count = static_cast<unsigned long long>(n.whole < 0 ? -n.whole : n.whole);
            const unsigned long long total = count * to.unit;
            // Past nine digits in the field, or past the server's own range (9999 years, 3652047
            // days), the value overflows.
            const bool overflow =
                count > 999999999ull || (yearMonth ? total > 9999ull * 12 + 11 : total >= 3652048ull * 86400);
            const Answer model = overflow ? Answer{SQL_ERROR, "22015"} : Answer{SQL_SUCCESS, ""};
            const std::string column = yearMonth ? "ym" : "ds";
            const std::string insert =
                "insert into " + t + " (k, " + column + ") values (" + std::to_string(key) + ", ?)";
            EXPECT_EQ(model, AnswerOf(SQLExecDirect(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS), stmt));
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            const std::vector<std::string> stored =
                RowsOn(stmt, "select " + column + " from " + t + " where k = " + std::to_string(key));
            if (model.rc != SQL_SUCCESS) {
                EXPECT_TRUE(stored.empty());
                continue;
            }
            EXPECT_EQ(std::vector<std::string>{IntervalText(yearMonth, n.whole < 0, total)}, stored);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, DatetimeTables, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
