// The general rewrite of a statement SQLite runs: Ingres spellings of names, functions, typed
// literals and casts, "+" between texts and the server's division by zero; then its decimal
// arithmetic (dialect_decimals.cpp).
#include "iiapi/dialect.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace iiapi {

namespace dialect {

// The columns called `name` (their tables and declared types): the one of the table a qualifier
// names (itself or by its correlation name) when it has one, else those in the tables the
// statement names when any of them has one, else those in every table.
std::vector<DeclaredColumn> declaredColumnsOf(Conn& c, const std::string& name, const std::string& qualifier) {
    std::string table = lower(qualifier);
    for (const auto& [alias, named] : c.typeAliases)
        if (alias == table) {
            table = named;
            break;
        }
    std::vector<DeclaredColumn> qualified, inScope, elsewhere;
    SqliteStatement owned;  // finalised also when a list below runs out of memory
    const int rc = owned.prepare(c.db, "SELECT table_name, ingres_type FROM iiapi_columns WHERE column_name = ?");
    sqlite3_stmt* st = owned.get();
    if (rc == SQLITE_OK && st) {
        owned.bindText(1, name);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* holder = sqlite3_column_text(st, 0);
            const unsigned char* type = sqlite3_column_text(st, 1);
            if (!type) continue;
            DeclaredColumn d{holder ? reinterpret_cast<const char*>(holder) : "", reinterpret_cast<const char*>(type)};
            // The scope's names are in lower case; a delimited table name keeps its own.
            const std::string held = lower(d.table);
            if (!table.empty() && held == table) qualified.push_back(d);
            const bool named = std::find(c.typeScope.begin(), c.typeScope.end(), held) != c.typeScope.end();
            (named ? inScope : elsewhere).push_back(std::move(d));
        }
    }
    return !qualified.empty() ? qualified : inScope.empty() ? elsewhere : inScope;
}

// The general rewrite without the decimal one, which reads the whole statement once it is done.
std::string rewriteSpellings(Conn& c, std::vector<Tok> t);

