// The scroll fetch on the ODBC side's cursor record: the orientation is checked against the
// cursor type and the data source's fetch directions and turned into the start of the rowset (an
// absolute row for keyset-driven and static cursors, the offset as given for mixed and dynamic
// ones, whose layer keeps the position), which one call of the statement's fetch slot then reads
// through the link; the cursor layer does its part inside that slot. Also the row numbers and
// bookmarks of the rowset fetched.
#include <cstdint>
#include <cstdlib>

#include <sql.h>
#include <sqlext.h>

#include "drv_ingii/i-info.h"
#include "drv_ingii/i-optable.h"
#include "odbc/cursor_state.h"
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
// The scroll fetch of keyset-driven and static cursors, after the previous rowset is released;
// same results as CursorScrollFetch.
uint32_t ScrollFetchScrollable(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows);
// The scroll fetch of mixed cursors: the lower layer keeps the position, the offset goes down
// as given and the rowset start is not known afterwards (-1).
uint32_t ScrollFetchMixed(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows);
// The scroll fetch of dynamic cursors: the lower layer keeps the position; ABSOLUTE and BOOKMARK
// have no meaning here (38).
uint32_t ScrollFetchDynamic(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows);

bool NoCurrentRow(int32_t position) {
    return position == kCursorBeforeFirst || position == kCursorAfterLast || position == kCursorWholeRowset;
}

bool ForwardOnlyLike(const StmtCursor* c) {
    return c->cursorType == SQL_CURSOR_FORWARD_ONLY || c->cursorType == SQL_CURSOR_DYNAMIC ||
           (c->cursorType == SQL_CURSOR_KEYSET_DRIVEN && c->keysetSize > 0);
}

// The data source's fetch directions take the orientation: 0, kErrFetchTypeRange, or the failure
// to read them.
uint32_t DirectionAllowed(StmtCursor* c, uint16_t orientation) {
    if (uint32_t rc = ReadDirectionMask(c)) return rc;
    const uint32_t bit = OrientationBit(orientation);
    if (bit == 0 || !(c->fetchDirMask & bit)) return kErrFetchTypeRange;
    return 0;
}

// Mixed and dynamic cursors: the lower layer keeps the position (the window), the offset goes down
// as given, and the rowset has no row number afterwards.
uint32_t FetchFromKeptPosition(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows) {
    if (offset < INT32_MIN || offset > INT32_MAX) return kErrRowRange;
    c->flags &= ~uint32_t(kScsRowsetSizeSet);
    uint32_t got = 0;
    uint32_t rc = SlotFetch(c, int32_t(offset), orientation, &got);
    if (rc != 0 && rc != kErrBeforeFirstRowset) return FetchEnded(c, rc);
    c->window.RowsetWhereKept();
    *rows = got;
    return rc;
}

// PRIOR from after the end reads the last rowset; one shorter than a rowset overlapped the start.
uint32_t FetchPriorFromEnd(StmtCursor* c, uint32_t* rows) {
    const uint32_t rc = FetchFromKeptPosition(c, SQL_FETCH_LAST, 0, rows);
    return rc == 0 && *rows < c->rowsetSize ? uint32_t(kErrBeforeFirstRowset) : rc;
}

}  // namespace

