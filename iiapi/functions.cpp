// SQL functions of the Ingres dialect that SQLite lacks or defines differently.
#include "iiapi/dialect.h"
#include "iiapi/internal.h"
#include "iiapi/sql_function.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>

#include <locale.h>
#include <wctype.h>

namespace iiapi {

namespace {

Conn& session(sqlite3_context* ctx) { return *static_cast<OpenDatabase*>(sqlite3_user_data(ctx))->session; }

void resultText(sqlite3_context* ctx, const std::string& s) {
    sqlite3_result_text(ctx, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

std::string argText(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_value_bytes(v))) : std::string();
}

// The number a text argument holds, blanks around it dropped, read as every numeric text is.
NumberRead argNumber(sqlite3_value* v, double& d) {
    const std::string t = argText(v);
    const size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
    return b == std::string::npos ? NumberRead::NotANumber : readNumber(std::string_view(t).substr(b, e - b + 1), d);
}

constexpr const char* kOverflowMessage = "numeric value out of range";

// Digits of a text argument that a 64-bit integer holds, read exactly (a double would round
// 123456789012345678 to 123456789012345680).
bool exactInteger(sqlite3_value* v, int64_t& x) {
    const std::string t = argText(v);
    const size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    const char* first = t.data() + b + (t[b] == '+' && b < e && t[b + 1] != '-' ? 1 : 0);
    const char* last = t.data() + e + 1;
    const auto r = std::from_chars(first, last, x);
    return r.ec == std::errc() && r.ptr == last;
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

std::string upperAscii(std::string s) {
    for (auto& c : s) c = asciiUpper(c);
    return s;
}

// Byte offsets of the UTF-8 characters of s (plus the end).
// The shortest text that reads back as the same double.
std::string formatNumber(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::vector<size_t> charStarts(const std::string& s) {
    std::vector<size_t> v;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) v.push_back(i);
    v.push_back(s.size());
    return v;
}

std::string metaValue(sqlite3* db, const char* key) {
    SqliteStatement st;
    std::string v;
    if (st.prepare(db, "SELECT value FROM iiapi_meta WHERE key = ?") == SQLITE_OK) {
        st.bindText(1, key, SQLITE_STATIC);
        if (st.stepRow()) v = st.text(0);
    }
    return v;
}

// A text that changes whenever the rows this session can read may have changed: by a commit of
// any connection to any of its files, or by a change of its own (a cursor that counts rows keeps
// what it counted while it stays the same).
std::string dataVersion(const Conn& c) {
    std::string r;
    for (int i = 0; const char* schema = sqlite3_db_name(c.db, i); ++i) {
        unsigned v = 0;
        if (sqlite3_file_control(c.db, schema, SQLITE_FCNTL_DATA_VERSION, &v) == SQLITE_OK) r += std::to_string(v);
        r += '.';
    }
    return r + std::to_string(sqlite3_total_changes64(c.db));
}

void fnDbmsinfo(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Conn& c = session(ctx);
    std::string what = dialect::lower(argText(argv[0]));
    while (!what.empty() && what.back() == ' ') what.pop_back();
    std::string r;
    if (what == "database")
        r = c.dbname;
    else if (what == "username" || what == "session_user" || what == "effective_user")
        r = c.user;
    else if (what == "system_user" || what == "initial_user")
        r = c.loginUser;
    else if (what == "dba") {
        r = metaValue(c.db, "dba");
        if (r.empty()) r = c.user;
    } else if (what == "db_name_case" || what == "db_real_user_case")
        r = "LOWER";
    else if (what == "db_delimited_case")
        r = "MIXED";
    else if (what == "_version")
        r = c.settings.version;
    else if (what == "charset")
        r = c.settings.charset;
    else if (what == "unicode_level")
        r = c.settings.unicodeLevel;
    else if (what == "_bintim")
        r = std::to_string(static_cast<long long>(std::time(nullptr)));
    else if (what == "autocommit_state")
        r = c.autocommit ? "1" : "0";
    else if (what == "transaction_state")
        r = c.inTransaction ? "1" : "0";
    else if (what == "_prepared_cnt")
        r = std::to_string(c.prepared.size());  // the statements the session keeps prepared by name
    else if (what == "_data_version")
        r = dataVersion(c);
    else if (what == "query_language")
        r = "sql";
    else if (what == "server_class")
        r = "INGRES";
    else if (what == "language")
        r = "english";
    else if (what == "group")
        r = c.group;
    else if (what == "role")
        r = c.role;
    // Unknown requests answer an empty text, as the server does.
    resultText(ctx, r);
}

// int1 .. int8: the value as an integer of that size; out of range is an error.
template <int Bytes>
void fnInt(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int64_t x;
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        x = sqlite3_value_int64(v);
    } else if (sqlite3_value_type(v) != SQLITE_FLOAT && exactInteger(v, x)) {
        // Read exactly: the checks of its width below.
    } else {
        double d;
        if (sqlite3_value_type(v) == SQLITE_FLOAT) {
            d = sqlite3_value_double(v);
        } else {
            const NumberRead r = argNumber(v, d);
            if (r == NumberRead::NotANumber)
                return sqlite3_result_error(ctx, "invalid integer value (type mismatch)", -1);
            if (r == NumberRead::Overflow) return sqlite3_result_error(ctx, "integer overflow", -1);
        }
        // -2^63 itself was read exactly above: as a double it is a number below it, rounded.
        if (!(d > -9.2233720368547758e18 && d < 9.2233720368547758e18))
            return sqlite3_result_error(ctx, "integer overflow", -1);
        x = int64_t(d);
    }
    int64_t lo = Bytes == 1 ? INT8_MIN : Bytes == 2 ? INT16_MIN : Bytes == 4 ? INT32_MIN : INT64_MIN;
    int64_t hi = Bytes == 1 ? INT8_MAX : Bytes == 2 ? INT16_MAX : Bytes == 4 ? INT32_MAX : INT64_MAX;
    if (x < lo || x > hi) return sqlite3_result_error(ctx, "integer overflow", -1);
    sqlite3_result_int64(ctx, x);
}

void fnFloat(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    double d = sqlite3_value_double(v);
    if (sqlite3_value_type(v) == SQLITE_TEXT || sqlite3_value_type(v) == SQLITE_BLOB) {
        const NumberRead r = argNumber(v, d);
        if (r == NumberRead::NotANumber) return sqlite3_result_error(ctx, "invalid float value (type mismatch)", -1);
        if (r == NumberRead::Overflow) return sqlite3_result_error(ctx, kOverflowMessage, -1);
    }
    if (!std::isfinite(d)) return sqlite3_result_error(ctx, kOverflowMessage, -1);
    sqlite3_result_double(ctx, d);
}

void fnText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string t = argText(v);
    if (argc > 1) {
        int64_t n = sqlite3_value_int64(argv[1]);
        if (n < 0) n = 0;
        auto cs = charStarts(t);
        if (size_t(n) + 1 < cs.size()) t.resize(cs[size_t(n)]);
    }
    resultText(ctx, t);
}

// The exact text of a number's text as a decimal of t's precision and scale (money: 14 and 2),
// or the message of its refusal.
const char* exactStoredText(std::string text, const IngType& t, std::string& exact) {
    Decimal d;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    size_t b = text.find_first_not_of(' ');
    if (b != std::string::npos && text[b] == '$') text.erase(b, 1);
    if (!parseDecimal(text, d)) {
        // An infinity that a decimal column's text affinity spelt out is the overflow that made it.
        const std::string_view inf = std::string_view(text).substr(b == std::string::npos ? 0 : b);
        if (inf == "Inf" || inf == "-Inf") return kOverflowMessage;
        return kNotANumberMessage;
    }
    const int precision = t.type == IIAPI_MNY_TYPE ? 14 : t.precision;
    const int scale = t.type == IIAPI_MNY_TYPE ? 2 : t.scale;
    if (!decimalRescale(d, precision, scale)) return kOverflowMessage;
    exact = decimalText(d);
    return nullptr;
}

void castTo(sqlite3_context* ctx, sqlite3_value* v, const IngType& t) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (isDateTimeType(t.type)) {
        std::string out;
        const std::string text = argText(v);
        if (!canonicalDateTime(text, t, out))
            return sqlite3_result_error(ctx,
                                        intervalFieldOverflow(text) ? "invalid interval value (interval field overflow)"
                                                                    : "invalid date value (invalid datetime format)",
                                        -1);
        return resultText(ctx, out);
    }
    if (t.type == IIAPI_BOOL_TYPE && sqlite3_value_type(v) == SQLITE_TEXT) {
        // The words a boolean is written as, in any case and with blanks around.
        std::string word = dialect::lower(argText(v));
        while (!word.empty() && word.back() == ' ') word.pop_back();
        word.erase(0, word.find_first_not_of(' '));
        if (word == "true" || word == "false") return sqlite3_result_int(ctx, word == "true" ? 1 : 0);
    }
    switch (t.type) {
        case IIAPI_BOOL_TYPE: {
            // A truth value: 0 or 1, as a number or a text, or the words true and false.
            std::string word = argText(v);
            while (!word.empty() && word.back() == ' ') word.pop_back();
            for (auto& ch : word) ch = asciiLower(ch);
            double d = -1;
            if (word == "true" || word == "false") return sqlite3_result_int(ctx, word == "true");
            if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT)
                d = sqlite3_value_double(v);
            else
                argNumber(v, d);
            if (d != 0 && d != 1) return sqlite3_result_error(ctx, "invalid boolean value (type mismatch)", -1);
            return sqlite3_result_int(ctx, d == 1);
        }
        case IIAPI_INT_TYPE: {
            sqlite3_value* one[1] = {v};
            switch (t.length) {
                case 1:
                    return fnInt<1>(ctx, 1, one);
                case 2:
                    return fnInt<2>(ctx, 1, one);
                case 8:
                    return fnInt<8>(ctx, 1, one);
                default:
                    return fnInt<4>(ctx, 1, one);
            }
        }
        case IIAPI_FLT_TYPE: {
            sqlite3_value* one[1] = {v};
            return fnFloat(ctx, 1, one);
        }
        case IIAPI_MNY_TYPE:
        case IIAPI_DEC_TYPE: {
            if (sqlite3_value_type(v) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(v)))
                return sqlite3_result_error(ctx, kOverflowMessage, -1);
            std::string exact;
            if (const char* refused = exactStoredText(
                    sqlite3_value_type(v) == SQLITE_FLOAT ? formatNumber(sqlite3_value_double(v)) : argText(v), t,
                    exact))
                return sqlite3_result_error(ctx, refused, -1);
            // Money is a double, as its columns store it; a decimal keeps every digit in its text.
            if (t.type == IIAPI_MNY_TYPE) {
                double x = 0;
                readNumber(exact, x);
                return sqlite3_result_double(ctx, x);
            }
            return resultText(ctx, exact);
        }
        case IIAPI_BYTE_TYPE:
        case IIAPI_VBYTE_TYPE:
        case IIAPI_LBYTE_TYPE:
            return sqlite3_result_blob(ctx, sqlite3_value_blob(v), sqlite3_value_bytes(v), SQLITE_TRANSIENT);
        default: {
            std::string text =
                sqlite3_value_type(v) == SQLITE_FLOAT ? formatNumber(sqlite3_value_double(v)) : argText(v);
            size_t limit = 0;
            if (t.type == IIAPI_VCH_TYPE || t.type == IIAPI_TXT_TYPE)
                limit = t.length > 2 ? t.length - 2u : 0;
            else if (t.type == IIAPI_CHA_TYPE || t.type == IIAPI_CHR_TYPE)
                limit = t.length;
            else if (t.type == IIAPI_NVCH_TYPE)
                limit = t.length > 2 ? (t.length - 2u) / 2 : 0;
            else if (t.type == IIAPI_NCHA_TYPE)
                limit = t.length / 2u;
            if (limit) {
                // National lengths count UTF-16 units: a character beyond the basic plane is two.
                const bool national = t.type == IIAPI_NVCH_TYPE || t.type == IIAPI_NCHA_TYPE;
                size_t units = 0, at = 0;
                for (; at < text.size(); ++at) {
                    const unsigned char b = static_cast<unsigned char>(text[at]);
                    if ((b & 0xC0) == 0x80) continue;
                    units += national && b >= 0xF0 ? 2 : 1;
                    if (units > limit) break;
                }
                text.resize(at);
            }
            return resultText(ctx, text);
        }
    }
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string t = argText(v);
    std::string low = dialect::lower(t);
    while (!low.empty() && low.back() == ' ') low.pop_back();
    while (!low.empty() && low.front() == ' ') low.erase(low.begin());
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    if (low == "today") {
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
        return resultText(ctx, buf);
    }
    if (low == "now") {
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return resultText(ctx, buf);
    }
    IIAPI_DATETIME dt;
    if (!parseDateText(t, dt))
        return sqlite3_result_error(ctx,
                                    intervalFieldOverflow(t) ? "invalid interval value (interval field overflow)"
                                                             : "invalid date value (invalid datetime format)",
                                    -1);
    resultText(ctx, formatDate(dt, IIAPI_DATE_TYPE));
}

