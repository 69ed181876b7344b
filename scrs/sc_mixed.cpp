// Mixed cursors: a keyset-driven cursor with a keyset size keeps only a window of keys, read by
// seeking from the keys of the rowset it has (in the statement's order extended by the keys), and
// moves or rebuilds the window as the fetches leave it. The seek is also what dynamic cursors use.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "drv_ingii/i-info.h"
#include "scrs/ks.h"
#include "scrs/sc_bykeys.h"
#include "scrs/sc_cursor.h"
#include "scrs/sc_fetchrows.h"
#include "util/rowset.h"
#include "util/trymem.h"

using namespace scs_bykeys;

namespace {

// The text of a seek and where the statement's own markers stand in it (see SeekOpen).
uint32_t MakeSeekPlan(SCS_KsState* st, uint32_t orientation, uint32_t mode, bool seeks, SCS_KsState::SeekPlan* plan,
                      Dataset** params) {
    SCS_DescCtx& ctx = st->ctx;
    uint32_t rc = ListMarkers(st->ordered, &plan->pre, &plan->listed);
    SCR_Analysis a;
    SCR_AnalysisInit(&a);
    if (rc == 0 && seeks) {
        // Where the seek condition's markers stand among the statement's own.
        rc = Analyse(&a, st->ordered);
        if (rc == 0) rc = SCR_SelectListMark(&a);
        if (rc == 0) rc = SCR_EditMarkerReplace(&a, "1");
        if (rc == 0) {
            std::string listless = a.text;
            rc = WhereMarkers(listless.c_str(), &plan->before);
        }
    }
    if (rc == 0) rc = Analyse(&a, st->ordered);
    if (rc == 0) rc = KS_BuildSeekSelect(&ctx, &a, orientation, mode, seeks ? params : nullptr);
    if (rc == 0) plan->text = a.text;
    if (rc == 0 && (orientation == 3 || orientation == 4)) {
        // Read backwards from the boundary, nearest first.
        rc = Analyse(&a, plan->text.c_str());
        if (rc == 0) rc = SCR_OrderByReverse(&a);
        if (rc == 0) plan->text = SCR_AnalysisText(&a);
    }
    SCR_AnalysisFree(&a);
    return rc;
}

// Runs on auxSeek the seek that reads key rows (the keys, then the ORDER BY columns that are not
// keys) from row fromRow of `from` (FIRST and LAST need none), in the cursor's order (backwards
// for LAST and PRIOR). orientation 1 NEXT, 2 FIRST, 3 LAST, 4 PRIOR; mode as the seek builders
// take it. A seek of a shape made before runs on the text made then, prepared again only when
// another seek ran since.
uint32_t SeekOpen(SCS_Cursor* s, SCS_KsState* st, uint32_t orientation, uint32_t mode, const Dataset* from,
                  uint32_t fromRow) {
    SCS_DescCtx& ctx = st->ctx;
    Dataset* bounds = nullptr;
    uint32_t rc = EnsureAux(s->agentConn, &st->auxSeek);
    if (rc != 0) return rc;
    const bool seeks = orientation == 1 || orientation == 4;
    std::string nulls;
    if (seeks) {
        if (from == nullptr) return kErrGeneral;
        if ((rc = SCS_RowsetKeyBounds(from, fromRow, fromRow, &bounds)) != 0) return rc;
        for (uint16_t c = 0; c < bounds->col_count; ++c)
            nulls += bounds->cols[c].indicators && bounds->cols[c].indicators[0] == DS_IND_NULL ? '1' : '0';
    }
    const SCS_KsState::SeekPlan* plan = nullptr;
    for (const SCS_KsState::SeekPlan& p : st->seekPlans)
        if (p.orientation == orientation && p.mode == mode && p.nulls == nulls) plan = &p;
    Dataset* params = nullptr;
    ctx.boundKeys = bounds;
    if (plan != nullptr) {
        if (seeks) rc = KS_SeekParams(&ctx, orientation, mode, &params);
    } else {
        SCS_KsState::SeekPlan made;
        made.orientation = orientation;
        made.mode = mode;
        made.nulls = nulls;
        rc = MakeSeekPlan(st, orientation, mode, seeks, &made, &params);
        if (rc == 0) {
            st->seekPlans.push_back(std::move(made));
            plan = &st->seekPlans.back();
        }
    }
    ctx.boundKeys = nullptr;
    if (bounds) DatasetDelete(bounds);
    Dataset* own = nullptr;
    if (rc == 0) rc = OwnValues(s, plan->pre, plan->listed, &own);
    Dataset* joined = nullptr;
    if (rc == 0 && params != nullptr) {
        rc = SCS_SpliceParams(own, plan->before, params, &joined);
    } else if (rc == 0) {
        joined = own;
        own = nullptr;
    }
    if (own) DatasetDelete(own);
    if (params) DatasetDelete(params);
    if (rc == 0 && st->seekPrepared != plan->text) {
        uint32_t unlimited = 0;
        (void)AgentCall<DRV_SetOption>(Lower(), st->auxSeek, kPropStmtOptionBase + SQL_MAX_ROWS,
                                       static_cast<void*>(&unlimited));
        st->seekPrepared.clear();
        rc = AgentCall<DRV_Prepare>(Lower(), st->auxSeek, plan->text.c_str());
        if (rc == 0) st->seekPrepared = plan->text;
    }
    if (rc == 0 && joined != nullptr) {
        rc = GiveParams(st->auxSeek, joined);
        joined = nullptr;
    }
    if (joined) DatasetDelete(joined);
    if (rc == 0) rc = AgentCall<DRV_Execute>(Lower(), st->auxSeek);
    return rc;
}

// Up to `count` key rows of the seek SeekOpen runs into *out, in the cursor's order.
uint32_t SeekKeys(SCS_Cursor* s, SCS_KsState* st, uint32_t orientation, uint32_t mode, const Dataset* from,
                  uint32_t fromRow, uint32_t count, Dataset* out) {
    uint32_t rc = SeekOpen(s, st, orientation, mode, from, fromRow);
    DatasetFree(out);
    if (rc == 0) rc = scs_p_FetchRows(Lower(), st->auxSeek, 0, count, false, out);
    (void)AgentCall<DRV_CloseCursor>(Lower(), st->auxSeek);
    if (rc == 0 && out->rows_used > count) out->rows_used = count;
    if (rc == 0 && (orientation == 3 || orientation == 4) && out->rows_used > 1) {
        Dataset* rev = out;
        // The reversal makes a new record when it cannot work in place; keep the caller's header.
        Dataset* holder = static_cast<Dataset*>(TryCalloc(1, sizeof(Dataset)));
        if (holder == nullptr) return kErrNoMemory;
        *holder = *rev;
        *out = Dataset{};
        const uint32_t used = holder->rows_used;
        Dataset* turned = holder;
        int drc = DatasetReverseRows(&turned);
        if (drc != 0) {
            DatasetDelete(holder);
            return uint32_t(drc);
        }
        *out = *turned;
        out->rows_used = used;
        TryFree(turned);
    }
    return rc;
}

// A mixed window's place: it holds the result's last keys, wherever they start.
constexpr int64_t kWindowPosLast = -2;
// A move the key marks cannot count.
constexpr uint32_t kNotByMarks = 0xFFFFFFFFu;

// Replaces the window by `rows`.
void TakeWindow(SCS_KsState* st, Dataset* rows) {
    KS_KeysetClear(st->ks);
    *st->ks->keys = *rows;
    *rows = Dataset{};
    st->ks->count = st->ks->keys->col_count ? st->ks->keys->rows_used : 0;
    st->ks->origin = 0;
}

// One fetch of a mixed cursor: where its rowset starts in the key window (w, 0-based), and the
// window read anew by a seek when the rowset leaves the one it has.
struct MixedMove {
    SCS_Cursor* s;
    SCS_KsState* st;
    KS_KeysetRecord* ks;
    uint32_t size;  // the keyset size: keys a window holds
    uint32_t n;     // the rowset size
    int64_t p;      // rows NEXT moves on by
    int64_t most;   // SQL_ATTR_MAX_ROWS as the statement ran; 0 or less: no limit
    int64_t w = 0;
    Dataset got{};
    bool firstRowset = false;  // the rowset asked for overlapped the start: the first is given (01S06)

