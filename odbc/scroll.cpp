// The scroll fetch on the ODBC side's cursor record: the orientation is checked against the data
// source's fetch directions, the move it makes on the cursor's kind is asked of CursorFetchMove
// (util/cursor_move.h), and one call of the statement's fetch slot then reads the rowset through
// the link, after which the window is placed where the move says; the cursor layer does its part
// inside that slot. Also the row numbers and bookmarks of the rowset fetched.
#include <cstdint>
#include <cstdlib>

#include <sql.h>
#include <sqlext.h>

#include "drv_ingii/i-info.h"
#include "drv_ingii/i-optable.h"
#include "odbc/cursor_state.h"
#include "util/cursor_move.h"
#include "util/errtable.h"
#include "util/rowset.h"

namespace {

// The SQL_FD_FETCH_ bit of an orientation; 0 for none.
uint32_t OrientationBit(uint16_t orientation);
// The data source's fetch directions (SQL_FETCH_DIRECTION), read once per record; 0 or the failure.
uint32_t ReadDirectionMask(StmtCursor* c);
// The rowset from `start` through the record's link (slot 41 when the statement's side uses the
// extended fetch, else slot 36); the result row count is kept in the record.
uint32_t SlotFetch(StmtCursor* c, int32_t start, uint16_t orientation, uint32_t* got);
// A slot fetch that brought no rowset: before the start or past the end the cursor is placed
// there and the answer is no data; any other failure brings the agent's messages along.
uint32_t FetchEnded(StmtCursor* c, uint32_t rc);
// The slot's fetch of a move, and the window placed where the move put it; results as
// CursorScrollFetch.
uint32_t FetchAndPlace(StmtCursor* c, const FetchMove& m, uint32_t* rows);

bool NoCurrentRow(int32_t position) {
    return position == kCursorBeforeFirst || position == kCursorAfterLast || position == kCursorWholeRowset;
}

// Before the start or after the end the cursor holds no rows; on the whole rowset (an operation
// of SQLSetPos on row 0) it holds every row of it, each with its number.
bool NoRowset(int32_t position) { return position == kCursorBeforeFirst || position == kCursorAfterLast; }

CursorKind KindOf(const StmtCursor* c) { return CursorKindOf(c->cursorType, c->keysetSize); }

// Cursors whose rows have no numbers: forward-only, dynamic and mixed ones.
bool ForwardOnlyLike(const StmtCursor* c) {
    const CursorKind k = KindOf(c);
    return k == CursorKind::kForwardOnly || k == CursorKind::kDynamic || k == CursorKind::kMixed;
}

// The data source's fetch directions take the orientation: 0, kErrFetchTypeRange, or the failure
// to read them.
uint32_t DirectionAllowed(StmtCursor* c, uint16_t orientation) {
    if (uint32_t rc = ReadDirectionMask(c)) return rc;
    const uint32_t bit = OrientationBit(orientation);
    if (bit == 0 || !(c->fetchDirMask & bit)) return kErrFetchTypeRange;
    return 0;
}

}  // namespace

namespace {

// The number of a row of the rowset the cursor holds, whatever row of it is current.
uint32_t RowsetRowNumber(const StmtCursor* c, uint32_t row, uint32_t* out) {
    const CursorWindow& w = c->window;
    if (row >= w.PosRowsetSize(c->rowsetSize)) return kErrBadArg;
    if (NoRowset(w.currentRow())) return kErrCursorState;
    if (RowsetStatusGet(c->rowset, row + 1) == 5) return kErrCursorPosition;
    // After a fetch by bookmark each row is the row its bookmark names.
    if (w.rowBookmarks() != nullptr) {
        if (row >= w.rowBookmarkCount()) return kErrCursorPosition;
        *out = w.rowBookmarks()[row];
        return 0;
    }
    const int64_t number = int64_t(w.rowsetFirst()) + row;
    if (number < 1 || number > INT32_MAX) return kErrRowRange;
    *out = uint32_t(number);
    return 0;
}

}  // namespace

