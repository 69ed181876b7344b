// Value routines of the parameter side: hexadecimal decoding, date/time escape literals,
// NUMERIC to double, GUID to text, and the ranges numbers must fit when they are sent.
#include "odbc/convert.h"
#include "odbc/convert_utf.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The integer value of the digits at p, stopping at the first non-digit; leading blanks and a
// quote are skipped as the literal's fields are quoted ("{d '2024-02-29'}").
long FieldValue(const std::string& s, size_t p) {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\'')) ++p;
    bool neg = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) neg = s[p++] == '-';
    long v = 0;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
        if (v < 100000000) v = v * 10 + (s[p] - '0');
    return neg ? -v : v;
}

// Position after the next character of `stops` at or after p (s.size() when none).
size_t NextField(const std::string& s, size_t p, const char* stops) {
    const size_t q = s.find_first_of(stops, p);
    return q == std::string::npos ? s.size() : q + 1;
}

// Nanoseconds of the fraction digits at p: ".5" is half a second whatever its digit count.
uint32_t FractionValue(const std::string& s, size_t p) {
    uint32_t v = 0;
    int digits = 0;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
        if (digits < 9) v = v * 10 + static_cast<uint32_t>(s[p] - '0'), ++digits;
    for (; digits < 9; ++digits) v *= 10;
    return v;
}

}  // namespace

int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void HexToBytes(void* dest, const char* hex, uint64_t len) {
    auto* out = static_cast<unsigned char*>(dest);
    for (uint64_t i = 0; i < len / 2; ++i)
        out[i] = static_cast<unsigned char>(16 * HexDigitValue(hex[2 * i]) + HexDigitValue(hex[2 * i + 1]));
}