// ii_clock('%Y-%m-%d ...'): the session's local time in the format, the clock date('now') reads,
// for CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP (SQLite's give UTC).
void fnClock(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string format = argText(argv[0]);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64] = {};
    const size_t n = std::strftime(buf, sizeof buf, format.c_str(), &tm);
    resultText(ctx, std::string(buf, n));
}

// The type a text names, as ii_cast reads it; null when it names none. The triggers that keep
// stored forms call ii_cast for every row they see, each time in a new frame of SQLite's, which
// keeps no auxiliary data from one to the next: the few type texts of a thread are kept here.
const IngType* castType(sqlite3_value* decl) {
    struct Known {
        std::string text;
        IngType type;
        bool valid = false;
    };
    thread_local Known known[8];
    thread_local size_t next = 0;
    const unsigned char* p = sqlite3_value_text(decl);
    const std::string_view text(p ? reinterpret_cast<const char*>(p) : "", p ? size_t(sqlite3_value_bytes(decl)) : 0);
    for (Known& k : known)
        if (k.text == text) return k.valid ? &k.type : nullptr;
    Known& k = known[next++ % std::size(known)];
    k.text.assign(text);
    k.type = IngType();
    k.valid = parseTypeText(text, k.type, 32000);
    return k.valid ? &k.type : nullptr;
}

