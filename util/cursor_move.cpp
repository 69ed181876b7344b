#include "util/cursor_move.h"

#include <sql.h>
#include <sqlext.h>

#include "util/errtable.h"

namespace {

RowsetTarget Before() { return RowsetBeforeStart(); }
RowsetTarget After() { return RowsetAfterEnd(); }
// No move: the cursor stays where it stands.
RowsetTarget Stay() { return {RowsetPlace::kNone, 0, false, false}; }
// The rowset from row s (1 or more) of `total` rows (-1 not counted): past the end there is none.
RowsetTarget At(int64_t s, int64_t total, bool firstRowset = false) {
    if (total >= 0 && s > total) return After();
    return {RowsetPlace::kRow, s, firstRowset, false};
}
// A move `back` rows before the first row: the first rowset when the move is within a rowset,
// else before the start.
RowsetTarget ShortOfStart(int64_t back, int64_t n, int64_t total) { return back > n ? Before() : At(1, total, true); }
RowsetTarget Absolute(int64_t offset, int64_t n, int64_t total) {
    if (offset == 0) return Before();
    if (offset > 0) return At(offset, total);
    if (total < 0) return {RowsetPlace::kFromEnd, offset, false, false};  // the layer below counts from the end
    if (-offset <= total) return At(total + offset + 1, total);
    return ShortOfStart(-offset, n, total);
}
// The last rowset; reached by PRIOR from after the end, one shorter than a rowset overlapped the
// start.
RowsetTarget Last(int64_t n, int64_t total, bool byPrior) {
    if (total < 0) return {RowsetPlace::kLastRowset, 0, false, byPrior};
    if (byPrior && total < n) return At(1, total, true);
    return At(total - n + 1 >= 1 ? total - n + 1 : 1, total);
}
FetchMove Answer(uint32_t answer, RowsetTarget at = Stay()) { return {answer, 0, 0, at}; }
FetchMove Slot(uint16_t orientation, RowsetTarget at, int64_t offset = 0) { return {0, orientation, offset, at}; }

FetchMove ForwardOnlyMove(uint16_t orientation, const CursorWindow& w) {
    if (orientation != SQL_FETCH_NEXT) return Answer(kErrFetchTypeRange);
    // After the end a forward-only cursor stays there.
    if (w.currentRow() == kCursorAfterLast) return Answer(kErrNoData);
    const int64_t start =
        w.currentRow() == kCursorBeforeFirst ? 1 : int64_t(w.rowsetFirst()) + int64_t(w.prevRowsetSize());
    if (start < 1 || start > INT32_MAX) return Answer(kErrRowRange);  // never wrap into some other row
    return Slot(orientation, {RowsetPlace::kRow, start, false, false});
}

FetchMove CountedMove(uint16_t orientation, int64_t offset, const CursorWindow& w, int64_t n) {
    const int32_t pos = w.currentRow();
    const int32_t place = pos == kCursorBeforeFirst || pos == kCursorAfterLast ? pos : 1;
    const RowsetTarget t = CursorScrollTarget(orientation, offset, place, int64_t(w.rowsetFirst()), n,
                                              int64_t(w.prevRowsetSize()), w.resultRows());
    if (t.place == RowsetPlace::kNone) return Answer(kErrFetchTypeRange);
    // A start the slot cannot be given lies wholly outside the result.
    if (t.place == RowsetPlace::kBeforeStart || t.row < INT32_MIN) return Answer(kErrNoData, Before());
    if (t.place == RowsetPlace::kAfterEnd || t.row > INT32_MAX) return Answer(kErrNoData, After());
    return Slot(orientation == SQL_FETCH_BOOKMARK ? uint16_t(SQL_FETCH_ABSOLUTE) : orientation, t, offset);
}

// Mixed and dynamic cursors: the layer below keeps the position; NEXT from before the start is
// FIRST, PRIOR from after the end the last rowset, and a move further out finds no data where it is.
FetchMove KeptMove(CursorKind kind, uint16_t orientation, int64_t offset, const CursorWindow& w) {
    const bool dynamic = kind == CursorKind::kDynamic;
    const int32_t pos = w.currentRow();
    const bool before = pos == kCursorBeforeFirst, after = pos == kCursorAfterLast;
    // Rows of a dynamic cursor have no fixed numbers to name; a mixed cursor says why it has none.
    if (orientation == SQL_FETCH_ABSOLUTE || orientation == SQL_FETCH_BOOKMARK)
        return Answer(dynamic ? kErrFetchTypeRange : kErrMixedRowNumbers);
    if (orientation == SQL_FETCH_NEXT && before) return Slot(SQL_FETCH_FIRST, RowsetKept(), offset);
    if (orientation == SQL_FETCH_PRIOR && after) return Slot(SQL_FETCH_LAST, RowsetKept(true));
    if ((dynamic && orientation == SQL_FETCH_NEXT && after) || (orientation == SQL_FETCH_PRIOR && before))
        return Answer(kErrNoData);
    if (orientation == SQL_FETCH_RELATIVE) {
        if ((after && offset >= 0) || (before && offset <= 0)) return Answer(kErrNoData);
        // From outside the result a relative move names a row number, which a mixed cursor has not.
        if (!dynamic && (after || before)) return Answer(kErrMixedRowNumbers);
    }
    return Slot(orientation, RowsetKept(), offset);
}

}  // namespace