    // ODBC's rule for a move back past the first row from a rowset that starts at result row
    // `start`: before the start from row 1 or by more than a rowset, else the first rowset.
    uint32_t ShortOfStart(int64_t start, int64_t back) {
        if (start <= 1 || back > int64_t(n)) return kErrBeforeStart;
        firstRowset = true;
        return First();
    }

    // SQL_ATTR_MAX_ROWS cuts the result: how many rows may follow result row `from` (from 1),
    // itself included, and whether a window of `count` rows from there ends the result.
    uint32_t Room(int64_t from) const {
        if (most <= 0) return size;
        const int64_t left = most - from + 1;
        return uint32_t(left <= 0 ? 0 : left < int64_t(size) ? left : size);
    }
    bool Ends(int64_t from, uint32_t count) const {
        return count < size || (most > 0 && from + int64_t(count) - 1 >= most);
    }

    // A window just read around a position: its row 0 is result row `at`, it holds `count` keys,
    // and the rowset starts at its row 0.
    void Around(int64_t at, bool atStart, uint32_t count) {
        st->windowPos = st->windowPos >= 0 ? st->windowPos + (at - st->windowAt) : -1;
        st->windowState = -1;
        st->windowAt = at;
        st->atStart = atStart;
        st->atEnd = Ends(at, count);
        w = 0;
    }

