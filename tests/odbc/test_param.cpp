// Type tables and the value routines of the parameter side.
#include "tests/odbc/datapath_fixture.h"
#include "tests/support/number_edges.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(TypeTables, DefaultCType) {
    struct Case {
        int sqlType;
        int v2, v3;
    };
    const Case cases[] = {
        {SQL_GUID, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_WCHAR, SQL_C_WCHAR, SQL_C_WCHAR},
        {SQL_WVARCHAR, SQL_C_WCHAR, SQL_C_WCHAR},
        {SQL_WLONGVARCHAR, SQL_C_WCHAR, SQL_C_WCHAR},
        {SQL_BIT, SQL_C_BIT, SQL_C_BIT},
        {SQL_TINYINT, SQL_C_TINYINT, SQL_C_TINYINT},
        {SQL_BIGINT, SQL_C_CHAR, SQL_C_SBIGINT},
        {SQL_LONGVARBINARY, SQL_C_BINARY, SQL_C_BINARY},
        {SQL_VARBINARY, SQL_C_BINARY, SQL_C_BINARY},
        {SQL_BINARY, SQL_C_BINARY, SQL_C_BINARY},
        {SQL_LONGVARCHAR, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_CHAR, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_VARCHAR, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_NUMERIC, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_DECIMAL, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_INTEGER, SQL_C_LONG, SQL_C_LONG},
        {SQL_SMALLINT, SQL_C_SHORT, SQL_C_SHORT},
        {SQL_FLOAT, SQL_C_DOUBLE, SQL_C_DOUBLE},
        {SQL_DOUBLE, SQL_C_DOUBLE, SQL_C_DOUBLE},
        {SQL_REAL, SQL_C_FLOAT, SQL_C_FLOAT},
        {SQL_DATE, SQL_C_DATE, SQL_C_TYPE_DATE},
        {SQL_TIME, SQL_C_TIME, SQL_C_TYPE_TIME},
        {SQL_TIMESTAMP, SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
        {SQL_TYPE_DATE, SQL_C_TYPE_DATE, SQL_C_TYPE_DATE},
        {SQL_TYPE_TIME, SQL_C_TYPE_TIME, SQL_C_TYPE_TIME},
        {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
        {-150, -150, -150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultCType(c.sqlType, 2), c.v2) << c.sqlType;
        EXPECT_EQ(DefaultCType(c.sqlType, 3), c.v3) << c.sqlType;
    }
}

TEST(TypeTables, CTypeOctetSize) {
    struct Case {
        int cType;
        int size;
    };
    for (const Case& c :
         {Case{SQL_C_UTINYINT, 1},        Case{SQL_C_STINYINT, 1},  Case{SQL_C_BIT, 1},   Case{SQL_C_TINYINT, 1},
          Case{SQL_C_USHORT, 2},          Case{SQL_C_SSHORT, 2},    Case{SQL_C_SHORT, 2}, Case{SQL_C_ULONG, 4},
          Case{SQL_C_SLONG, 4},           Case{SQL_C_LONG, 4},      Case{SQL_C_FLOAT, 4}, Case{SQL_C_UBIGINT, 8},
          Case{SQL_C_SBIGINT, 8},         Case{SQL_C_DOUBLE, 8},    Case{SQL_C_DATE, 6},  Case{SQL_C_TIME, 6},
          Case{SQL_C_TYPE_DATE, 6},       Case{SQL_C_TYPE_TIME, 6}, Case{SQL_C_GUID, 16}, Case{SQL_C_TIMESTAMP, 16},
          Case{SQL_C_TYPE_TIMESTAMP, 16}, Case{SQL_C_NUMERIC, 19},  Case{SQL_C_CHAR, 0},  Case{SQL_C_WCHAR, 0},
          Case{SQL_C_BINARY, 0}}) {
        EXPECT_EQ(CTypeOctetSize(c.cType), c.size) << CTypeName(c.cType);
    }
}

TEST(ParamHex, DigitsAndBytes) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), 0);
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    HexToBytes(out, "01aBfF7", 7);  // the odd last digit is ignored
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0xAB);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0xEE);
}