uint32_t HexTextToBytes(void* dest, const char* text, uint64_t units, bool wide) {
    auto digit = [&](uint64_t i) {
        uint16_t u;
        if (wide)
            std::memcpy(&u, text + 2 * i, 2);
        else
            u = static_cast<unsigned char>(text[i]);
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    // Every character is checked before a byte is written: a refused value leaves nothing.
    for (uint64_t i = 0; i < units; ++i)
        if (digit(i) < 0) return kErrCastValue;
    auto* out = static_cast<unsigned char*>(dest);
    for (uint64_t i = 0; i < units / 2; ++i) out[i] = static_cast<unsigned char>(16 * digit(2 * i) + digit(2 * i + 1));
    return kErrNone;
}

uint64_t ParseDateTimeEscape(void* dest, const char* text, uint64_t len, KindWidth* out, int sqlType) {
    auto copy = [&] {
        if (len > 0) std::memcpy(dest, text, len);
        return len;
    };
    switch (sqlType) {
        case 0:
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
        case SQL_VARCHAR:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
            break;
        default:
            return copy();
    }
    if (len < 2) return copy();
    const std::string s(text + 1, len - 1 > 49 ? 49 : len - 1);
    int kind;  // 9 date, 10 time, 11 timestamp
    size_t p;
    if (s.compare(0, 2, "d ") == 0)
        kind = SQL_DATE, p = 3;
    else if (s.compare(0, 2, "t ") == 0)
        kind = SQL_TIME, p = 3;
    else if (s.compare(0, 3, "ts ") == 0)
        kind = SQL_TIMESTAMP, p = 4;
    else
        return copy();
    if (p > s.size()) return copy();
    long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t fraction = 0;
    if (kind != SQL_TIME) {
        year = FieldValue(s, p);
        p = NextField(s, p, "-/");
        month = FieldValue(s, p);
        p = NextField(s, p, "-/");
        day = FieldValue(s, p);
        p = NextField(s, p, "-/ ");
    }
    if (kind != SQL_DATE) {
        hour = FieldValue(s, p);
        p = NextField(s, p, ":");
        minute = FieldValue(s, p);
        p = NextField(s, p, ":");
        second = FieldValue(s, p);
        if (kind == SQL_TIMESTAMP) {
            const size_t q = s.find_first_of(":.", p);
            if (q != std::string::npos && s[q] == '.') fraction = FractionValue(s, q + 1);
        }
    }
    if (sqlType == 0) sqlType = kind;
    switch (sqlType) {
        case SQL_DATE:
        case SQL_TYPE_DATE: {
            if (len < 6) return copy();
            SQL_DATE_STRUCT d{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                              static_cast<SQLUSMALLINT>(day)};
            std::memcpy(dest, &d, 6);
            if (out) *out = {11, 6};
            return 6;
        }
        case SQL_TIME:
        case SQL_TYPE_TIME: {
            if (len < 6) return copy();
            SQL_TIME_STRUCT t{static_cast<SQLUSMALLINT>(hour), static_cast<SQLUSMALLINT>(minute),
                              static_cast<SQLUSMALLINT>(second)};
            std::memcpy(dest, &t, 6);
            if (out) *out = {12, 6};
            return 6;
        }
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP: {
            if (len < 16) return copy();
            SQL_TIMESTAMP_STRUCT ts{static_cast<SQLSMALLINT>(year),
                                    static_cast<SQLUSMALLINT>(month),
                                    static_cast<SQLUSMALLINT>(day),
                                    static_cast<SQLUSMALLINT>(hour),
                                    static_cast<SQLUSMALLINT>(minute),
                                    static_cast<SQLUSMALLINT>(second),
                                    fraction};
            std::memcpy(dest, &ts, 16);
            if (out) *out = {13, 16};
            return 16;
        }
        default:
            return copy();
    }
}

uint64_t WParseDateTimeEscape(void* dest, const SQLWCHAR* text, uint64_t len, KindWidth* out, int sqlType) {
    // Escapes are ASCII: parse a narrow copy; anything else is copied as the UTF-16 it is.
    std::string narrow;
    for (uint64_t i = 0; i < len; ++i) {
        const SQLWCHAR u = cvutf::LoadUnit(text, i);
        narrow.push_back(u < 0x80 ? static_cast<char>(u) : '?');
    }
    // A structure takes at most 16 bytes; the scratch copy also holds a plain copy of the text.
    std::string scratch(narrow.size() > 16 ? narrow.size() : 16, '\0');
    KindWidth kw{0, 0};
    const uint64_t n = ParseDateTimeEscape(scratch.data(), narrow.data(), narrow.size(), &kw, sqlType);
    if (kw.kind != 0) {
        std::memcpy(dest, scratch.data(), n);
        if (out) *out = kw;
        return n;
    }
    if (len > 0) std::memcpy(dest, text, len * 2);
    return len * 2;
}

void NumericToDouble(void* dest, const SQL_NUMERIC_STRUCT& value, uint64_t destLen) {
    double v = 0;
    double unit = 1;
    for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i, unit *= 256) v += value.val[i] * unit;
    v /= DoublePow(10, static_cast<SQLSCHAR>(value.scale));
    if (value.sign == 0) v = -v;
    std::memcpy(dest, &v, destLen < 8 ? destLen : 8);
}

void GuidToText(char* dest, const SQLGUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    std::memcpy(dest, buf, 36);
}

// ---- Numbers bound to numeric SQL types -------------------------------------------------------