    uint32_t First() {
        if (uint32_t r = SeekKeys(s, st, 2, 0, nullptr, 0, Room(1), &got)) return r;
        TakeWindow(st, &got);
        st->windowState = -2;
        st->windowAt = 1;
        st->windowPos = 0;
        st->atStart = true;
        st->atEnd = Ends(1, uint32_t(ks->count));
        w = 0;
        return ks->count == 0 ? uint32_t(kErrBeyondEnd) : 0u;
    }

    uint32_t Last() {
        if (most > 0) {
            // The last rows are the last of the first `most`: read their keys from the start.
            if (uint32_t r = SeekKeys(s, st, 2, 0, nullptr, 0, uint32_t(most), &got)) return r;
            const uint32_t g = got.col_count ? got.rows_used : 0;
            const uint32_t keep = g < size ? g : size;
            if (g > keep) {
                Dataset* tail = nullptr;
                uint32_t r = KeyRowsOnly(&got, g - keep, keep, got.col_count, &tail);
                DatasetFree(&got);
                if (r != 0) return r;
                TakeWindow(st, tail);
                DatasetDelete(tail);
            } else {
                TakeWindow(st, &got);
            }
            st->windowAt = int64_t(g - keep) + 1;
            st->windowPos = int64_t(g - keep);
        } else {
            if (uint32_t r = SeekKeys(s, st, 3, 0, nullptr, 0, size, &got)) return r;
            TakeWindow(st, &got);
            st->windowAt = 0;  // not known: nothing limits the result
            st->windowPos = kWindowPosLast;
        }
        st->windowState = -3;
        st->atEnd = true;
        st->atStart = most > 0 ? st->windowAt == 1 : ks->count < size;
        w = ks->count > n ? int64_t(ks->count) - n : 0;
        return ks->count == 0 ? uint32_t(kErrBeforeStart) : 0u;
    }

    // K: keys in the window; cur: the 0-based rowset start in it.
    uint32_t Next(int64_t K, int64_t cur) {
        uint32_t rc = 0;
        if (st->windowState == -6) {
            rc = First();
        } else if (st->windowState == -5) {
            rc = kErrBeyondEnd;
        } else if (cur + p + int64_t(n) <= K || (st->atEnd && cur + p < K)) {
            w = cur + p;
        } else if (st->atEnd) {
            st->windowState = -5;
            rc = kErrBeyondEnd;
        } else {
            const int64_t lastRow = (cur + p < K ? cur + p : K) - 1;
            const int64_t at = st->windowAt + lastRow + 1;
            const uint32_t want = Room(at);
            if (want == 0) {
                st->windowState = -5;
                rc = kErrBeyondEnd;
                return rc;
            }
            if ((rc = SeekKeys(s, st, 1, 0, ks->keys, uint32_t(lastRow), want, &got)) != 0) return rc;
            if (got.col_count == 0 || got.rows_used == 0) {
                DatasetFree(&got);
                st->windowState = -5;
                rc = kErrBeyondEnd;
                return rc;
            }
            TakeWindow(st, &got);
            Around(at, false, uint32_t(ks->count));
        }
        return rc;
    }