// Text bound to a binary SQL type: every character a digit, or nothing written at all.
TEST(ParamHex, TextToBytesRefusesAnyOtherCharacter) {
    struct Case {
        const char* text;
        uint32_t err;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"41424344", kErrNone, {0x41, 0x42, 0x43, 0x44}},
        {"0aFf7", kErrNone, {0x0A, 0xFF}},  // the odd last digit is not converted
        {"", kErrNone, {}},
        {"zz", kErrCastValue, {}},
        {"41 2", kErrCastValue, {}},
        {"414g", kErrCastValue, {}},
        {"41g", kErrCastValue, {}},  // an odd last character is checked too
        {"0x41", kErrCastValue, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string narrow = c.text;
        const std::u16string wide(narrow.begin(), narrow.end());
        for (const bool asWide : {false, true}) {
            unsigned char out[8];
            std::memset(out, 0xEE, sizeof out);
            const char* text = asWide ? reinterpret_cast<const char*>(wide.data()) : narrow.data();
            EXPECT_EQ(c.err, HexTextToBytes(out, text, narrow.size(), asWide));
            const std::vector<unsigned char> want = c.err ? std::vector<unsigned char>{} : c.bytes;
            EXPECT_EQ(want, std::vector<unsigned char>(out, out + want.size()));
            EXPECT_EQ(0xEE, out[want.size()]) << "nothing past the bytes, nothing at all when refused";
        }
    }
    // A wide character beyond ASCII whose low byte is a digit is no digit.
    const char16_t fake[2] = {u'4', char16_t(0x0131)};
    unsigned char out[1] = {0xEE};
    EXPECT_EQ(kErrCastValue, HexTextToBytes(out, reinterpret_cast<const char*>(fake), 2, true));
    EXPECT_EQ(0xEE, out[0]);
}

