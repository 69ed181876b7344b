// Sending a statement with one parameter row through OpenAPI: execute the prepared statement,
// open a cursor for a SELECT, or run a database procedure.
#include "drv_ingii/i-send.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "drv_ingii/i-errtab.h"
#include "drv_ingii/i-glob.h"
#include "drv_ingii/i-types.h"
#include "drv_ingii/i-value.h"
#include "drv_ingii/ingutil.h"
#include "util/dataset.h"
#include "util/trymem.h"
#include "util/errtable.h"
#include "util/invariant.h"

uint32_t IngStartQuery(IngStmt* s, int queryType, const char* text, bool parameters) {
    IngConn* c = s->conn;
    IIAPI_QUERYPARM qy{};
    qy.qy_connHandle = c->connHandle;
    qy.qy_queryType = queryType;
    qy.qy_queryText = const_cast<char*>(text);
    qy.qy_parameters = parameters ? II_TRUE : II_FALSE;
    qy.qy_tranHandle = c->tranHandle;
    IIapi_query(&qy);
    const uint32_t rc = IIWaitCompletion(&qy.qy_genParm, &s->messages);
    IngStmtSetHandle(s, qy.qy_stmtHandle);
    // A failed query may still have begun the transaction (taking locks): its end must name it.
    if (qy.qy_tranHandle != nullptr) c->tranHandle = qy.qy_tranHandle;
    return rc;
}

uint32_t IngStmtFinish(IngStmt* s, int32_t* returnValue) {
    uint32_t rc = IIGetQueryInfo(IngStmtGetHandle(s), nullptr, returnValue, &s->messages);
    uint32_t rc2 = IngStmtCloseHandle(s, &s->messages);
    return rc ? rc : rc2;
}