namespace {

// Whether a table of the statement has a column named tid, which hides the row id.
bool tidIsColumn(Conn& c) {
    for (const std::string& table : c.typeScope)
        if (sqlite3_table_column_metadata(c.db, nullptr, table.c_str(), "tid", nullptr, nullptr, nullptr, nullptr,
                                          nullptr) == SQLITE_OK)
            return true;
    return false;
}

// Names of text columns (qualified by a table or correlation name, if any), for telling
// concatenation from addition.
bool isTextColumnName(Conn& c, const std::string& name, const std::string& qualifier) {
    static const char* catalogText[] = {"table_name",     "table_owner",       "table_type",
                                        "system_use",     "column_name",       "column_datatype",
                                        "column_nulls",   "column_defaults",   "column_default_val",
                                        "schema_name",    "constraint_name",   "constraint_type",
                                        "index_name",     "index_owner",       "base_name",
                                        "base_owner",     "unique_rule",       "sort_direction",
                                        "procedure_name", "procedure_owner",   "dbp_name",
                                        "dbp_owner",      "pp_name",           "defvalue",
                                        "param_name",     "object_name",       "object_owner",
                                        "object_type",    "permit_grantor",    "permit_user",
                                        "text_segment",   "storage_structure", nullptr};
    for (const char** n = catalogText; *n; ++n)
        if (name == *n) return true;
    for (const DeclaredColumn& d : declaredColumnsOf(c, name, qualifier)) {
        IngType ty;
        if (parseTypeText(d.type, ty, c.maxSegment) && isTextType(ty.type)) return true;
    }
    return false;
}

// The qualifier of the name at t[i] (`q.name`), "" for none.
std::string qualifierBefore(const std::vector<Tok>& t, size_t i) {
    const size_t dot = prevSig(t, i);
    if (dot == std::string::npos || t[dot].text != ".") return "";
    const size_t q = prevSig(t, dot);
    return q != std::string::npos && (t[q].t == Tok::Word || t[q].t == Tok::QuotedId) ? identName(t[q]) : "";
}

bool isTextFunction(const std::string& fn) {
    static const char* names[] = {"varchar",   "char",      "text",      "c",           "nvarchar",   "nchar",
                                  "uppercase", "lowercase", "upper",     "lower",       "squeeze",    "trim",
                                  "left",      "right",     "concat",    "charextract", "iitypename", "dbmsinfo",
                                  "shift",     "pad",       "substring", "substr",      nullptr};
    for (const char** n = names; *n; ++n)
        if (fn == *n) return true;
    return false;
}

bool rightIsText(Conn& c, const std::vector<Tok>& t, size_t i);

// Whether the call of fn whose arguments open at t[open] gives text: a text function, or
// COALESCE and IFNULL of a text argument.
bool callIsText(Conn& c, const std::vector<Tok>& t, const std::string& fn, size_t open) {
    if (fn != "coalesce" && fn != "ifnull") return isTextFunction(fn);
    int depth = 0;
    for (size_t k = open; k < t.size(); ++k) {
        if (t[k].text == "(") {
            if (++depth == 1 && rightIsText(c, t, k + 1)) return true;
        } else if (t[k].text == ")") {
            if (--depth == 0) break;
        } else if (depth == 1 && t[k].text == "," && rightIsText(c, t, k + 1)) {
            return true;
        }
    }
    return false;
}

// The last part of the (qualified) name starting at t[i].
size_t lastNamePart(const std::vector<Tok>& t, size_t i) {
    for (size_t n = skip(t, i + 1); i < t.size() && n < t.size() && t[n].text == ".";) {
        i = skip(t, n + 1);
        n = skip(t, i + 1);
    }
    return i;
}
// Whether t[i] names a date, time or interval column (the last part of a qualified name).
bool dateColumnAt(Conn& c, const std::vector<Tok>& t, size_t i) {
    if (i >= t.size() || (t[i].t != Tok::Word && t[i].t != Tok::QuotedId)) return false;
    const size_t n = skip(t, i + 1);
    if (n < t.size() && t[n].text == "(") return false;
    IngType ty;
    return columnTypeByName(c, identName(t[i]), ty, qualifierBefore(t, i)) && isDateTimeType(ty.type);
}
// Whether the operand that ends at token i (left of a '+') is text.
bool leftIsText(Conn& c, const std::vector<Tok>& t, size_t i) {
    if (i == std::string::npos) return false;
    if (t[i].t == Tok::String) return true;
    if (t[i].text == ")") {
        int depth = 0;
        for (size_t k = i + 1; k-- > 0;) {
            if (t[k].text == ")")
                ++depth;
            else if (t[k].text == "(" && --depth == 0) {
                size_t f = prevSig(t, k);
                return f != std::string::npos && t[f].t == Tok::Word && callIsText(c, t, lower(t[f].text), k);
            }
        }
        return false;
    }
    if (t[i].t == Tok::Word || t[i].t == Tok::QuotedId)
        return isTextColumnName(c, identName(t[i]), qualifierBefore(t, i));
    return false;
}

// Whether a typed date literal (DATE '...', TIME '...', TIMESTAMP '...') or a call of date()
// ends at token i or starts at the first token from i: a date, which "+" adds an interval to.
bool dateValueEndsAt(const std::vector<Tok>& t, size_t i) {
    if (i == std::string::npos) return false;
    size_t w = std::string::npos;
    if (t[i].t == Tok::String) {
        w = prevSig(t, i);
    } else if (t[i].text == ")") {
        int depth = 0;
        for (size_t k = i + 1; k-- > 0 && w == std::string::npos;) {
            if (t[k].text == ")")
                ++depth;
            else if (t[k].text == "(" && --depth == 0)
                w = prevSig(t, k);
            if (k == 0) break;
        }
    }
    if (w == std::string::npos || t[w].t != Tok::Word) return false;
    const std::string fn = lower(t[w].text);
    return fn == "date" || fn == "ingresdate" || ((fn == "time" || fn == "timestamp") && t[i].t == Tok::String);
}
bool dateValueStartsAt(const std::vector<Tok>& t, size_t i) {
    i = skip(t, i);
    if (i >= t.size() || t[i].t != Tok::Word) return false;
    const std::string fn = lower(t[i].text);
    const size_t n = skip(t, i + 1);
    if (n >= t.size()) return false;
    if (t[n].text == "(") return fn == "date" || fn == "ingresdate";
    return t[n].t == Tok::String && (fn == "date" || fn == "time" || fn == "timestamp");
}

bool rightIsText(Conn& c, const std::vector<Tok>& t, size_t i) {
    i = skip(t, i);
    if (i >= t.size()) return false;
    if (t[i].t == Tok::String) return true;
    if (t[i].t != Tok::Word && t[i].t != Tok::QuotedId) return false;
    size_t n = skip(t, i + 1);
    if (n < t.size() && t[n].text == "(") return t[i].t == Tok::Word && callIsText(c, t, lower(t[i].text), n);
    // Qualified name: the column is the last part.
    while (n < t.size() && t[n].text == ".") {
        size_t m = skip(t, n + 1);
        if (m >= t.size()) return false;
        i = m;
        n = skip(t, m + 1);
    }
    return isTextColumnName(c, identName(t[i]), qualifierBefore(t, i));
}

// The type a literal compared with a column of type t is read as: the column's kind with every
// fraction digit, so that the literal is taken at its value, not cut to the column's precision.
std::string comparandDecl(const IngType& t) {
    switch (t.type) {
        case IIAPI_TMWO_TYPE:
            return "time(9)";
        case IIAPI_TMTZ_TYPE:
            return "time(9) with time zone";
        case IIAPI_TIME_TYPE:
            return "time(9) with local time zone";
        case IIAPI_TSWO_TYPE:
            return "timestamp(9)";
        case IIAPI_TSTZ_TYPE:
            return "timestamp(9) with time zone";
        case IIAPI_TS_TYPE:
            return "timestamp(9) with local time zone";
        default:
            return t.decl;
    }
}

// The type of the date/time or boolean column that the string literal at i is compared with
// (col op 'x', 'x' op col, col BETWEEN 'x' AND 'y'): the literal is then read as a value of the
// column's kind (a text that is no such value is the server's error).
bool comparedDateColumn(Conn& c, const std::vector<Tok>& t, size_t i, std::string& decl) {
    auto named = [&](size_t k) {
        IngType ty;
        if (k == std::string::npos || k >= t.size() || (t[k].t != Tok::Word && t[k].t != Tok::QuotedId)) return false;
        if (!columnTypeByName(c, identName(t[k]), ty, qualifierBefore(t, k)) ||
            (!isDateTimeType(ty.type) && ty.type != IIAPI_BOOL_TYPE))
            return false;
        decl = comparandDecl(ty);
        return true;
    };
    size_t p = prevSig(t, i);
    if (p == std::string::npos) return false;
    if (isComparison(t[p])) return named(prevSig(t, p));
    if (isWord(t, p, "between")) return named(prevSig(t, p));
    if (isWord(t, p, "and")) {
        size_t lo = prevSig(t, p);
        size_t bw = lo == std::string::npos ? lo : prevSig(t, lo);
        if (lo != std::string::npos && t[lo].t == Tok::String && bw != std::string::npos && isWord(t, bw, "between"))
            return named(prevSig(t, bw));
        return false;
    }
    size_t n = skip(t, i + 1);
    if (n >= t.size() || !isComparison(t[n])) return false;
    size_t m = skip(t, n + 1);
    // alias.column: the column is the last part.
    while (m < t.size() && skip(t, m + 1) < t.size() && t[skip(t, m + 1)].text == ".") m = skip(t, skip(t, m + 1) + 1);
    if (m < t.size() && skip(t, m + 1) < t.size() && t[skip(t, m + 1)].text == "(") return false;
    return named(m);
}

// The type of CAST(expr AS type) whose '(' is t[n], in the engine's names of the SQL ones (AS
// and the closing parenthesis at as and close); false when it is no CAST the engine reads.
bool castType(const std::vector<Tok>& t, size_t n, std::string& decl, size_t& as, size_t& close) {
    if (n >= t.size() || t[n].text != "(") return false;
    int depth = 0;
    as = close = std::string::npos;
    for (size_t k = n; k < t.size(); ++k) {
        if (t[k].text == "(")
            ++depth;
        else if (t[k].text == ")" && --depth == 0) {
            close = k;
            break;
        } else if (depth == 1 && isWord(t, k, "as")) {
            as = k;
        }
    }
    if (as == std::string::npos || close == std::string::npos) return false;
    decl.clear();
    for (size_t k = as + 1; k < close; ++k) {
        if (t[k].t == Tok::Space) {
            if (!decl.empty() && decl.back() != ' ') decl += ' ';
            continue;
        }
        if (t[k].t == Tok::String || t[k].t == Tok::QuotedId) return false;
        decl += lower(t[k].text);
    }
    while (!decl.empty() && decl.back() == ' ') decl.pop_back();
    while (!decl.empty() && decl.front() == ' ') decl.erase(decl.begin());
    if (decl == "int" || decl == "integer" || decl == "int4" || decl == "integer4")
        decl = "integer";
    else if (decl == "smallint" || decl == "int2")
        decl = "smallint";
    else if (decl == "tinyint" || decl == "int1")
        decl = "integer1";
    else if (decl == "bigint" || decl == "int8")
        decl = "bigint";
    else if (decl == "real" || decl == "float4")
        decl = "float4";
    else if (decl == "double" || decl == "double precision" || decl == "float8")
        decl = "float";
    return true;
}

// CAST(expr AS type) and the typed literals DATE '...', TIME '...', TIMESTAMP '...' starting at
// token i: the engine's typed conversion (SQLite's CAST knows only affinities). last is the
// final token used.
bool typedValue(Conn& c, const std::vector<Tok>& t, size_t i, std::string& out, size_t& last) {
    std::string w = lower(t[i].text);
    size_t n = skip(t, i + 1);
    if (n >= t.size()) return false;
    if ((w == "date" || w == "time" || w == "timestamp") && t[n].t == Tok::String) {
        std::string lit = t[n].text;
        std::string decl = w == "date" ? "ansidate" : w;
        if (w != "date") {
            // The literal's own fraction digits are its precision.
            size_t dot = lit.rfind('.');
            size_t digits = 0;
            if (dot != std::string::npos)
                while (dot + 1 + digits < lit.size() && std::isdigit(static_cast<unsigned char>(lit[dot + 1 + digits])))
                    ++digits;
            decl += "(" + std::to_string(std::min<size_t>(digits, 9)) + ")";
        }
        out = "ii_cast(" + lit + ", '" + decl + "')";
        last = n;
        return true;
    }
    size_t as = 0, close = 0;
    std::string decl;
    if (w != "cast" || !castType(t, n, decl, as, close)) return false;
    IngType ty;
    if (decl.empty() || !parseTypeText(decl, ty, c.maxSegment)) return false;
    std::vector<Tok> expr(t.begin() + long(n + 1), t.begin() + long(as));
    out = "ii_cast(" + rewriteSpellings(c, expr) + ", '" + ty.decl + "')";
    last = close;
    return true;
}

// POSITION(x IN y) starting at token i, as a call whose arguments keep their order (and so the
// order of their markers).
bool positionCall(Conn& c, const std::vector<Tok>& t, size_t i, std::string& out, size_t& last) {
    const size_t open = skip(t, i + 1);
    if (!isWord(t, i, "position") || open >= t.size() || t[open].text != "(") return false;
    const size_t close = closingOf(t, open);
    if (close == std::string::npos) return false;
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k) {
        if (t[k].text == "(") ++depth;
        if (t[k].text == ")") --depth;
        if (depth != 0 || !isWord(t, k, "in")) continue;
        const std::vector<Tok> what(t.begin() + long(open + 1), t.begin() + long(k));
        const std::vector<Tok> where(t.begin() + long(k + 1), t.begin() + long(close));
        out = std::string(kPosition) + "(" + rewriteSpellings(c, what) + ", " + rewriteSpellings(c, where) + ")";
        last = close;
        return true;
    }
    return false;
}