// Every numeric C type into every SQL type: the values at and just past the SQL type's bounds
// that the C type can hold, and a pair that never narrows never refuses a value.
TEST(ParamNumberRange, EveryPairOfTypes) {
    const int cTypes[] = {SQL_C_STINYINT, SQL_C_TINYINT, SQL_C_UTINYINT, SQL_C_SSHORT, SQL_C_SHORT,
                          SQL_C_USHORT,   SQL_C_SLONG,   SQL_C_LONG,     SQL_C_ULONG,  SQL_C_SBIGINT,
                          SQL_C_UBIGINT,  SQL_C_FLOAT,   SQL_C_DOUBLE,   SQL_C_NUMERIC};
    const int sqlTypes[] = {SQL_TINYINT, SQL_SMALLINT, SQL_INTEGER, SQL_BIGINT,  SQL_BIT,
                            SQL_REAL,    SQL_FLOAT,    SQL_DOUBLE,  SQL_DECIMAL, SQL_NUMERIC,
                            SQL_CHAR,    SQL_VARCHAR,  SQL_WCHAR,   SQL_BINARY,  SQL_TYPE_TIMESTAMP};
    // Whole values at every integer type's edges, and the range of each SQL type that holds integers.
    auto fits = [](int sqlType, long double v) -> uint32_t {
        switch (sqlType) {
            case SQL_TINYINT:
                return v >= -128 && v <= 127 ? kErrNone : kErrNumericRange;
            case SQL_SMALLINT:
                return v >= -32768 && v <= 32767 ? kErrNone : kErrNumericRange;
            case SQL_INTEGER:
                return v >= -2147483648.L && v <= 2147483647.L ? kErrNone : kErrNumericRange;
            case SQL_BIGINT:
                return v >= -9223372036854775808.L && v <= 9223372036854775807.L ? kErrNone : kErrNumericRange;
            case SQL_BIT:
                return v == 0 || v == 1 ? kErrNone : kErrNumericRange;
            case SQL_DECIMAL:
            case SQL_NUMERIC:
                return v > -1000 && v < 1000 ? kErrNone : kErrNumericRange;  // decimal(5,2)
            default:
                return kErrNone;
        }
    };
    for (int c : cTypes) {
        for (int s : sqlTypes) {
            SCOPED_TRACE(testing::Message() << "C type " << c << " SQL type " << s);
            const bool mayNarrow = NumberMayNarrow(c, s, 5, 2);
            bool refused = false;
            for (long double v : tvtest::kNumberEdges) {
                unsigned char element[sizeof(SQL_NUMERIC_STRUCT)] = {};
                bool held = true;
                switch (c) {
                    case SQL_C_FLOAT: {
                        const float f = float(v);
                        held = f == v;
                        std::memcpy(element, &f, 4);
                        break;
                    }
                    case SQL_C_DOUBLE: {
                        const double d = double(v);
                        held = d == v;
                        std::memcpy(element, &d, 8);
                        break;
                    }
                    case SQL_C_NUMERIC: {
                        SQL_NUMERIC_STRUCT n{};
                        const long double m = v < 0 ? -v : v;
                        const unsigned __int128 x = static_cast<unsigned __int128>(m);
                        for (int i = 0; i < 16; ++i) n.val[i] = SQLCHAR(x >> (8 * i));
                        n.sign = v < 0 ? 0 : 1;
                        std::memcpy(element, &n, sizeof n);
                        break;
                    }
                    default: {
                        const bool isUnsigned =
                            c == SQL_C_UTINYINT || c == SQL_C_USHORT || c == SQL_C_ULONG || c == SQL_C_UBIGINT;
                        held = tvtest::IntegerBytesOf(v, CTypeOctetSize(c), isUnsigned, element);
                    }
                }
                if (!held) continue;
                SCOPED_TRACE(static_cast<double>(v));
                const uint32_t err = NumberValueError(c, element, s, 5, 2);
                EXPECT_EQ(fits(s, v), err);
                refused = refused || err != kErrNone;
            }
            if (!mayNarrow) {
                EXPECT_FALSE(refused);
            }
        }
    }
    // Fractions: cut for the integers and exact types, refused between 0 and 2 by the bit (22001)
    // and below 0 or from 2 on (22003); beyond a type's range whatever the fraction.
    struct Fraction {
        double v;
        int sqlType;
        uint32_t err;
    } fractions[] = {
        {127.9, SQL_TINYINT, kErrNone},         {-128.9, SQL_TINYINT, kErrNone},
        {128.5, SQL_TINYINT, kErrNumericRange}, {0.5, SQL_BIT, kErrRightTruncation},
        {1.5, SQL_BIT, kErrRightTruncation},    {-0.5, SQL_BIT, kErrNumericRange},
        {2.0, SQL_BIT, kErrNumericRange},       {999.99, SQL_DECIMAL, kErrNone},
        {-999.999, SQL_NUMERIC, kErrNone},      {1000.01, SQL_DECIMAL, kErrNumericRange},
        {3.5e38, SQL_REAL, kErrNumericRange},   {3.0e38, SQL_REAL, kErrNone},
        {1e300, SQL_DOUBLE, kErrNone},          {2147483647.99, SQL_INTEGER, kErrNone},
        {9.3e18, SQL_BIGINT, kErrNumericRange}, {-9.2e18, SQL_BIGINT, kErrNone},
    };
    for (const Fraction& f : fractions) {
        SCOPED_TRACE(testing::Message() << f.v << " as " << f.sqlType);
        EXPECT_EQ(f.err, NumberValueError(SQL_C_DOUBLE, &f.v, f.sqlType, 5, 2));
    }
    const double nan = std::nan(""), inf = HUGE_VAL;
    EXPECT_EQ(kErrNumericRange, NumberValueError(SQL_C_DOUBLE, &nan, SQL_INTEGER, 0, 0));
    EXPECT_EQ(kErrNumericRange, NumberValueError(SQL_C_DOUBLE, &inf, SQL_REAL, 0, 0));
    // A NUMERIC with a scale: its whole part decides.
    SQL_NUMERIC_STRUCT n{};
    n.val[0] = 0x39, n.val[1] = 0x30;  // 12345
    n.scale = 2, n.sign = 1;           // 123.45
    EXPECT_EQ(kErrNone, NumberValueError(SQL_C_NUMERIC, &n, SQL_TINYINT, 0, 0));
    EXPECT_EQ(kErrNone, NumberValueError(SQL_C_NUMERIC, &n, SQL_DECIMAL, 5, 2));
    EXPECT_EQ(kErrNumericRange, NumberValueError(SQL_C_NUMERIC, &n, SQL_DECIMAL, 4, 2));
    n.scale = SQLCHAR(-2);  // 1234500
    EXPECT_EQ(kErrNumericRange, NumberValueError(SQL_C_NUMERIC, &n, SQL_SMALLINT, 0, 0));
    EXPECT_EQ(kErrNone, NumberValueError(SQL_C_NUMERIC, &n, SQL_INTEGER, 0, 0));
    // A DECIMAL without a column size takes any whole part.
    const double big = 1e30;
    EXPECT_EQ(kErrNone, NumberValueError(SQL_C_DOUBLE, &big, SQL_DECIMAL, 0, 0));
}

