// Query forms the server takes and SQLite does not, made into ones it does before the general
// rewrite: a query in (nested) parentheses, as a statement, a compound's operand or a subquery;
// OFFSET and FETCH FIRST; SUBSTRING(x FROM n FOR m); and the interval literals INTERVAL '...'
// YEAR TO MONTH and DAY TO SECOND.
#include "iiapi/dialect.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace iiapi::dialect {

namespace {

constexpr size_t npos = std::string::npos;

// The next non-blank token at or after i, but never past e.
size_t next(const std::vector<Tok>& t, size_t i, size_t e) { return std::min(skip(t, i), e); }

bool isOpen(const Tok& k) { return k.t == Tok::Punct && k.text == "("; }
bool isClose(const Tok& k) { return k.t == Tok::Punct && k.text == ")"; }

// Words after a query's operands that belong to the whole query.
bool isTailWord(const std::vector<Tok>& t, size_t i) {
    return isWord(t, i, "order") || isWord(t, i, "limit") || isWord(t, i, "offset") || isWord(t, i, "fetch") ||
           isWord(t, i, "for");
}

// Whether [b, e) starts, after blanks and opening parentheses, with SELECT.
bool startsQuery(const std::vector<Tok>& t, size_t b, size_t e) {
    size_t i = next(t, b, e);
    while (i < e && isOpen(t[i])) i = next(t, i + 1, e);
    return i < e && isWord(t, i, "select");
}

void appendGroups(const std::vector<Tok>& t, size_t b, size_t e, std::vector<Tok>& out);

// The query [b, e): operands (a SELECT, or a query in parentheses) joined by UNION, INTERSECT or
// EXCEPT, then what orders or limits the whole. Appended as SQLite takes it: the parentheses
// around an operand go, and an operand that is not one plain SELECT (a compound, or one with its
// own ordering or limit) becomes a derived table. False, with nothing appended, when [b, e) is
// not such a query. plain: whether the query is one SELECT without ordering or limit.
bool appendQuery(const std::vector<Tok>& t, size_t b, size_t e, std::vector<Tok>& out, bool* plain) {
    struct Operand {
        std::vector<Tok> tokens;
        bool grouped = false, plain = false;
    };
    std::vector<Operand> operands;
    std::vector<std::vector<Tok>> operators;
    std::vector<Tok> tail;
    size_t i = next(t, b, e);
    while (i < e) {
        Operand op;
        if (isOpen(t[i])) {
            const size_t close = closingOf(t, i, e);
            if (close == npos || !startsQuery(t, i + 1, close) || !appendQuery(t, i + 1, close, op.tokens, &op.plain))
                return false;
            op.grouped = true;
            i = next(t, close + 1, e);
        } else if (isWord(t, i, "select")) {
            // A SELECT up to the next operator; one that takes its FIRST rows is no plain one.
            size_t after = next(t, i + 1, e);
            if (isWord(t, after, "distinct") || isWord(t, after, "all")) after = next(t, after + 1, e);
            op.plain = !isWord(t, after, "first");
            int depth = 0;
            size_t j = i;
            for (; j < e; ++j) {
                if (isOpen(t[j])) ++depth;
                if (isClose(t[j]) && --depth < 0) return false;
                if (depth != 0) continue;
                if (isSetOperator(t, j)) break;
                if (isTailWord(t, j)) op.plain = false;
            }
            appendGroups(t, i, j, op.tokens);
            i = j;
        } else {
            return false;
        }
        operands.push_back(std::move(op));
        if (i >= e) break;
        if (isSetOperator(t, i)) {
            size_t n = next(t, i + 1, e);
            if (isWord(t, n, "all") || isWord(t, n, "distinct")) n = next(t, n + 1, e);
            operators.emplace_back(t.begin() + long(i), t.begin() + long(n));
            i = n;
            if (i >= e) return false;
            continue;
        }
        // After a query in parentheses: the whole's ordering or limit, or no query at all.
        if (!operands.back().grouped || !isTailWord(t, i)) return false;
        appendGroups(t, i, e, tail);
        break;
    }
    if (operands.empty()) return false;
    const Tok space{Tok::Space, " "};
    auto put = [&](const Operand& op, bool bare) {
        if (bare) {
            out.insert(out.end(), op.tokens.begin(), op.tokens.end());
            return;
        }
        for (Tok k : {Tok{Tok::Word, "select"}, space, Tok{Tok::Punct, "*"}, space, Tok{Tok::Word, "from"}, space,
                      Tok{Tok::Punct, "("}})
            out.push_back(std::move(k));
        out.insert(out.end(), op.tokens.begin(), op.tokens.end());
        out.push_back({Tok::Punct, ")"});
    };
    if (operands.size() == 1) {
        const Operand& op = operands.front();
        if (plain) *plain = op.plain && tail.empty();
        put(op, !op.grouped || tail.empty() || op.plain);
    } else {
        if (plain) *plain = false;
        for (size_t k = 0; k < operands.size(); ++k) {
            if (k > 0) {
                out.push_back(space);
                out.insert(out.end(), operators[k - 1].begin(), operators[k - 1].end());
            }
            put(operands[k], !operands[k].grouped || operands[k].plain);
        }
    }
    if (!tail.empty()) {
        out.push_back(space);
        out.insert(out.end(), tail.begin(), tail.end());
    }
    return true;
}

// [b, e) with every query in parentheses in it made as appendQuery makes it (a subquery keeps
// one pair of parentheses).
void appendGroups(const std::vector<Tok>& t, size_t b, size_t e, std::vector<Tok>& out) {
    for (size_t i = b; i < e; ++i) {
        if (!isOpen(t[i])) {
            out.push_back(t[i]);
            continue;
        }
        const size_t close = closingOf(t, i, e);
        if (close == npos) {
            out.insert(out.end(), t.begin() + long(i), t.begin() + long(e));
            return;
        }
        out.push_back(t[i]);
        std::vector<Tok> inner;
        if (startsQuery(t, i + 1, close) && appendQuery(t, i + 1, close, inner, nullptr))
            out.insert(out.end(), inner.begin(), inner.end());
        else
            appendGroups(t, i + 1, close, out);
        out.push_back(t[close]);
        i = close;
    }
}

// Whether the statement holds a query in parentheses that SQLite would not take: one in a second
// pair, one that starts the statement, or one after a set operator.
bool holdsGroupedQuery(const std::vector<Tok>& t) {
    const size_t first = skip(t, 0);
    if (first < t.size() && isOpen(t[first])) return true;
    for (size_t i = 0; i < t.size(); ++i) {
        if (isOpen(t[i])) {
            const size_t n = skip(t, i + 1);
            if (n < t.size() && isOpen(t[n])) return true;
        } else if (isSetOperator(t, i)) {
            size_t n = skip(t, i + 1);
            if (isWord(t, n, "all") || isWord(t, n, "distinct")) n = skip(t, n + 1);
            if (n < t.size() && isOpen(t[n])) return true;
        }
    }
    return false;
}

// Where the statement's own query starts: a SELECT or a query in parentheses that begins it, or
// follows an INSERT's table (and columns) or a view's AS; npos when it has none there.
size_t statementQuery(const std::vector<Tok>& t) {
    const size_t first = skip(t, 0);
    if (first >= t.size()) return npos;
    if (isOpen(t[first]) || isWord(t, first, "select")) return first;
    const bool insert = isWord(t, first, "insert");
    if (!insert && !isWord(t, first, "create")) return npos;
    int depth = 0;
    for (size_t i = first; i < t.size(); ++i) {
        if (depth == 0 && (isWord(t, i, "select") || isOpen(t[i]))) {
            const size_t p = prevSig(t, i);
            const bool placed = p != npos && (insert ? (t[p].t == Tok::Word || t[p].t == Tok::QuotedId || isClose(t[p]))
                                                     : isWord(t, p, "as"));
            if (placed && startsQuery(t, i, t.size())) return i;
        }
        if (isOpen(t[i])) ++depth;
        if (isClose(t[i])) --depth;
    }
    return npos;
}

}  // namespace