namespace {
uint32_t PutParms(IngStmt* s, int16_t count, IIAPI_DATAVALUE* values, bool more) {
    IIAPI_PUTPARMPARM pp{};
    pp.pp_stmtHandle = IngStmtGetHandle(s);
    pp.pp_parmCount = count;
    pp.pp_parmData = values;
    pp.pp_moreSegments = more ? II_TRUE : II_FALSE;
    IIapi_putParms(&pp);
    return IIWaitCompletion(&pp.pp_genParm, &s->messages);
}

// spent: the parameter column the value lies in when nothing reads it after this send; its
// block is let go before the last segment, which runs the statement (SQLite's copy of a long
// value is then made with the engine's alone beside it).
uint32_t SendLong(IngStmt* s, const IIAPI_DESCRIPTOR& d, const uint8_t* bytes, uint32_t len, bool isNull,
                  DatasetColumn* spent) {
    const bool wide = IngAbsType(d.ds_dataType) == IIAPI_LNVCH_TYPE;
    uint32_t room = d.ds_length > 2 ? d.ds_length - 2u : 1u;
    if (wide) room &= ~1u;
    if (room == 0) room = 2;
    std::string seg(room + 2u, '\0');
    uint32_t at = 0;
    do {
        uint32_t n = len - at < room ? len - at : room;
        uint16_t prefix = uint16_t(wide ? n / 2 : n);
        std::memcpy(seg.data(), &prefix, 2);
        if (n) std::memcpy(seg.data() + 2, bytes + at, n);
        at += n;
        if (spent && at >= len) {
            TryFree(spent->data);
            spent->data = nullptr;
        }
        IIAPI_DATAVALUE dv{};
        dv.dv_null = isNull ? II_TRUE : II_FALSE;
        dv.dv_length = isNull ? 0 : uint16_t(n + 2);
        dv.dv_value = isNull ? nullptr : seg.data();
        uint32_t rc = PutParms(s, 1, &dv, !isNull && at < len);
        if (rc != 0) return rc;
    } while (!isNull && at < len);
    return 0;
}

uint32_t SendParams(IngStmt* s, int queryType, uint32_t row) {
    IngParamDescs pd{};
    uint32_t svc = 0;
    uint32_t rc = IngBuildParamDescriptors(s, queryType, row, &pd, &svc);
    if (rc != 0) return rc;
    if (pd.count == 0) return 0;
    IIAPI_SETDESCRPARM sd{};
    sd.sd_stmtHandle = IngStmtGetHandle(s);
    sd.sd_descriptorCount = pd.count;
    sd.sd_descriptor = pd.descs;
    IIapi_setDescriptor(&sd);
    rc = IIWaitCompletion(&sd.sd_genParm, &s->messages);
    if (rc == 0 && svc > 0) {
        TV_INVARIANT(svc <= 2);  // the cursor name, or the procedure's name and owner
        IIAPI_DATAVALUE v[2]{};
        const char* texts[2] = {queryType == IIAPI_QT_OPEN ? s->cursorName : s->procName, s->procOwner};
        for (uint32_t i = 0; i < svc; ++i) {
            v[i].dv_length = uint16_t(std::strlen(texts[i]));
            v[i].dv_value = const_cast<char*>(texts[i]);
        }
        rc = PutParms(s, int16_t(svc), v, false);
    }
    const uint16_t first = IngFirstParamColumn(s);
    const int16_t lits = int16_t(queryType == IIAPI_QT_EXEC_PROCEDURE ? s->procLitCount : 0);
    const int16_t bound = int16_t(pd.count - lits);
    int16_t k = int16_t(svc);
    while (rc == 0 && k < bound) {
        const IIAPI_DESCRIPTOR& d = pd.descs[k];
        if (pd.mayHoldLong && IngIsLongType(IngAbsType(d.ds_dataType))) {
            uint16_t col = uint16_t(first + (k - int16_t(svc)));
            uint32_t len = 0;
            void* val = nullptr;
            DatasetColumn& column = s->params->cols[col];
            rc = Coldata2IIValue(s, col, row, &column, &d, &len, &val);
            // The value of a change's only row, sent last, is read no more once sent (the next
            // execution brings its own values).
            const auto* at = static_cast<const uint8_t*>(val);
            const bool last = queryType == IIAPI_QT_EXEC && s->params->rows_used == 1 && k + 1 == bound && lits == 0 &&
                              !DatasetKindIsRef(column.kind) && column.data != nullptr && at != nullptr &&
                              at >= column.data && at < column.data + column.width;
            // No value (a NULL) is no bytes, whatever length came with it.
            if (rc == 0)
                rc = SendLong(s, d, at, val ? len : 0, val == nullptr && d.ds_nullable, last ? &column : nullptr);
            ++k;
            continue;
        }
        int16_t end = pd.mayHoldLong ? k : bound;
        while (end < bound && !IngIsLongType(IngAbsType(pd.descs[end].ds_dataType))) ++end;
        // A row's values go out in one call; a short group's data values stay on the stack.
        IIAPI_DATAVALUE few[16];
        std::vector<IIAPI_DATAVALUE> many;
        IIAPI_DATAVALUE* dv = few;
        if (end - k > int16_t(std::size(few))) {
            many.assign(size_t(end - k), IIAPI_DATAVALUE{});
            dv = many.data();
        }
        const DatasetColumn* cols = s->params->cols;
        for (int16_t i = k; i < end; ++i) {
            const uint16_t col = uint16_t(first + (i - int16_t(svc)));
            const IIAPI_DESCRIPTOR& di = pd.descs[i];
            uint32_t len = 0;
            void* val = nullptr;
            rc = Coldata2IIValue(s, col, row, &cols[col], &di, &len, &val);
            if (rc != 0) break;
            IIAPI_DATAVALUE& v = dv[i - k];
            v.dv_null = di.ds_nullable ? II_TRUE : II_FALSE;
            v.dv_length = uint16_t(len > 0xFFFF ? 0xFFFF : len);
            v.dv_value = val;
        }
        if (rc == 0) rc = PutParms(s, int16_t(end - k), dv, false);
        k = end;
    }
    if (rc == 0 && lits > 0) {
        // Literal arguments of the call, after the bound values.
        std::vector<IIAPI_DATAVALUE> dv(static_cast<size_t>(lits));
        std::vector<std::string> bytes(static_cast<size_t>(lits));
        for (int16_t i = 0; i < lits; ++i) {
            const IngStmt::ProcLiteral& lit = s->procLits[i];
            const IIAPI_DESCRIPTOR& d = pd.descs[bound + i];
            if (lit.text == nullptr) {
                dv[i].dv_null = II_TRUE;
                continue;
            }
            if (lit.isInt) {
                bytes[i].assign(8, '\0');
                std::memcpy(bytes[i].data(), &lit.num, 8);
            } else if (lit.isFloat) {
                bytes[i].assign(8, '\0');
                std::memcpy(bytes[i].data(), &lit.real, 8);
            } else {
                const uint16_t tl = uint16_t(d.ds_length - 2);
                bytes[i].assign(size_t(d.ds_length), '\0');
                std::memcpy(bytes[i].data(), &tl, 2);
                std::memcpy(bytes[i].data() + 2, lit.text, tl);
            }
            dv[i].dv_length = d.ds_length;
            dv[i].dv_value = bytes[i].data();
        }
        rc = PutParms(s, lits, dv.data(), false);
    }
    IngParamDescsKeep(s, &pd);
    return rc;
}
}  // namespace