    uint32_t Prior(int64_t cur) {
        uint32_t rc = 0;
        if (st->windowState == -6) {
            rc = kErrBeforeStart;
        } else if (st->windowState == -5) {
            rc = Last();
        } else if (cur - int64_t(n) >= 0) {
            w = cur - n;
        } else if (st->atStart) {
            if (cur == 0) {
                rc = kErrBeforeStart;
            } else {
                w = 0;
                firstRowset = true;
            }
        } else {
            if ((rc = SeekKeys(s, st, 4, 0, ks->keys, uint32_t(cur), size, &got)) != 0) return rc;
            const uint32_t g = got.col_count ? got.rows_used : 0;
            if (g == 0) {
                DatasetFree(&got);
                rc = kErrBeforeStart;
            } else if (g < n) {
                // The rowset would overlap the first row: the first rowset.
                DatasetFree(&got);
                firstRowset = true;
                rc = First();
            } else {
                TakeWindow(st, &got);
                st->windowState = -1;
                st->windowPos = st->windowPos >= 0 ? st->windowPos + cur - int64_t(g) : -1;
                st->windowAt += cur - int64_t(g);
                st->atStart = g < size;
                st->atEnd = false;
                w = int64_t(g) - n;
            }
        }
        return rc;
    }

    uint32_t Relative(int64_t K, int64_t cur, int32_t offset) {
        uint32_t rc = 0;
        if (st->windowState == -6 || st->windowState == -5) {
            rc = kErrFetchTypeRange;
            return rc;
        }
        const int64_t t = cur + offset;
        if (t >= 0 && (t + n <= K || (st->atEnd && t < K))) {
            w = t;
        } else if (t >= K && st->atEnd) {
            st->windowState = -5;
            rc = kErrBeyondEnd;
        } else if (t >= K) {
            rc = t - K >= kKeyMarkFrom ? JumpByMarks(K, cur, t, offset) : kNotByMarks;
            if (rc == kNotByMarks) rc = RelativePastWindow(K, t);
        } else if (t >= 0) {
            // The rowset runs past the window: a window from its first row.
            const int64_t at = st->windowAt + t;
            if ((rc = SeekKeys(s, st, 1, 3, ks->keys, uint32_t(t), Room(at), &got)) != 0) return rc;
            TakeWindow(st, &got);
            Around(at, st->atStart && t == 0, uint32_t(ks->count));
        } else if (st->atStart) {
            // Window row 0 is the result's first row.
            rc = ShortOfStart(cur + 1, -int64_t(offset));
        } else {
            rc = -t >= kKeyMarkFrom ? JumpByMarks(K, cur, t, offset) : kNotByMarks;
            if (rc == kNotByMarks) rc = RelativeBeforeWindow(cur, offset);
        }
        return rc;
    }

    // RELATIVE to window row t outside the window, counted by the key marks from the window's
    // nearest end (its last key going forward, its first going back) in the result as it is now:
    // the new window is read from the mark before its first row, whatever the jump's length.
    // kNotByMarks when the marks cannot count it (no data version, a result cut by
    // SQL_ATTR_MAX_ROWS, the window's end row gone).
    uint32_t JumpByMarks(int64_t K, int64_t cur, int64_t t, int32_t offset) {
        if (most > 0) return kNotByMarks;
        const uint32_t anchor = t >= K ? uint32_t(K - 1) : 0u;
        bool kept = false;
        int64_t found = -1;
        uint32_t rc = SCS_KeyMarksNow(s, &st->marks, ks->keys, anchor, &kept, &found);
        if (rc == 0 && kept && st->windowPos == -1) {
            // Kept marks but no place among them: read them again to find it.
            SCS_KeyMarksDrop(&st->marks);
            rc = SCS_KeyMarksNow(s, &st->marks, ks->keys, anchor, &kept, &found);
        }
        if (rc == kErrNotCapable) return kNotByMarks;
        if (rc != 0) return rc;
        const int64_t total = int64_t(st->marks.total);
        int64_t at = found;  // the anchor's place in the result
        if (kept) {
            at = st->windowPos == kWindowPosLast ? total - K + anchor : st->windowPos + anchor;
        } else {
            // Counted afresh: the window's place is known again once a window is read from them.
            st->windowPos = -1;
        }
        if (at < 0) return kNotByMarks;
        const int64_t to = at + t - anchor;
        if (to >= total) {
            st->windowState = -5;
            return kErrBeyondEnd;
        }
        if (to < 0) return ShortOfStart(at - anchor + cur + 1, -int64_t(offset));
        rc = SCS_KeyMarksRead(s, &st->marks, to, size, &got);
        if (rc == kErrNoData) {
            SCS_KeyMarksDrop(&st->marks);
            return kNotByMarks;
        }
        if (rc != 0) return rc;
        TakeWindow(st, &got);
        Around(st->windowAt + t, to == 0, uint32_t(ks->count));
        st->windowPos = to;
        return 0;
    }