void normaliseQueries(std::vector<Tok>& t) {
    if (!holdsGroupedQuery(t)) return;
    std::vector<Tok> out;
    out.reserve(t.size() + 8);
    const size_t at = statementQuery(t);
    appendGroups(t, 0, at == npos ? t.size() : at, out);
    if (at != npos) {
        std::vector<Tok> query;
        if (appendQuery(t, at, t.size(), query, nullptr))
            out.insert(out.end(), query.begin(), query.end());
        else
            appendGroups(t, at, t.size(), out);
    }
    t = std::move(out);
}

bool rewriteIntervalLiterals(std::vector<Tok>& t, Fault& f) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (!isWord(t, i, "interval")) continue;
        const size_t lit = skip(t, i + 1);
        if (lit >= t.size() || t[lit].t != Tok::String) continue;
        // The qualifiers of the interval types: YEAR TO MONTH and DAY TO SECOND.
        const size_t from = skip(t, lit + 1), to = skip(t, from + 1), last = skip(t, to + 1);
        const bool yearMonth = isWord(t, from, "year") && isWord(t, to, "to") && isWord(t, last, "month");
        const bool daySecond = isWord(t, from, "day") && isWord(t, to, "to") && isWord(t, last, "second");
        if (!yearMonth && !daySecond) {
            f = makeFault("42000", native::kSyntax,
                          "Syntax error in the interval literal " + t[lit].text +
                              ": YEAR TO MONTH or DAY TO SECOND expected after it");
            return false;
        }
        std::vector<Tok> cast{{Tok::Word, "cast"},
                              {Tok::Punct, "("},
                              t[lit],
                              {Tok::Space, " "},
                              {Tok::Word, "as"},
                              {Tok::Space, " "},
                              {Tok::Word, "interval"},
                              {Tok::Space, " "},
                              {Tok::Word, yearMonth ? "year" : "day"},
                              {Tok::Space, " "},
                              {Tok::Word, "to"},
                              {Tok::Space, " "},
                              {Tok::Word, yearMonth ? "month" : "second"},
                              {Tok::Punct, ")"}};
        t.erase(t.begin() + long(i), t.begin() + long(last + 1));
        t.insert(t.begin() + long(i), cast.begin(), cast.end());
        i += cast.size() - 1;
    }
    return true;
}