uint32_t CursorRowNumber(StmtCursor* c, uint32_t row, uint32_t* out) {
    if (out == nullptr || c == nullptr) return kErrBadArg;
    *out = 0;
    if (ForwardOnlyLike(c)) return 0;
    if (row >= c->window.PosRowsetSize(c->rowsetSize)) return kErrBadArg;
    if (NoCurrentRow(c->window.currentRow())) return kErrCursorState;
    return RowsetRowNumber(c, row, out);
}

// A row's bookmark is asked for by its place in the rowset (a transfer of the bookmark column
// writes every row's, after SQLSetPos on row 0 too), not by the current row.
uint32_t CursorRowBookmark(StmtCursor* c, uint32_t row, uint32_t* out) {
    if (out == nullptr || c == nullptr || row >= c->window.PosRowsetSize(c->rowsetSize)) return kErrBadArg;
    *out = 0;
    if (NoRowset(c->window.currentRow())) return kErrCursorState;
    if (KindOf(c) == CursorKind::kCounted) return RowsetRowNumber(c, row, out);
    // The keyset-driven cursors' answer offers bookmarks; a mixed cursor, answered by it, says why
    // it has none.
    return KindOf(c) == CursorKind::kMixed ? kErrMixedRowNumbers : kErrNotCapable;
}

uint32_t CursorRowStatusCheck(StmtCursor* c, uint32_t row, uint32_t* out) {
    if (out == nullptr || c == nullptr) return kErrBadArg;
    *out = 0;
    if (row >= c->window.PosRowsetSize(c->rowsetSize)) return kErrBadArg;
    if (c->window.currentRow() <= 0) return kErrCursorState;
    if (KindOf(c) == CursorKind::kCounted) return CursorRowNumber(c, row, out);
    return KindOf(c) == CursorKind::kMixed ? kErrMixedRowNumbers : kErrNotCapable;
}

namespace {

uint32_t ScrollFetchMove(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows) {
    if (!(c->flags & kScsRowsetSizeSet)) c->window.NextMovesBy(c->rowsetSize);
    const CursorKind kind = KindOf(c);
    if (kind == CursorKind::kUnknown) return kErrNotCapable;
    const FetchMove m = CursorFetchMove(kind, orientation, offset, c->window, c->rowsetSize);
    // A forward-only cursor refuses any other orientation before it asks for the fetch directions.
    if (kind == CursorKind::kForwardOnly && m.answer == kErrFetchTypeRange) return m.answer;
    if (uint32_t rc = DirectionAllowed(c, orientation)) return rc;
    if (m.answer != 0) {
        WindowMoveTo(&c->window, m.target);
        return m.answer;
    }
    return FetchAndPlace(c, m, rows);
}

}  // namespace

uint32_t CursorScrollFetch(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows) {
    if (c == nullptr || rows == nullptr) return kErrBadArg;
    *rows = 0;
    // A forward-only rowset goes down to take the next rows in its arrays; any other fetch, and
    // a forward-only one that fails, leaves no rowset.
    const bool forward = KindOf(c) == CursorKind::kForwardOnly;
    if (!forward) RowsetFree(&c->rowset);
    const uint32_t rc = ScrollFetchMove(c, orientation, offset, rows);
    if (rc != 0 && forward) RowsetFree(&c->rowset);
    return rc;
}

uint32_t CursorRowsetAgain(StmtCursor* c, uint32_t* rows) {
    if (c == nullptr || rows == nullptr) return kErrBadArg;
    *rows = 0;
    // Keyset-driven, mixed and static cursors read the same rows at the same place again; a
    // dynamic one by the keys it holds.
    if (KindOf(c) != CursorKind::kDynamic) return CursorScrollFetch(c, SQL_FETCH_RELATIVE, 0, rows);
    RowsetFree(&c->rowset);
    return FetchAndPlace(c, {0, kCursorFetchRowsetAgain, 0, RowsetKept()}, rows);
}