namespace {

// How a numeric C type holds its value.
enum class CForm { Signed, Unsigned, Real, Numeric };
struct CNumberType {
    int cType;
    CForm form;
    uint8_t bytes;
};
constexpr CNumberType kCNumberTypes[] = {
    {SQL_C_STINYINT, CForm::Signed, 1}, {SQL_C_TINYINT, CForm::Signed, 1},   {SQL_C_UTINYINT, CForm::Unsigned, 1},
    {SQL_C_SSHORT, CForm::Signed, 2},   {SQL_C_SHORT, CForm::Signed, 2},     {SQL_C_USHORT, CForm::Unsigned, 2},
    {SQL_C_SLONG, CForm::Signed, 4},    {SQL_C_LONG, CForm::Signed, 4},      {SQL_C_ULONG, CForm::Unsigned, 4},
    {SQL_C_SBIGINT, CForm::Signed, 8},  {SQL_C_UBIGINT, CForm::Unsigned, 8}, {SQL_C_FLOAT, CForm::Real, 4},
    {SQL_C_DOUBLE, CForm::Real, 8},     {SQL_C_NUMERIC, CForm::Numeric, 19}};

// What a numeric SQL type holds: whole numbers between -negLimit and posLimit, 0 and 1 (with
// the fractions between them cut), an approximate number, or whole digits up to the column's
// size less its scale.
enum class SqlClass { Integer, Bit, Approx, Exact };
struct SqlNumberType {
    int sqlType;
    SqlClass cls;
    uint64_t negLimit, posLimit;
};
constexpr SqlNumberType kSqlNumberTypes[] = {{SQL_TINYINT, SqlClass::Integer, 128, INT8_MAX},
                                             {SQL_SMALLINT, SqlClass::Integer, 32768, INT16_MAX},
                                             {SQL_INTEGER, SqlClass::Integer, uint64_t(1) << 31, INT32_MAX},
                                             {SQL_BIGINT, SqlClass::Integer, uint64_t(1) << 63, INT64_MAX},
                                             {SQL_BIT, SqlClass::Bit, 0, 1},
                                             {SQL_REAL, SqlClass::Approx, 0, 0},
                                             {SQL_FLOAT, SqlClass::Approx, 0, 0},
                                             {SQL_DOUBLE, SqlClass::Approx, 0, 0},
                                             {SQL_DECIMAL, SqlClass::Exact, 0, 0},
                                             {SQL_NUMERIC, SqlClass::Exact, 0, 0}};

const CNumberType* CNumberOf(int cType) {
    for (const CNumberType& t : kCNumberTypes)
        if (t.cType == cType) return &t;
    return nullptr;
}

const SqlNumberType* SqlNumberOf(int sqlType) {
    for (const SqlNumberType& t : kSqlNumberTypes)
        if (t.sqlType == sqlType) return &t;
    return nullptr;
}

// A value's whole part (sign, magnitude, digits) and whether a fraction follows it.
struct WholePart {
    bool finite = true;
    bool negative = false;  // below zero, fraction included (-0.5 is)
    bool fraction = false;
    bool beyond = false;  // the magnitude passes 64 bits
    uint64_t magnitude = 0;
    unsigned digits = 0;  // of the whole part; 0 for 0
    long double approx = 0;
};

// Counted against the powers of ten, not by dividing: every execute asks it of each integer
// parameter's bounds.
unsigned DigitsOf(uint64_t m) {
    static constexpr auto kPowers = [] {
        std::array<uint64_t, 20> p{};
        uint64_t v = 1;
        for (uint64_t& x : p) {
            x = v;
            v *= 10;  // wraps once past the last, unused
        }
        return p;
    }();
    if (m == 0) return 0;
    // 1233 / 4096 is just above log10(2): the estimate is the count or one less.
    const unsigned bits = 64u - unsigned(__builtin_clzll(m));
    const unsigned guess = (bits * 1233u) >> 12;
    return guess + (guess < kPowers.size() && m >= kPowers[guess] ? 1u : 0u);
}

// The whole part of the largest and smallest values of a C type: an integer type's bounds.
void IntegerBounds(const CNumberType& t, uint64_t* negLimit, uint64_t* posLimit) {
    const unsigned bits = 8u * t.bytes;
    if (t.form == CForm::Unsigned) {
        *negLimit = 0;
        *posLimit = bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
    } else {
        *negLimit = uint64_t(1) << (bits - 1);
        *posLimit = *negLimit - 1;
    }
}

template <class T>
T LoadAs(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

WholePart WholeOf(const CNumberType& t, const void* element) {
    WholePart w;
    const auto* p = static_cast<const unsigned char*>(element);
    switch (t.form) {
        case CForm::Signed: {
            const int64_t x = t.bytes == 1   ? LoadAs<int8_t>(p)
                              : t.bytes == 2 ? LoadAs<int16_t>(p)
                              : t.bytes == 4 ? LoadAs<int32_t>(p)
                                             : LoadAs<int64_t>(p);
            w.negative = x < 0;
            w.magnitude = w.negative ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
            break;
        }
        case CForm::Unsigned: {
            uint64_t x = 0;
            std::memcpy(&x, p, t.bytes);  // little-endian: the low bytes are the value
            w.magnitude = x;
            break;
        }
        case CForm::Real: {
            long double x;
            if (t.bytes == 4) {
                float f;
                std::memcpy(&f, p, 4);
                x = f;
            } else {
                double d;
                std::memcpy(&d, p, 8);
                x = d;
            }
            w.approx = x;
            if (!std::isfinite(x)) {
                w.finite = false;
                return w;
            }
            const long double whole = std::trunc(std::fabs(x));
            w.negative = x < 0;
            w.fraction = whole != std::fabs(x);
            if (whole >= 0x1p64L) {
                w.beyond = true;
                w.digits = unsigned(std::floor(std::log10(whole))) + 1;
            } else {
                w.magnitude = uint64_t(whole);
            }
            break;
        }
        case CForm::Numeric: {
            SQL_NUMERIC_STRUCT n;
            std::memcpy(&n, p, sizeof n);
            unsigned __int128 v = 0;
            for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i) v = (v << 8) | n.val[i];
            int scale = static_cast<SQLSCHAR>(n.scale);
            long double approx = static_cast<long double>(v);
            for (; scale > 0; --scale) {
                w.fraction = w.fraction || v % 10 != 0;
                v /= 10;
                approx /= 10;
            }
            for (; scale < 0 && v != 0; ++scale) {
                approx *= 10;
                if (v > ~static_cast<unsigned __int128>(0) / 10) {
                    w.beyond = true;  // past 128 bits: past every type's range
                    w.digits = 40;
                    break;
                }
                v *= 10;
            }
            w.negative = n.sign == 0 && (v != 0 || w.fraction);
            w.approx = w.negative ? -approx : approx;
            if (!w.beyond && (v >> 64) != 0) {
                w.beyond = true;
                for (unsigned __int128 m = v; m; m /= 10) ++w.digits;
            }
            w.magnitude = static_cast<uint64_t>(v);
            break;
        }
    }
    if (!w.beyond) w.digits = DigitsOf(w.magnitude);
    if (t.form != CForm::Real && t.form != CForm::Numeric) {
        const auto m = static_cast<long double>(w.magnitude);
        w.approx = w.negative ? -m : m;
    }
    return w;
}

uint32_t WholeError(const WholePart& w, const SqlNumberType& s, uint64_t columnSize, int decimalDigits) {
    if (!w.finite) return kErrNumericRange;
    switch (s.cls) {
        case SqlClass::Integer:
            // The fraction is cut (as ODBC allows); whole digits that do not fit are out of range.
            return w.beyond || w.magnitude > (w.negative ? s.negLimit : s.posLimit) ? kErrNumericRange : kErrNone;
        case SqlClass::Bit:
            // 0 and 1; a fraction between 0 and 2 is cut; below 0 or from 2 on nothing fits.
            if (w.beyond || w.magnitude > 1 || (w.negative && (w.magnitude != 0 || w.fraction)))
                return kErrNumericRange;
            return w.fraction ? kErrRightTruncation : kErrNone;
        case SqlClass::Approx:
            return s.sqlType == SQL_REAL && std::fabs(w.approx) > FLT_MAX ? kErrNumericRange : kErrNone;
        case SqlClass::Exact: {
            const uint64_t scale = decimalDigits > 0 ? uint64_t(decimalDigits) : 0;
            if (columnSize == 0 || columnSize < scale) return kErrNone;  // no precision given
            return w.digits > columnSize - scale ? kErrNumericRange : kErrNone;
        }
    }
    return kErrNone;
}

}  // namespace