// ii_cast(value, 'type'): the value as the Ingres type names it, which SQLite's CAST (numeric
// affinity for DATE, no scale for DECIMAL) does not give.
void fnCast(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const IngType* t = castType(argv[1]);
    if (!t) return sqlite3_result_error(ctx, "unknown type in CAST (syntax error)", -1);
    castTo(ctx, argv[0], *t);
}

// ii_settled(): whether the INSERT running bound every value in its stored form, so that the
// stored-form triggers need not test the row.
void fnSettled(sqlite3_context* ctx, int, sqlite3_value**) {
    const Conn* c = static_cast<OpenDatabase*>(sqlite3_user_data(ctx))->session;
    sqlite3_result_int(ctx, c && c->valuesSettled);
}

void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    std::string unit = dialect::lower(argText(argv[0]));
    IIAPI_DATETIME dt;
    if (!parseDateText(argText(argv[1]), dt))
        return sqlite3_result_error(ctx, "invalid date value (invalid datetime format)", -1);
    int r;
    if (unit == "year" || unit == "yr" || unit == "yrs" || unit == "years")
        r = dt.dt_year;
    else if (unit == "month" || unit == "mo" || unit == "mos" || unit == "months")
        r = dt.dt_month;
    else if (unit == "day" || unit == "days")
        r = dt.dt_kind == IIAPI_DTK_INTERVAL || dt.dt_kind == IIAPI_DTK_NEG_INTERVAL ? int(dt.dt_nanosecond)
                                                                                     : dt.dt_day;
    else if (unit == "hour" || unit == "hr" || unit == "hrs" || unit == "hours")
        r = dt.dt_hour;
    else if (unit == "minute" || unit == "min" || unit == "mins" || unit == "minutes")
        r = dt.dt_minute;
    else if (unit == "second" || unit == "sec" || unit == "secs" || unit == "seconds")
        r = dt.dt_second;
    else if (unit == "quarter" || unit == "qtr" || unit == "qtrs")
        r = dt.dt_month ? (dt.dt_month - 1) / 3 + 1 : 0;
    else if (unit == "week" || unit == "wk" || unit == "wks" || unit == "iso-week") {
        std::tm tm{};
        tm.tm_year = dt.dt_year - 1900;
        tm.tm_mon = dt.dt_month - 1;
        tm.tm_mday = dt.dt_day;
        tm.tm_hour = 12;
        timegm(&tm);
        // Weeks start on Monday; days before the first Monday are week 0.
        int wday = (tm.tm_wday + 6) % 7;
        r = (tm.tm_yday + 7 - wday) / 7;
        if (unit == "iso-week") {
            // ISO 8601: week 1 holds the year's first Thursday; days before it are in the last
            // week of the year before, days after the last one in week 1 of the next.
            auto weeks = [](int y) {
                auto p = [](int x) { return (x + x / 4 - x / 100 + x / 400) % 7; };
                return 52 + (p(y) == 4 || p(y - 1) == 3);
            };
            r = (tm.tm_yday - wday + 10) / 7;
            if (r < 1)
                r = weeks(dt.dt_year - 1);
            else if (r > weeks(dt.dt_year))
                r = 1;
        }
    } else if (unit == "microsecond")
        r = int(dt.dt_nanosecond / 1000);
    else
        return sqlite3_result_error(ctx, "invalid date_part unit (syntax error)", -1);
    sqlite3_result_int(ctx, r);
}

void fnTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    std::time_t t = std::time_t(sqlite3_value_int64(argv[0]));
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    resultText(ctx, buf);
}

// The length of a national text: its UTF-16 units, a character beyond the basic plane two.
void fnUnitLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    const unsigned char* p = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    int64_t units = 0;
    for (int i = 0; i < n; ++i) units += (p[i] & 0xC0) != 0x80 ? (p[i] >= 0xF0 ? 2 : 1) : 0;
    sqlite3_result_int64(ctx, units);
}

void fnTextLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    const unsigned char* p = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    int64_t chars = 0;
    for (int i = 0; i < n; ++i) chars += (p[i] & 0xC0) != 0x80;
    sqlite3_result_int64(ctx, chars);
}

