// Date, time and interval arithmetic as the server computes it: a date or timestamp plus or minus
// an interval, the interval between two dates or two times, intervals added, subtracted,
// multiplied and divided by numbers. The dialect's rewrite decides the result's type and refuses
// what the server refuses; this computes the value and gives it in its type's stored form.
#include "iiapi/internal.h"
#include "iiapi/sql_function.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace iiapi {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kSecondsPerDay = 86400;

// A day number of daysFromCivil as its proleptic Gregorian date.
void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

int monthDays(int64_t y, int64_t m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// An operand: a point in time (a day and the nanoseconds into it), a time of day, or an interval
// (months and seconds, each signed); the empty date stays empty.
struct Operand {
    enum Kind { Point, Clock, Span, Empty, Number } kind = Empty;
    bool timed = false;  // a point with a time of day
    int64_t day = 0, nanos = 0;
    int64_t months = 0, seconds = 0;
    double number = 0;
};

// Text that is a number alone (an exact decimal's): no stored date or interval looks so.
bool numberText(const char* p, double& v) {
    if (!p) return false;
    const char* at = p + (*p == '-' || *p == '+');
    if (!std::isdigit(static_cast<unsigned char>(*at)) && *at != '.') return false;
    for (const char* q = at; *q; ++q)
        if (!std::isdigit(static_cast<unsigned char>(*q)) && *q != '.') return false;
    // Read with a point whatever the process's locale.
    return readNumber(p, v) == NumberRead::Read;
}

bool readOperand(sqlite3_value* v, Operand& o) {
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        o.kind = Operand::Number;
        o.number = sqlite3_value_double(v);
        return true;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (numberText(p, o.number)) {
        o.kind = Operand::Number;
        return true;
    }
    IIAPI_DATETIME dt;
    if (!p || !parseDateText(std::string_view(p, size_t(sqlite3_value_bytes(v))), dt)) return false;
    const int64_t clock =
        (int64_t(dt.dt_hour) * 3600 + int64_t(dt.dt_minute) * 60 + dt.dt_second) * kNanosPerSecond + dt.dt_nanosecond;
    switch (dt.dt_kind) {
        case IIAPI_DTK_EMPTY:
            o.kind = Operand::Empty;
            return true;
        case IIAPI_DTK_DATE:
        case IIAPI_DTK_DATETIME:
            o.kind = Operand::Point;
            o.timed = dt.dt_kind == IIAPI_DTK_DATETIME;
            o.day = daysFromCivil(dt.dt_year, dt.dt_month, dt.dt_day);
            o.nanos = o.timed ? clock : 0;
            return true;
        case IIAPI_DTK_TIME:
            o.kind = Operand::Clock;
            o.nanos = clock;
            return true;
        default: {
            // Intervals carry their whole day count in the nanosecond word.
            const int64_t days = dt.dt_nanosecond ? dt.dt_nanosecond : dt.dt_day;
            const int64_t sign = dt.dt_kind == IIAPI_DTK_NEG_INTERVAL ? -1 : 1;
            o.kind = Operand::Span;
            o.months = sign * (int64_t(dt.dt_year) * 12 + dt.dt_month);
            o.seconds =
                sign * (days * kSecondsPerDay + int64_t(dt.dt_hour) * 3600 + int64_t(dt.dt_minute) * 60 + dt.dt_second);
            return true;
        }
    }
}

// A point moved by an interval: months first, the day kept within the month it lands in (the
// 31st of January and a month is the last of February), then seconds.
bool shift(const Operand& a, const Operand& span, int64_t sign, Operand& out) {
    int64_t y, m, d;
    civilFromDays(a.day, y, m, d);
    const int64_t months = y * 12 + (m - 1) + sign * span.months;
    y = months >= 0 ? months / 12 : (months - 11) / 12;
    m = months - y * 12 + 1;
    if (y < 1 || y > 9999) return false;
    d = std::min<int64_t>(d, monthDays(y, m));
    const int64_t perDay = kSecondsPerDay * kNanosPerSecond;
    int64_t day = daysFromCivil(y, m, d) + sign * (span.seconds / kSecondsPerDay);
    int64_t nanos = a.nanos + sign * (span.seconds % kSecondsPerDay) * kNanosPerSecond;
    if (nanos < 0) {
        nanos += perDay;
        --day;
    } else if (nanos >= perDay) {
        nanos -= perDay;
        ++day;
    }
    out = a;
    out.day = day;
    out.nanos = nanos;
    out.timed = a.timed || span.seconds % kSecondsPerDay != 0;
    civilFromDays(day, y, m, d);
    return y >= 1 && y <= 9999;
}

// The interval between two points or two times of day, in whole seconds.
Operand between(const Operand& a, const Operand& b) {
    Operand out;
    out.kind = Operand::Span;
    const __int128 nanos = __int128(a.day - b.day) * kSecondsPerDay * kNanosPerSecond + a.nanos - b.nanos;
    out.seconds = int64_t(nanos / kNanosPerSecond);
    return out;
}

// Why an operation fails: no such operation on these values, a result out of range, a zero divisor.
enum class Failure { None, Type, DateRange, IntervalRange, Zero };

Failure compute(char op, const Operand& first, const Operand& second, Operand& out) {
    using K = Operand::Kind;
    // An interval plus a date or a time is that date or time plus the interval.
    const bool swap = op == '+' && first.kind == K::Span && (second.kind == K::Point || second.kind == K::Clock);
    const Operand& a = swap ? second : first;
    const Operand& b = swap ? first : second;
    auto scaled = [&](const Operand& span, double factor, bool divide) {
        if (divide && factor == 0) return Failure::Zero;
        const double f = divide ? 1 / factor : factor;
        const double months = std::round(double(span.months) * f), seconds = std::round(double(span.seconds) * f);
        if (!(std::fabs(months) <= 9999 * 12 + 11) || !(std::fabs(seconds) < 1e15)) return Failure::IntervalRange;
        out.kind = K::Span;
        out.months = int64_t(months);
        out.seconds = int64_t(seconds);
        return Failure::None;
    };
    switch (op) {
        case '+':
        case '-': {
            const int64_t sign = op == '-' ? -1 : 1;
            if (a.kind == K::Point && b.kind == K::Span)
                return shift(a, b, sign, out) ? Failure::None : Failure::DateRange;
            if (a.kind == K::Clock && b.kind == K::Span) {
                const int64_t perDay = kSecondsPerDay * kNanosPerSecond;
                out = a;
                out.nanos =
                    ((a.nanos + sign * (b.seconds % kSecondsPerDay) * kNanosPerSecond) % perDay + perDay) % perDay;
                return Failure::None;
            }
            if (a.kind == K::Span && b.kind == K::Span) {
                out.kind = K::Span;
                out.months = a.months + sign * b.months;
                out.seconds = a.seconds + sign * b.seconds;
                return Failure::None;
            }
            if (op == '-' && a.kind == b.kind && (a.kind == K::Point || a.kind == K::Clock)) {
                out = between(a, b);
                return Failure::None;
            }
            return Failure::Type;
        }
        case '*':
            if (a.kind == K::Span && b.kind == K::Number) return scaled(a, b.number, false);
            if (a.kind == K::Number && b.kind == K::Span) return scaled(b, a.number, false);
            return Failure::Type;
        case '/':
            if (a.kind == K::Span && b.kind == K::Number) return scaled(a, b.number, true);
            return Failure::Type;
        default:
            return Failure::Type;
    }
}

// The result in the stored form of type t; false when it is out of the type's range.
bool formatResult(const Operand& r, const IngType& t, std::string& out) {
    IIAPI_DATETIME dt{};
    if (r.kind == Operand::Span) {
        int64_t months = r.months, seconds = r.seconds;
        // One sign for the whole interval: months and seconds of opposite signs meet in days.
        if ((months < 0 && seconds > 0) || (months > 0 && seconds < 0)) {
            seconds += months * 30 * kSecondsPerDay;
            months = 0;
        }
        const bool neg = months < 0 || seconds < 0;
        if (neg) {
            months = -months;
            seconds = -seconds;
        }
        if (t.type == IIAPI_INTYM_TYPE) {
            months += seconds / kSecondsPerDay / 30;
            seconds = 0;
        } else if (t.type == IIAPI_INTDS_TYPE) {
            seconds += months * 30 * kSecondsPerDay;
            months = 0;
        }
        const int64_t days = seconds / kSecondsPerDay;
        if (months / 12 > 9999 || days > kMaxIntervalDays) return false;
        dt.dt_kind = neg && (months || seconds) ? IIAPI_DTK_NEG_INTERVAL : IIAPI_DTK_INTERVAL;
        dt.dt_year = int16_t(months / 12);
        dt.dt_month = uint8_t(months % 12);
        dt.dt_day = uint8_t(days > 255 ? 255 : days);
        dt.dt_nanosecond = uint32_t(days);
        dt.dt_hour = uint8_t(seconds % kSecondsPerDay / 3600);
        dt.dt_minute = uint8_t(seconds % 3600 / 60);
        dt.dt_second = uint8_t(seconds % 60);
        out = formatDate(dt, t.type == IIAPI_INTYM_TYPE || t.type == IIAPI_INTDS_TYPE ? t.type : IIAPI_DATE_TYPE);
        return true;
    }
    const int64_t secs = r.nanos / kNanosPerSecond;
    dt.dt_hour = uint8_t(secs / 3600);
    dt.dt_minute = uint8_t(secs % 3600 / 60);
    dt.dt_second = uint8_t(secs % 60);
    dt.dt_nanosecond = uint32_t(r.nanos % kNanosPerSecond);
    if (r.kind == Operand::Clock) {
        dt.dt_kind = IIAPI_DTK_TIME;
    } else {
        int64_t y, m, d;
        civilFromDays(r.day, y, m, d);
        dt.dt_year = int16_t(y);
        dt.dt_month = uint8_t(m);
        dt.dt_day = uint8_t(d);
        dt.dt_kind = r.timed ? IIAPI_DTK_DATETIME : IIAPI_DTK_DATE;
    }
    if (t.type == IIAPI_DATE_TYPE) {
        out = formatDate(dt, IIAPI_DATE_TYPE);
        return true;
    }
    // The full value, then as the type keeps it (a timestamp's fraction to its precision).
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%09u", int(dt.dt_year), unsigned(dt.dt_month),
                  unsigned(dt.dt_day), unsigned(dt.dt_hour), unsigned(dt.dt_minute), unsigned(dt.dt_second),
                  unsigned(dt.dt_nanosecond));
    return canonicalDateTime(r.kind == Operand::Clock ? std::string_view(text + 11) : std::string_view(text), t, out);
}