namespace {

bool IsCTimestamp(int cType) { return cType == SQL_C_TYPE_TIMESTAMP || cType == SQL_C_TIMESTAMP; }

bool IsSqlDateOrTime(int sqlType) {
    return sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE || sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME;
}

// A timestamp a date or time column would cut: a date takes no time of day, a time no date and
// no fraction beyond its digits (22008).
uint32_t TimestampCutError(const void* element, int sqlType, int decimalDigits) {
    SQL_TIMESTAMP_STRUCT ts;
    std::memcpy(&ts, element, sizeof ts);
    if (sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE)
        return ts.hour || ts.minute || ts.second || ts.fraction ? kErrDateOverflow : kErrNone;
    uint32_t unit = 1000000000;
    for (int k = 0; k < decimalDigits && k < 9; ++k) unit /= 10;
    return ts.fraction % unit ? kErrDateOverflow : kErrNone;
}

}  // namespace

uint32_t TimestampEscapeError(const void* text, uint64_t units, bool wide, int sqlType, int decimalDigits) {
    if (!IsSqlDateOrTime(sqlType) || units < 4 || units > 64) return kErrNone;
    char head[4];
    for (int k = 0; k < 4; ++k) {
        SQLWCHAR w = 0;
        if (wide) std::memcpy(&w, static_cast<const char*>(text) + 2 * k, 2);
        head[k] = wide ? char(w < 0x80 ? w : 0) : static_cast<const char*>(text)[k];
    }
    if (std::memcmp(head, "{ts ", 4) != 0) return kErrNone;
    alignas(8) uint8_t cell[160];
    KindWidth kw{0, 0};
    if (wide)
        WParseDateTimeEscape(cell, static_cast<const SQLWCHAR*>(text), units, &kw, SQL_TYPE_TIMESTAMP);
    else
        ParseDateTimeEscape(cell, static_cast<const char*>(text), units, &kw, SQL_TYPE_TIMESTAMP);
    return kw.width == sizeof(SQL_TIMESTAMP_STRUCT) ? TimestampCutError(cell, sqlType, decimalDigits) : kErrNone;
}