bool isNameTok(const Tok& k) { return k.t == Tok::Word || k.t == Tok::QuotedId; }

// The last token of the primary that starts at the first non-blank token from i.
size_t primaryEnd(const std::vector<Tok>& t, size_t i) {
    i = skip(t, i);
    if (i >= t.size()) return std::string::npos;
    if (t[i].text == "(") return closingOf(t, i);
    if (t[i].t == Tok::Number || t[i].t == Tok::String || t[i].t == Tok::Param) return i;
    if (!isNameTok(t[i])) return std::string::npos;
    size_t at = i;
    for (size_t n = skip(t, at + 1); n < t.size();) {
        if (t[n].text == "(" && t[at].t == Tok::Word && at == i) return closingOf(t, n);
        if (t[n].text != ".") break;
        const size_t name = skip(t, n + 1);
        if (name >= t.size() || !isNameTok(t[name])) break;
        at = name;
        n = skip(t, at + 1);
    }
    return at;
}

// SQLite answers NULL to a division or remainder by zero; the server fails the statement. The
// divisor of every '/' and '%' left goes through ii_nonzero, which passes any other value on.
std::vector<Tok> guardDivisors(std::vector<Tok> t) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].t != Tok::Punct || (t[i].text != "/" && t[i].text != "%")) continue;
        size_t b = skip(t, i + 1);
        // A sign stays in front: a / -b divides by -(b).
        if (b < t.size() && t[b].t == Tok::Punct && (t[b].text == "-" || t[b].text == "+")) b = skip(t, b + 1);
        // CASE ... END and typed literals (DATE '...') are left as SQLite gives them.
        if (b >= t.size() || isWord(t, b, kNonzeroGuard) || isWord(t, b, "case") ||
            (isNameTok(t[b]) && skip(t, b + 1) < t.size() && t[skip(t, b + 1)].t == Tok::String))
            continue;
        const size_t e = primaryEnd(t, b);
        if (e == std::string::npos) continue;
        t.insert(t.begin() + long(e + 1), {Tok::Punct, ")"});
        t.insert(t.begin() + long(b), {{Tok::Word, kNonzeroGuard}, {Tok::Punct, "("}});
    }
    return t;
}

// Whether the '(' at t[open] opens a subquery whose one value an expression takes: after an
// operator, a comparison or a clause word, and after a comma but in a FROM list.
bool opensScalarSubquery(const std::vector<Tok>& t, size_t open) {
    const size_t sel = skip(t, open + 1);
    if (sel >= t.size() || !isWord(t, sel, "select")) return false;
    const size_t p = prevSig(t, open);
    if (p == std::string::npos) return false;
    static const char* const kOps[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/", "||"};
    if (t[p].t == Tok::Punct && std::find(std::begin(kOps), std::end(kOps), t[p].text) != std::end(kOps)) return true;
    static const char* const kWords[] = {"select", "where", "and", "or", "not", "then", "else", "when", "having"};
    if (t[p].t == Tok::Word)
        return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return isWord(t, p, w); });
    if (t[p].text == "(") {
        // A function's first argument, or an expression in parentheses; IN, EXISTS, the
        // quantifiers, FROM lists and set operations take rows.
        const size_t fn = prevSig(t, p);
        static const char* const kRows[] = {"in",   "exists", "any",       "all",    "some", "from",
                                            "join", "union",  "intersect", "except", "as",   "into"};
        return fn != std::string::npos && t[fn].t == Tok::Word &&
               std::none_of(std::begin(kRows), std::end(kRows), [&](const char* w) { return isWord(t, fn, w); });
    }
    if (t[p].text != ",") return false;
    int depth = 0;
    for (size_t k = p; k-- > 0;) {
        if (t[k].text == ")") ++depth;
        if (t[k].text == "(" && --depth < 0) return true;
        if (depth == 0 && t[k].t == Tok::Word && (isWord(t, k, "from") || isWord(t, k, "select")))
            return isWord(t, k, "select");
    }
    return true;
}

