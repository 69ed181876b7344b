#pragma once
// The gateway every exported ODBC function (but SQLCancel) goes through: readiness, handle
// look-up, busy marker, diagnostics reset, call serialisation, trace.
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "odbc/gateway_claim.h"
#include "odbc/handles.h"
#include "odbc/trace_link.h"

// One argument of an API call, kept with its kind so the trace formats it by type.
struct ApiArg {
    enum Kind : uint8_t { None, Int, UInt, Ptr } kind = None;
    union {
        int64_t i;
        uint64_t u;
        const void* p;
    };
    ApiArg() : u(0) {}
};

template <class T>
ApiArg MakeApiArg(T v) {
    ApiArg a;
    if constexpr (std::is_pointer_v<T>) {
        a.kind = ApiArg::Ptr;
        a.p = reinterpret_cast<const void*>(v);
    } else if constexpr (std::is_enum_v<T>) {
        a.kind = ApiArg::Int;
        a.i = static_cast<int64_t>(v);
    } else if constexpr (std::is_signed_v<T>) {
        static_assert(std::is_integral_v<T>);
        a.kind = ApiArg::Int;
        a.i = static_cast<int64_t>(v);
    } else {
        static_assert(std::is_integral_v<T>);
        a.kind = ApiArg::UInt;
        a.u = static_cast<uint64_t>(v);
    }
    return a;
}

// The arguments of one call as the trace sees them.
class ApiArgs {
public:
    ApiArgs(const ApiArg* a, unsigned n) : args_(a), count_(n) {}
    unsigned count() const { return count_; }
    const ApiArg& at(unsigned i) const {
        static const ApiArg none;
        return i < count_ ? args_[i] : none;
    }

private:
    const ApiArg* args_;
    unsigned count_;
};

enum ApiKind : uint32_t { kApiNone = 1, kApiEnv = 2, kApiConn = 3, kApiStmt = 4, kApiDesc = 5 };

// Whether an implementation writes narrow or wide text; passed last, never traced.
enum TextMode : char { kTextNarrow = 'A', kTextWide = 'W' };

// Whether `format` can trace the leading arguments of types P...: no more conversions than
// arguments, pointers only in hexadecimal or %p, the text mode never. Arguments past the last
// conversion are not traced.
template <class... P>
constexpr bool TraceFormatFits(const char* format) {
    enum Slot { Integer, Pointer, Untraced };
    constexpr Slot slots[] = {(std::is_pointer_v<P>          ? Pointer
                               : std::is_same_v<P, TextMode> ? Untraced
                                                             : Integer)...,
                              Untraced};
    if (!format) return false;
    unsigned next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        while (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'L') ++p;
        const char conv = *p;
        if (!conv || next >= sizeof...(P)) return false;
        const Slot slot = slots[next++];
        switch (conv) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'c':
                if (slot != Integer) return false;
                break;
            case 'x':
            case 'X':
                if (slot == Untraced) return false;
                break;
            case 'p':
                if (slot != Pointer) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

// What every call record has, whatever its implementation takes.
struct ApiCallRecord {
    const char* name;    // without the "SQL" prefix
    const char* format;  // printf format of the arguments after the handle
    uint32_t reset;      // what it does with its diagnostics (gateway_claim.h)
    uint32_t kind;
};

// A call record with its typed implementation. record is null for kind 1, else the checked
// EnvRecord/ConnRecord/StmtRecord/DescRecord. A record whose trace format does not fit the
// implementation's arguments does not compile.
template <class... P>
struct ApiCall : ApiCallRecord {
    using Impl = SQLRETURN (*)(HandleBase* record, P...);
    Impl impl;
    consteval ApiCall(const char* n, const char* f, uint32_t r, uint32_t k, Impl i)
        : ApiCallRecord{n, f, r, k}, impl(i) {
        if (k < kApiNone || k > kApiDesc) throw "unknown handle kind";
        if (!TraceFormatFits<P...>(f)) throw "the trace format does not fit the implementation's arguments";
    }
    ApiCall(const char*, const char*, uint32_t, uint32_t, std::nullptr_t) = delete;
};

template <class F>
struct ApiCallForImpl;
template <class... P>
struct ApiCallForImpl<SQLRETURN (*)(HandleBase*, P...)> {
    using type = ApiCall<P...>;
};
// The record type that fits implementation F.
template <auto F>
using ApiCallOf = typename ApiCallForImpl<decltype(F)>::type;

// A handle value as the application passes it: a 32-bit number, or not one of ours.
inline bool HandleNumber(SQLHANDLE h, uint32_t* n) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if constexpr (sizeof(uintptr_t) > 4) {
        if (v >> 32) return false;
    }
    *n = static_cast<uint32_t>(v);
    return true;
}
inline SQLHANDLE HandleValue(uint32_t n) { return reinterpret_cast<SQLHANDLE>(static_cast<uintptr_t>(n)); }

