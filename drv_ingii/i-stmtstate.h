// The states of an agent statement and the moves between them.
//
// IngStmt::state holds them as bits, read where the data path decides: what the prepare found
// (prepared, a procedure call, one returning a value), the result of the last execution
// (executed, its rows at an end, an OpenAPI cursor open, a procedure's output row waiting) and
// the need to prepare again after a transaction end closed the cursor, and in autocommit the
// commit a procedure call's rows owe when they close. Only these moves write
// them; each checks, in Debug builds, that the statement may make it and keeps the bits that
// exclude each other apart.
#pragma once

#include <cstdint>

#include "drv_ingii/i-desc.h"
#include "util/invariant.h"

// No state contradicts another: a return value and a commit owed at the close belong to a
// procedure call, an output row waits only from one and never beside an open cursor.
inline bool IngStmtStateSound(const IngStmt* s) {
    const uint16_t st = s->state;
    if ((st & kStmtReturnValue) && !(st & kStmtProcCall)) return false;
    if ((st & kStmtCommitOnClose) && !(st & kStmtProcCall)) return false;
    if ((st & kStmtOutputPending) && !(st & kStmtProcCall)) return false;
    return !((st & kStmtOutputPending) && (st & kStmtCursorOpen));
}

// ---- prepare ------------------------------------------------------------------------------

// The text prepared is a procedure call (one returning a value when `returnValue`): said before
// the prepare completes, as it decides how the call is prepared.
inline void IngStmtToCall(IngStmt* s, bool returnValue) {
    TV_INVARIANT(!(s->state & (kStmtPrepared | kStmtCursorOpen)));  // a new prepare, its result closed
    s->state |= kStmtProcCall;
    if (returnValue) s->state |= kStmtReturnValue;
}
// The prepare completed: an execution may run it.
inline void IngStmtToPrepared(IngStmt* s) {
    TV_INVARIANT(!(s->state & (kStmtPrepared | kStmtExecuted | kStmtCursorOpen)));
    s->state |= kStmtPrepared;
    TV_INVARIANT(IngStmtStateSound(s));
}
// A new prepare starts: nothing prepared, no call, no output row (the result already closed).
inline void IngStmtToUnprepared(IngStmt* s) {
    TV_INVARIANT(!(s->state & (kStmtExecuted | kStmtCursorOpen)));
    s->state &= uint16_t(~(kStmtPrepared | 0x20 | kStmtProcCall | kStmtReturnValue | kStmtOutputPending));
}
// Prepared again after a transaction end (or run as text, which needs no prepare): the cursor
// may open again.
inline void IngStmtReprepared(IngStmt* s) { s->state &= uint16_t(~kStmtReprepare); }

// ---- execution and its result -------------------------------------------------------------

// An execution (or a catalog result the agent serves itself) completed: its result may be read.
inline void IngStmtToExecuted(IngStmt* s) {
    TV_INVARIANT((s->state & kStmtPrepared) || s->resultSource == 2);
    s->state |= kStmtExecuted;
    TV_INVARIANT(IngStmtStateSound(s));
}
// The execution opened an OpenAPI cursor.
inline void IngStmtCursorOpened(IngStmt* s) {
    TV_INVARIANT(!(s->state & (kStmtCursorOpen | kStmtOutputPending)));  // the previous result closed first
    s->state |= kStmtCursorOpen;
}
// The result's rows are at an end (or it has none).
inline void IngStmtToEndOfData(IngStmt* s) { s->state |= kStmtEndOfData; }
// A procedure call's output row waits for the next fetch; the call is complete.
inline void IngStmtOutputReady(IngStmt* s) {
    TV_INVARIANT((s->state & kStmtProcCall) && !(s->state & kStmtCursorOpen));
    s->state |= kStmtEndOfData | kStmtOutputPending | kStmtExecuted;
    TV_INVARIANT(IngStmtStateSound(s));
}
// A procedure call's output row was handed out, or a new call drops it.
inline void IngStmtOutputGone(IngStmt* s) {
    TV_INVARIANT(s->state & kStmtProcCall);
    s->state &= uint16_t(~kStmtOutputPending);
}
// The result is closed: nothing executed to read, no output row (the cursor closes apart).
inline void IngStmtToNoResult(IngStmt* s) {
    s->state &= uint16_t(~(kStmtExecuted | kStmtEndOfData | kStmtOutputPending));
}
// The OpenAPI cursor was closed.
inline void IngStmtCursorClosed(IngStmt* s) {
    TV_INVARIANT(s->state & kStmtCursorOpen);
    s->state &= uint16_t(~kStmtCursorOpen);
}
// In autocommit a procedure call's rows are its result: its transaction ends when they close.
// Said before the cursor opens, the previous result closed with whatever commit it owed.
inline void IngStmtCommitOnClose(IngStmt* s) {
    TV_INVARIANT((s->state & kStmtProcCall) && !(s->state & (kStmtCursorOpen | kStmtCommitOnClose)));
    s->state |= kStmtCommitOnClose;
}
// The commit the result owed at its close is the caller's to make (the close), or was made (a
// transaction end): whether one was owed.
inline bool IngStmtCommitOnCloseTaken(IngStmt* s) {
    const bool owed = (s->state & kStmtCommitOnClose) != 0;
    s->state &= uint16_t(~kStmtCommitOnClose);
    return owed;
}
// A transaction end closed the result: it stays executed as it was (`executed`, its executed
// bit before the close), at its end, and the text is prepared again before the next execution.
inline void IngStmtToTxnEnded(IngStmt* s, uint16_t executed) {
    TV_INVARIANT(!(s->state & (kStmtCursorOpen | kStmtOutputPending)));  // closed before the end
    TV_INVARIANT((executed & ~kStmtExecuted) == 0);
    s->state = uint16_t((s->state & ~kStmtExecuted) | executed | kStmtEndOfData | kStmtReprepare);
}