namespace {

// A row count: a number or a marker.
bool isCount(const std::vector<Tok>& t, size_t i) {
    return i < t.size() && (t[i].t == Tok::Number || t[i].t == Tok::Param);
}

// FETCH FIRST|NEXT [n] ROW|ROWS ONLY at t[i]: the count's token (npos for one row) and the last
// token; false when t[i] starts no such clause.
bool fetchClause(const std::vector<Tok>& t, size_t i, size_t& count, size_t& last) {
    if (!isWord(t, i, "fetch")) return false;
    size_t p = skip(t, i + 1);
    if (!isWord(t, p, "first") && !isWord(t, p, "next")) return false;
    p = skip(t, p + 1);
    count = npos;
    if (isCount(t, p)) {
        count = p;
        p = skip(t, p + 1);
    }
    if (!isWord(t, p, "row") && !isWord(t, p, "rows")) return false;
    p = skip(t, p + 1);
    if (!isWord(t, p, "only")) return false;
    last = p;
    return true;
}

}  // namespace

void rewriteRowLimits(std::vector<Tok>& t) {
    for (size_t i = 0; i < t.size(); ++i) {
        size_t offset = npos, count = npos, last = 0;
        if (isWord(t, i, "offset")) {
            // LIMIT n OFFSET m is SQLite's own.
            const size_t before = prevSig(t, i);
            if (before != npos && isCount(t, before) && isWord(t, prevSig(t, before), "limit")) continue;
            const size_t n = skip(t, i + 1);
            if (!isCount(t, n)) continue;
            offset = n;
            last = n;
            size_t p = skip(t, n + 1);
            if (isWord(t, p, "row") || isWord(t, p, "rows")) {
                last = p;
                p = skip(t, p + 1);
            }
            size_t fetchLast = 0;
            if (fetchClause(t, p, count, fetchLast)) {
                last = fetchLast;
            } else {
                // OFFSET alone: every row after it.
                std::vector<Tok> limit{{Tok::Word, "limit"},
                                       {Tok::Space, " "},
                                       {Tok::Number, "-1"},
                                       {Tok::Space, " "},
                                       {Tok::Word, "offset"},
                                       {Tok::Space, " "},
                                       t[offset]};
                t.erase(t.begin() + long(i), t.begin() + long(last + 1));
                t.insert(t.begin() + long(i), limit.begin(), limit.end());
                i += limit.size() - 1;
                continue;
            }
        } else if (!fetchClause(t, i, count, last)) {
            continue;
        }
        std::vector<Tok> limit{
            {Tok::Word, "limit"}, {Tok::Space, " "}, count == npos ? Tok{Tok::Number, "1"} : t[count]};
        if (offset != npos)
            for (Tok k : {Tok{Tok::Space, " "}, Tok{Tok::Word, "offset"}, Tok{Tok::Space, " "}, t[offset]})
                limit.push_back(std::move(k));
        t.erase(t.begin() + long(i), t.begin() + long(last + 1));
        t.insert(t.begin() + long(i), limit.begin(), limit.end());
        i += limit.size() - 1;
    }
}