uint32_t CursorRowNumber(StmtCursor* c, uint32_t row, uint32_t* out) {
    if (out == nullptr || c == nullptr) return kErrBadArg;
    *out = 0;
    if (ForwardOnlyLike(c)) return 0;
    const CursorWindow& w = c->window;
    if (row >= w.PosRowsetSize(c->rowsetSize)) return kErrBadArg;
    if (NoCurrentRow(w.currentRow())) return kErrCursorState;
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

uint32_t CursorRowBookmark(StmtCursor* c, uint32_t row, uint32_t* out) {
    if (out == nullptr || c == nullptr || row >= c->window.PosRowsetSize(c->rowsetSize)) return kErrBadArg;
    *out = 0;
    if (NoCurrentRow(c->window.currentRow())) return kErrCursorState;
    if (c->cursorType == SQL_CURSOR_STATIC || (c->cursorType == SQL_CURSOR_KEYSET_DRIVEN && c->keysetSize == 0))
        return CursorRowNumber(c, row, out);
    // The keyset-driven cursors' answer offers bookmarks; a mixed cursor, answered by it, says why
    // it has none.
    return c->cursorType == SQL_CURSOR_KEYSET_DRIVEN ? kErrMixedRowNumbers : kErrNotCapable;
}

uint32_t CursorRowStatusCheck(StmtCursor* c, uint32_t row, uint32_t* out) {
    if (out == nullptr || c == nullptr) return kErrBadArg;
    *out = 0;
    if (row >= c->window.PosRowsetSize(c->rowsetSize)) return kErrBadArg;
    if (c->window.currentRow() <= 0) return kErrCursorState;
    if (c->cursorType == SQL_CURSOR_STATIC || (c->cursorType == SQL_CURSOR_KEYSET_DRIVEN && c->keysetSize == 0))
        return CursorRowNumber(c, row, out);
    return c->cursorType == SQL_CURSOR_KEYSET_DRIVEN ? kErrMixedRowNumbers : kErrNotCapable;
}

namespace {

uint32_t ScrollFetchForward(StmtCursor* c, uint16_t orientation, uint32_t* rows) {
    if (orientation != SQL_FETCH_NEXT) return kErrFetchTypeRange;
    if (uint32_t rc = DirectionAllowed(c, orientation)) return rc;

    // After the end a forward-only cursor stays there.
    const CursorWindow& w = c->window;
    if (w.currentRow() == kCursorAfterLast) return kErrNoData;
    int64_t start = w.currentRow() == kCursorBeforeFirst ? 1 : int64_t(w.rowsetFirst()) + w.prevRowsetSize();
    if (start < 1 || start > INT32_MAX) return kErrRowRange;  // never wrap into some other row

    c->flags &= ~uint32_t(kScsRowsetSizeSet);
    uint32_t got = 0;
    uint32_t rc = SlotFetch(c, int32_t(start), orientation, &got);
    switch (rc) {
        case 0:
            c->window.RowsetFrom(uint32_t(start));
            *rows = got;
            return 0;
        default:
            return FetchEnded(c, rc);
    }
}

}  // namespace

uint32_t CursorScrollFetch(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows) {
    if (c == nullptr || rows == nullptr) return kErrBadArg;
    *rows = 0;
    // A forward-only rowset goes down to take the next rows in its arrays; any other fetch, and
    // a forward-only one that fails, leaves no rowset.
    if (c->cursorType != SQL_CURSOR_FORWARD_ONLY) RowsetFree(&c->rowset);
    if (!(c->flags & kScsRowsetSizeSet)) c->window.NextMovesBy(c->rowsetSize);
    if (c->cursorType == SQL_CURSOR_STATIC || (c->cursorType == SQL_CURSOR_KEYSET_DRIVEN && c->keysetSize == 0))
        return ScrollFetchScrollable(c, orientation, offset, rows);
    if (c->cursorType == SQL_CURSOR_KEYSET_DRIVEN) return ScrollFetchMixed(c, orientation, offset, rows);
    if (c->cursorType == SQL_CURSOR_DYNAMIC) return ScrollFetchDynamic(c, orientation, offset, rows);
    if (c->cursorType != SQL_CURSOR_FORWARD_ONLY) return kErrNotCapable;
    const uint32_t rc = ScrollFetchForward(c, orientation, rows);
    if (rc != 0) RowsetFree(&c->rowset);
    return rc;
}

uint32_t CursorRowsetAgain(StmtCursor* c, uint32_t* rows) {
    if (c == nullptr || rows == nullptr) return kErrBadArg;
    *rows = 0;
    // Keyset-driven, mixed and static cursors read the same rows at the same place again; a
    // dynamic one by the keys it holds.
    if (c->cursorType != SQL_CURSOR_DYNAMIC) return CursorScrollFetch(c, SQL_FETCH_RELATIVE, 0, rows);
    RowsetFree(&c->rowset);
    return FetchFromKeptPosition(c, kCursorFetchRowsetAgain, 0, rows);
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

CursorTarget TargetBefore() { return {kCursorClassBefore, 0, false}; }
CursorTarget TargetAfter() { return {kCursorClassAfter, 0, false}; }
// The rowset from row s (1 or more) of `total` rows: past the end there is none.
CursorTarget TargetAt(int64_t s, int64_t total, bool firstRowset = false) {
    if (total >= 0 && s > total) return TargetAfter();
    return {total >= 0 ? kCursorClassInside : kCursorClassUncounted, s, firstRowset};
}
// A move `back` rows before the first row: the first rowset when the move is within a rowset,
// else before the start.
CursorTarget TargetShortOfStart(int64_t back, int64_t n, int64_t total) {
    return back > n ? TargetBefore() : TargetAt(1, total, true);
}
CursorTarget TargetAbsolute(int64_t offset, int64_t n, int64_t total) {
    if (offset == 0) return TargetBefore();
    if (offset > 0) return TargetAt(offset, total);
    if (total < 0) return {kCursorClassUncounted, offset, false};  // the layer below counts from the end
    if (-offset <= total) return TargetAt(total + offset + 1, total);
    return TargetShortOfStart(-offset, n, total);
}

}  // namespace

CursorTarget CursorScrollTarget(uint16_t orientation, int64_t offset, int32_t place, int64_t cur, int64_t n, int64_t p,
                                int64_t total) {
    const bool before = place == kCursorBeforeFirst, after = place == kCursorAfterLast;
    switch (orientation) {
        case SQL_FETCH_NEXT:
            if (before) return TargetAt(1, total);
            if (after) return TargetAfter();
            return TargetAt(cur + p, total);
        case SQL_FETCH_FIRST:
            return TargetAt(1, total);
        case SQL_FETCH_LAST:
            if (total < 0) return {kCursorClassUncounted, 0, false};
            return TargetAt(total - n + 1 >= 1 ? total - n + 1 : 1, total);
        case SQL_FETCH_PRIOR:
            if (before) return TargetBefore();
            if (after) {
                // Not counted yet: the last rowset, which the caller finds short afterwards.
                if (total < 0) return {kCursorClassUncounted, 0, false};
                return total < n ? TargetAt(1, total, true) : TargetAt(total - n + 1, total);
            }
            if (cur <= 1) return TargetBefore();
            return cur <= n ? TargetAt(1, total, true) : TargetAt(cur - n, total);
        case SQL_FETCH_RELATIVE:
            if ((before && offset > 0) || (after && offset < 0)) return TargetAbsolute(offset, n, total);
            if (before) return TargetBefore();
            if (after) return TargetAfter();
            if (cur + offset >= 1) return TargetAt(cur + offset, total);
            if (cur <= 1) return TargetBefore();
            return TargetShortOfStart(-offset, n, total);
        case SQL_FETCH_ABSOLUTE:
            return TargetAbsolute(offset, n, total);
        case SQL_FETCH_BOOKMARK:
            return offset < 1 ? TargetBefore() : TargetAt(offset, total);
        default:
            return {kCursorClassUncounted, 0, false};
    }
}

namespace {

uint32_t FetchEnded(StmtCursor* c, uint32_t rc) {
    switch (rc) {
        case kErrBeforeStart:
            c->window.SetPos(kCursorBeforeFirst);
            return kErrNoData;
        case kErrNoData:
        case kErrBeyondEnd:
            c->window.SetPos(kCursorAfterLast);
            return kErrNoData;
        default:
            if (c->owner != nullptr) c->owner->CollectAgentDiagnostics();
            return rc;
    }
}

uint32_t ScrollFetchScrollable(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows) {
    *rows = 0;
    if (uint32_t rc = DirectionAllowed(c, orientation)) return rc;

    const int64_t total = c->window.resultRows();
    const int32_t pos = c->window.currentRow();
    const int32_t place = pos == kCursorBeforeFirst || pos == kCursorAfterLast ? pos : 1;
    const int64_t n = c->rowsetSize;
    const CursorTarget t = CursorScrollTarget(orientation, offset, place, int64_t(c->window.rowsetFirst()), n,
                                              c->window.prevRowsetSize(), total);
    // A start the slot cannot be given lies wholly outside the result.
    if (t.where == kCursorClassBefore || t.start < INT32_MIN) {
        c->window.SetPos(kCursorBeforeFirst);
        return kErrNoData;
    }
    if (t.where == kCursorClassAfter || t.start > INT32_MAX) {
        c->window.SetPos(kCursorAfterLast);
        return kErrNoData;
    }

    c->flags &= ~uint32_t(kScsRowsetSizeSet);
    uint32_t got = 0;
    const uint16_t slotOrientation = orientation == SQL_FETCH_BOOKMARK ? uint16_t(SQL_FETCH_ABSOLUTE) : orientation;
    uint32_t rc = SlotFetch(c, int32_t(t.start), slotOrientation, &got);
    if (rc != 0) return FetchEnded(c, rc);
    // A start counted from the end names its row only once the row count is known; one past the
    // first row but within a rowset of it was read as the first rowset.
    const int64_t all = c->window.resultRows();
    int64_t start = t.start;
    bool firstRowset = t.firstRowset;
    if (start == 0) {
        start = all - n + 1 >= 1 ? all - n + 1 : 1;
        firstRowset = orientation == SQL_FETCH_PRIOR && all < n;
    } else if (start < 0) {
        firstRowset = all + start + 1 < 1;
        start = firstRowset ? 1 : all + start + 1;
    }
    c->window.RowsetFrom(uint32_t(start));
    *rows = got;
    return firstRowset ? uint32_t(kErrBeforeFirstRowset) : 0u;
}

uint32_t ScrollFetchMixed(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows) {
    *rows = 0;
    if (uint32_t rc = DirectionAllowed(c, orientation)) return rc;
    const int32_t pos = c->window.currentRow();
    if (orientation == SQL_FETCH_NEXT && pos == 0) orientation = SQL_FETCH_FIRST;
    if (orientation == SQL_FETCH_PRIOR && pos == -3) return FetchPriorFromEnd(c, rows);
    if (orientation == SQL_FETCH_RELATIVE) {
        if ((pos == -3 && offset >= 0) || (pos == 0 && offset <= 0)) return kErrNoData;
        // From outside the result a relative move names a row number, which a mixed cursor has not.
        if (pos == -3 || pos == 0) return kErrMixedRowNumbers;
    }
    if (orientation == SQL_FETCH_ABSOLUTE || orientation == SQL_FETCH_BOOKMARK) return kErrMixedRowNumbers;
    if (orientation == SQL_FETCH_PRIOR && pos == 0) return kErrNoData;
    return FetchFromKeptPosition(c, orientation, offset, rows);
}

uint32_t ScrollFetchDynamic(StmtCursor* c, uint16_t orientation, int64_t offset, uint32_t* rows) {
    *rows = 0;
    if (uint32_t rc = DirectionAllowed(c, orientation)) return rc;
    // Rows of a dynamic cursor have no fixed numbers to name.
    if (orientation == SQL_FETCH_ABSOLUTE || orientation == SQL_FETCH_BOOKMARK) return kErrFetchTypeRange;
    const int32_t pos = c->window.currentRow();
    if (orientation == SQL_FETCH_NEXT && pos == kCursorBeforeFirst) orientation = SQL_FETCH_FIRST;
    if (orientation == SQL_FETCH_PRIOR && pos == kCursorAfterLast) return FetchPriorFromEnd(c, rows);
    if ((orientation == SQL_FETCH_NEXT && pos == kCursorAfterLast) ||
        (orientation == SQL_FETCH_PRIOR && pos == kCursorBeforeFirst))
        return kErrNoData;
    if (orientation == SQL_FETCH_RELATIVE &&
        ((pos == kCursorAfterLast && offset >= 0) || (pos == kCursorBeforeFirst && offset <= 0)))
        return kErrNoData;
    return FetchFromKeptPosition(c, orientation, offset, rows);
}

}  // namespace