uint32_t IngExecuteParam(IngStmt* s, uint32_t row, int queryType, uint32_t* rowCount) {
    if (rowCount) *rowCount = 0;
    char text[96];
    const char* query = text;
    bool params = true;
    switch (queryType) {
        case IIAPI_QT_EXEC:
            query = s->execText;
            params = s->text.markers != 0;
            break;
        case IIAPI_QT_OPEN:
            std::snprintf(text, sizeof text, "%.20s for readonly", s->stmtName);
            break;
        case IIAPI_QT_EXEC_PROCEDURE:
            text[0] = '\0';
            break;
        default:
            IngLog(LOGL_WARNING, "_execute_param doesn't support queryType=[%d]", queryType);
            return kErrNotCapable;
    }
    int sentType = queryType;
    const char* sentText = queryType == IIAPI_QT_EXEC_PROCEDURE ? nullptr : query;
    if (queryType == IIAPI_QT_EXEC_PROCEDURE && s->procCallText != nullptr) {
        // Literal arguments travel in the text; there is nothing to send beside it.
        sentType = IIAPI_QT_QUERY;
        sentText = s->procCallText;
        params = false;
    }
    uint32_t rc = IngStartQuery(s, sentType, sentText, params);
    if (rc == 0 && params) rc = SendParams(s, queryType, row);
    if (rc == 0 && (queryType == IIAPI_QT_OPEN || queryType == IIAPI_QT_EXEC_PROCEDURE)) {
        rc = IIGetDescriptor(&s->desc, IngStmtGetHandle(s), &s->messages);
        if (rc == kErrNoData && queryType == IIAPI_QT_EXEC_PROCEDURE) {
            // A procedure without output parameters and without rows has no descriptors.
            s->desc.count = 0;
            s->desc.descs = nullptr;
            rc = 0;
        }
    }
    if (rc == 0 && queryType != IIAPI_QT_EXEC_PROCEDURE)
        rc = IIGetQueryInfo(IngStmtGetHandle(s), rowCount, nullptr, &s->messages);
    if (rc == 0 && queryType == IIAPI_QT_EXEC) return IngStmtCloseHandle(s, &s->messages);
    if (rc != 0) IngStmtCloseHandle(s, nullptr);
    return rc;
}

bool IngParamRowIgnored(const IngStmt* s, uint32_t r) {
    return s->params != nullptr && r < s->params->rows_alloc && s->params->col_count > 0 &&
           s->params->cols[0].indicators != nullptr && s->params->cols[0].indicators[r] == DS_IND_IGNORED;
}

namespace {
// The rows the engine asks for, one at a time: each row's descriptors and values stay where they
// are until it asks for the next. Once a row has been described the common way with the
// statement's kept descriptors, and every column's kind and descriptor is a usual pair, the rows
// after it take the road chosen for each column then: the descriptors change in place by what
// the row decides (the NULL flags, a text's length), as the kept descriptors of the next row
// would, and the values come straight from their cells.
struct RowSource {
    IngStmt* s;
    uint32_t row, to;
    RowSource(IngStmt* st, uint32_t from, uint32_t end) : s(st), row(from), to(end) {
        // Which rows are to be skipped, read where they are marked (the values stay for the call).
        const Dataset* p = st->params;
        if (p != nullptr && p->col_count > 0 && p->cols[0].indicators != nullptr) {
            marks = p->cols[0].indicators;
            marked = p->rows_alloc;
        }
    }
    const uint16_t* marks = nullptr;  // the first column's indicators, where a skipped row is marked
    uint32_t marked = 0;
    bool ignored(uint32_t r) const { return r < marked && marks[r] == DS_IND_IGNORED; }
    bool started = false;
    uint32_t rc = 0;
    IngParamDescs pd{};
    std::vector<IIAPI_DATAVALUE> values;