// How the SELECT from t[b] to t[e] (exclusive) gives its rows: at most one by its form (no FROM
// and no set operation, or aggregates without grouping); plainly, row by row from its tables, so
// that its one select-list expression can go through the aggregate that refuses a second row; or
// otherwise (grouping, DISTINCT, a limit, a set operation, a window), when the whole is read
// through a table expression. A parameter, whose place in the text the check would move, reads
// through the table expression as well.
enum class SubqueryRows { One, Plain, Other };

SubqueryRows subqueryRows(const std::vector<Tok>& t, size_t b, size_t e) {
    static const char* const kAggregates[] = {"count",   "sum",      "avg",   "min",         "max",
                                              "any",     "every",    "some",  "stddev_pop",  "stddev_samp",
                                              "var_pop", "var_samp", "total", "group_concat"};
    static const char* const kForms[] = {"distinct", "limit", "first", "offset", "top", "fetch"};
    static const char* const kSets[] = {"union", "intersect", "except"};
    int depth = 0;
    bool inList = true, from = false, aggregate = false, form = false, set = false, grouped = false, window = false,
         marker = false;
    auto any = [&](const auto& words, size_t k) {
        return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return isWord(t, k, w); });
    };
    for (size_t k = b; k < e; ++k) {
        if (t[k].t == Tok::Param) marker = true;
        if (t[k].text == "(") ++depth;
        if (t[k].text == ")") --depth;
        if (t[k].t != Tok::Word) continue;
        // A window may stand in a nested expression of the list.
        if (isWord(t, k, "over")) window = true;
        if (depth != 0) continue;
        if (isWord(t, k, "from")) inList = false, from = true;
        if (isWord(t, k, "group")) grouped = true;
        if (any(kForms, k)) form = true;
        if (any(kSets, k)) set = true, inList = true;
        const size_t n = skip(t, k + 1);
        if (inList && n < e && t[n].text == "(" && any(kAggregates, k)) aggregate = true;
    }
    if (!set && !window && (!from || (aggregate && !grouped))) return SubqueryRows::One;
    return marker || aggregate || form || set || grouped || window ? SubqueryRows::Other : SubqueryRows::Plain;
}

// A subquery an expression takes one value of fails with more than one row, as the server's
// does, where SQLite takes the first: its single select-list expression goes through an
// aggregate that passes one value on and refuses a second, or, where its form leaves no place
// for that, the whole is read so through a table expression.
std::vector<Tok> checkScalarSubqueries(const std::vector<Tok>& t) {
    std::vector<Tok> o;
    o.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        o.push_back(t[i]);
        if (t[i].text != "(" || !opensScalarSubquery(t, i)) continue;
        const size_t close = closingOf(t, i), sel = skip(t, i + 1);
        if (close == std::string::npos) continue;
        const SubqueryRows rows = subqueryRows(t, sel + 1, close);
        if (rows == SubqueryRows::One) continue;
        size_t from = sel + 1;
        bool one = true;
        for (int depth = 0; from < close; ++from) {
            if (t[from].text == "(") ++depth;
            if (t[from].text == ")") --depth;
            // A star stands for every column: no one value.
            const size_t before = prevSig(t, from);
            if (depth == 0 &&
                (t[from].text == "," || (t[from].text == "*" && (before == sel || t[before].text == "."))))
                one = false;
            if (depth == 0 && isWord(t, from, "from")) break;
        }
        if (!one) continue;
        // A name given to the value stays outside the aggregate: read through the table
        // expression, the subquery keeps it.
        const size_t last = prevSig(t, from), before = prevSig(t, last);
        const bool named =
            last != std::string::npos && last > sel && (t[last].t == Tok::Word || t[last].t == Tok::QuotedId) &&
            !endsExpression(t[last]) && before != std::string::npos && before > sel &&
            (isWord(t, before, "as") || t[before].t == Tok::QuotedId || t[before].text == ")" ||
             t[before].t == Tok::Number || t[before].t == Tok::String ||
             (t[before].t == Tok::Word && !sqlite3_keyword_check(t[before].text.data(), int(t[before].text.size()))));
        if (rows == SubqueryRows::Other || named) {
            const std::vector<Tok> inner = checkScalarSubqueries({t.begin() + long(sel), t.begin() + long(close)});
            o.push_back({Tok::Space, std::string("WITH ") + kSingleRow + "(v) AS ("});
            o.insert(o.end(), inner.begin(), inner.end());
            o.push_back({Tok::Space, ") SELECT " + std::string(kSingleValue) + "(v) FROM " + kSingleRow});
            i = close - 1;
            continue;
        }
        const std::vector<Tok> list = checkScalarSubqueries({t.begin() + long(sel + 1), t.begin() + long(from)});
        const std::vector<Tok> rest = checkScalarSubqueries({t.begin() + long(from), t.begin() + long(close)});
        o.push_back(t[sel]);
        o.push_back({Tok::Space, " " + std::string(kSingleValue) + "("});
        o.insert(o.end(), list.begin(), list.end());
        o.push_back({Tok::Space, ") "});
        o.insert(o.end(), rest.begin(), rest.end());
        i = close - 1;
    }
    return o;
}

// Parenthesised members of a UNION lose their parentheses.
void unwrapUnionMembers(std::vector<Tok>& t) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text != "(") continue;
        size_t p = prevSig(t, i);
        bool head = p == std::string::npos || isWord(t, p, "union") || isWord(t, p, "all") ||
                    isWord(t, p, "intersect") || isWord(t, p, "except");
        if (!head || !isWord(t, skip(t, i + 1), "select")) continue;
        const size_t close = closingOf(t, i);
        if (close == std::string::npos) continue;
        size_t after = skip(t, close + 1);
        if (after < t.size() && !isWord(t, after, "union") && !isWord(t, after, "order") &&
            !isWord(t, after, "intersect") && !isWord(t, after, "except") && !isWord(t, after, "limit"))
            continue;
        t[i] = {Tok::Space, " "};
        t[close] = {Tok::Space, " "};
    }
}