// How a call travels through the gateway, whatever its kind: the gateway's checks (readiness,
// handle, busy marker, diagnostics reset, locks) around the implementation; while tracing, the
// same checks out of line between the trace's entry and answer lines (GatewayTracedRoad).
// Statement calls, nearly every call made per row, have their checks inline in the export
// (GatewayStatementCall); the other kinds take them out of line (GatewayCall).

// The trace's two lines of a call: its arguments, then its answer.
[[gnu::cold]] void GatewayTraceEntry(const ApiCallRecord& rec, SQLHANDLE handle, const ApiArgs& args);
[[gnu::cold]] void GatewayTraceAnswer(const ApiCallRecord& rec, SQLRETURN rc);

// The checks for a call on an environment, connection or descriptor (or no handle), then
// body(call, record); record is null for kind 1.
using ApiBody = SQLRETURN (*)(const void* call, HandleBase* record);
SQLRETURN GatewayCall(const ApiCallRecord& rec, SQLHANDLE handle, ApiBody body, const void* call);

// The checks for a statement call (kind 4), inline in the export around body(record). The call
// whose connection's call lock is free and which needs no process-wide lock, nearly every one,
// runs body there and leaves the lock by its first level; any other (a call inside a call of the
// same thread, another thread's DTC callback holding the connection, an agent that takes no
// concurrent calls) runs other(record), the record's implementation out of line, under the locks
// taken as CallLocksEnter takes them: the usual call keeps no word of how it locked.
template <class Body, class Other>
[[gnu::always_inline]] inline SQLRETURN GatewayStatementCall(const ApiCallRecord& rec, SQLHANDLE handle, Body body,
                                                             Other other) {
    if (!g_Ready.load()) return SQL_ERROR;
    uint32_t number = 0;
    const bool numeric = HandleNumber(handle, &number);
    SQLRETURN refused;
    const void* const self = TokenLockThisThread();
    StmtRecord* const stmt = ClaimStatement(rec.reset, numeric, number, self, &refused);
    if (!stmt) return refused;
    ClaimedCall claimed{stmt, CallLocks{stmt->conn, self, true, false}};
    TokenLock* const callLock = &claimed.locks.conn->callLock;
    if (g_CallsConcurrent.load() && TokenLockTakeFree(callLock, self)) [[likely]] {
        const SQLRETURN rc = RunImplementation(rec.reset, claimed.object, [&] { return body(claimed.object); });
        return ReleaseObjectLeaving(rec.reset, kApiStmt, claimed, rc, [callLock] { TokenLockLeaveFirst(callLock); });
    }
    CallLocksEnter(&claimed.locks, claimed.locks.conn, g_CallsConcurrent.load(), self);
    const SQLRETURN rc = RunImplementation(rec.reset, claimed.object, [&] { return other(claimed.object); });
    return ReleaseObject(rec.reset, kApiStmt, claimed, rc);
}

// The trace's entry line with the arguments the export passed, typed as the implementation takes them.
template <class... P, class... A>
[[gnu::cold, gnu::noinline]] void GatewayTraceCall(const ApiCall<P...>& rec, SQLHANDLE handle, A... a) {
    ApiArg list[sizeof...(P) + 1];
    [[maybe_unused]] unsigned i = 0;
    ((list[i++] = MakeApiArg<P>(a)), ...);
    GatewayTraceEntry(rec, handle, ApiArgs(list, sizeof...(P)));
}