    // RELATIVE to window row t at or past the window's end (K keys), the window not the result's last.
    uint32_t RelativePastWindow(int64_t K, int64_t t) {
        uint32_t rc = 0;
        const int64_t skip = t - K;
        if (skip + size > 0xFFFFFFFFll) {
            rc = kErrRowRange;
            return rc;
        }
        const int64_t at = st->windowAt + t;
        const uint32_t want = Room(at);
        if (most > 0 && want == 0) {
            st->windowState = -5;
            rc = kErrBeyondEnd;
            return rc;
        }
        if ((rc = SeekKeys(s, st, 1, 0, ks->keys, uint32_t(K - 1), uint32_t(skip + want), &got)) != 0) return rc;
        const int64_t g = got.col_count ? got.rows_used : 0;
        if (g <= skip) {
            DatasetFree(&got);
            st->windowState = -5;
            rc = kErrBeyondEnd;
            return rc;
        }
        Dataset* tail = nullptr;
        rc = KeyRowsOnly(&got, uint32_t(skip), uint32_t(g - skip), got.col_count, &tail);
        DatasetFree(&got);
        if (rc != 0) return rc;
        TakeWindow(st, tail);
        DatasetDelete(tail);
        Around(at, false, uint32_t(g - skip));
        return rc;
    }

    // RELATIVE by `offset` from window row cur to a row before the window, the window not the
    // result's first.
    uint32_t RelativeBeforeWindow(int64_t cur, int32_t offset) {
        const int64_t t = cur + offset;
        uint32_t rc = 0;
        if ((rc = SeekKeys(s, st, 4, 0, ks->keys, 0, uint32_t(-t), &got)) != 0) return rc;
        const int64_t g = got.col_count ? got.rows_used : 0;
        if (g < -t) {
            DatasetFree(&got);
            // Window row 0 is row g + 1 of the result.
            return ShortOfStart(g + 1 + cur, -int64_t(offset));
        }
        const int64_t at = st->windowAt + t;
        Dataset target{};
        rc = SeekKeys(s, st, 1, 3, &got, 0, Room(at), &target);
        DatasetFree(&got);
        if (rc != 0) {
            DatasetFree(&target);
            return rc;
        }
        TakeWindow(st, &target);
        Around(at, false, uint32_t(ks->count));
        return rc;
    }
};

// The rowset from window row w: its rows read by their keys, what its row changes name, and the
// result's size once one window holds all of it.
uint32_t MixedRowset(SCS_Cursor* s, SCS_KsState* st, int64_t w, Rowset** out, uint32_t* rows, uint32_t* resultRows) {
    SCS_Cursor& c = *s;
    KS_KeysetRecord* ks = st->ks;
    const uint32_t n = c.rowsetSize ? c.rowsetSize : 1;
    uint32_t rc = 0;
    const int64_t K2 = ks->count;
    if (w >= K2) {
        st->windowState = -5;
        SCS_CursorSetPos(&c, -3);
        return kErrBeyondEnd;
    }
    const uint32_t count = uint32_t(K2 - w < int64_t(n) ? K2 - w : n);
    RowsetFree(out);
    if ((rc = RowsetCreate(out, int32_t(n))) != 0) return rc;
    if ((rc = FetchByKeys(s, st, ks->keys, uint32_t(w), count, *out)) != 0) {
        RowsetFree(out);
        return rc;
    }
    if ((rc = RowsetChangeState(s, st, st->ks->keys, uint32_t(w), count, *out)) != 0) {
        RowsetFree(out);
        return rc;
    }
    if (!c.retrieveData) {
        DatasetFree((*out)->data);
        DatasetInit((*out)->data, 0);
    }
    st->st = uint32_t(w) + 1;
    // The result's size is known once one window holds all of it.
    c.window.SetResultRows(st->atStart && st->atEnd ? int32_t(K2) : -1);
    *resultRows = uint32_t(c.window.resultRows());
    c.window.RowsetWhereKept();
    *rows = count;
    return 0;
}

}  // namespace