void freeType(void* p) { delete static_cast<IngType*>(p); }

// ii_date_op(result type, op, a, b).
void fnDateOperation(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    IngType local;
    const IngType* t = static_cast<IngType*>(sqlite3_get_auxdata(ctx, 0));
    if (!t) {
        const auto* decl = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        if (!decl || !parseTypeText(decl, local, 32000) || !isDateTimeType(local.type))
            return sqlite3_result_error(ctx, "unknown result type of date arithmetic (syntax error)", -1);
        auto kept = std::make_unique<IngType>(local);
        sqlite3_set_auxdata(ctx, 0, kept.release(), freeType);
        t = &local;
    }
    const auto* opText = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const char op = opText && opText[0] ? opText[0] : '?';
    Operand a, b, r;
    if (!readOperand(argv[2], a) || !readOperand(argv[3], b))
        return sqlite3_result_error(ctx, "invalid date value (invalid datetime format)", -1);
    if (a.kind == Operand::Empty || b.kind == Operand::Empty) {
        // The empty date takes part as nothing: so is the result.
        if (t->type == IIAPI_DATE_TYPE) return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return sqlite3_result_null(ctx);
    }
    switch (compute(op, a, b, r)) {
        case Failure::None:
            break;
        case Failure::Zero:
            return sqlite3_result_error(ctx, "interval divided by zero (division by zero)", -1);
        case Failure::DateRange:
            return sqlite3_result_error(ctx, "date out of range (datetime field overflow)", -1);
        case Failure::IntervalRange:
            return sqlite3_result_error(ctx, "interval out of range (interval field overflow)", -1);
        case Failure::Type:
            return sqlite3_result_error(ctx, "invalid operands of date arithmetic (type mismatch)", -1);
    }
    std::string out;
    if (!formatResult(r, *t, out))
        return sqlite3_result_error(ctx,
                                    r.kind == Operand::Span ? "interval out of range (interval field overflow)"
                                                            : "date out of range (datetime field overflow)",
                                    -1);
    sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void registerDateArithmetic(sqlite3* db) {
    sqlite3_create_function(db, kDateOperation, 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            guarded<fnDateOperation>, nullptr, nullptr);
}

}  // namespace iiapi