void rewriteSubstringFrom(std::vector<Tok>& t) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (!isWord(t, i, "substring")) continue;
        const size_t open = skip(t, i + 1);
        if (open >= t.size() || !isOpen(t[open])) continue;
        const size_t close = closingOf(t, open, t.size());
        if (close == npos) continue;
        size_t from = npos, forAt = npos;
        bool comma = false;
        int depth = 0;
        for (size_t k = open + 1; k < close; ++k) {
            if (isOpen(t[k])) ++depth;
            if (isClose(t[k])) --depth;
            if (depth != 0) continue;
            if (t[k].text == ",") comma = true;
            if (from == npos && isWord(t, k, "from"))
                from = k;
            else if (from != npos && forAt == npos && isWord(t, k, "for"))
                forAt = k;
        }
        if (comma || from == npos) continue;
        t[from] = {Tok::Punct, ","};
        if (forAt != npos) t[forAt] = {Tok::Punct, ","};
    }
}

namespace {

bool isAggregateName(const Tok& k) {
    static constexpr std::string_view names[] = {"count", "sum",        "avg",         "min",     "max",     "any",
                                                 "every", "stddev_pop", "stddev_samp", "var_pop", "var_samp"};
    if (k.t != Tok::Word) return false;
    for (std::string_view n : names)
        if (equalsLower(k.text, n)) return true;
    return false;
}

// An aggregate's call at i (tokens without blanks).
bool isAggregate(const std::vector<Tok>& t, size_t i) {
    return i + 1 < t.size() && isAggregateName(t[i]) && isOpen(t[i + 1]);
}

// A column a query block names: its table (or correlation) name as written, "" for none, and its
// own name, both in lower case.
struct ColumnRef {
    std::string qualifier, name;
};

// One SELECT with its subqueries each a single stand-in token, no blanks: whether it groups its
// rows, and the columns of its own tables its items and HAVING name outside aggregates.
class GroupedBlock {
public:
    // compound: one of a compound's SELECTs, whose ORDER BY names the whole's columns.
    GroupedBlock(Conn& c, const std::vector<Tok>& t, size_t b, size_t e, bool compound)
        : c_(c), t_(t), b_(b), e_(e), compound_(compound) {}