// money(x) reads x as CAST(x AS money) does: a '$' before the number, nothing else besides.
void fnMoney(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    IngType money;
    money.type = IIAPI_MNY_TYPE;
    money.length = 8;
    castTo(ctx, argv[0], money);
}

void fnDecimal(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int p = argc > 1 ? sqlite3_value_int(argv[1]) : 15, s = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    std::string t;
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        const double x = sqlite3_value_double(argv[0]);
        if (!std::isfinite(x)) return sqlite3_result_error(ctx, kOverflowMessage, -1);
        char buf[64];
        t.assign(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15).ptr);
    } else {
        t = argText(argv[0]);
    }
    Decimal d;
    if (!parseDecimal(t, d)) return sqlite3_result_error(ctx, kNotANumberMessage, -1);
    if (p < 1 || p > 39 || s < 0 || s > p || !decimalRescale(d, p, s))
        return sqlite3_result_error(ctx, "integer overflow in decimal conversion", -1);
    resultText(ctx, decimalText(d));
}

// The C library's UTF-8 character type, which knows the case of every letter; none where it
// cannot be had (ASCII letters alone change case then).
locale_t utf8Ctype() {
    // Freed when the library is unloaded.
    struct Held {
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        Held() = default;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            if (loc) freelocale(loc);
        }
    };
    static const Held held;
    return held.loc;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | cp >> 6));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | cp >> 12));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | cp >> 18));
        out.push_back(char(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The text with every letter in upper (or lower) case; bytes that are no UTF-8 stay as they are.
std::string caseMapped(const std::string& s, bool upper) {
    const locale_t loc = utf8Ctype();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = n == 1 ? b : n ? b & (0x7Fu >> n) : 0;
        bool whole = n != 0 && i + n <= s.size();
        for (size_t k = 1; whole && k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            whole = (c & 0xC0) == 0x80;
            cp = cp << 6 | (c & 0x3Fu);
        }
        if (!whole || (n > 1 && !loc)) {
            out.push_back(s[i++]);
            continue;
        }
        i += n;
        if (n == 1) {
            out.push_back(upper ? asciiUpper(char(b)) : asciiLower(char(b)));
            continue;
        }
        const wint_t mapped = upper ? towupper_l(wint_t(cp), loc) : towlower_l(wint_t(cp), loc);
        appendUtf8(out, uint32_t(mapped));
    }
    return out;
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    resultText(ctx, caseMapped(argText(argv[0]), true));
}

void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    resultText(ctx, caseMapped(argText(argv[0]), false));
}

// The bytes a value holds: a text's in UTF-8, as it is stored.
void fnOctetLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
}

// The value as the type the declaration names (the conversion functions named after a type).
template <const char* Decl>
void fnConvertTo(sqlite3_context* ctx, int, sqlite3_value** argv) {
    static const IngType type = [] {
        IngType t;
        parseTypeText(Decl, t, 32000);
        return t;
    }();
    castTo(ctx, argv[0], type);
}
constexpr char kAnsidate[] = "ansidate", kTimeWithoutZone[] = "time(0)", kLongVarchar[] = "long varchar",
               kLongNvarchar[] = "long nvarchar", kBytes[] = "long byte";

void fnSqueeze(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    std::string t = argText(argv[0]), out;
    bool space = false;
    for (char c : t) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    resultText(ctx, out);
}

// Ingres trim removes trailing blanks only.
void fnTrim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    std::string t = argText(argv[0]);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    resultText(ctx, t);
}

void fnCharextract(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    std::string t = argText(argv[0]);
    int64_t n = sqlite3_value_int64(argv[1]);
    auto cs = charStarts(t);
    if (n < 1 || size_t(n) >= cs.size()) return resultText(ctx, " ");
    resultText(ctx, t.substr(cs[size_t(n - 1)], cs[size_t(n)] - cs[size_t(n - 1)]));
}

void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER &&
        sqlite3_value_numeric_type(argv[1]) == SQLITE_INTEGER) {
        int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
        if (b == 0) return sqlite3_result_error(ctx, "division by zero", -1);
        if (b == -1) return sqlite3_result_int64(ctx, 0);
        return sqlite3_result_int64(ctx, a % b);
    }
    double a = sqlite3_value_double(argv[0]), b = sqlite3_value_double(argv[1]);
    if (b == 0) return sqlite3_result_error(ctx, "division by zero", -1);
    sqlite3_result_double(ctx, std::fmod(a, b));
}

// round(x, digits): as SQLite's own for digits right of the point; to tens, hundreds...
// (half away from zero) for digits left of it, where SQLite's takes them as none.
void fnRound(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    const int64_t digits = sqlite3_value_int64(argv[1]);
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
        const int64_t x = sqlite3_value_int64(argv[0]);
        if (digits >= 0) return sqlite3_result_int64(ctx, x);
        // Past 10^18 the unit is beyond a bigint: half of 10^19 rounds to it, anything less to 0.
        if (digits < -18) {
            if (digits == -19 && (x >= 5000000000000000000 || x <= -5000000000000000000))
                return sqlite3_result_error(ctx, "integer overflow", -1);
            return sqlite3_result_int64(ctx, 0);
        }
        int64_t unit = 1;
        for (int64_t k = 0; k < -digits; ++k) unit *= 10;
        const int64_t rest = x % unit, half = unit / 2;
        int64_t down = x - rest, r = down;
        if ((rest >= half && x > 0) && __builtin_add_overflow(down, unit, &r))
            return sqlite3_result_error(ctx, "integer overflow", -1);
        if ((-rest >= half && x < 0) && __builtin_sub_overflow(down, unit, &r))
            return sqlite3_result_error(ctx, "integer overflow", -1);
        return sqlite3_result_int64(ctx, r);
    }
    double r = sqlite3_value_double(argv[0]);
    if (digits < 0) {
        const double unit = std::pow(10.0, double(std::max<int64_t>(digits, -400)) * -1.0);
        r = std::isfinite(unit) ? std::round(r / unit) * unit : 0.0;
        if (!std::isfinite(r)) return sqlite3_result_error(ctx, kOverflowMessage, -1);
        return sqlite3_result_double(ctx, r == 0 ? 0.0 : r);
    }
    if (r < -4503599627370496.0 || r > 4503599627370496.0) {
        // No fraction to round.
    } else if (digits == 0) {
        r = double(int64_t(r + (r < 0 ? -0.5 : 0.5)));
    } else {
        char* text = sqlite3_mprintf("%!.*f", int(std::min<int64_t>(digits, 30)), r);
        if (!text) return sqlite3_result_error_nomem(ctx);
        // SQLite prints a point whatever the process's locale; read it back so.
        readNumber(text, r);
        sqlite3_free(text);
    }
    sqlite3_result_double(ctx, r);
}