    // A column's road with where its cells lie (the statement's values stay for the whole call).
    struct ColumnRoad {
        IngArrayRoad road;
        uint16_t length;  // InCell: the value's
        uint32_t width;
        const uint16_t* indicators;
        const uint8_t* data;
        const DatasetColumn* col;
    };
    struct Made {
        alignas(8) char bytes[64];
    };
    std::vector<ColumnRoad> roads;  // empty: every row the common way
    std::vector<Made> made;         // a value made for the row, by column
    bool roadsChosen = false;
    uint32_t maxChar = 0;

    // The row before's descriptors go back to the statement.
    void giveBack() {
        if (pd.descs != nullptr) IngParamDescsKeep(s, &pd);
        pd = IngParamDescs{};
    }

    bool next(II_INT2* count, IIAPI_DESCRIPTOR** descs, IIAPI_DATAVALUE** out) {
        if (started) ++row;
        started = true;
        while (row < to && ignored(row)) ++row;
        if (row >= to) {
            giveBack();
            return false;
        }
        const Road took = roads.empty() ? Road::Common : byRoads();
        if (took == Road::Failed) return false;
        if (took == Road::Common) {
            // Another row the common way ends the roads.
            roads.clear();
            if (!commonRow()) return false;
            if (!roadsChosen) chooseRoads();
        }
        *count = pd.count;
        *descs = pd.descs;
        *out = values.data();
        return true;
    }

    // The row described and its values found as for a single row.
    bool commonRow() {
        giveBack();
        uint32_t svc = 0;
        rc = IngBuildParamDescriptors(s, IIAPI_QT_EXEC, row, &pd, &svc);
        if (rc != 0) return false;
        // A long value (this row's: the array's kept descriptors say whether any row had one) is
        // sent the common way, segment by segment.
        bool anyLong = svc != 0 || pd.count <= 0;
        for (int16_t i = 0; !anyLong && pd.mayHoldLong && i < pd.count; ++i)
            anyLong = IngIsLongType(IngAbsType(pd.descs[i].ds_dataType));
        if (anyLong) return false;
        values.resize(size_t(pd.count));
        const uint16_t first = IngFirstParamColumn(s);
        const DatasetColumn* cols = s->params->cols;
        for (int16_t i = 0; i < pd.count; ++i) {
            const uint16_t col = uint16_t(first + i);
            const IIAPI_DESCRIPTOR& di = pd.descs[i];
            uint32_t len = 0;
            void* val = nullptr;
            rc = Coldata2IIValue(s, col, row, &cols[col], &di, &len, &val);
            if (rc != 0) return false;
            IIAPI_DATAVALUE& v = values[size_t(i)];
            v.dv_null = di.ds_nullable ? II_TRUE : II_FALSE;
            v.dv_length = uint16_t(len > 0xFFFF ? 0xFFFF : len);
            v.dv_value = val;
        }
        return true;
    }

    // Once, after the first row described with the statement's kept descriptors (the ones
    // the next rows' descriptors change in place): a road for every column, or none at all.
    void chooseRoads() {
        if (!pd.lent || pd.descs != s->sendDescs || !s->sendDescsKept) return;
        roadsChosen = true;
        const uint16_t first = IngFirstParamColumn(s);
        if (s->params->col_count != first + uint32_t(pd.count)) return;
        std::vector<ColumnRoad> chosen(size_t(pd.count));
        for (int16_t i = 0; i < pd.count; ++i) {
            const uint16_t col = uint16_t(first + i);
            const DatasetColumn& c = s->params->cols[col];
            const IIAPI_DESCRIPTOR& d = pd.descs[i];
            const IngArrayRoad road = IngArrayRoadOf(c, d);
            if (road == IngArrayRoad::Common || c.data == nullptr || c.indicators == nullptr) return;
            chosen[size_t(i)] = ColumnRoad{
                road, uint16_t(road == IngArrayRoad::InCell ? d.ds_length : 0), c.width, c.indicators, c.data, &c};
        }
        roads = std::move(chosen);
        made.resize(roads.size());
        maxChar = IngParamMaxChar(s->conn);
    }