// A trailing FOR UPDATE [OF ...] / FOR READONLY / FOR READ ONLY of a SELECT goes.
void dropForClause(std::vector<Tok>& t) {
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text == "(")
            ++depth;
        else if (t[i].text == ")")
            --depth;
        else if (depth == 0 && isWord(t, i, "for")) {
            size_t n = skip(t, i + 1);
            if (isWord(t, n, "update") || isWord(t, n, "readonly") || isWord(t, n, "read") || isWord(t, n, "direct") ||
                isWord(t, n, "deferred")) {
                t.resize(i);
                break;
            }
        }
    }
}

// SELECT FIRST n ... at t[i] becomes SELECT ... LIMIT n (at the end of that SELECT); false when
// the SELECT has no FIRST.
bool rewriteSelectFirst(Conn& c, const std::vector<Tok>& t, size_t& i, std::vector<Tok>& o) {
    size_t n = skip(t, i + 1);
    if (isWord(t, n, "first")) {
        size_t v = skip(t, n + 1);
        if (v < t.size() && t[v].t == Tok::Number) {
            int depth = 0;
            size_t end = t.size();
            for (size_t k2 = v + 1; k2 < t.size(); ++k2) {
                if (t[k2].text == "(")
                    ++depth;
                else if (t[k2].text == ")") {
                    if (depth == 0) {
                        end = k2;
                        break;
                    }
                    --depth;
                } else if (depth == 0 && isSetOperator(t, k2)) {
                    end = k2;
                    break;
                }
            }
            std::vector<Tok> body(t.begin() + long(v + 1), t.begin() + long(end));
            std::string inner = rewriteSpellings(c, body);
            o.push_back(t[i]);
            o.push_back({Tok::Space, inner + " LIMIT " + t[v].text + " "});
            i = end - 1;
            return true;
        }
    }
    return false;
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The long literal t[i] as a bound value: its marker goes to o, its bytes to held, decoded in its
// own buffer (an X'..' one, whose X is taken back from o, as binary). A hex literal SQLite would
// refuse, or a text with a NUL (where SQLite's reading of the text ends), stays inline for SQLite's
// own answer; so does one short enough to be typed by its length.
bool holdLiteral(BoundLiterals& held, std::vector<Tok>& t, size_t i, std::vector<Tok>& o) {
    std::string& text = t[i].text;
    if (text.size() <= kLongLiteral + 2) return false;
    const bool binary = i > 0 && wordIs(t[i - 1], "x") && !o.empty() && wordIs(o.back(), "x");
    if (binary) {
        if (text.size() % 2 != 0) return false;
        for (size_t r = 1; r + 1 < text.size(); ++r)
            if (hexDigit(text[r]) < 0) return false;
    } else if (std::memchr(text.data(), 0, text.size())) {
        return false;
    }
    std::string value = std::move(text);
    size_t w = 0;
    if (binary) {
        for (size_t r = 1; r + 2 < value.size(); r += 2)
            value[w++] = char((hexDigit(value[r]) << 4) | hexDigit(value[r + 1]));
        o.pop_back();
    } else {
        // Between its quotes, a quote inside is doubled.
        for (size_t r = 1; r + 1 < value.size(); ++r) {
            value[w++] = value[r];
            if (value[r] == '\'') ++r;
        }
    }
    value.resize(w);
    o.push_back({Tok::Word, literalMarker(held.size(), binary)});
    held.push_back({std::move(value), binary});
    return true;
}

// Words that end an operand looking back from a comparison: nothing before them belongs to it.
bool stopsOperand(const Tok& k) {
    static const char* const kStops[] = {"where", "and",    "or",     "not",     "when", "then",     "else",
                                         "on",    "having", "select", "set",     "by",   "values",   "case",
                                         "in",    "is",     "like",   "between", "end",  "distinct", "all"};
    return k.t == Tok::Word &&
           std::any_of(std::begin(kStops), std::end(kStops), [&](const char* w) { return wordIs(k, w); });
}

bool endsOperand(const Tok& k) {
    return k.t == Tok::Number || k.t == Tok::String || k.t == Tok::Param || k.t == Tok::QuotedId || k.text == ")" ||
           (k.t == Tok::Word && !stopsOperand(k));
}

size_t openingOf(const std::vector<Tok>& t, size_t close) {
    int depth = 0;
    for (size_t k = close + 1; k-- > 0;) {
        if (t[k].text == ")") ++depth;
        if (t[k].text == "(" && --depth == 0) return k;
    }
    return std::string::npos;
}

// Where the operand that ends just before t[op] starts: names, literals, calls, groups and the
// arithmetic between them (which binds before a comparison); npos when there is none.
size_t operandStart(const std::vector<Tok>& t, size_t op) {
    size_t i = prevSig(t, op);
    for (;;) {
        if (i == std::string::npos || !endsOperand(t[i])) return std::string::npos;
        size_t b = i;
        if (t[i].text == ")") {
            b = openingOf(t, i);
            if (b == std::string::npos) return b;
            const size_t fn = prevSig(t, b);
            if (fn != std::string::npos && t[fn].t == Tok::Word && !stopsOperand(t[fn])) b = fn;
        } else if (t[i].t == Tok::String) {
            // A typed literal: DATE '...'.
            const size_t ty = prevSig(t, b);
            if (ty != std::string::npos && t[ty].t == Tok::Word && !stopsOperand(t[ty]) &&
                !sqlite3_keyword_check(t[ty].text.data(), int(t[ty].text.size())))
                b = ty;
        }
        while (isNameTok(t[b])) {
            const size_t dot = prevSig(t, b);
            if (dot == std::string::npos || t[dot].text != ".") break;
            const size_t name = prevSig(t, dot);
            if (name == std::string::npos || !isNameTok(t[name])) break;
            b = name;
        }
        const size_t p = prevSig(t, b);
        static const char* const kArithmetic[] = {"+", "-", "*", "/", "%", "||"};
        if (p == std::string::npos || t[p].t != Tok::Punct ||
            std::find(std::begin(kArithmetic), std::end(kArithmetic), t[p].text) == std::end(kArithmetic))
            return b;
        const size_t before = prevSig(t, p);
        if (before != std::string::npos && endsOperand(t[before])) {
            i = before;
            continue;
        }
        return t[p].text == "+" || t[p].text == "-" ? p : b;
    }
}

bool isQuantifiedComparison(const std::vector<Tok>& t, size_t i) {
    if (!isWord(t, i, "any") && !isWord(t, i, "some") && !isWord(t, i, "all")) return false;
    const size_t p = prevSig(t, i), open = skip(t, i + 1);
    static const char* const kCompare[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
    return p != std::string::npos && t[p].t == Tok::Punct &&
           std::find(std::begin(kCompare), std::end(kCompare), t[p].text) != std::end(kCompare) && open < t.size() &&
           t[open].text == "(" && isWord(t, skip(t, open + 1), "select");
}

// x op ANY | SOME | ALL (subquery), which SQLite lacks, answered as SQL does: each row of the
// subquery gives the truth of x op its value; ANY is true when one is, else unknown when one is
// unknown, else false (so for no rows); ALL is false when one is, else unknown when one is, else
// true. The subquery's one value is named (its members' too), and x compared with it outside the
// subquery's tables, so that x's names are the enclosing statement's; x is written once, its
// markers before the subquery's as they were. A decimal or integer value is cast to its type, so
// that the decimal pass compares it as a number. What it cannot take so is refused (why).
std::vector<Tok> rewriteQuantified(Conn& c, std::vector<Tok> t, std::string& why) {
    for (size_t q = 0; q < t.size(); ++q) {
        if (!isQuantifiedComparison(t, q)) continue;
        const size_t op = prevSig(t, q), open = skip(t, q + 1), close = closingOf(t, open);
        const size_t left = operandStart(t, op);
        if (left == std::string::npos || close == std::string::npos) {
            why = "a quantified comparison needs a value on its left";
            return t;
        }
        const bool all = isWord(t, q, "all");
        std::vector<Tok> body, members;
        auto add = [](std::vector<Tok>& to, const std::string& text) {
            std::vector<Tok> more;
            Fault f;
            tokenize(text, more, f);
            to.insert(to.end(), more.begin(), more.end());
        };
        std::string value = "ii_v";
        size_t k = skip(t, open + 1);
        while (k < close) {
            members.push_back(t[k]);  // SELECT
            size_t list = skip(t, k + 1);
            while (isWord(t, list, "distinct") || isWord(t, list, "all") || isWord(t, list, "first") ||
                   isWord(t, list, "top")) {
                const bool counted = !isWord(t, list, "distinct") && !isWord(t, list, "all");
                list = skip(t, list + 1);
                if (counted && list < close) list = skip(t, list + 1);
            }
            members.insert(members.end(), t.begin() + long(k + 1), t.begin() + long(list));
            size_t end = list;
            int depth = 0;
            for (; end < close; ++end) {
                if (t[end].text == "(") ++depth;
                if (t[end].text == ")") --depth;
                if (depth != 0) continue;
                if (t[end].text == "," || (t[end].text == "*" && end == list)) break;
                if (isWord(t, end, "from") || isSetOperator(t, end) || isWord(t, end, "order") ||
                    isWord(t, end, "limit"))
                    break;
            }
            if (list == end || t[end].text == "," || t[end].text == "*") {
                why = "a quantified comparison's subquery gives one column";
                return t;
            }
            // A name given to the value goes: the value takes the rewrite's.
            size_t valueEnd = end;
            const size_t last = prevSig(t, end), before = last == std::string::npos ? last : prevSig(t, last);
            if (last != std::string::npos && last > list && before != std::string::npos && before >= list &&
                isWord(t, before, "as"))
                valueEnd = before;
            const std::vector<Tok> e(t.begin() + long(list), t.begin() + long(valueEnd));
            IngType type;
            if (k == skip(t, open + 1) && typeOperand(c, nullptr, e, type) &&
                (type.type == IIAPI_DEC_TYPE || type.type == IIAPI_INT_TYPE) && !type.decl.empty())
                value = "ii_cast(ii_v, '" + type.decl + "')";
            members.push_back({Tok::Punct, "("});
            members.insert(members.end(), e.begin(), e.end());
            add(members, ") AS ii_v ");
            // The rest of this member, to the next one.
            size_t next = end;
            for (depth = 0; next < close; ++next) {
                if (t[next].text == "(") ++depth;
                if (t[next].text == ")") --depth;
                if (depth == 0 && (isWord(t, next, "intersect") || isWord(t, next, "except"))) {
                    why = "INTERSECT or EXCEPT in a quantified comparison's subquery";
                    return t;
                }
                if (depth == 0 && isWord(t, next, "union")) break;
            }
            if (next < close) {
                next = skip(t, next + 1);
                if (isWord(t, next, "all")) next = skip(t, next + 1);
                members.insert(members.end(), t.begin() + long(end), t.begin() + long(next));
                if (!isWord(t, next, "select")) {
                    why = "a quantified comparison's subquery";
                    return t;
                }
            } else {
                members.insert(members.end(), t.begin() + long(end), t.begin() + long(close));
            }
            k = next;
        }
        add(body, all ? "(SELECT CASE WHEN min(ii_q) = 0 THEN 0 WHEN count(*) > count(ii_q) THEN NULL ELSE 1 END "
                        "FROM (SELECT ("
                      : "(SELECT CASE WHEN max(ii_q) = 1 THEN 1 WHEN count(*) > count(ii_q) THEN NULL ELSE 0 END "
                        "FROM (SELECT (");
        body.insert(body.end(), t.begin() + long(left), t.begin() + long(op));
        body.push_back({Tok::Space, " "});
        body.push_back(t[op]);
        body.push_back({Tok::Space, " "});
        add(body, value + ") AS ii_q FROM (");
        body.insert(body.end(), members.begin(), members.end());
        add(body, ") ii_qs) ii_rs)");
        std::vector<Tok> o(t.begin(), t.begin() + long(left));
        o.insert(o.end(), body.begin(), body.end());
        o.insert(o.end(), t.begin() + long(close + 1), t.end());
        t = std::move(o);
        q = left;
    }
    return t;
}

}  // namespace

// General rewrites of a statement SQLite runs: Ingres spellings that SQLite reads otherwise.
std::string rewriteSpellings(Conn& c, std::vector<Tok> t) {
    t = guardDivisors(std::move(t));
    // Rebuilt only for a subquery: a copy of a statement's tokens is a copy of its literals.
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text == "(" && opensScalarSubquery(t, i)) {
            t = checkScalarSubqueries(t);
            break;
        }
    }
    unwrapUnionMembers(t);
    dropForClause(t);
    std::vector<Tok> o;
    o.reserve(t.size());
    std::vector<bool> fromCtx(1, false);
    bool afterTableKeyword = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const Tok& k = t[i];
        if (k.t == Tok::Space) {
            o.push_back(k);
            continue;
        }
        if (k.text == "(") {
            fromCtx.push_back(false);
            o.push_back(k);
            afterTableKeyword = false;
            continue;
        }
        if (k.text == ")") {
            if (fromCtx.size() > 1) fromCtx.pop_back();
            o.push_back(k);
            afterTableKeyword = false;
            continue;
        }
        if (k.t == Tok::Word) {
            std::string w = lower(k.text);
            if (w == "from" || w == "join" || w == "into" || w == "update" || w == "table") {
                if (w == "from" || w == "join") fromCtx.back() = true;
                afterTableKeyword = true;
                o.push_back(k);
                continue;
            }
            if (isClauseWord(t, i)) fromCtx.back() = false;
        }
        if (k.text == "," && fromCtx.back()) {
            afterTableKeyword = true;
            o.push_back(k);
            continue;
        }
        if (k.t == Tok::Word) {
            std::string typed;
            size_t last = 0;
            if (typedValue(c, t, i, typed, last) || positionCall(c, t, i, typed, last)) {
                o.push_back({Tok::Space, typed});
                i = last;
                afterTableKeyword = false;
                continue;
            }
        }
        // Names: owner.table in table positions, owner.table.column anywhere.
        if (k.t == Tok::Word || k.t == Tok::QuotedId) {
            size_t d1 = skip(t, i + 1);
            bool dotted = d1 < t.size() && t[d1].text == ".";
            size_t n1 = dotted ? skip(t, d1 + 1) : std::string::npos;
            bool second = dotted && n1 < t.size() && (t[n1].t == Tok::Word || t[n1].t == Tok::QuotedId);
            size_t d2 = second ? skip(t, n1 + 1) : std::string::npos;
            bool third = second && d2 < t.size() && t[d2].text == "." && skip(t, d2 + 1) < t.size() &&
                         (t[skip(t, d2 + 1)].t == Tok::Word || t[skip(t, d2 + 1)].t == Tok::QuotedId);
            std::string w = lower(k.text);
            bool schemaName = w == "main" || w == "temp";
            if (second && !schemaName && (afterTableKeyword || third)) {
                // Drop "owner." and go on with the table name.
                afterTableKeyword = false;
                i = n1 - 1;
                continue;
            }
            afterTableKeyword = false;
            // SQLite's clock words give UTC; the server gives the session's local time, as
            // date('now') does (ii_clock's format tells the result typing which word it was).
            if (k.t == Tok::Word && (w == "current_timestamp" || w == "current_time" || w == "current_date")) {
                const char* format = w == "current_timestamp" ? "%Y-%m-%d %H:%M:%S"
                                     : w == "current_time"    ? "%H:%M:%S"
                                                              : "%Y-%m-%d";
                o.push_back({Tok::Space, std::string(kClock) + "('" + format + "')"});
                continue;
            }
            // LEFT and RIGHT are join keywords to SQLite; as functions they get other names.
            if (k.t == Tok::Word && (w == "left" || w == "right")) {
                size_t n = skip(t, i + 1);
                if (n < t.size() && t[n].text == "(") {
                    o.push_back({Tok::Word, "ii_" + w});
                    continue;
                }
            }
            // The tuple id is the row id, but in a statement on a table with a column of that name.
            if (k.t == Tok::Word && w == "tid" && !tidIsColumn(c)) {
                size_t n = skip(t, i + 1);
                if (n >= t.size() || t[n].text != "(") {
                    o.push_back({Tok::Word, "rowid"});
                    continue;
                }
            }
            // SELECT FIRST n ... becomes SELECT ... LIMIT n (at the end of that SELECT).
            if (w == "select" && rewriteSelectFirst(c, t, i, o)) continue;
            o.push_back(k);
            continue;
        }
        afterTableKeyword = false;
        if (k.t == Tok::String || k.t == Tok::Param) {
            // A parameter compared with a boolean may be its word too ('true').
            std::string decl;
            if (comparedDateColumn(c, t, i, decl) && (k.t == Tok::String || decl == "boolean")) {
                o.push_back({Tok::Space, "ii_cast(" + k.text + ", '" + decl + "')"});
                continue;
            }
        }
        if (k.text == "+") {
            // Text operands make "+" a concatenation, but for a date, which adds the text read as
            // an interval.
            size_t p = prevSig(t, i);
            if ((leftIsText(c, t, p) || rightIsText(c, t, i + 1)) && !dateColumnAt(c, t, p) &&
                !dateColumnAt(c, t, lastNamePart(t, skip(t, i + 1))) && !dateValueEndsAt(t, p) &&
                !dateValueStartsAt(t, i + 1)) {
                o.push_back({Tok::Punct, "||"});
                continue;
            }
        }
        // A float literal is read as its nearest double: SQLite's own reading of some is a unit
        // off in the last place, the engine's float8 is not.
        if (k.t == Tok::Number && k.text.find_first_of("eE") != std::string::npos) {
            o.push_back({Tok::Space, "float8('" + k.text + "')"});
            continue;
        }
        // A long literal is moved on: what looks back at it asks only that it is a string.
        if (k.t == Tok::String && k.text.size() > kLongLiteral) {
            if (c.heldLiterals && holdLiteral(*c.heldLiterals, t, i, o)) continue;
            o.push_back({Tok::String, std::move(t[i].text)});
            continue;
        }
        o.push_back(k);
    }
    t = {};
    return join(o, 0, o.size());
}

