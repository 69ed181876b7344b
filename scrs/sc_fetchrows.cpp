// Rows of a lower statement's result read into one Dataset, block by block.
#include "scrs/sc_fetchrows.h"

#include "drv_ingii/i-optable.h"
#include "util/dataset.h"

#include <utility>

uint32_t scs_p_AppendRows(Dataset* all, Dataset* part) {
    if (all->col_count == 0) {
        DatasetFree(all);
        *all = *part;
        *part = Dataset{};
        return 0;
    }
    const int rc = part->rows_used ? DatasetAppendRows(all, part) : 0;
    DatasetFree(part);
    return uint32_t(rc);
}

uint32_t scs_p_FetchBlock(const AgentLink* lower, uint32_t stmt, uint32_t want, Dataset* out, uint32_t* got,
                          Dataset* spent) {
    *got = 0;
    Dataset more{};
    if (spent != nullptr) std::swap(more, *spent);
    uint32_t rc = AgentCall<DRV_FetchRows>(lower, stmt, uint16_t(want > 0xFFFF ? 0xFFFF : want), &more);
    if (rc != 0) {
        DatasetFree(&more);
        return rc;
    }
    *got = more.rows_used;
    return scs_p_AppendRows(out, &more);
}

namespace {

// The layer below hands out rows holding values by reference (long columns) one a fetch.
bool OneRowAFetch(const Dataset& d) {
    for (uint16_t c = 0; c < d.col_count; ++c)
        if (DatasetKindIsRef(d.cols[c].kind)) return true;
    return false;
}

}  // namespace

uint32_t scs_p_FetchRows(const AgentLink* lower, uint32_t stmt, uint32_t block, uint32_t most, bool shortEnds,
                         Dataset* out, uint32_t* fetched, Dataset* spent) {
    uint32_t have = 0;
    uint32_t rc = 0;
    while (have < most) {
        uint32_t want = most - have;
        if (block != 0 && block < want) want = block;
        uint32_t got = 0;
        rc = scs_p_FetchBlock(lower, stmt, want, out, &got, have == 0 ? spent : nullptr);
        have += got;
        if (rc != 0 || got == 0) break;
        if (shortEnds && got < want && !(got == 1 && OneRowAFetch(*out))) break;
    }
    if (fetched) *fetched = have;
    return rc;
}