// ii_nonzero(divisor): the divisor, unless it is zero as SQLite's arithmetic reads it.
// ii_same_tid(tid, value): the row's tid, which an UPDATE may set to itself alone (as a lock of
// the row does); another value fails the statement.
void fnSameTid(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[1];
    const int type = sqlite3_value_numeric_type(v);
    const int64_t tid = sqlite3_value_int64(argv[0]);
    if ((type == SQLITE_INTEGER && sqlite3_value_int64(v) == tid) ||
        (type == SQLITE_FLOAT && sqlite3_value_double(v) == double(tid)))
        return sqlite3_result_int64(ctx, tid);
    sqlite3_result_error(ctx, "the row's identifier is the server's to give (tid cannot be assigned)", -1);
}

void fnNonzero(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_numeric_type(v)) {
        case SQLITE_NULL:
            return sqlite3_result_null(ctx);
        case SQLITE_INTEGER:
            if (sqlite3_value_int64(v) == 0) return sqlite3_result_error(ctx, "division by zero", -1);
            break;
        default:
            if (sqlite3_value_double(v) == 0) return sqlite3_result_error(ctx, "division by zero", -1);
            break;
    }
    sqlite3_result_value(ctx, v);
}

// locate(string, pattern): position of pattern, or length(string) + 1 when it is absent.
// A three-argument call locate(string, start, pattern) searches from start.
void fnLocate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    std::string s = argText(argv[0]);
    std::string pat = argText(argv[argc == 3 ? 2 : 1]);
    int64_t start = argc == 3 ? sqlite3_value_int64(argv[1]) : 1;
    auto cs = charStarts(s);
    int64_t nchars = int64_t(cs.size()) - 1;
    if (start < 1) start = 1;
    if (start > nchars + 1) return sqlite3_result_int64(ctx, nchars + 1);
    size_t pos = s.find(pat, cs[size_t(start - 1)]);
    if (pos == std::string::npos) return sqlite3_result_int64(ctx, nchars + 1);
    int64_t chars = 0;
    while (size_t(chars) < cs.size() && cs[size_t(chars)] < pos) ++chars;
    sqlite3_result_int64(ctx, chars + 1);
}

// ii_position(pattern, string[, start]): the character position of pattern in string (from the
// character start on), 0 when it is absent.
void fnPosition(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const std::string pat = argText(argv[0]), s = argText(argv[1]);
    const auto cs = charStarts(s);
    const int64_t start = argc == 3 ? std::max<int64_t>(sqlite3_value_int64(argv[2]), 1) : 1;
    if (start > int64_t(cs.size())) return sqlite3_result_int64(ctx, 0);
    const size_t pos = s.find(pat, cs[size_t(start - 1)]);
    if (pos == std::string::npos) return sqlite3_result_int64(ctx, 0);
    sqlite3_result_int64(ctx, int64_t(std::lower_bound(cs.begin(), cs.end(), pos) - cs.begin()) + 1);
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    std::string s = argText(argv[0]);
    int64_t n = sqlite3_value_int64(argv[1]);
    auto cs = charStarts(s);
    if (n < 0) n = 0;
    if (size_t(n) + 1 < cs.size()) s.resize(cs[size_t(n)]);
    resultText(ctx, s);
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    std::string s = argText(argv[0]);
    int64_t n = sqlite3_value_int64(argv[1]);
    auto cs = charStarts(s);
    int64_t total = int64_t(cs.size()) - 1;
    if (n < 0) n = 0;
    if (n < total) s = s.substr(cs[size_t(total - n)]);
    resultText(ctx, s);
}

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    std::string r;
    for (int i = 0; i < argc; ++i) r += argText(argv[i]);
    resultText(ctx, r);
}

// Ingres's log is the natural logarithm.
void fnLog(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    double d = sqlite3_value_double(argv[0]);
    if (d <= 0) return sqlite3_result_error(ctx, "invalid argument to log (numeric value out of range)", -1);
    sqlite3_result_double(ctx, std::log(d));
}

void fnLog10(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    double d = sqlite3_value_double(argv[0]);
    if (d <= 0) return sqlite3_result_error(ctx, "invalid argument to log10 (numeric value out of range)", -1);
    sqlite3_result_double(ctx, std::log10(d));
}

void fnPi(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_double(ctx, std::numbers::pi); }

void fnSqrt(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    double d = sqlite3_value_double(argv[0]);
    if (d < 0) return sqlite3_result_error(ctx, "invalid argument to sqrt (numeric value out of range)", -1);
    sqlite3_result_double(ctx, std::sqrt(d));
}

// A result beyond a double fails the statement, as the server's numeric overflow does.
void resultDouble(sqlite3_context* ctx, double d) {
    if (!std::isfinite(d)) return sqlite3_result_error(ctx, kOverflowMessage, -1);
    sqlite3_result_double(ctx, d);
}

template <double (*F)(double)>
void fnMath(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    resultDouble(ctx, F(sqlite3_value_double(argv[0])));
}

void fnPower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    const double x = sqlite3_value_double(argv[0]), y = sqlite3_value_double(argv[1]);
    const double r = std::pow(x, y);
    // A negative number to a fraction has no real value: an error, as sqrt(-1) is.
    if (std::isnan(r)) return sqlite3_result_error(ctx, "invalid argument to power (numeric value out of range)", -1);
    resultDouble(ctx, r);
}