uint32_t SCS_MixedFetch(SCS_Cursor* s, Rowset** out, int32_t offset, uint16_t orientation, uint32_t* rows,
                        uint32_t* resultRows) {
    SCS_KsState* st = StateOf(s);
    if (st == nullptr || !st->ready) return kErrCursorState;
    SCS_Cursor& c = *s;
    const uint32_t size = c.keysetSize;
    const uint32_t n = c.rowsetSize ? c.rowsetSize : 1;
    // NEXT moves on by the rowset of the last fetch, whatever the rowset size is now.
    const int64_t p = c.window.prevRowsetSize() ? c.window.prevRowsetSize() : n;
    if (size < n) return kErrKeysetSize;
    if (st->windowSize != size) st->windowState = -6;
    KS_KeysetRecord* ks = st->ks;
    uint32_t rc = 0;
    MixedMove m{s, st, ks, size, n, p, int64_t(st->maxRows)};
    const int64_t K = ks->count;
    const int64_t cur = int64_t(st->st) - 1;  // 0-based rowset start in the window
    switch (orientation) {
        case SQL_FETCH_FIRST:
            rc = m.First();
            break;
        case SQL_FETCH_LAST:
            rc = m.Last();
            break;
        case SQL_FETCH_NEXT:
            rc = m.Next(K, cur);
            break;
        case SQL_FETCH_PRIOR:
            rc = m.Prior(cur);
            break;
        case SQL_FETCH_RELATIVE:
            rc = m.Relative(K, cur, offset);
            break;
        default:
            rc = kErrFetchTypeRange;
            break;
    }
    DatasetFree(&m.got);
    if (rc != 0) {
        if (rc == kErrBeforeStart) {
            st->windowState = st->windowState == -6 ? -6 : st->windowState;
            SCS_CursorSetPos(&c, 0);
        }
        if (rc == kErrBeyondEnd) SCS_CursorSetPos(&c, -3);
        return rc;
    }
    st->windowSize = size;
    rc = MixedRowset(s, st, m.w, out, rows, resultRows);
    return rc == 0 && m.firstRowset ? uint32_t(kErrBeforeFirstRowset) : rc;
}

uint32_t SCS_KsSeekKeys(SCS_Cursor* s, uint32_t orientation, uint32_t mode, const Dataset* from, uint32_t fromRow,
                        uint32_t count, Dataset* out) {
    SCS_KsState* st = StateOf(s);
    if (st == nullptr || !st->ready || out == nullptr) return kErrCursorState;
    return SeekKeys(s, st, orientation, mode, from, fromRow, count, out);
}

namespace {

// Every key row of the result read once in the cursor's order: rows 0, every, 2 * every, ... kept
// in *marks, the rows counted in *total, and *foundAt the place of key row findRow of `find` or -1.
uint32_t ScanKeys(SCS_Cursor* s, SCS_KsState* st, uint32_t every, const Dataset* find, uint32_t findRow, Dataset* marks,
                  uint64_t* total, int64_t* foundAt) {
    *total = 0;
    *foundAt = -1;
    DatasetFree(marks);
    const uint16_t keyCount = SCS_KsKeyCount(s);
    uint32_t rc = SeekOpen(s, st, SQL_FETCH_FIRST, 0, nullptr, 0);
    uint64_t at = 0;
    while (rc == 0) {
        Dataset block{};
        uint32_t got = 0;
        rc = scs_p_FetchBlock(Lower(), st->auxSeek, 4096, &block, &got);
        if (rc == 0 && got != 0 && *foundAt < 0 && find != nullptr && find->rows_used > findRow) {
            for (uint32_t i = 0; i < got && *foundAt < 0; ++i)
                if (KeyRowsEqual(block, i, *find, findRow, keyCount)) *foundAt = int64_t(at + i);
        }
        const uint32_t first = uint32_t((every - at % every) % every);
        const uint32_t picked = first < got ? (got - first + every - 1) / every : 0;
        Dataset* part = nullptr;
        if (rc == 0 && picked != 0 && (rc = uint32_t(DatasetCreateLike(&part, &block, picked))) == 0) {
            for (uint32_t j = 0; rc == 0 && j < picked; ++j)
                rc = uint32_t(DatasetCopyRow(part, &block, j, first + j * every, 0));
            part->rows_used = picked;
            if (rc == 0) rc = scs_p_AppendRows(marks, part);
        }
        if (part) DatasetDelete(part);
        DatasetFree(&block);
        at += got;
        if (got == 0) break;
    }
    (void)AgentCall<DRV_CloseCursor>(Lower(), st->auxSeek);
    *total = at;
    if (rc != 0) DatasetFree(marks);
    return rc;
}

}  // namespace