namespace {

uint32_t OrientationBit(uint16_t orientation) {
    switch (orientation) {
        case SQL_FETCH_NEXT:
            return SQL_FD_FETCH_NEXT;
        case SQL_FETCH_FIRST:
            return SQL_FD_FETCH_FIRST;
        case SQL_FETCH_LAST:
            return SQL_FD_FETCH_LAST;
        case SQL_FETCH_PRIOR:
            return SQL_FD_FETCH_PRIOR;
        case SQL_FETCH_ABSOLUTE:
            return SQL_FD_FETCH_ABSOLUTE;
        case SQL_FETCH_RELATIVE:
            return SQL_FD_FETCH_RELATIVE;
        case SQL_FETCH_BOOKMARK:
            return SQL_FD_FETCH_BOOKMARK;
        default:
            return 0;
    }
}

uint32_t ReadDirectionMask(StmtCursor* c) {
    if (c->fetchDirMask != 0) return 0;
    uint32_t mask = 0;
    uint32_t rc;
    if (c->owner != nullptr) {
        rc = c->owner->ConnectionInfo(SQL_FETCH_DIRECTION, &mask);
    } else {
        uint16_t len = 0;
        rc = AgentInfoItem(c->link, c->agentConn, SQL_FETCH_DIRECTION, &mask, sizeof mask, &len);
    }
    if (rc != 0) return rc;
    c->fetchDirMask = mask;
    return 0;
}

uint32_t SlotFetch(StmtCursor* c, int32_t start, uint16_t orientation, uint32_t* got) {
    const bool ext = c->owner != nullptr && c->owner->UsesExtendedFetch();
    uint32_t resultRows = uint32_t(c->window.resultRows());
    uint32_t rc =
        ext ? AgentCall<DRV_ExtendedFetch>(c->link, c->agentStmt, &c->rowset, start, got, &resultRows, orientation)
            : AgentCall<DRV_Fetch>(c->link, c->agentStmt, &c->rowset, start, got, &resultRows);
    c->window.SetResultRows(int32_t(resultRows));
    return rc;
}

}  // namespace

namespace {

uint32_t FetchEnded(StmtCursor* c, uint32_t rc) {
    switch (rc) {
        case kErrBeforeStart:
            WindowMoveTo(&c->window, RowsetBeforeStart());
            return kErrNoData;
        case kErrNoData:
        case kErrBeyondEnd:
            WindowMoveTo(&c->window, RowsetAfterEnd());
            return kErrNoData;
        default:
            if (c->owner != nullptr) c->owner->CollectAgentDiagnostics();
            return rc;
    }
}

uint32_t FetchAndPlace(StmtCursor* c, const FetchMove& m, uint32_t* rows) {
    c->flags &= ~uint32_t(kScsRowsetSizeSet);
    uint32_t got = 0;
    const uint32_t rc = SlotFetch(c, RowsetSlotStart(m.target, m.offset), m.orientation, &got);
    if (m.target.place == RowsetPlace::kKept) {
        // The layer below placed its window; the first rowset for one that overlapped the start
        // (01S06) is delivered too.
        if (rc != 0 && rc != kErrBeforeFirstRowset) return FetchEnded(c, rc);
        WindowMoveTo(&c->window, m.target);
        *rows = got;
        return rc == 0 && m.target.shortIsFirst && got < c->rowsetSize ? uint32_t(kErrBeforeFirstRowset) : rc;
    }
    if (rc != 0) return FetchEnded(c, rc);
    // A start counted from the end names its row once the slot has counted the rows.
    const RowsetTarget at =
        m.target.place == RowsetPlace::kRow ? m.target : RowsetCounted(m.target, c->window.resultRows(), c->rowsetSize);
    WindowMoveTo(&c->window, at);
    *rows = got;
    return at.firstRowset ? uint32_t(kErrBeforeFirstRowset) : 0u;
}

}  // namespace