TEST(ParamEscape, DateTimeAndTimestampLiterals) {
    struct Case {
        const char* text;
        int sqlType;
        uint32_t kind;
        SQL_TIMESTAMP_STRUCT value;  // fields of the structure written
    };
    const Case cases[] = {
        {"{d '2024-02-29'}", SQL_TYPE_DATE, 11, {2024, 2, 29, 0, 0, 0, 0}},
        {"{d '2024/02/29'}", 0, 11, {2024, 2, 29, 0, 0, 0, 0}},
        {"{t '13:45:10'}", SQL_TYPE_TIME, 12, {0, 0, 0, 13, 45, 10, 0}},
        {"{t '13:45:10'}", 0, 12, {0, 0, 0, 13, 45, 10, 0}},
        {"{ts '2024-02-29 13:45:10.5'}", SQL_TYPE_TIMESTAMP, 13, {2024, 2, 29, 13, 45, 10, 500000000}},
        {"{ts '2024-02-29 13:45:10.123456'}", 0, 13, {2024, 2, 29, 13, 45, 10, 123456000}},
        {"{ts '2024-02-29 13:45:10'}", SQL_TIMESTAMP, 13, {2024, 2, 29, 13, 45, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t n = std::strlen(c.text);
        std::vector<unsigned char> dest(n, 0xEE);
        KindWidth kw{0, 0};
        const uint64_t written = ParseDateTimeEscape(dest.data(), c.text, n, &kw, c.sqlType);
        EXPECT_EQ(kw.kind, c.kind);
        if (c.kind == 13) {
            ASSERT_EQ(written, 16u);
            EXPECT_EQ(kw.width, 16u);
            EXPECT_EQ(std::memcmp(dest.data(), &c.value, 16), 0);
        } else if (c.kind == 11) {
            ASSERT_EQ(written, 6u);
            const SQL_DATE_STRUCT d{c.value.year, c.value.month, c.value.day};
            EXPECT_EQ(std::memcmp(dest.data(), &d, 6), 0);
        } else {
            ASSERT_EQ(written, 6u);
            const SQL_TIME_STRUCT t{c.value.hour, c.value.minute, c.value.second};
            EXPECT_EQ(std::memcmp(dest.data(), &t, 6), 0);
        }
        // The wide form gives the same structure.
        const U16 w(c.text, c.text + n);
        std::vector<unsigned char> wdest(2 * n, 0xEE);
        KindWidth wkw{0, 0};
        EXPECT_EQ(WParseDateTimeEscape(wdest.data(), reinterpret_cast<const SQLWCHAR*>(w.data()), n, &wkw, c.sqlType),
                  written);
        EXPECT_EQ(wkw.kind, c.kind);
        EXPECT_EQ(std::memcmp(wdest.data(), dest.data(), written), 0);
    }
}

TEST(ParamEscape, OtherTextIsCopiedUnchanged) {
    struct Case {
        const char* text;
        int sqlType;
    };
    for (const Case& c :
         {Case{"{d '2024-02-29'}", SQL_INTEGER}, Case{"{fn now()}", 0}, Case{"2024-02-29", SQL_TYPE_DATE},
          Case{"{d '1'", SQL_TYPE_TIMESTAMP}, Case{"{d 1}", SQL_TYPE_DATE}, Case{"{", 0}, Case{"", 0},
          Case{"{d '2024-02-29'}", SQL_VARCHAR}}) {
        SCOPED_TRACE(c.text);
        const size_t n = std::strlen(c.text);
        std::vector<char> dest(n + 1, '#');
        KindWidth kw{0, 0};
        EXPECT_EQ(ParseDateTimeEscape(dest.data(), c.text, n, &kw, c.sqlType), n);
        EXPECT_EQ(kw.kind, 0u);
        EXPECT_EQ(std::string(dest.data(), n), c.text);
        EXPECT_EQ(dest[n], '#');
    }
    const U16 w = u"caf\u00E9";
    std::vector<SQLWCHAR> wdest(4);
    KindWidth kw{0, 0};
    EXPECT_EQ(WParseDateTimeEscape(wdest.data(), reinterpret_cast<const SQLWCHAR*>(w.data()), 4, &kw, 0), 8u);
    EXPECT_EQ(WideAt(wdest.data(), 4), w);
}

TEST(ParamEscape, DateNeedsSixBytesOfDestination) {
    // 11 bytes: enough for the date, not for a timestamp.
    const char* text = "{d '1-2-3'}";
    unsigned char dest[16];
    KindWidth kw{0, 0};
    EXPECT_EQ(ParseDateTimeEscape(dest, text, 11, &kw, SQL_TYPE_DATE), 6u);
    SQL_DATE_STRUCT d;
    std::memcpy(&d, dest, 6);
    EXPECT_EQ(d.year, 1);
    EXPECT_EQ(d.day, 3);
    kw = {0, 0};
    EXPECT_EQ(ParseDateTimeEscape(dest, text, 11, &kw, SQL_TYPE_TIMESTAMP), 11u);
    EXPECT_EQ(kw.kind, 0u);
}

TEST(ParamNumeric, NumericToDouble) {
    SQL_NUMERIC_STRUCT n{};
    n.precision = 5;
    n.scale = 2;
    n.sign = 0;
    n.val[0] = 12345 & 0xFF;
    n.val[1] = 12345 >> 8;
    double d = 0;
    NumericToDouble(&d, n, 8);
    EXPECT_DOUBLE_EQ(d, -123.45);
    n.sign = 1;
    n.scale = -2;
    NumericToDouble(&d, n, 8);
    EXPECT_DOUBLE_EQ(d, 1234500.0);
    unsigned char small[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    NumericToDouble(small, n, 4);
    EXPECT_EQ(small[4], 0xEE);
    const double expect = 1234500.0;
    EXPECT_EQ(std::memcmp(small, &expect, 4), 0);
    // Round trip through text and back.
    SQL_NUMERIC_STRUCT m;
    uint32_t err;
    ASSERT_EQ(CharToNumeric("98765.4321", 10, &m, 4, 9, &err), 0);
    NumericToDouble(&d, m, 8);
    EXPECT_DOUBLE_EQ(d, 98765.4321);
}

TEST(ParamGuid, TextHasNoNul) {
    SQLGUID g{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
    char buf[40];
    std::memset(buf, '#', sizeof buf);
    GuidToText(buf, g);
    EXPECT_EQ(std::string(buf, 36), "01020304-0506-0708-090A-0B0C0D0E0F10");
    EXPECT_EQ(buf[36], '#');
}

}  // namespace