std::string rewriteGeneral(Conn& c, std::vector<Tok> t) {
    if (std::any_of(t.begin(), t.end(),
                    [](const Tok& k) { return wordIs(k, "any") || wordIs(k, "some") || wordIs(k, "all"); })) {
        std::string why;
        t = rewriteQuantified(c, std::move(t), why);
        if (!why.empty() && c.refusedExpression.empty()) c.refusedExpression = why;
    }
    const bool decimals = mayHoldDecimals(t);
    std::string sql = rewriteSpellings(c, std::move(t));
    return decimals ? rewriteDecimals(c, std::move(sql)) : sql;
}

bool checkCasts(Conn& c, const std::vector<Tok>& t, Fault& f) {
    for (size_t i = 0; i < t.size(); ++i) {
        std::string decl;
        size_t as = 0, close = 0;
        IngType ty;
        if (!isWord(t, i, "cast") || !castType(t, skip(t, i + 1), decl, as, close) || decl.empty() ||
            parseTypeText(decl, ty, c.maxSegment))
            continue;
        f = makeFault("42000", native::kSyntax, "Syntax error: CAST to the unknown type '" + decl + "'");
        return false;
    }
    return true;
}

bool checkTidAssignment(Conn& c, std::vector<Tok>& t, Fault& f) {
    const size_t first = skip(t, 0);
    const bool update = isWord(t, first, "update"), insert = isWord(t, first, "insert");
    if (!update && !insert) return true;
    std::vector<size_t> targets;
    int depth = 0;
    bool inSet = false;
    for (size_t i = first; i < t.size(); ++i) {
        if (t[i].text == "(") {
            // INSERT INTO t (a, b, ...): the list of the columns it assigns.
            if (insert && depth == 0 && targets.empty() && !isWord(t, skip(t, i + 1), "select") &&
                !isWord(t, prevSig(t, i), "values"))
                for (size_t k = i + 1; k < t.size() && t[k].text != ")"; ++k)
                    if (t[k].t == Tok::Word) targets.push_back(k);
            ++depth;
        }
        if (t[i].text == ")") --depth;
        if (!update || depth != 0) continue;
        if (isWord(t, i, "where") || isWord(t, i, "from")) break;
        if (isWord(t, i, "set") || (inSet && t[i].text == ",")) {
            inSet = true;
            // The assigned column: the last part of a qualified name before '='.
            size_t k = skip(t, i + 1);
            for (size_t d = skip(t, k + 1); d < t.size() && t[d].text == "."; d = skip(t, k + 1)) k = skip(t, d + 1);
            if (k < t.size()) targets.push_back(k);
        }
    }
    targets.erase(std::remove_if(targets.begin(), targets.end(), [&](size_t k) { return !isWord(t, k, "tid"); }),
                  targets.end());
    if (targets.empty() || tidIsColumn(c)) return true;
    if (insert) {
        f = makeFault("42000", native::kSyntax,
                      "The column 'tid' is the row's identifier, which the server gives: it cannot be assigned");
        return false;
    }
    // SET tid = value: the value must be the row's own tid, checked row by row (the rest, last
    // first, keeps its places).
    for (auto k = targets.rbegin(); k != targets.rend(); ++k) {
        const size_t eq = skip(t, *k + 1);
        if (eq >= t.size() || t[eq].text != "=") continue;
        size_t e = eq + 1;
        for (int d = 0; e < t.size(); ++e) {
            if (t[e].text == "(") ++d;
            if (t[e].text == ")") --d;
            if (d == 0 && (t[e].text == "," || isWord(t, e, "where") || isWord(t, e, "from"))) break;
        }
        t.insert(t.begin() + long(e), {Tok::Punct, ")"});
        t.insert(t.begin() + long(eq + 1),
                 {{Tok::Word, kSameTid}, {Tok::Punct, "("}, {Tok::Word, "tid"}, {Tok::Punct, ","}});
    }
    return true;
}