CursorKind CursorKindOf(uint32_t cursorType, uint32_t keysetSize) {
    switch (cursorType) {
        case SQL_CURSOR_FORWARD_ONLY:
            return CursorKind::kForwardOnly;
        case SQL_CURSOR_STATIC:
            return CursorKind::kCounted;
        case SQL_CURSOR_KEYSET_DRIVEN:
            return keysetSize == 0 ? CursorKind::kCounted : CursorKind::kMixed;
        case SQL_CURSOR_DYNAMIC:
            return CursorKind::kDynamic;
        default:
            return CursorKind::kUnknown;
    }
}

RowsetTarget CursorScrollTarget(uint16_t orientation, int64_t offset, int32_t place, int64_t cur, int64_t n, int64_t p,
                                int64_t total) {
    const bool before = place == kCursorBeforeFirst, after = place == kCursorAfterLast;
    switch (orientation) {
        case SQL_FETCH_NEXT:
            if (before) return At(1, total);
            if (after) return After();
            return At(cur + p, total);
        case SQL_FETCH_FIRST:
            return At(1, total);
        case SQL_FETCH_LAST:
            return Last(n, total, false);
        case SQL_FETCH_PRIOR:
            if (before) return Before();
            if (after) return Last(n, total, true);
            if (cur <= 1) return Before();
            return cur <= n ? At(1, total, true) : At(cur - n, total);
        case SQL_FETCH_RELATIVE:
            if ((before && offset > 0) || (after && offset < 0)) return Absolute(offset, n, total);
            if (before) return Before();
            if (after) return After();
            if (cur + offset >= 1) return At(cur + offset, total);
            if (cur <= 1) return Before();
            return ShortOfStart(-offset, n, total);
        case SQL_FETCH_ABSOLUTE:
            return Absolute(offset, n, total);
        case SQL_FETCH_BOOKMARK:
            return offset < 1 ? Before() : At(offset, total);
        default:
            return {RowsetPlace::kNone, 0, false, false};
    }
}

int32_t RowsetSlotStart(const RowsetTarget& t, int64_t offset) {
    switch (t.place) {
        case RowsetPlace::kRow:
        case RowsetPlace::kFromEnd:
            return int32_t(t.row);
        case RowsetPlace::kKept:
            return int32_t(offset);
        default:
            return 0;  // the last rowset
    }
}

RowsetTarget RowsetOfSlotStart(int32_t start) {
    if (start > 0) return {RowsetPlace::kRow, start, false, false};
    if (start < 0) return {RowsetPlace::kFromEnd, start, false, false};
    return {RowsetPlace::kLastRowset, 0, false, false};
}

RowsetTarget RowsetCounted(const RowsetTarget& t, int64_t total, int64_t n) {
    RowsetTarget at = t;
    if (t.place == RowsetPlace::kLastRowset) {
        at = {RowsetPlace::kRow, total - n + 1 >= 1 ? total - n + 1 : 1, t.shortIsFirst && total < n, false};
    } else if (t.place == RowsetPlace::kFromEnd) {
        at = {RowsetPlace::kRow, total + t.row + 1, false, false};
        // Counted from the end past the first row but within one rowset of it: the first rowset,
        // as when the count was known before.
        if (at.row < 1 && -t.row <= n) at = {RowsetPlace::kRow, 1, true, false};
    } else if (t.place != RowsetPlace::kRow) {
        return t;
    }
    if (at.row < 1) return Before();
    if (at.row > total) return After();
    return at;
}

FetchMove CursorFetchMove(CursorKind kind, uint16_t orientation, int64_t offset, const CursorWindow& w, uint32_t n) {
    switch (kind) {
        case CursorKind::kForwardOnly:
            return ForwardOnlyMove(orientation, w);
        case CursorKind::kCounted:
            return CountedMove(orientation, offset, w, n);
        case CursorKind::kMixed:
        case CursorKind::kDynamic: {
            // The offset goes down as given, so it must fit the slot's word.
            const FetchMove m = KeptMove(kind, orientation, offset, w);
            return m.answer == 0 && (m.offset < INT32_MIN || m.offset > INT32_MAX) ? Answer(kErrRowRange) : m;
        }
        default:
            return Answer(kErrNotCapable);
    }
}

void WindowMoveTo(CursorWindow* w, const RowsetTarget& t) {
    switch (t.place) {
        case RowsetPlace::kBeforeStart:
            w->SetPos(kCursorBeforeFirst);
            break;
        case RowsetPlace::kAfterEnd:
            w->SetPos(kCursorAfterLast);
            break;
        case RowsetPlace::kRow:
            w->RowsetFrom(uint32_t(t.row));
            break;
        case RowsetPlace::kKept:
            w->RowsetWhereKept();
            break;
        default:
            break;
    }
}
