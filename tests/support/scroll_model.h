#pragma once
// ODBC's cursor-positioning rules as one table, read off the SQLFetchScroll page ("Cursor
// Positioning Rules"): where a block cursor's new rowset starts for each orientation, and when
// the call answers 01S06. The tests hold every orientation of every cursor against it.
#include <cstdint>
#include <string>

#include <sqlext.h>

namespace tvtest {

// Where the block cursor stands: before the start, after the end, or on the rowset from `start`.
struct ScrollPlace {
    enum Kind { kBefore, kAfter, kOn } kind = kBefore;
    int64_t start = 0;
    bool operator==(const ScrollPlace&) const = default;
};

struct ScrollOutcome {
    ScrollPlace place;         // kOn: rows start .. min(start + n - 1, N); else SQL_NO_DATA
    bool firstRowset = false;  // 01S06 with SQL_SUCCESS_WITH_INFO
};

inline std::string PlaceText(const ScrollPlace& p) {
    return p.kind == ScrollPlace::kBefore  ? "before start"
           : p.kind == ScrollPlace::kAfter ? "after end"
                                           : "row " + std::to_string(p.start);
}

// The new position for a fetch from `at` over a result of N rows (N >= 0); n the rowset size of
// this call, p that of the previous fetch (NEXT moves by it); bookmarkRow the row the fetch
// bookmark names (BOOKMARK only).
inline ScrollOutcome OdbcScrollRule(ScrollPlace at, int orientation, int64_t offset, int64_t N, int64_t n, int64_t p,
                                    int64_t bookmarkRow = 0) {
    using K = ScrollPlace::Kind;
    const bool before = at.kind == K::kBefore, after = at.kind == K::kAfter;
    const int64_t cur = at.start;
    ScrollOutcome o;
    auto row = [&](int64_t s, bool warn = false) {
        o.place = {K::kOn, s};
        o.firstRowset = warn;
    };
    auto beforeStart = [&] { o.place = {K::kBefore, 0}; };
    auto afterEnd = [&] { o.place = {K::kAfter, 0}; };
    auto absolute = [&](int64_t off) {
        if (off < 0 && -off <= N)
            row(N + off + 1);
        else if (off < 0 && -off > n)
            beforeStart();
        else if (off < 0)
            row(1, true);
        else if (off == 0)
            beforeStart();
        else if (off <= N)
            row(off);
        else
            afterEnd();
    };
    switch (orientation) {
        case SQL_FETCH_NEXT:
            if (before)
                row(1);
            else if (after || cur + p > N)
                afterEnd();
            else
                row(cur + p);
            break;
        case SQL_FETCH_PRIOR:
            if (before || (!after && cur == 1))
                beforeStart();
            else if (!after && cur <= n)
                row(1, true);
            else if (!after)
                row(cur - n);
            else if (N < n)
                row(1, true);
            else
                row(N - n + 1);
            break;
        case SQL_FETCH_RELATIVE:
            if ((before && offset > 0) || (after && offset < 0))
                absolute(offset);
            else if (before)
                beforeStart();
            else if (after)
                afterEnd();
            else if (cur == 1 && offset < 0)
                beforeStart();
            else if (cur + offset < 1 && -offset > n)
                beforeStart();
            else if (cur + offset < 1)
                row(1, true);
            else if (cur + offset <= N)
                row(cur + offset);
            else
                afterEnd();
            break;
        case SQL_FETCH_ABSOLUTE:
            absolute(offset);
            break;
        case SQL_FETCH_FIRST:
            row(1);
            break;
        case SQL_FETCH_LAST:
            row(n <= N ? N - n + 1 : 1);
            break;
        case SQL_FETCH_BOOKMARK:
            if (bookmarkRow + offset < 1)
                beforeStart();
            else if (bookmarkRow + offset <= N)
                row(bookmarkRow + offset);
            else
                afterEnd();
            break;
        default:
            break;
    }
    // An empty result has no row 1 to give: every fetch finds no data (after the end).
    if (o.place.kind == K::kOn && o.place.start > N) {
        afterEnd();
        o.firstRowset = false;
    }
    return o;
}

}  // namespace tvtest
