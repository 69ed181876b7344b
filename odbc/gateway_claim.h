#pragma once
// How the gateway lets a call on a statement or descriptor run: the record looked up under the
// handle lock, claimed by its connection's busy marker, its diagnostics reset, the call locks
// taken; and how the call ends. Inline: a statement call's export has all of it around its
// implementation, as nearly every call per row is one.
#include <sql.h>

#include <utility>

#include "odbc/diag.h"
#include "odbc/globals.h"
#include "odbc/handles.h"

// What a call does with its handle's diagnostics: clears them first (and may report a failover),
// leaves them, or only reads them, in which case a refusal must not post one over them. A call
// that answers on another handle it names (SQLCopyDesc: on its target) clears its own and posts
// its records there.
enum : uint32_t {
    kKeepDiagnostics = 0,
    kResetDiagnostics = 1,
    kReadsDiagnostics = 2,
    kResetAnswersOnTarget = 3,
};
constexpr bool ClearsDiagnostics(uint32_t reset) {
    return reset == kResetDiagnostics || reset == kResetAnswersOnTarget;
}

// A warning or an error always leaves a record for the application to read. Called for the
// answers other than SQL_SUCCESS only: out of line, off the path of every successful call.
[[gnu::cold]] void SettleAnswerRecord(SQLRETURN rc, uint32_t reset, HandleBase* h);
// Failover notification after a failing call (kind 3, 4 or 5).
SQLRETURN FailoverNotify(SQLRETURN rc, ConnRecord* conn, uint32_t kind);

// A call its implementation left by an exception (memory running out in the foundation's
// allocators or a container, anything else thrown) answers SQL_ERROR with HY001 (or a general
// error) on its handle, none for a call without one; nothing thrown leaves the driver.
[[gnu::cold]] SQLRETURN AnswerForException(uint32_t reset, HandleBase* h) noexcept;
template <class Body>
[[gnu::always_inline]] inline SQLRETURN RunImplementation(uint32_t reset, HandleBase* h, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return AnswerForException(reset, h);
    }
}

// Most calls find nothing to clear: then they neither call out nor write.
[[gnu::always_inline]] inline void ClearDiagnostics(HandleBase* h) {
    if (h->diags.head) DiagFreeAll(h);
    if (h->lastError.load(std::memory_order_relaxed) != 0) h->lastError.store(0);
}

// The locks a call holds while it runs: its connection's call lock (`first`: taken by this call,
// not one more level of it) and, while the agent takes no concurrent calls, the process-wide one.
// Taken for the calling thread's token (never null); the connection's lock is destroyed only
// after the call has left it.
struct CallLocks {
    ConnRecord* conn;
    const void* token;
    bool first;
    bool serial;
};
[[gnu::always_inline]] inline void CallLocksEnter(CallLocks* locks, ConnRecord* conn, bool concurrent,
                                                  const void* token) {
    locks->conn = conn;
    locks->token = token;
    locks->serial = !concurrent;
    locks->first = TokenLockEnterFirst(&conn->callLock, token);
    if (locks->serial) CritSecEnter(&CallLock);
}
[[gnu::always_inline]] inline void CallLocksLeave(const CallLocks& locks) {
    if (locks.serial) CritSecLeave(&CallLock);
    TokenLockLeaveEntry(&locks.conn->callLock, locks.token, locks.first);
}
struct CallLocksGuard {
    CallLocks locks;
    CallLocksGuard(ConnRecord* conn, bool concurrent, const void* token) {
        CallLocksEnter(&locks, conn, concurrent, token);
    }
    ~CallLocksGuard() { CallLocksLeave(locks); }
    CallLocksGuard(const CallLocksGuard&) = delete;
    CallLocksGuard& operator=(const CallLocksGuard&) = delete;
};

// The handle lock around a look-up and the busy marker: no call runs under it.
struct HandleEntry {
    const void* self;
    bool first;
    [[gnu::always_inline]] explicit HandleEntry(const void* s) : self(s), first(TokenLockEnterFirst(&HandleLock, s)) {}
    // An entry whose first level `s` has taken already (TokenLockTakeFree).
    struct Taken {};
    [[gnu::always_inline]] HandleEntry(const void* s, Taken) : self(s), first(true) {}
    [[gnu::always_inline]] void Leave() const { TokenLockLeaveEntry(&HandleLock, self, first); }
};

// Under HandleLock, which every change of the driver's tables also takes (DriverHandleAdd).
template <class R>
[[gnu::always_inline]] inline R* LookUp(HandleTable* table, bool numeric, uint32_t number) {
    return numeric ? static_cast<R*>(HandleTablePeek(table, number)) : nullptr;
}

// A call on a statement or descriptor that the gateway let run: the record its connection's busy
// marker names, and the locks it holds.
struct ClaimedCall {
    HandleBase* object;
    CallLocks locks;
};

// Marks the connection busy with `object`'s call on the thread of `token`. Under HandleLock.
[[gnu::always_inline]] inline void ConnMarkBusy(ConnRecord* conn, HandleBase* object, const void* token) {
    // Every reader of the marker but the call's own thread reads it under HandleLock, whose
    // release orders these stores: no fence of their own is needed, here or at the end.
    conn->busy.store(object, std::memory_order_relaxed);
    conn->busyToken.store(token, std::memory_order_relaxed);
}