// Type names and lengths for the procedure-parameter catalog.
const char* typeNameOf(int code) {
    switch (code < 0 ? -code : code) {
        case IIAPI_DATE_TYPE:
            return "ingresdate";
        case IIAPI_ADATE_TYPE:
            return "ansidate";
        case IIAPI_MNY_TYPE:
            return "money";
        case IIAPI_TMWO_TYPE:
            return "time without time zone";
        case IIAPI_TMTZ_TYPE:
            return "time with time zone";
        case IIAPI_TIME_TYPE:
            return "time with local time zone";
        case IIAPI_TSWO_TYPE:
            return "timestamp without time zone";
        case IIAPI_DEC_TYPE:
            return "decimal";
        case IIAPI_TSTZ_TYPE:
            return "timestamp with time zone";
        case IIAPI_TS_TYPE:
            return "timestamp with local time zone";
        case IIAPI_CHA_TYPE:
            return "char";
        case IIAPI_VCH_TYPE:
            return "varchar";
        case IIAPI_LVCH_TYPE:
            return "long varchar";
        case IIAPI_BYTE_TYPE:
            return "byte";
        case IIAPI_VBYTE_TYPE:
            return "byte varying";
        case IIAPI_LBYTE_TYPE:
            return "long byte";
        case IIAPI_NCHA_TYPE:
            return "nchar";
        case IIAPI_NVCH_TYPE:
            return "nvarchar";
        case IIAPI_LNVCH_TYPE:
            return "long nvarchar";
        case IIAPI_INT_TYPE:
            return "integer";
        case IIAPI_FLT_TYPE:
            return "float";
        case IIAPI_CHR_TYPE:
            return "c";
        case IIAPI_INTYM_TYPE:
            return "interval year to month";
        case IIAPI_INTDS_TYPE:
            return "interval day to second";
        case IIAPI_TXT_TYPE:
            return "text";
        case IIAPI_BOOL_TYPE:
            return "boolean";
        default:
            return "unknown";
    }
}

void fnTypeName(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    resultText(ctx, typeNameOf(sqlite3_value_int(argv[0])));
}

void fnExtType(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(1, argv)) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, sqlite3_value_int(argv[0]));
}

// The length a user declares, from the stored length of a type.
int userLength(int code, int length) {
    switch (code < 0 ? -code : code) {
        case IIAPI_VCH_TYPE:
        case IIAPI_TXT_TYPE:
        case IIAPI_VBYTE_TYPE:
            return length >= 2 ? length - 2 : length;
        case IIAPI_NCHA_TYPE:
            return length / 2;
        case IIAPI_NVCH_TYPE:
            return length >= 2 ? (length - 2) / 2 : length;
        default:
            return length;
    }
}

void fnExtLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, userLength(sqlite3_value_int(argv[0]), sqlite3_value_int(argv[1])));
}

// iiuserlen(type, length * 65536 + precision): the size a client shows for the type.
void fnUserLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(2, argv)) return sqlite3_result_null(ctx);
    int code = sqlite3_value_int(argv[0]);
    int64_t packed = sqlite3_value_int64(argv[1]);
    int length = int(packed / 65536), precision = int(packed % 65536);
    int abs = code < 0 ? -code : code;
    if (abs == IIAPI_DEC_TYPE) return sqlite3_result_int(ctx, precision / 256 ? precision / 256 : precision);
    if (abs == IIAPI_INT_TYPE)
        return sqlite3_result_int(ctx, length == 1 ? 3 : length == 2 ? 5 : length == 4 ? 10 : 19);
    if (abs == IIAPI_FLT_TYPE) return sqlite3_result_int(ctx, length == 4 ? 7 : 15);
    sqlite3_result_int(ctx, length);
}

// LIKE as the server matches it: case-sensitive, with an optional escape character that also
// opens and closes character ranges (E[ ... E]).  A value counts as padded with blanks, as
// fixed-length names are, so patterns that expect a blank after the name still match.
bool likeMatch(const std::u32string& p, size_t pi, const std::u32string& v, size_t vi, char32_t esc, int depth) {
    if (depth > 2000) return false;
    while (pi < p.size()) {
        char32_t c = p[pi];
        if (esc && c == esc && pi + 1 < p.size()) {
            char32_t n = p[pi + 1];
            if (n == U'[') {
                // Range up to E].
                size_t end = pi + 2;
                std::u32string set;
                bool closed = false;
                while (end < p.size()) {
                    if (p[end] == esc && end + 1 < p.size() && p[end + 1] == U']') {
                        closed = true;
                        break;
                    }
                    set.push_back(p[end]);
                    ++end;
                }
                if (!closed) return false;
                char32_t ch = vi < v.size() ? v[vi] : U' ';
                bool in = false;
                for (size_t k = 0; k < set.size(); ++k) {
                    if (k + 2 < set.size() && set[k + 1] == U'-') {
                        if (ch >= set[k] && ch <= set[k + 2]) in = true;
                        k += 2;
                    } else if (set[k] == ch) {
                        in = true;
                    }
                }
                if (!in) return false;
                if (vi < v.size()) ++vi;
                pi = end + 2;
                continue;
            }
            // Escaped literal.
            char32_t ch = vi < v.size() ? v[vi] : U' ';
            if (ch != n) return false;
            if (vi < v.size()) ++vi;
            pi += 2;
            continue;
        }
        if (c == U'%') {
            while (pi < p.size() && p[pi] == U'%') ++pi;
            if (pi == p.size()) return true;
            for (size_t k = vi; k <= v.size(); ++k)
                if (likeMatch(p, pi, v, k, esc, depth + 1)) return true;
            return false;
        }
        if (c == U'_') {
            if (vi >= v.size()) return false;
            ++vi;
            ++pi;
            continue;
        }
        char32_t ch = vi < v.size() ? v[vi] : U' ';
        if (vi >= v.size() && c != U' ') return false;
        if (ch != c) return false;
        if (vi < v.size()) ++vi;
        ++pi;
    }
    return vi == v.size();
}

std::u32string toU32(const std::string& s) {
    std::u16string w = utf8ToUtf16(s);
    std::u32string out;
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // SQLite passes like(pattern, value [, escape]).
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    std::u32string pat = toU32(argText(argv[0]));
    std::u32string val = toU32(argText(argv[1]));
    char32_t esc = 0;
    if (argc == 3) {
        std::u32string e = toU32(argText(argv[2]));
        if (e.size() != 1) return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        esc = e[0];
    }
    sqlite3_result_int(ctx, likeMatch(pat, 0, val, 0, esc, 0) ? 1 : 0);
}