    bool check(Fault& f) {
        size_t i = b_ + 1;
        if (isWord(t_, i, "distinct") || isWord(t_, i, "all")) ++i;
        if ((isWord(t_, i, "first") || isWord(t_, i, "top")) && i + 1 < e_ && t_[i + 1].t == Tok::Number) i += 2;
        size_t from = npos, into = npos, group = npos, having = npos, end = e_;
        int depth = 0;
        for (size_t k = i; k < e_; ++k) {
            if (isOpen(t_[k])) ++depth;
            if (isClose(t_[k])) --depth;
            if (depth != 0) continue;
            if (from == npos && isWord(t_, k, "from")) from = k;
            if (from == npos && into == npos && isWord(t_, k, "into")) into = k;
            if (group == npos && isWord(t_, k, "group") && isWord(t_, k + 1, "by")) group = k;
            if (having == npos && isWord(t_, k, "having")) having = k;
            if (isWord(t_, k, "order") || isWord(t_, k, "limit") || isWord(t_, k, "offset") || isWord(t_, k, "fetch") ||
                isWord(t_, k, "for") || t_[k].text == ";") {
                end = k;
                break;
            }
        }
        if (from == npos) return true;  // constants: nothing to group
        const std::vector<std::pair<size_t, size_t>> items = split(i, std::min(from, into));
        bool aggregated = group != npos || having != npos;
        for (size_t k = i; k < end; ++k) {
            // A window function is no aggregate of the block; its forms are left to the store.
            if (isWord(t_, k, "over")) return true;
            if ((k < from || (having != npos && k > having)) && isAggregate(t_, k)) aggregated = true;
        }
        if (!aggregated) return true;
        std::vector<Tok> own(t_.begin() + long(b_), t_.begin() + long(end));
        tables_ = statementTables(own, &aliases_);
        std::vector<ColumnRef> grouped;
        std::vector<std::string> groupTexts, groupNames;
        if (group != npos) {
            const size_t groupEnd = having != npos && having > group ? having : end;
            for (const auto& [gb, ge] : split(group + 2, groupEnd)) {
                // By position: the item it names is grouped.
                if (ge == gb + 1 && t_[gb].t == Tok::Number) return true;
                refsOf(gb, ge, grouped);
                groupTexts.push_back(lower(join(t_, gb, ge)));
                if (ge == gb + 1 && (t_[gb].t == Tok::Word || t_[gb].t == Tok::QuotedId))
                    groupNames.push_back(lower(identName(t_[gb])));
            }
        }
        std::vector<std::string> itemTexts;
        for (const auto& [ib, ie] : items) {
            const size_t valueEnd = withoutAlias(ib, ie);
            itemTexts.push_back(lower(join(t_, ib, valueEnd)));
            if (valueEnd < ie) itemTexts.push_back(lower(identName(t_[ie - 1])));
            // An expression grouped as a whole, or named in GROUP BY by its alias.
            if (std::find(groupTexts.begin(), groupTexts.end(), lower(join(t_, ib, valueEnd))) != groupTexts.end())
                continue;
            if (valueEnd < ie &&
                std::find(groupNames.begin(), groupNames.end(), lower(identName(t_[ie - 1]))) != groupNames.end())
                continue;
            if (!allGrouped(ib, valueEnd, grouped, f, "SELECT")) return false;
        }
        if (having != npos) {
            const size_t havingEnd = group != npos && group > having ? group : end;
            if (!allGrouped(having + 1, havingEnd, grouped, f, "HAVING")) return false;
        }
        if (compound_ || !isWord(t_, end, "order") || !isWord(t_, end + 1, "by")) return true;
        size_t orderEnd = end + 2;
        while (orderEnd < e_ && !isWord(t_, orderEnd, "limit") && !isWord(t_, orderEnd, "offset") &&
               !isWord(t_, orderEnd, "fetch") && !isWord(t_, orderEnd, "for") && t_[orderEnd].text != ";")
            ++orderEnd;
        for (auto [ob, oe] : split(end + 2, orderEnd)) {
            if (oe > ob + 1 && (wordIs(t_[oe - 1], "asc") || wordIs(t_[oe - 1], "desc"))) --oe;
            // A position, a select item or its name.
            if (oe == ob + 1 && t_[ob].t == Tok::Number) continue;
            if (std::find(itemTexts.begin(), itemTexts.end(), lower(join(t_, ob, oe))) != itemTexts.end()) continue;
            if (!allGrouped(ob, oe, grouped, f, "ORDER BY")) return false;
        }
        return true;
    }

private:
    // [b, e) split at its commas outside parentheses.
    std::vector<std::pair<size_t, size_t>> split(size_t b, size_t e) const {
        std::vector<std::pair<size_t, size_t>> out;
        int depth = 0;
        size_t start = b;
        for (size_t k = b; k <= e; ++k) {
            if (k < e && isOpen(t_[k])) ++depth;
            if (k < e && isClose(t_[k])) --depth;
            if (k == e || (depth == 0 && t_[k].text == ",")) {
                if (k > start) out.emplace_back(start, k);
                start = k + 1;
            }
        }
        return out;
    }

    // The end of an item's value: before its AS name or bare correlation name.
    size_t withoutAlias(size_t b, size_t e) const {
        if (e - b >= 3 && wordIs(t_[e - 2], "as")) return e - 2;
        const Tok& last = t_[e - 1];
        if (e - b >= 2 && (last.t == Tok::Word || last.t == Tok::QuotedId) && !endsExpression(last)) {
            const Tok& before = t_[e - 2];
            if (before.t == Tok::Word || before.t == Tok::QuotedId || isClose(before) || before.t == Tok::Number ||
                before.t == Tok::String)
                return e - 1;
        }
        return e;
    }