// A read of diagnostics that finds its connection busy with another thread's call waits for that
// call to end, so that the thread a refusal answered can read why (HY010); the handle is looked
// up again each time, so nothing freed meanwhile is touched. Not for the thread's own call (a
// callback inside it). Under HandleLock.
[[gnu::always_inline]] inline bool ReadWaitsForBusyCall(const ConnRecord* conn, const void* token) {
    return conn->busyToken.load(std::memory_order_relaxed) != token;
}
// Lets the call under way go on before the claim is tried again (HandleLock not held).
void WaitBeforeClaimingAgain(unsigned round);

// What ClaimObject did: claimed the object, refused (the answer is in *rc), or waited for
// another thread's call, after which the handle is looked up again.
enum class Claim { kRefused, kClaimed, kWaited };

// Kinds 4 and 5: claims `object` for the call, under its connection's busy marker, and takes the
// call locks (with TakeLocks; else the caller takes them, and claimed is not written). Entered with
// HandleLock held by `entry`; releases it.
template <bool TakeLocks = true>
[[gnu::always_inline]] inline Claim ClaimObject(uint32_t reset, HandleBase* object, ConnRecord* conn,
                                                const HandleEntry& entry, ClaimedCall* claimed, SQLRETURN* rc,
                                                unsigned round = 0) {
    if (!conn) {
        entry.Leave();
        *rc = SQL_INVALID_HANDLE;
        return Claim::kRefused;
    }
    HandleBase* marker = conn->busy.load();
    if (marker) {
        if (reset == kReadsDiagnostics) {
            // The records being read are another call's answer: a refusal leaves them as they are.
            const bool wait = ReadWaitsForBusyCall(conn, entry.self);
            entry.Leave();
            *rc = SQL_ERROR;
            if (!wait) return Claim::kRefused;
            WaitBeforeClaimingAgain(round);
            return Claim::kWaited;
        }
        if (marker == object) {
            *rc = SQL_STILL_EXECUTING;
        } else {
            object->lastError = kErrSequence;
            *rc = SQL_ERROR;
        }
        entry.Leave();
        return Claim::kRefused;
    }
    ConnMarkBusy(conn, object, entry.self);
    [[maybe_unused]] const bool concurrent = TakeLocks && g_CallsConcurrent.load();
    entry.Leave();
    if (ClearsDiagnostics(reset)) ClearDiagnostics(object);
    if constexpr (TakeLocks) {
        claimed->object = object;
        CallLocksEnter(&claimed->locks, conn, concurrent, entry.self);
    }
    return Claim::kClaimed;
}

// Ends a claimed call with its answer rc; leave() leaves its call locks.
template <class Leave>
[[gnu::always_inline]] inline SQLRETURN ReleaseObjectLeaving(uint32_t reset, uint32_t kind, const ClaimedCall& claimed,
                                                             SQLRETURN rc, Leave leave) {
    ConnRecord* conn = claimed.locks.conn;
    // Reads the record only when it was not freed (frees succeed).
    if (rc != SQL_SUCCESS) SettleAnswerRecord(rc, reset, claimed.object);
    leave();
    // The object may have been freed by the call; the connection outlives it.
    if (rc != SQL_SUCCESS && conn->failover && ClearsDiagnostics(reset)) rc = FailoverNotify(rc, conn, kind);
    // Release: whoever next sees the marker clear sees all the call wrote.
    conn->busy.store(nullptr, std::memory_order_release);
    return rc;
}
// Ends a claimed call with its answer rc.
[[gnu::always_inline]] inline SQLRETURN ReleaseObject(uint32_t reset, uint32_t kind, const ClaimedCall& claimed,
                                                      SQLRETURN rc) {
    return ReleaseObjectLeaving(reset, kind, claimed, rc, [&] { CallLocksLeave(claimed.locks); });
}

// Kind 4: the statement looked up and claimed into *stmt, from the handle lock's entry `entry`;
// its call locks not taken.
[[gnu::always_inline]] inline Claim ClaimStatementEntered(uint32_t reset, bool numeric, uint32_t number,
                                                          const HandleEntry& entry, StmtRecord** claimed, SQLRETURN* rc,
                                                          unsigned round) {
    // The statement table holds statements only, and a free slot no record.
    auto* stmt = LookUp<StmtRecord>(&g_StmtTable, numeric, number);
    if (!stmt) {
        entry.Leave();
        *rc = SQL_INVALID_HANDLE;
        return Claim::kRefused;
    }
    *claimed = stmt;
    return ClaimObject<false>(reset, stmt, stmt->conn, entry, nullptr, rc, round);
}
// The claim while the handle lock is not free (another thread's look-up, or this thread's own
// level), or after a wait for another thread's call: out of line.
[[gnu::noinline]] StmtRecord* ClaimStatementWaiting(uint32_t reset, bool numeric, uint32_t number, const void* self,
                                                    SQLRETURN* rc, unsigned round);
// Kind 4: the statement looked up and claimed (its call locks not taken); null, with the answer in
// *rc, when refused. The handle lock found free, as nearly always, is left by its first level: no
// word of the call tells how it was entered.
[[gnu::always_inline]] inline StmtRecord* ClaimStatement(uint32_t reset, bool numeric, uint32_t number,
                                                         const void* self, SQLRETURN* rc) {
    if (TokenLockTakeFree(&HandleLock, self)) [[likely]] {
        StmtRecord* stmt = nullptr;
        const Claim claim =
            ClaimStatementEntered(reset, numeric, number, HandleEntry(self, HandleEntry::Taken{}), &stmt, rc, 0);
        if (claim == Claim::kClaimed) return stmt;
        if (claim == Claim::kRefused) return nullptr;
        return ClaimStatementWaiting(reset, numeric, number, self, rc, 1);
    }
    return ClaimStatementWaiting(reset, numeric, number, self, rc, 0);
}