// A view's column at position cid (from pragma_table_info), when table is a view the engine can
// describe.
const IngType* viewColumn(Conn& c, const std::string& table, const std::string& kind, int cid) {
    if (kind != "view" || cid < 0) return nullptr;
    const ViewColumns* cols = describeView(c, table);
    return cols && size_t(cid) < cols->types.size() ? &cols->types[size_t(cid)] : nullptr;
}

// ii_column_type(table, column, declared type, table kind, position): the Ingres type of a
// column: as declared to the engine; for a view, the type of the expression it comes from.
void fnColumnType(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Conn& c = session(ctx);
    std::string table = argText(argv[0]), column = argText(argv[1]), decl = argText(argv[2]);
    if (const IngType* v = viewColumn(c, table, argText(argv[3]), sqlite3_value_int(argv[4])); v && !v->decl.empty())
        return resultText(ctx, v->decl);
    std::string found;
    if (SqliteStatement st; st.prepare(c.db,
                                       "SELECT ingres_type FROM iiapi_columns WHERE table_name IN (?1, lower(?1)) AND "
                                       "column_name IN (?2, lower(?2))") == SQLITE_OK) {
        st.bindText(1, table);
        st.bindText(2, column);
        if (st.stepRow()) found = st.text(0);
    }
    if (found.empty()) {
        std::string d = dialect::lower(decl);
        IngType t;
        if (d == "integer" || d == "int")
            found = "bigint";
        else if (d == "real" || d == "double" || d == "float")
            found = "float8";
        else if (!d.empty() && parseTypeText(d, t, c.maxSegment))
            found = t.decl;
        else
            found = "long varchar";
    }
    resultText(ctx, found);
}

// ii_column_notnull(table, table kind, position, declared not null): whether the column takes
// no NULL; a view's column as the expression it comes from.
void fnColumnNotNull(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Conn& c = session(ctx);
    if (const IngType* v = viewColumn(c, argText(argv[0]), argText(argv[1]), sqlite3_value_int(argv[2])))
        return sqlite3_result_int(ctx, v->nullable ? 0 : 1);
    sqlite3_result_int(ctx, sqlite3_value_int(argv[3]) != 0);
}

// Facts of a declared type: code (negative when nullable), length, scale, name.
void fnTypeFact(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Conn& c = session(ctx);
    std::string what = argText(argv[0]);
    IngType t;
    if (!parseTypeText(argText(argv[1]), t, c.maxSegment)) return sqlite3_result_null(ctx);
    bool nullable = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    if (what == "code") return sqlite3_result_int(ctx, nullable ? -t.type : t.type);
    if (what == "length") {
        int len;
        switch (t.type) {
            case IIAPI_DEC_TYPE:
                len = t.precision;
                break;
            case IIAPI_LVCH_TYPE:
            case IIAPI_LBYTE_TYPE:
            case IIAPI_LNVCH_TYPE:
                len = 0;
                break;
            default:
                len = userLength(t.type, t.length);
        }
        return sqlite3_result_int(ctx, len);
    }
    if (what == "storage") return sqlite3_result_int(ctx, t.length);
    if (what == "precision") return sqlite3_result_int(ctx, t.type == IIAPI_DEC_TYPE ? t.precision * 256 + t.scale : 0);
    // A timestamp's or time's scale is its fraction digits, as the server's catalogs give it.
    if (what == "scale")
        return sqlite3_result_int(ctx, t.type == IIAPI_TSWO_TYPE || t.type == IIAPI_TSTZ_TYPE ||
                                               t.type == IIAPI_TS_TYPE || t.type == IIAPI_TMWO_TYPE ||
                                               t.type == IIAPI_TMTZ_TYPE || t.type == IIAPI_TIME_TYPE
                                           ? t.precision
                                           : t.scale);
    if (what == "name") {
        std::string n = upperAscii(typeNameOf(t.type));
        if (t.type == IIAPI_DATE_TYPE) n = "INGRESDATE";
        return resultText(ctx, n);
    }
    sqlite3_result_null(ctx);
}

void fnOwner(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Conn& c = session(ctx);
    std::string table = dialect::lower(argText(argv[0]));
    // The engine's own tables and SQLite's belong to the system.
    if (table.rfind("iiapi_", 0) == 0 || table.rfind("sqlite_", 0) == 0) return resultText(ctx, "$ingres");
    std::string owner;
    if (SqliteStatement st; st.prepare(c.db, "SELECT owner FROM iiapi_tables WHERE table_name = ?") == SQLITE_OK) {
        st.bindText(1, table);
        if (st.stepRow()) owner = st.text(0);
    }
    if (owner.empty()) owner = metaValue(c.db, "dba");
    if (owner.empty()) owner = c.user;
    resultText(ctx, owner);
}

struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