    const std::vector<std::string>& columnsOf(const std::string& table) {
        for (const auto& [name, columns] : columns_)
            if (name == table) return columns;
        std::vector<std::string> columns;
        if (sqlite3_stmt* st =
                keptStatement(c_, c_.cache.columnNames, "SELECT name FROM pragma_table_info(?, 'main')")) {
            const StatementRun run(st);
            sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                if (const unsigned char* n = sqlite3_column_text(st, 0))
                    columns.push_back(lower(reinterpret_cast<const char*>(n)));
        }
        columns_.emplace_back(table, std::move(columns));
        return columns_.back().second;
    }

    std::string tableOf(const std::string& qualifier) const {
        for (const auto& [alias, table] : aliases_)
            if (alias == qualifier) return table;
        return qualifier;
    }

    // Whether a table of the block has the column (the qualifier's table, when it has one).
    bool isColumn(const ColumnRef& r) {
        const std::string table = r.qualifier.empty() ? std::string() : tableOf(r.qualifier);
        for (const std::string& t : tables_) {
            if (!table.empty() && t != table) continue;
            const std::vector<std::string>& columns = columnsOf(t);
            if (std::find(columns.begin(), columns.end(), r.name) != columns.end()) return true;
        }
        return false;
    }

    // The block's columns [b, e) names outside aggregate calls.
    void refsOf(size_t b, size_t e, std::vector<ColumnRef>& out) {
        for (size_t k = b; k < e; ++k) {
            if (isAggregate(t_, k)) {
                const size_t close = closingOf(t_, k + 1, e);
                if (close == npos) return;
                k = close;
                continue;
            }
            if (t_[k].t != Tok::Word && t_[k].t != Tok::QuotedId) continue;
            if (k + 1 < e && isOpen(t_[k + 1])) continue;  // a function's name
            if (k > b && t_[k - 1].text == ".") continue;  // taken with its qualifier
            ColumnRef r;
            if (k + 2 < e && t_[k + 1].text == "." && (t_[k + 2].t == Tok::Word || t_[k + 2].t == Tok::QuotedId)) {
                r = {lower(identName(t_[k])), lower(identName(t_[k + 2]))};
                k += 2;
            } else {
                r = {std::string(), lower(identName(t_[k]))};
            }
            if (isColumn(r)) out.push_back(std::move(r));
        }
    }

    bool isGrouped(const ColumnRef& r, const std::vector<ColumnRef>& grouped) const {
        return std::any_of(grouped.begin(), grouped.end(), [&](const ColumnRef& g) {
            return g.name == r.name &&
                   (g.qualifier.empty() || r.qualifier.empty() || tableOf(g.qualifier) == tableOf(r.qualifier));
        });
    }

    bool allGrouped(size_t b, size_t e, const std::vector<ColumnRef>& grouped, Fault& f, const char* clause) {
        std::vector<ColumnRef> refs;
        refsOf(b, e, refs);
        for (const ColumnRef& r : refs)
            if (!isGrouped(r, grouped)) {
                f = makeFault("42000", native::kSyntax,
                              std::string("The columns in the ") + clause +
                                  " clause must be contained in the GROUP BY clause: '" + r.name +
                                  "' is neither grouped nor in an aggregate");
                return false;
            }
        return true;
    }

    Conn& c_;
    const std::vector<Tok>& t_;
    size_t b_, e_;
    bool compound_;
    std::vector<std::string> tables_;
    std::vector<std::pair<std::string, std::string>> aliases_;
    std::vector<std::pair<std::string, std::vector<std::string>>> columns_;
};

// The query blocks of [b, e): its subqueries first, then each SELECT of its own level up to the
// next set operator.
bool checkGroupingIn(Conn& c, const std::vector<Tok>& t, size_t b, size_t e, Fault& f) {
    std::vector<Tok> own;
    for (size_t i = b; i < e; ++i) {
        if (t[i].t == Tok::Space) continue;
        if (isOpen(t[i])) {
            const size_t close = closingOf(t, i, e);
            if (close != npos && startsQuery(t, i + 1, close)) {
                if (!checkGroupingIn(c, t, i + 1, close, f)) return false;
                own.push_back({Tok::Number, "0"});
                i = close;
                continue;
            }
        }
        own.push_back(t[i]);
    }
    int depth = 0;
    bool compound = false;
    for (size_t i = 0; i < own.size(); ++i) {
        if (isOpen(own[i])) ++depth;
        if (isClose(own[i])) --depth;
        compound = compound || (depth == 0 && isSetOperator(own, i));
    }
    size_t start = npos;
    for (size_t i = 0; i <= own.size(); ++i) {
        const bool last = i == own.size();
        if (!last && isOpen(own[i])) ++depth;
        if (!last && isClose(own[i])) --depth;
        if (!last && depth != 0) continue;
        if (start != npos && (last || isSetOperator(own, i) || own[i].text == ";")) {
            if (!GroupedBlock(c, own, start, i, compound).check(f)) return false;
            start = npos;
        }
        if (!last && start == npos && isWord(own, i, "select")) start = i;
    }
    return true;
}

}  // namespace