// The checks around run(record), by the handle's kind; other(record) is the same implementation
// out of line, for a statement call that its locks keep off the usual road.
template <class... P, class Run, class Other>
[[gnu::always_inline]] inline SQLRETURN GatewayChecked(const ApiCall<P...>& rec, SQLHANDLE handle, Run& run,
                                                       Other other) {
    if (rec.kind == kApiStmt) return GatewayStatementCall(rec, handle, run, other);
    return GatewayCall(
        rec, handle,
        [](const void* call, HandleBase* record) -> SQLRETURN { return (*static_cast<const Run*>(call))(record); },
        &run);
}

// The road while tracing, out of line with the record's own implementation and the arguments by
// value: the untraced road keeps no trace state across the call, and no argument's address
// leaves the export.
template <class... P, class... A>
[[gnu::cold, gnu::noinline]] SQLRETURN GatewayTracedRoad(const ApiCall<P...>& rec, SQLHANDLE handle, A... a) {
    GatewayTraceCall(rec, handle, a...);
    auto run = [&](HandleBase* record) { return rec.impl(record, a...); };
    const SQLRETURN rc = GatewayChecked(rec, handle, run, run);
    GatewayTraceAnswer(rec, rc);
    return rc;
}

// The one road of every call: run(record) is the implementation with the export's arguments a,
// which the traced road takes by value (scalars all): no argument's address leaves the export,
// so none is kept in memory for a trace that is off.
template <class... P, class Run, class... A>
[[gnu::always_inline]] inline SQLRETURN GatewayRoad(const ApiCall<P...>& rec, SQLHANDLE handle, Run run, A... a) {
    if (GwTraceOn() && g_Ready.load()) [[unlikely]]
        return GatewayTracedRoad(rec, handle, a...);
    // The arguments by value into the record's own implementation: none of their addresses leaves.
    return GatewayChecked(rec, handle, run, [&rec, a...](HandleBase* record) { return rec.impl(record, a...); });
}

// An argument the export passes fits the implementation's parameter without narrowing.
template <class To, class From>
concept ApiArgFits = requires(From f) {
    To{f};
};

// One call through the gateway: the export's arguments, the trace and the implementation's
// parameters are the same list.
template <class... P, class... A>
[[gnu::always_inline]] inline SQLRETURN CallODBC(const ApiCall<P...>& rec, SQLHANDLE handle, A... a) {
    static_assert(sizeof...(A) == sizeof...(P), "the call passes what the implementation takes");
    static_assert((ApiArgFits<P, A> && ...), "an argument does not fit the implementation's parameter");
    return GatewayRoad(
        rec, handle, [&](HandleBase* record) { return rec.impl(record, a...); }, a...);
}

// CallODBC of a statement call whose implementation is inline in its export: Impl, the inline
// form of the record's implementation (which calls it), runs where the record's would.
template <auto Impl, class... P, class... A>
[[gnu::always_inline]] inline SQLRETURN CallODBCInline(const ApiCall<P...>& rec, SQLHANDLE handle, A... a) {
    static_assert(std::is_same_v<decltype(Impl), typename ApiCall<P...>::Impl>, "Impl takes the record's arguments");
    static_assert(sizeof...(A) == sizeof...(P), "the call passes what the implementation takes");
    static_assert((ApiArgFits<P, A> && ...), "an argument does not fit the implementation's parameter");
    return GatewayRoad(
        rec, handle, [&](auto* record) __attribute__((always_inline)) { return Impl(record, a...); }, a...);
}

// Formats the trace line of a call's arguments; exposed for tests.
void FormatApiArgs(const char* format, const ApiArgs& args, char* out, size_t size);
const char* ReturnCodeName(int rc);

// SQLCancel's body: bypasses the gateway so another thread reaches a busy statement.
SQLRETURN CancelStatement(SQLHSTMT hstmt);

// The events the application's failover callback is told of.
enum FailoverEvent : int { kFailoverEventCompleted = 16, kFailoverEventAborted = 17 };