const Fn kFunctions[] = {
    {"dbmsinfo", 1, guarded<fnDbmsinfo>, false},
    {"int1", 1, guarded<fnInt<1>>, true},
    {"int2", 1, guarded<fnInt<2>>, true},
    {"int4", 1, guarded<fnInt<4>>, true},
    {"int8", 1, guarded<fnInt<8>>, true},
    {"integer1", 1, guarded<fnInt<1>>, true},
    {"integer2", 1, guarded<fnInt<2>>, true},
    {"integer4", 1, guarded<fnInt<4>>, true},
    {"integer8", 1, guarded<fnInt<8>>, true},
    {"smallint", 1, guarded<fnInt<2>>, true},
    {"integer", 1, guarded<fnInt<4>>, true},
    {"bigint", 1, guarded<fnInt<8>>, true},
    {"float4", 1, guarded<fnFloat>, true},
    {"float8", 1, guarded<fnFloat>, true},
    {"varchar", 1, guarded<fnText>, true},
    {"varchar", 2, guarded<fnText>, true},
    {"char", 1, guarded<fnText>, true},
    {"char", 2, guarded<fnText>, true},
    {"text", 1, guarded<fnText>, true},
    {"c", 1, guarded<fnText>, true},
    {"nvarchar", 1, guarded<fnText>, true},
    {"nchar", 1, guarded<fnText>, true},
    {"date", 1, guarded<fnDate>, false},
    {kClock, 1, guarded<fnClock>, false},
    {"ingresdate", 1, guarded<fnDate>, false},
    {"date_part", 2, guarded<fnDatePart>, true},
    {"_time", 1, guarded<fnTime>, true},
    {kUnitLength, 1, guarded<fnUnitLength>, true},
    {kTextLength, 1, guarded<fnTextLength>, true},
    {"money", 1, guarded<fnMoney>, true},
    {"decimal", 1, guarded<fnDecimal>, true},
    {"decimal", 2, guarded<fnDecimal>, true},
    {"decimal", 3, guarded<fnDecimal>, true},
    {"uppercase", 1, guarded<fnUpper>, true},
    {"lowercase", 1, guarded<fnLower>, true},
    {"upper", 1, guarded<fnUpper>, true},
    {"lower", 1, guarded<fnLower>, true},
    {"squeeze", 1, guarded<fnSqueeze>, true},
    {"charextract", 2, guarded<fnCharextract>, true},
    {"trim", 1, guarded<fnTrim>, true},
    {"mod", 2, guarded<fnMod>, true},
    {"round", 2, guarded<fnRound>, true},
    // Not folded into a constant: a zero divisor fails only the rows that reach it.
    {kNonzeroGuard, 1, guarded<fnNonzero>, false},
    {kSameTid, 2, guarded<fnSameTid>, true},
    {"locate", 2, guarded<fnLocate>, true},
    {"locate", 3, guarded<fnLocate>, true},
    {kPosition, 2, guarded<fnPosition>, true},
    {kPosition, 3, guarded<fnPosition>, true},
    {"left", 2, guarded<fnLeft>, true},
    {"right", 2, guarded<fnRight>, true},
    {"ii_left", 2, guarded<fnLeft>, true},
    {"ii_right", 2, guarded<fnRight>, true},
    {"concat", -1, guarded<fnConcat>, true},
    {"log", 1, guarded<fnLog>, true},
    {"log10", 1, guarded<fnLog10>, true},
    {"pi", 0, guarded<fnPi>, true},
    {"octet_length", 1, guarded<fnOctetLength>, true},
    {"ansidate", 1, guarded<fnConvertTo<kAnsidate>>, true},
    {"time_wo_tz", 1, guarded<fnConvertTo<kTimeWithoutZone>>, true},
    {"long_varchar", 1, guarded<fnConvertTo<kLongVarchar>>, true},
    {"long_nvarchar", 1, guarded<fnConvertTo<kLongNvarchar>>, true},
    {"byte", 1, guarded<fnConvertTo<kBytes>>, true},
    {"varbyte", 1, guarded<fnConvertTo<kBytes>>, true},
    {"long_byte", 1, guarded<fnConvertTo<kBytes>>, true},

    {"ln", 1, guarded<fnLog>, true},
    {"sqrt", 1, guarded<fnSqrt>, true},
    {"exp", 1, guarded<fnMath<std::exp>>, true},
    {"power", 2, guarded<fnPower>, true},
    {"pow", 2, guarded<fnPower>, true},
    {"sin", 1, guarded<fnMath<std::sin>>, true},
    {"cos", 1, guarded<fnMath<std::cos>>, true},
    {"atan", 1, guarded<fnMath<std::atan>>, true},
    {"iitypename", 1, guarded<fnTypeName>, true},
    {"ii_ext_type", 2, guarded<fnExtType>, true},
    {"ii_ext_length", 2, guarded<fnExtLength>, true},
    {"iiuserlen", 2, guarded<fnUserLen>, true},
    {"like", 2, guarded<fnLike>, true},
    {"like", 3, guarded<fnLike>, true},
    {"ii_column_type", 5, guarded<fnColumnType>, false},
    {"ii_column_notnull", 4, guarded<fnColumnNotNull>, false},
    {"ii_type_fact", 2, guarded<fnTypeFact>, false},
    {"ii_type_fact", 3, guarded<fnTypeFact>, false},
    {"ii_owner", 1, guarded<fnOwner>, false},
    {"ii_cast", 2, guarded<fnCast>, true},
    {"ii_settled", 0, guarded<fnSettled>, false},
};

int collateDateTimes(void*, int n1, const void* p1, int n2, const void* p2) {
    return compareDateTimeTexts(std::string_view(static_cast<const char*>(p1), size_t(n1)),
                                std::string_view(static_cast<const char*>(p2), size_t(n2)));
}

}  // namespace

bool castStoredText(std::string_view text, const IngType& t, std::string& out) {
    if (isDateTimeType(t.type)) return canonicalDateTime(text, t, out);
    return t.type == IIAPI_DEC_TYPE && !exactStoredText(std::string(text), t, out);
}

namespace {

// ii_single_value(x): the value of the one row it sees; a second row fails the statement.
struct SingleValue {
    sqlite3_value* value;
    bool seen;
};

void singleValueStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<SingleValue*>(sqlite3_aggregate_context(ctx, sizeof(SingleValue)));
    if (!s) return sqlite3_result_error_nomem(ctx);
    if (s->seen)
        return sqlite3_result_error(ctx, "a subquery used as a value gives more than one row (cardinality violation)",
                                    -1);
    s->seen = true;
    s->value = sqlite3_value_dup(argv[0]);
}

void singleValueFinal(sqlite3_context* ctx) {
    auto* s = static_cast<SingleValue*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->value) return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, s->value);
    sqlite3_value_free(s->value);
    s->value = nullptr;
}

}  // namespace

void registerFunctions(sqlite3* db, OpenDatabase* od) {
    sqlite3_create_function(db, kSingleValue, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, singleValueStep,
                            singleValueFinal);
    for (const Fn& f : kFunctions) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function(db, f.name, f.args, flags, od, f.fn, nullptr, nullptr);
    }
    registerDecimalFunctions(db);
    registerDateArithmetic(db);
    // Date and time columns compare, sort and group by it, so that a value meets the column's
    // stored one whatever its spelling or fraction digits.
    sqlite3_create_collation_v2(db, kDateTimeCollation, SQLITE_UTF8, nullptr, collateDateTimes, nullptr);
    registerColumnChecks(db);
    // The Bloom filters SQLite puts in front of a join's lookups hash a text by its bytes, so a
    // value equal under that collation but spelt otherwise (another count of fraction digits)
    // would be filtered out before the lookup; the session goes without them.
    constexpr unsigned kBloomFilter = 0x00080000, kBloomPulldown = 0x00100000;
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter | kBloomPulldown);
}

}  // namespace iiapi