void SCS_KeyMarksDrop(SCS_KeyMarks* m) {
    if (m->rows) DatasetDelete(m->rows);
    m->rows = nullptr;
    m->total = 0;
    m->version[0] = '\0';
}

uint32_t SCS_KeyMarksNow(SCS_Cursor* s, SCS_KeyMarks* m, const Dataset* find, uint32_t findRow, bool* kept,
                         int64_t* found) {
    SCS_KsState* st = StateOf(s);
    if (st == nullptr || !st->ready || m == nullptr || kept == nullptr || found == nullptr) return kErrCursorState;
    *kept = false;
    *found = -1;
    char version[sizeof m->version];
    if (SCS_KsDataVersion(s, version, sizeof version) != 0) return kErrNotCapable;
    if (m->rows != nullptr && std::strcmp(version, m->version) == 0) {
        *kept = true;
        return 0;
    }
    SCS_KeyMarksDrop(m);
    auto* rows = static_cast<Dataset*>(TryCalloc(1, sizeof(Dataset)));
    if (rows == nullptr) return kErrNoMemory;
    uint64_t total = 0;
    if (uint32_t rc = ScanKeys(s, st, uint32_t(kKeyMarkEvery), find, findRow, rows, &total, found)) {
        DatasetDelete(rows);
        *found = -1;
        return rc;
    }
    m->rows = rows;
    m->total = total;
    std::memcpy(m->version, version, sizeof version);
    return 0;
}

uint32_t SCS_KeyMarksRead(SCS_Cursor* s, const SCS_KeyMarks* m, int64_t to, uint32_t count, Dataset* out) {
    SCS_KsState* st = StateOf(s);
    if (st == nullptr || !st->ready || m == nullptr || m->rows == nullptr || to < 0 || out == nullptr)
        return kErrCursorState;
    const uint32_t mark = uint32_t(to / kKeyMarkEvery);
    const uint32_t skip = uint32_t(to % kKeyMarkEvery);
    if (uint64_t(to) >= m->total || mark >= (m->rows->col_count ? m->rows->rows_used : 0)) return kErrNoData;
    Dataset got{};
    uint32_t rc = SeekKeys(s, st, SQL_FETCH_NEXT, 3, m->rows, mark, skip + count, &got);
    const uint32_t g = got.col_count ? got.rows_used : 0;
    if (rc == 0 && g <= skip) rc = kErrNoData;
    Dataset* part = nullptr;
    if (rc == 0) rc = KeyRowsOnly(&got, skip, g - skip < count ? g - skip : count, got.col_count, &part);
    DatasetFree(&got);
    if (rc != 0) return rc;
    DatasetFree(out);
    *out = *part;
    TryFree(part);
    return 0;
}

uint32_t SCS_KsDataVersion(SCS_Cursor* s, char* out, uint32_t size) {
    SCS_KsState* st = StateOf(s);
    if (st == nullptr || !st->ready || out == nullptr || size == 0) return kErrCursorState;
    *out = '\0';
    uint32_t rc = AgentCall<DRV_Prepare>(Lower(), st->aux1, "SELECT dbmsinfo('_data_version')");
    if (rc == 0) rc = AgentCall<DRV_Execute>(Lower(), st->aux1);
    Dataset row{};
    uint32_t got = 0;
    if (rc == 0) rc = scs_p_FetchBlock(Lower(), st->aux1, 1, &row, &got);
    (void)AgentCall<DRV_CloseCursor>(Lower(), st->aux1);
    if (rc == 0 && (got != 1 || row.col_count != 1 || row.cols[0].indicators[0] == DS_IND_NULL)) rc = kErrGeneral;
    if (rc == 0) {
        const DsBytes v = DatasetCellBytes(&row.cols[0], DatasetCell(&row.cols[0], 0));
        // A version the data source does not keep (no text) keeps nothing either.
        if (v.size == 0 || v.size >= size)
            rc = kErrNotCapable;
        else {
            std::memcpy(out, v.bytes, v.size);
            out[v.size] = '\0';
        }
    }
    DatasetFree(&row);
    return rc;
}
