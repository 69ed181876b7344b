// The cursor layer's fetch slots (36 and 41) on the agent statement: the statement's own cursor
// block decides which of the layer's fetches reads the rowset (static, keyset-driven, mixed,
// dynamic), and forward-only rowsets are read here. Where the rowset lies the ODBC side decided
// (CursorFetchMove, util/cursor_move.h); a counted cursor reads it from the start word with the
// same words (scs_p_StartRow), mixed and dynamic ones move from where this layer keeps them.
#include "drv_ingii/i-attr.h"
#include "drv_ingii/i-info.h"
#include "drv_ingii/i-optable.h"
#include <sql.h>
#include <sqlext.h>

#include "scrs/sc_catalog.h"
#include "scrs/sc_layerflags.h"
#include "scrs/sc_cursor.h"
#include "scrs/sc_dynamic.h"
#include "scrs/sc_fetch.h"
#include "scrs/sc_fetchrows.h"
#include "scrs/sc_keyset.h"
#include "scrs/sc_static.h"
#include "scrs/scr_analyse.h"
#include "util/cursor_move.h"
#include "util/errtable.h"
#include "util/rowset.h"

#include <utility>

namespace {

// Whether the agent fills the block of its last fetch again when it is handed back.
bool BlockGoesBack(const AgentLink* lower, uint32_t stmt) {
    uint32_t v = 0;
    uint16_t len = 0;
    return AgentCall<DRV_GetInfo>(lower, stmt, uint32_t(kPropFetchRefill), &v, uint16_t(4), &len) == 0 && v == 1;
}

uint32_t FetchByType(SCS_Cursor* s, uint32_t stmt, Rowset** out, int32_t start, uint32_t* rows, uint32_t* resultRows,
                     uint16_t orientation) {
    SCS_Cursor* c = s;
    *rows = 0;
    *resultRows = 0;
    const CursorKind kind = CursorKindOf(c->cursorType, c->keysetSize);
    if (kind == CursorKind::kUnknown) return kErrNotCapable;
    if (c->cursorType == SQL_CURSOR_STATIC) return SCS_StaticFetch(s, out, start, rows, resultRows);
    if (kind != CursorKind::kForwardOnly) {
        // Keyset-driven, mixed and dynamic cursors read their rows by keys.
        if (!(c->layerFlags & kScsLPrepared) || !SCS_KeysetReady(s)) return kErrCursorState;
        c->posRowCount = -1;
        SCS_LayerPosCountDropped(c);
        // One row of a scalar aggregate is read forward whatever the direction.
        const bool aggregate = (SCS_KeysetShape(s) & SCR_F_AGGREGATE) != 0;
        if (kind == CursorKind::kCounted && !aggregate) return SCS_KeysetFetch(s, out, start, rows, resultRows);
        // Where this layer keeps the position the fetch needs its orientation (slot 41).
        if (orientation == 0) return kErrNotCapable;
        if (!aggregate && kind == CursorKind::kMixed)
            return SCS_MixedFetch(s, out, start, orientation, rows, resultRows);
        if (!aggregate) return SCS_DynamicFetch(s, out, start, orientation, rows, resultRows);
    }
    uint32_t rc = SCS_ForwardRowsetFetch(SCS_LowerLink(), stmt, c->rowsetSize, c->retrieveData, out, rows);
    *resultRows = uint32_t(c->window.resultRows());
    if (rc == 0) WindowMoveTo(&c->window, RowsetKept());
    return rc;
}

}  // namespace

uint32_t scs_p_StartRow(SCS_Cursor* c, int32_t start, int64_t total, int64_t n, int64_t* row) {
    const RowsetTarget at = RowsetCounted(RowsetOfSlotStart(start), total, n);
    *row = at.row;
    if (at.place == RowsetPlace::kBeforeStart || at.place == RowsetPlace::kAfterEnd) WindowMoveTo(&c->window, at);
    if (at.place == RowsetPlace::kBeforeStart) return kErrBeforeStart;
    if (at.place == RowsetPlace::kAfterEnd) return kErrBeyondEnd;
    return 0;
}

ErrCode SCS_ExtendedFetch(uint32_t stmt, Rowset** out, int32_t start, uint32_t* rows, uint32_t* resultRows,
                          uint16_t orientation) {
    SCS_Cursor* s = SCS_StmtBlock(stmt);
    if (s == nullptr || out == nullptr || rows == nullptr || resultRows == nullptr) return kErrBadArg;
    SCS_Cursor* c = s;
    // Row changes name the rows this fetch delivers, at the rowset size it runs with (the rows it
    // locks among them).
    // A window kept by the layer moves on by the rowset it handed out last.
    c->window.NextMovesBy(c->window.PosRowsetSize(c->rowsetSize));
    c->window.Fetched(c->rowsetSize, 0);
    SCS_StmtQuietOwn(s);
    const uint32_t rc = FetchByType(s, stmt, out, start, rows, resultRows, orientation);
    // The first rowset given for one that overlapped the start (01S06) is delivered too.
    if (rc == 0 || rc == kErrBeforeFirstRowset) c->window.Delivered(*rows);
    return ErrCode(SCS_StmtFailureCause(s, rc));
}

ErrCode SCS_Fetch(uint32_t stmt, Rowset** out, int32_t start, uint32_t* rows, uint32_t* resultRows) {
    return SCS_ExtendedFetch(stmt, out, start, rows, resultRows, 0);
}

uint32_t SCS_ForwardRowsetFetch(const AgentLink* lower, uint32_t stmt, uint32_t rowsetSize, uint32_t retrieveData,
                                Rowset** out, uint32_t* rows) {
    if (out == nullptr || rows == nullptr || rowsetSize == 0 || rowsetSize > INT32_MAX) return kErrBadArg;
    *rows = 0;
    // The rowset before, of the same size, takes the next rows: its block goes back to the agent,
    // which fills its arrays again when the shape is the same, rather than a block allocated and
    // cleared for every rowset.
    Rowset* rs = *out;
    Dataset spent{};
    if (rs != nullptr && rs->rows == rowsetSize && rs->statuses != nullptr && rs->data != nullptr &&
        rs->data->cols != nullptr && BlockGoesBack(lower, stmt)) {
        std::swap(spent, *rs->data);
        for (uint32_t i = 0; i < rowsetSize; ++i) rs->statuses[i] = SQL_ROW_NOROW;
    } else {
        RowsetFree(out);
        if (uint32_t rc = RowsetCreate(out, int32_t(rowsetSize))) return rc;
        rs = *out;
    }
    // Values held by reference come one row per call, so keep asking until the rowset is full
    // or the result ends.
    uint32_t got = 0;
    const uint32_t rc = scs_p_FetchRows(lower, stmt, 0, rowsetSize, false, rs->data, &got, &spent);
    DatasetFree(&spent);
    if (rc != 0) {
        RowsetFree(out);
        return rc;
    }
    for (uint32_t i = 0; i < got; ++i) rs->statuses[i] = 0;
    if (!retrieveData) {
        DatasetFree(rs->data);
        DatasetInit(rs->data, 0);
    }
    *rows = got;
    return got ? kErrNone : kErrNoData;
}