bool NumberMayNarrow(int cType, int sqlType, uint64_t columnSize, int decimalDigits) {
    if (IsCTimestamp(cType)) return IsSqlDateOrTime(sqlType);
    const CNumberType* c = CNumberOf(cType);
    const SqlNumberType* s = SqlNumberOf(sqlType);
    if (!c || !s) return false;
    if (c->form == CForm::Real || c->form == CForm::Numeric) return s->cls != SqlClass::Approx || sqlType == SQL_REAL;
    // An integer type narrows where its extremes do.
    uint64_t negLimit, posLimit;
    IntegerBounds(*c, &negLimit, &posLimit);
    // Into an integer type, as WholeError answers for the two extremes, without their digits.
    if (s->cls == SqlClass::Integer) return negLimit > s->negLimit || posLimit > s->posLimit;
    WholePart low, high;
    low.negative = negLimit != 0, low.magnitude = negLimit, low.digits = DigitsOf(negLimit);
    high.magnitude = posLimit, high.digits = DigitsOf(posLimit);
    return WholeError(low, *s, columnSize, decimalDigits) != kErrNone ||
           WholeError(high, *s, columnSize, decimalDigits) != kErrNone;
}

uint32_t NumberValueError(int cType, const void* element, int sqlType, uint64_t columnSize, int decimalDigits) {
    if (IsCTimestamp(cType))
        return IsSqlDateOrTime(sqlType) ? TimestampCutError(element, sqlType, decimalDigits) : kErrNone;
    const CNumberType* c = CNumberOf(cType);
    const SqlNumberType* s = SqlNumberOf(sqlType);
    if (!c || !s) return kErrNone;
    return WholeError(WholeOf(*c, element), *s, columnSize, decimalDigits);
}

// ---- Numbers bound to interval SQL types ------------------------------------------------------

