// The cursor layer's own states of a statement (SCS_Cursor::layerFlags) and the moves between
// them. Only these moves write the bits; each checks, in Debug builds, what the move needs and
// keeps apart the bits that exclude each other: a statement set up is not one waiting to be set
// up again, kept values are there, a recorded count of a positioned operation is one.
#pragma once

#include "scrs/sc_block.h"
#include "util/invariant.h"

// No bits contradict each other.
inline bool SCS_LayerFlagsSound(const SCS_Cursor* c) {
    const uint32_t f = c->layerFlags;
    if ((f & kScsLPrepared) && (f & kScsLReprepare)) return false;
    if ((f & kScsLParamsKept) && c->keptParams == nullptr) return false;
    return !(f & kScsLPosCount) || c->posRowCount >= 0;
}

// A new statement, or one being freed: nothing set up, kept or counted.
inline void SCS_LayerReset(SCS_Cursor* c) { c->layerFlags = 0; }

// ---- set-up -------------------------------------------------------------------------------

// The set-up is in place (never over one that waits to be made again).
inline void SCS_LayerSetPrepared(SCS_Cursor* c) {
    TV_INVARIANT(!(c->layerFlags & kScsLReprepare));
    c->layerFlags |= kScsLPrepared;
    TV_INVARIANT(SCS_LayerFlagsSound(c));
}
// A new text: no set-up, no cached result, nothing to set up again.
inline void SCS_LayerUnprepare(SCS_Cursor* c) {
    c->layerFlags &= ~(kScsLResultCached | kScsLReprepare | kScsLPrepared);
}
// The cursor closed: its set-up goes with its result and is made again before the next execute.
inline void SCS_LayerCursorClosed(SCS_Cursor* c) {
    c->layerFlags |= kScsLReprepare;
    c->layerFlags &= ~(kScsLPrepared | kScsLResultCached);
    TV_INVARIANT(SCS_LayerFlagsSound(c));
}
// The closed cursor's statement was prepared again.
inline void SCS_LayerReprepared(SCS_Cursor* c) {
    TV_INVARIANT(c->layerFlags & kScsLReprepare);
    c->layerFlags &= ~kScsLReprepare;
}
// A catalog result replaces whatever the statement held: it needs no set-up of its own.
inline void SCS_LayerToCatalog(SCS_Cursor* c) {
    c->layerFlags &= ~(kScsLResultCached | kScsLReprepare);
    SCS_LayerSetPrepared(c);
}

// ---- the static result set ----------------------------------------------------------------

// The static result set holds this execution's rows.
inline void SCS_LayerResultCached(SCS_Cursor* c) { c->layerFlags |= kScsLResultCached; }
// The static result set is not (or no longer) this execution's.
inline void SCS_LayerResultStale(SCS_Cursor* c) { c->layerFlags &= ~kScsLResultCached; }

// ---- kept parameter values ----------------------------------------------------------------

// keptParams holds the values given last.
inline void SCS_LayerParamsKept(SCS_Cursor* c) {
    TV_INVARIANT(c->keptParams != nullptr);
    c->layerFlags |= kScsLParamsKept;
}
// No values are kept (keptParams already freed).
inline void SCS_LayerParamsDropped(SCS_Cursor* c) {
    TV_INVARIANT(c->keptParams == nullptr);
    c->layerFlags &= ~kScsLParamsKept;
}

// ---- the count of a positioned operation --------------------------------------------------

// posRowCount holds the rows the positioned operation changed.
inline void SCS_LayerPosCounted(SCS_Cursor* c) {
    TV_INVARIANT(c->posRowCount >= 0);
    c->layerFlags |= kScsLPosCount;
}
// A fetch or an execution: no positioned operation's count (posRowCount is -1).
inline void SCS_LayerPosCountDropped(SCS_Cursor* c) {
    TV_INVARIANT(c->posRowCount < 0);
    c->layerFlags &= ~kScsLPosCount;
}