    enum class Road { Taken, Common, Failed };
    // The row by the chosen roads; Common leaves it (unchanged where it matters: the common way
    // writes every flag and length again) to the common way.
    Road byRoads() {
        if (row >= s->params->rows_alloc) return Road::Common;
        IIAPI_DESCRIPTOR* d = pd.descs;
        IIAPI_DATAVALUE* v = values.data();
        const size_t n = roads.size();
        for (size_t k = 0; k < n; ++k) {
            const ColumnRoad& r = roads[k];
            if (r.indicators[row] == DS_IND_NULL) {
                d[k].ds_nullable = II_TRUE;
                if (r.road == IngArrayRoad::Len4Text) d[k].ds_length = 1;
                v[k] = IIAPI_DATAVALUE{II_TRUE, 0, nullptr};
                continue;
            }
            d[k].ds_nullable = II_FALSE;
            const uint8_t* cell = r.data + size_t(row) * r.width;
            switch (r.road) {
                case IngArrayRoad::InCell:
                    v[k] = IIAPI_DATAVALUE{II_FALSE, r.length, const_cast<uint8_t*>(cell)};
                    break;
                case IngArrayRoad::Len4Text: {
                    const uint32_t len = IngLen4TextLength(*r.col, cell);
                    // A long text: the common way makes it a long type.
                    if (len > maxChar) return Road::Common;
                    const uint16_t sent = uint16_t(len > 0xFFFF ? 0xFFFF : len);
                    d[k].ds_length = sent;
                    v[k] = IIAPI_DATAVALUE{II_FALSE, sent, const_cast<uint8_t*>(cell + 4)};
                    break;
                }
                case IngArrayRoad::DigitsInt8: {
                    int64_t x = 0;
                    rc = IngDigitsInt8(*r.col, cell, &x);
                    if (rc != 0) return Road::Failed;
                    std::memcpy(made[k].bytes, &x, 8);
                    v[k] = IIAPI_DATAVALUE{II_FALSE, 8, made[k].bytes};
                    break;
                }
                case IngArrayRoad::DateText: {
                    const size_t len = IngDateTimeText(*r.col, cell, made[k].bytes);
                    v[k] = IIAPI_DATAVALUE{II_FALSE, uint16_t(len), made[k].bytes};
                    break;
                }
                case IngArrayRoad::Common:
                    return Road::Common;
            }
        }
        return Road::Taken;
    }

    static II_BOOL Next(II_PTR closure, II_INT2* count, IIAPI_DESCRIPTOR** descs, IIAPI_DATAVALUE** out) {
        return static_cast<RowSource*>(closure)->next(count, descs, out) ? II_TRUE : II_FALSE;
    }
};
}  // namespace

uint32_t IngExecuteRows(IngStmt* s, uint32_t from, uint32_t to, uint32_t* rowCount, uint32_t* next) {
    *rowCount = 0;
    *next = from;
    uint32_t rc = IngStartQuery(s, IIAPI_QT_EXEC, s->execText, true);
    if (rc != 0) {
        IngStmtCloseHandle(s, nullptr);
        return rc;
    }
    RowSource src(s, from, to);
    IIAPI_PUTROWSPARM pr{};
    pr.pr_stmtHandle = IngStmtGetHandle(s);
    pr.pr_nextRow = &RowSource::Next;
    pr.pr_closure = &src;
    IIapi_putParmRows(&pr);
    rc = IIWaitCompletion(&pr.pr_genParm, &s->messages);
    src.giveBack();
    *rowCount = uint32_t(pr.pr_changes > UINT32_MAX ? UINT32_MAX : pr.pr_changes);
    // The row the call stopped at: the failed one, the one to send the common way, or the end.
    *next = src.started ? src.row : from;
    if (rc == 0 && src.rc != 0) rc = src.rc;
    if (rc != 0) {
        IngStmtCloseHandle(s, nullptr);
        return rc;
    }
    return IngStmtCloseHandle(s, &s->messages);
}
