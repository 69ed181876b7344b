#pragma once
// How a fetch orientation moves a cursor's window, decided in one place for every cursor type:
// the ODBC side asks before it calls the fetch slot and moves its window by the answer; the
// cursor layer reads the start the slot carries with the same words and moves its own.
#include <cstdint>

#include "util/cursor_window.h"

// The cursors whose windows move differently.
enum class CursorKind : uint8_t {
    kForwardOnly,
    kCounted,  // static, and keyset-driven with the whole result in its key set: rows have numbers
    kMixed,    // keyset-driven with a keyset size: the layer below keeps the position
    kDynamic,  // the layer below keeps the position
    kUnknown,
};
// The kind of a cursor type (SQL_CURSOR_...) with its keyset size.
CursorKind CursorKindOf(uint32_t cursorType, uint32_t keysetSize);

// Where a fetch puts the rowset.
enum class RowsetPlace : uint8_t {
    kNone,         // the orientation names no place
    kBeforeStart,  // before the first row: no data
    kAfterEnd,     // after the last row: no data
    kRow,          // the rowset from result row `row` (from 1)
    kLastRowset,   // the last rowset of a result not yet counted
    kFromEnd,      // the rowset from row `row` counted from the end (-1 the last row), not yet counted
    kKept,         // moved by the orientation and offset from where the layer below keeps the position
};
struct RowsetTarget {
    RowsetPlace place;
    int64_t row;
    bool firstRowset;   // the rowset asked for overlapped the first row: the first is given (01S06)
    bool shortIsFirst;  // the last rowset reached by PRIOR: one shorter than a rowset overlapped the start
};
inline RowsetTarget RowsetBeforeStart() { return {RowsetPlace::kBeforeStart, 0, false, false}; }
inline RowsetTarget RowsetAfterEnd() { return {RowsetPlace::kAfterEnd, 0, false, false}; }
inline RowsetTarget RowsetKept(bool shortIsFirst = false) { return {RowsetPlace::kKept, 0, false, shortIsFirst}; }

// ODBC's cursor-positioning rules for an orientation on a cursor whose rows have numbers: `place`
// is kCursorBeforeFirst, kCursorAfterLast or 1 (on the rowset from row cur); n the rowset size, p
// the previous one, total the rows of the result (-1 while not counted: the target is then
// kLastRowset or kFromEnd where it counts from the end). For BOOKMARK the offset is the
// bookmark's row plus the fetch offset.
RowsetTarget CursorScrollTarget(uint16_t orientation, int64_t offset, int32_t place, int64_t cur, int64_t n, int64_t p,
                                int64_t total);

// The start word the fetch slots carry: the row (from 1), 0 the last rowset, below 0 the row
// counted from the end; where the layer below keeps the position, the offset as given.
int32_t RowsetSlotStart(const RowsetTarget& t, int64_t offset);
// The target a counted cursor's fetch slot is given by its start word.
RowsetTarget RowsetOfSlotStart(int32_t start);
// A counted cursor's target once its `total` rows are known (rowsets of n): the rowset from a
// row (the first for one counted from the end that overlapped it), or before the start or after
// the end.
RowsetTarget RowsetCounted(const RowsetTarget& t, int64_t total, int64_t n);

// What a scroll fetch does: answers at once (`answer`: a refusal, or kErrNoData with the cursor
// placed at `target`, kNone where it stands), or calls the fetch slot with `orientation` and
// `offset` for `target`.
struct FetchMove {
    uint32_t answer;
    uint16_t orientation;
    int64_t offset;
    RowsetTarget target;
};
// The move of a fetch with `orientation` and `offset` from where window w stands, rowsets of n
// rows, on a cursor of `kind`.
FetchMove CursorFetchMove(CursorKind kind, uint16_t orientation, int64_t offset, const CursorWindow& w, uint32_t n);

// The window placed where a fetch put it: before the start, after the end, on the rowset from a
// row, or on the rowset where the layer below keeps the position.
void WindowMoveTo(CursorWindow* w, const RowsetTarget& t);