namespace {

// The names one of the kept schema queries answers, arg bound to its parameter; false when they
// could not all be read (none are kept then).
bool readNames(Conn& c, SqliteStatement& slot, const char* sql, const std::string* arg,
               std::vector<std::string>& into) {
    into.clear();
    sqlite3_stmt* st = keptStatement(c, slot, sql);
    if (st == nullptr) return false;
    const StatementRun run(st);  // also when the list runs out of memory
    if (arg) sqlite3_bind_text(st, 1, arg->c_str(), -1, SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (const unsigned char* n = sqlite3_column_text(st, 0)) into.emplace_back(reinterpret_cast<const char*>(n));
    if (rc == SQLITE_DONE) return true;
    into.clear();
    return false;
}

}  // namespace

bool checkNameCase(Conn& c, const std::vector<Tok>& t, Fault& f) {
    // What the schema holds is read once per schema version: the version follows every change by
    // any session, and a change taken back empties what was read under it (catalogsRolledBack).
    auto& known = c.schemaNames;
    const int64_t version = c.rewriteVersion;
    const bool versioned = version >= 0;
    if (!versioned || version != known.version) {
        known.tablesRead = false;
        known.tables.clear();
        known.columns.clear();
        known.version = versioned ? version : -1;
    }
    if (!known.tablesRead)
        known.tablesRead =
            readNames(c, c.cache.tableNames, "SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view')",
                      nullptr, known.tables) &&
            versioned;
    // The names the statement may mean: every table's and view's, its own tables' columns, and the
    // names it gives (after AS). Most statements name no table or column but in lower case, so
    // without a quoted name only those in another case count.
    const bool quoted = std::any_of(t.begin(), t.end(), [](const Tok& k) { return k.t == Tok::QuotedId; });
    std::vector<std::string> names;
    auto take = [&](const std::vector<std::string>& from) {
        for (const std::string& n : from)
            if (quoted || n != lower(n)) names.push_back(n);
    };
    take(known.tables);
    std::vector<std::string> scope = c.typeScope;
    // ALTER TABLE's table: a column added in another case than one it has is another name.
    if (isWord(t, skip(t, 0), "alter") && isWord(t, skip(t, skip(t, 0) + 1), "table")) {
        const size_t name = skip(t, skip(t, skip(t, 0) + 1) + 1);
        if (name < t.size()) scope.push_back(identName(t[name]));
    }
    for (const std::string& table : scope) {
        if (auto seen = known.columns.find(table); seen != known.columns.end()) {
            take(seen->second);
            continue;
        }
        std::vector<std::string> columns;
        const bool complete =
            readNames(c, c.cache.columnNames, "SELECT name FROM pragma_table_info(?, 'main')", &table, columns);
        take(columns);
        if (complete && known.tablesRead) known.columns.emplace(table, std::move(columns));
    }
    if (names.empty()) return true;
    for (size_t i = 0; i < t.size(); ++i)
        if (isWord(t, prevSig(t, i), "as") && (t[i].t == Tok::Word || t[i].t == Tok::QuotedId))
            names.push_back(identName(t[i]));
    for (const auto& alias : c.typeAliases) names.push_back(alias.first);
    for (size_t i = 0; i < t.size(); ++i) {
        const Tok& k = t[i];
        if (k.t != Tok::QuotedId && k.t != Tok::Word) continue;
        if (k.t == Tok::Word) {
            // Keywords, calls and the names a statement gives are no names of the schema.
            const size_t n = skip(t, i + 1);
            if (sqlite3_keyword_check(k.text.data(), int(k.text.size())) || (n < t.size() && t[n].text == "(") ||
                isWord(t, prevSig(t, i), "as"))
                continue;
        }
        const std::string name = identName(k);
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        const auto other = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            return n.size() == name.size() && lower(n) == lower(name);
        });
        if (other == names.end()) continue;
        f = makeFault("42000", native::kSyntax,
                      "The name " + quotedName(name) + " is not the name " + quotedName(*other) +
                          ": names that differ only in case are distinct, and the engine does not hold such names "
                          "apart");
        return false;
    }
    return true;
}

}  // namespace dialect

}  // namespace iiapi