bool checkGrouping(Conn& c, const std::vector<Tok>& t, Fault& f) {
    // Most statements neither group nor aggregate: no look at the schema for them.
    bool maybe = false;
    for (size_t i = 0; i < t.size() && !maybe; ++i)
        maybe = isWord(t, i, "group") || isWord(t, i, "having") || isAggregateName(t[i]);
    return !maybe || checkGroupingIn(c, t, 0, t.size(), f);
}

namespace {

bool isPredicateWord(const Tok& k) {
    static constexpr std::string_view words[] = {"like", "between", "in", "is", "exists", "and", "or", "not"};
    if (k.t != Tok::Word) return false;
    for (std::string_view w : words)
        if (equalsLower(k.text, w)) return true;
    return false;
}

// The select list of the SELECT at `select`: a comparison or another predicate standing as a value
// (outside a call's arguments and a CASE) is refused, as the server takes no predicate for a value.
bool checkSelectItems(const std::vector<Tok>& t, size_t select, Fault& f) {
    // What each open parenthesis or CASE is: true where a predicate may stand (a call, a CASE).
    std::vector<bool> frames;
    for (size_t k = select + 1; k < t.size(); ++k) {
        const Tok& x = t[k];
        if (x.t == Tok::Space) continue;
        if (isOpen(x)) {
            const size_t close = closingOf(t, k, t.size());
            if (close == npos) return true;
            if (startsQuery(t, k + 1, close)) {
                k = close;  // a subquery's own list is checked at its SELECT
                continue;
            }
            const size_t p = prevSig(t, k);
            const bool call = p != npos && (t[p].t == Tok::Word || t[p].t == Tok::QuotedId) && !isPredicateWord(t[p]) &&
                              !isWord(t, p, "select") && !isWord(t, p, "distinct") && !isWord(t, p, "all") &&
                              !isWord(t, p, "when") && !isWord(t, p, "then") && !isWord(t, p, "else");
            frames.push_back(call);
            continue;
        }
        if (isClose(x) || wordIs(x, "end")) {
            if (frames.empty()) return true;  // the end of a subquery's list
            frames.pop_back();
            continue;
        }
        if (wordIs(x, "case")) {
            frames.push_back(true);
            continue;
        }
        if (frames.empty() && (isWord(t, k, "from") || isClauseWord(t, k) || isWord(t, k, "into") || x.text == ";"))
            return true;
        if (std::find(frames.begin(), frames.end(), true) != frames.end()) continue;
        if (isComparison(x) || isPredicateWord(x)) {
            f = makeFault("42000", native::kSyntax,
                          "Syntax error on '" + x.text + "': a predicate is no value of a select list");
            return false;
        }
    }
    return true;
}

}  // namespace

bool checkQueryForms(const std::vector<Tok>& t, Fault& f) {
    for (size_t i = 0; i < t.size(); ++i)
        if (isWord(t, i, "select") && !checkSelectItems(t, i, f)) return false;
    // x IN () names no values: the server refuses it, SQLite would answer no rows.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!isWord(t, i, "in")) continue;
        const size_t open = skip(t, i + 1);
        if (open >= t.size() || !isOpen(t[open])) continue;
        const size_t close = skip(t, open + 1);
        if (close < t.size() && isClose(t[close])) {
            f = makeFault("42000", native::kSyntax, "Syntax error on ')': IN takes a list of values or a subquery");
            return false;
        }
    }
    return true;
}

}  // namespace iiapi::dialect