namespace {

// The field of a single-field interval type (Y, M, D, H, I minute, S), 0 for any other type.
char SingleIntervalField(int sqlType) {
    switch (sqlType) {
        case SQL_INTERVAL_YEAR:
            return 'Y';
        case SQL_INTERVAL_MONTH:
            return 'M';
        case SQL_INTERVAL_DAY:
            return 'D';
        case SQL_INTERVAL_HOUR:
            return 'H';
        case SQL_INTERVAL_MINUTE:
            return 'I';
        case SQL_INTERVAL_SECOND:
            return 'S';
        default:
            return 0;
    }
}

// The families of SQL types the conversions from C go to.
enum class SqlFamily { Text, Number, Bit, Binary, Date, Time, Timestamp, Guid, Interval, Other };

SqlFamily SqlFamilyOf(int sqlType) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return SqlFamily::Text;
        case SQL_BIT:
            return SqlFamily::Bit;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return SqlFamily::Binary;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return SqlFamily::Date;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return SqlFamily::Time;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return SqlFamily::Timestamp;
        case SQL_GUID:
            return SqlFamily::Guid;
        default:
            if (SqlNumberOf(sqlType)) return SqlFamily::Number;
            if (sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND) return SqlFamily::Interval;
            return SqlFamily::Other;
    }
}

}  // namespace

bool CTypeIsExactNumber(int cType) {
    const CNumberType* c = CNumberOf(cType);
    return c && c->form != CForm::Real;
}

bool CTypeSendsTo(int cType, int sqlType) {
    if (cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY) return true;
    const SqlFamily to = SqlFamilyOf(sqlType);
    if (to == SqlFamily::Text || to == SqlFamily::Other) return true;
    switch (cType) {
        case SQL_C_BIT:
            return to == SqlFamily::Number || to == SqlFamily::Bit;
        case SQL_C_TYPE_DATE:
        case SQL_C_DATE:
            return to == SqlFamily::Date || to == SqlFamily::Timestamp;
        case SQL_C_TYPE_TIME:
        case SQL_C_TIME:
            return to == SqlFamily::Time || to == SqlFamily::Timestamp;
        case SQL_C_TYPE_TIMESTAMP:
        case SQL_C_TIMESTAMP:
            return to == SqlFamily::Date || to == SqlFamily::Time || to == SqlFamily::Timestamp;
        case SQL_C_GUID:
            return to == SqlFamily::Guid;
        default:
            break;
    }
    if (CNumberOf(cType)) {
        if (to == SqlFamily::Interval) return CTypeIsExactNumber(cType) && SingleIntervalField(sqlType) != 0;
        return to == SqlFamily::Number || to == SqlFamily::Bit;
    }
    // A C interval structure: text and its own kind.
    return to == SqlFamily::Interval;
}

uint32_t NumberIntervalText(int cType, const void* element, int sqlType, std::string* out) {
    const CNumberType* c = CNumberOf(cType);
    const char field = SingleIntervalField(sqlType);
    if (!c || c->form == CForm::Real || !field) return kErrRestrictedType;
    const WholePart w = WholeOf(*c, element);
    // The leading field holds nine digits; a fraction is cut, as whole seconds are all it keeps.
    if (w.beyond || w.magnitude > 999999999) return kErrIntervalOverflow;
    const char* sign = w.negative && w.magnitude != 0 ? "-" : "";
    char buf[48];
    if (field == 'Y' || field == 'M') {
        const uint64_t months = field == 'Y' ? w.magnitude * 12 : w.magnitude;
        std::snprintf(buf, sizeof buf, "%s%llu-%llu", sign, static_cast<unsigned long long>(months / 12),
                      static_cast<unsigned long long>(months % 12));
    } else {
        const uint64_t unit = field == 'D' ? 86400 : field == 'H' ? 3600 : field == 'I' ? 60 : 1;
        const uint64_t seconds = w.magnitude * unit;
        std::snprintf(buf, sizeof buf, "%s%llu %02u:%02u:%02u", sign, static_cast<unsigned long long>(seconds / 86400),
                      unsigned(seconds % 86400 / 3600), unsigned(seconds % 3600 / 60), unsigned(seconds % 60));
    }
    *out = buf;
    return kErrNone;
}
