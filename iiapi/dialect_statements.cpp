// A statement the clients send, by its kind: the engine's own statements (PREPARE, EXECUTE,
// transactions, SET, procedures, permits) and the SQL SQLite runs once rewritten.
#include "iiapi/dialect.h"

#include <iterator>
#include <utility>

namespace iiapi {

using namespace dialect;

namespace dialect {

namespace {

// Older servers refuse an ORDER BY column that the select list lacks; the engine can do the same.
bool checkOrderBy(const std::vector<Tok>& t, Fault& f) {
    size_t i = skip(t, 0);
    while (i < t.size() && t[i].text == "(") i = skip(t, i + 1);
    if (!isWord(t, i, "select")) return true;
    // The first SELECT's list, and the top-level ORDER BY.
    std::vector<std::vector<Tok>> items;
    std::vector<Tok> cur;
    int depth = 0;
    size_t k = skip(t, i + 1);
    if (isWord(t, k, "distinct") || isWord(t, k, "all")) k = skip(t, k + 1);
    if (isWord(t, k, "first")) k = skip(t, skip(t, k + 1) + 1);
    for (; k < t.size(); ++k) {
        if (t[k].text == "(") ++depth;
        if (t[k].text == ")") --depth;
        if (depth == 0 && isWord(t, k, "from")) break;
        if (depth == 0 && t[k].text == ",") {
            items.push_back(cur);
            cur.clear();
            continue;
        }
        if (t[k].t != Tok::Space) cur.push_back(t[k]);
    }
    if (!cur.empty()) items.push_back(cur);
    size_t order = std::string::npos;
    depth = 0;
    for (size_t m = k; m < t.size(); ++m) {
        if (t[m].text == "(") ++depth;
        if (t[m].text == ")") --depth;
        if (depth == 0 && isWord(t, m, "order") && isWord(t, skip(t, m + 1), "by")) order = skip(t, m + 1) + 1;
    }
    if (order == std::string::npos) return true;
    std::vector<std::string> present;
    for (auto& it : items) {
        if (it.size() == 1 && it[0].text == "*") return true;
        if (it.size() >= 2 && it.back().text == "*") return true;
        // The item's own name and its alias both count.
        if (it.back().t == Tok::Word || it.back().t == Tok::QuotedId) present.push_back(identName(it.back()));
        for (size_t q = 0; q + 1 < it.size(); ++q)
            if (it[q + 1].text == "." || it.size() == 1) present.push_back(identName(it[q]));
        if (it[0].t == Tok::Word || it[0].t == Tok::QuotedId) present.push_back(identName(it[0]));
    }
    // ORDER BY items: name [. name] [ASC|DESC], separated by commas.
    std::vector<Tok> item;
    auto checkItem = [&](const std::vector<Tok>& x) {
        if (x.empty() || x[0].t == Tok::Number) return true;
        size_t n = x.size();
        while (n > 0 && (wordIs(x[n - 1], "asc") || wordIs(x[n - 1], "desc"))) --n;
        if (n == 0 || (x[n - 1].t != Tok::Word && x[n - 1].t != Tok::QuotedId)) return true;
        if (n > 1 && x[n - 2].text != ".") return true;  // an expression: left to the store
        std::string col = identName(x[n - 1]);
        for (auto& p : present)
            if (p == col) return true;
        f = makeFault("42501", native::kOrderBy,
                      "ORDER BY column '" + col + "' must appear in the select list of this query");
        return false;
    };
    depth = 0;
    for (size_t m = order; m < t.size(); ++m) {
        if (t[m].text == "(") ++depth;
        if (t[m].text == ")") --depth;
        if (depth == 0 && t[m].text == ",") {
            if (!checkItem(item)) return false;
            item.clear();
            continue;
        }
        if (depth == 0 && (isWord(t, m, "limit") || isWord(t, m, "for"))) break;
        if (t[m].t != Tok::Space) item.push_back(t[m]);
    }
    return checkItem(item);
}

// The tokens are let go once the statement's text is found in the PREPARE's: a long literal is
// then held by the statement's rewrite alone.
bool rewritePrepare(Conn& c, std::string_view text, std::vector<Tok>& t, size_t n, Rewritten& out, Fault& f) {
    if (n >= t.size() || t[n].t != Tok::Word) {
        f = makeFault("42000", native::kSyntax, "Syntax error in PREPARE: statement name expected");
        return false;
    }
    out.name = lower(t[n].text);
    size_t p = skip(t, n + 1);
    if (isWord(t, p, "into")) {
        p = skip(t, p + 1);
        if (!isWord(t, p, "sqlda")) {
            f = makeFault("42000", native::kSyntax, "Syntax error in PREPARE: INTO SQLDA expected");
            return false;
        }
        p = skip(t, p + 1);
    }
    if (!isWord(t, p, "from")) {
        f = makeFault("42000", native::kSyntax, "Syntax error in PREPARE: FROM expected");
        return false;
    }
    Rewritten inner;
    const size_t at = tokenOffset(text, p + 1);
    std::string joined;
    if (at == std::string_view::npos) joined = join(t, p + 1, t.size());
    const std::string_view statement = at == std::string_view::npos ? std::string_view(joined) : text.substr(at);
    t = {};
    if (!rewriteStatement(c, statement, inner, f)) return false;
    if (inner.kind != Rewritten::Kind::Sql && inner.kind != Rewritten::Kind::Positioned) {
        f = makeFault("42000", native::kSyntax, "This statement cannot be prepared");
        return false;
    }
    out.kind = Rewritten::Kind::Prepare;
    out.sql = std::move(inner.sql);
    out.literals = std::move(inner.literals);
    out.positioned = inner.positioned;
    // A cursor over a SELECT of one table may take positioned changes: its rows carry their
    // row id as a column the client never sees. Its shape does not read long literals; the text
    // with the row id is made of the whole statement.
    std::vector<Tok> it;
    if (!tokenize(statement, it, f, true)) return false;
    while (!it.empty() && (it.back().t == Tok::Space || it.back().text == ";")) it.pop_back();
    size_t sel = skip(it, 0);
    if (inner.kind == Rewritten::Kind::Sql && isWord(it, sel, "select")) {
        size_t fromAt = 0, qualAt = 0;
        analyseCursorSelect(it, sel, out.shape, fromAt, qualAt);
        if (out.shape.positionable) {
            const Tok qualifier = it[qualAt];
            if (statement.size() > kLongLiteral) {
                it.clear();
                if (!tokenize(statement, it, f)) return false;
            }
            while (!it.empty() && (it.back().t == Tok::Space || it.back().text == ";")) it.pop_back();
            std::vector<Tok> withRowid(std::make_move_iterator(it.begin()),
                                       std::make_move_iterator(it.begin() + long(fromAt)));
            for (Tok k : {Tok{Tok::Punct, ","}, Tok{Tok::Space, " "}, qualifier, Tok{Tok::Punct, "."},
                          Tok{Tok::Word, "rowid"}, Tok{Tok::Space, " "}})
                withRowid.push_back(k);
            withRowid.insert(withRowid.end(), std::make_move_iterator(it.begin() + long(fromAt)),
                             std::make_move_iterator(it.end()));
            out.rowidSql = rewriteGeneral(c, std::move(withRowid));
        }
    }
    return true;
}

bool rewriteExecuteProcedure(const std::vector<Tok>& t, size_t n, Rewritten& out, Fault& f) {
    // EXECUTE PROCEDURE [owner.]name [(param = expr, ...)]
    size_t p = skip(t, n + 1);
    if (p >= t.size() || (t[p].t != Tok::Word && t[p].t != Tok::QuotedId)) {
        f = makeFault("42000", native::kSyntax, "Syntax error in EXECUTE PROCEDURE: name expected");
        return false;
    }
    out.name = identName(t[p]);
    p = skip(t, p + 1);
    if (p < t.size() && t[p].text == ".") {
        p = skip(t, p + 1);
        if (p >= t.size()) {
            f = makeFault("42000", native::kSyntax, "Syntax error in EXECUTE PROCEDURE");
            return false;
        }
        out.table = out.name;  // the owner
        out.name = identName(t[p]);
        p = skip(t, p + 1);
    }
    if (p < t.size()) {
        if (t[p].text != "(") {
            f = makeFault("42000", native::kSyntax, "Syntax error in EXECUTE PROCEDURE near '" + t[p].text + "'");
            return false;
        }
        size_t q = skip(t, p + 1);
        while (q < t.size() && t[q].text != ")") {
            if (t[q].t != Tok::Word) {
                f = makeFault("42000", native::kSyntax, "Syntax error in EXECUTE PROCEDURE: parameter name expected");
                return false;
            }
            std::string pname = lower(t[q].text);
            q = skip(t, q + 1);
            if (q >= t.size() || t[q].text != "=") {
                f = makeFault("42000", native::kSyntax, "Syntax error in EXECUTE PROCEDURE: '=' expected");
                return false;
            }
            size_t b = q + 1;
            int depth = 0;
            for (q = b; q < t.size(); ++q) {
                if (t[q].text == "(")
                    ++depth;
                else if (t[q].text == ")") {
                    if (depth == 0) break;
                    --depth;
                } else if (t[q].text == "," && depth == 0) {
                    break;
                }
            }
            out.declColumns.emplace_back(pname, join(t, b, q));
            if (q < t.size() && t[q].text == ",") q = skip(t, q + 1);
        }
        if (q >= t.size()) {
            f = makeFault("42000", native::kSyntax, "Syntax error in EXECUTE PROCEDURE: ')' expected");
            return false;
        }
    }
    out.kind = Rewritten::Kind::ExecuteProcedure;
    return true;
}

bool rewriteExecute(Conn& c, const std::vector<Tok>& t, size_t n, Rewritten& out, Fault& f) {
    if (isWord(t, n, "immediate")) return rewriteStatement(c, join(t, n + 1, t.size()), out, f);
    if (isWord(t, n, "procedure")) return rewriteExecuteProcedure(t, n, out, f);
    if (n >= t.size() || t[n].t != Tok::Word || skip(t, n + 1) < t.size()) {
        f = makeFault("42000", native::kSyntax, "Syntax error in EXECUTE");
        return false;
    }
    out.kind = Rewritten::Kind::Execute;
    out.name = lower(t[n].text);
    return true;
}

bool rewriteRollback(const std::vector<Tok>& t, size_t n, Rewritten& out, Fault& f) {
    size_t p = n;
    if (isWord(t, p, "work") || isWord(t, p, "transaction")) p = skip(t, p + 1);
    if (isWord(t, p, "to")) {
        p = skip(t, p + 1);
        if (isWord(t, p, "savepoint")) p = skip(t, p + 1);
        if (p >= t.size()) {
            f = makeFault("42000", native::kSyntax, "Syntax error in ROLLBACK TO: savepoint name expected");
            return false;
        }
        out.kind = Rewritten::Kind::RollbackTo;
        out.name = t[p].text;
        return true;
    }
    out.kind = Rewritten::Kind::Rollback;
    return true;
}

// The options a SET SESSION or SET TRANSACTION takes, separated by commas: READ ONLY or READ
// WRITE, ISOLATION LEVEL and its level; others (WITH ..., AUTHORIZATION ...) are not the
// store's concern and pass. Each option must be complete.
bool checkSessionOptions(const std::vector<Tok>& t, size_t p, const char* what, Fault& f) {
    auto refuse = [&](const std::string& why) {
        f = makeFault("42000", native::kSyntax, std::string("Syntax error in ") + what + ": " + why);
        return false;
    };
    if (p >= t.size()) return refuse("an option expected");
    while (p < t.size()) {
        if (isWord(t, p, "read")) {
            p = skip(t, p + 1);
            if (!isWord(t, p, "only") && !isWord(t, p, "write")) return refuse("READ ONLY or READ WRITE expected");
            p = skip(t, p + 1);
        } else if (isWord(t, p, "isolation")) {
            p = skip(t, p + 1);
            if (!isWord(t, p, "level")) return refuse("ISOLATION LEVEL expected");
            p = skip(t, p + 1);
            if (isWord(t, p, "read")) {
                p = skip(t, p + 1);
                if (!isWord(t, p, "committed") && !isWord(t, p, "uncommitted"))
                    return refuse("READ COMMITTED or READ UNCOMMITTED expected");
            } else if (isWord(t, p, "repeatable")) {
                p = skip(t, p + 1);
                if (!isWord(t, p, "read")) return refuse("REPEATABLE READ expected");
            } else if (!isWord(t, p, "serializable")) {
                return refuse("an isolation level expected");
            }
            p = skip(t, p + 1);
        } else {
            // Another option: up to the next comma at its level.
            if (t[p].text == ",") return refuse("an option expected before ','");
            int depth = 0;
            for (; p < t.size() && (depth > 0 || t[p].text != ","); p = skip(t, p + 1)) {
                if (t[p].text == "(") ++depth;
                if (t[p].text == ")") --depth;
            }
        }
        if (p >= t.size()) break;
        if (t[p].text != ",") return refuse("',' expected near '" + t[p].text + "'");
        p = skip(t, p + 1);
        if (p >= t.size()) return refuse("an option expected after ','");
    }
    return true;
}

bool rewriteSet(const std::vector<Tok>& t, size_t n, Rewritten& out, Fault& f) {
    if (n >= t.size()) {
        f = makeFault("42000", native::kSyntax, "Syntax error in SET: what to set expected");
        return false;
    }
    if (isWord(t, n, "autocommit")) {
        // ON or OFF, and nothing after it.
        size_t v = skip(t, n + 1);
        if ((!isWord(t, v, "on") && !isWord(t, v, "off")) || skip(t, v + 1) < t.size()) {
            f = makeFault("42000", native::kSyntax, "Syntax error in SET AUTOCOMMIT: ON or OFF expected");
            return false;
        }
        out.kind = Rewritten::Kind::SetAutocommit;
        out.flag = isWord(t, v, "on");
        return true;
    }
    // SET SESSION WITH XA_XID = 'branch' binds the session's transaction to an XA branch.
    if (isWord(t, n, "session") && isWord(t, skip(t, n + 1), "with") &&
        isWord(t, skip(t, skip(t, n + 1) + 1), "xa_xid")) {
        size_t p = skip(t, skip(t, skip(t, n + 1) + 1) + 1);
        if (p < t.size() && t[p].text == "=") p = skip(t, p + 1);
        if (p >= t.size() || t[p].t != Tok::String) {
            f = makeFault("42000", native::kSyntax, "Syntax error in SET SESSION WITH XA_XID: branch text expected");
            return false;
        }
        out.kind = Rewritten::Kind::SetXaXid;
        out.name = t[p].text.substr(1, t[p].text.size() - 2);
        return true;
    }
    if ((isWord(t, n, "session") || isWord(t, n, "transaction")) &&
        !checkSessionOptions(t, skip(t, n + 1), isWord(t, n, "session") ? "SET SESSION" : "SET TRANSACTION", f))
        return false;
    // SET LOCKMODE SESSION | ON table WHERE setting = value [, ...]
    if (isWord(t, n, "lockmode")) {
        size_t p = skip(t, n + 1);
        if (isWord(t, p, "on")) p = skip(t, p + 1);
        const size_t where = p < t.size() ? skip(t, p + 1) : p;
        if (p >= t.size() || t[p].t == Tok::Punct || !isWord(t, where, "where") ||
            skip(t, skip(t, where + 1) + 1) >= t.size()) {
            f = makeFault("42000", native::kSyntax,
                          "Syntax error in SET LOCKMODE: SESSION or ON table, then WHERE expected");
            return false;
        }
    }
    // SET SESSION READ ONLY / READ WRITE decide whether the session may change data.
    if (isWord(t, n, "session")) {
        for (size_t p = skip(t, n + 1); p < t.size(); p = skip(t, p + 1)) {
            if (isWord(t, p, "read")) {
                size_t q = skip(t, p + 1);
                if (isWord(t, q, "only") || isWord(t, q, "write")) {
                    out.kind = Rewritten::Kind::SetReadOnly;
                    out.flag = isWord(t, q, "only");
                    return true;
                }
            }
        }
    }
    // Lock modes, isolation and other settings have no counterpart in the embedded store.
    out.kind = Rewritten::Kind::Ignore;
    return true;
}

bool rewriteDropProcedure(const std::vector<Tok>& t, size_t n, Rewritten& out, Fault& f) {
    size_t p = skip(t, n + 1);
    if (p >= t.size()) {
        f = makeFault("42000", native::kSyntax, "Syntax error in DROP PROCEDURE: name expected");
        return false;
    }
    size_t q = skip(t, p + 1);
    if (q < t.size() && t[q].text == ".") p = skip(t, q + 1);
    if (p >= t.size()) {
        f = makeFault("42000", native::kSyntax, "Syntax error in DROP PROCEDURE: name expected");
        return false;
    }
    out.kind = Rewritten::Kind::DropProcedure;
    out.name = identName(t[p]);
    return true;
}

bool rewritePermit(const std::vector<Tok>& t, size_t n, const std::string& w, Rewritten& out, Fault& f) {
    // GRANT privilege [, ...] ON [TABLE | PROCEDURE] name TO grantee [, ...]
    size_t p = n;
    std::string priv;
    while (p < t.size() && !isWord(t, p, "on")) {
        if (t[p].t == Tok::Word) {
            std::string x = lower(t[p].text);
            if (x == "privileges") {
            } else if (!priv.empty() && (x == "all")) {
                priv = "all";
            } else {
                if (!priv.empty()) out.privileges.push_back(priv);
                priv = x;
            }
        } else if (t[p].text == "(") {
            while (p < t.size() && t[p].text != ")") ++p;
        }
        p = skip(t, p + 1);
    }
    if (!priv.empty()) out.privileges.push_back(priv);
    if (p >= t.size() || out.privileges.empty()) {
        f = makeFault("42000", native::kSyntax, "Syntax error in " + w + ": ON expected");
        return false;
    }
    p = skip(t, p + 1);
    out.flag = false;  // table
    if (isWord(t, p, "table"))
        p = skip(t, p + 1);
    else if (isWord(t, p, "procedure")) {
        out.flag = true;
        p = skip(t, p + 1);
    }
    if (p >= t.size() || (t[p].t != Tok::Word && t[p].t != Tok::QuotedId)) {
        f = makeFault("42000", native::kSyntax, "Syntax error in " + w + ": object name expected");
        return false;
    }
    out.table = identName(t[p]);
    p = skip(t, p + 1);
    if (p < t.size() && t[p].text == ".") {
        p = skip(t, p + 1);
        if (p >= t.size()) {
            f = makeFault("42000", native::kSyntax, "Syntax error in " + w);
            return false;
        }
        out.table = identName(t[p]);
        p = skip(t, p + 1);
    }
    if (!isWord(t, p, w == "grant" ? "to" : "from")) {
        f = makeFault("42000", native::kSyntax,
                      "Syntax error in " + w + ": " + (w == "grant" ? "TO" : "FROM") + " expected");
        return false;
    }
    for (p = skip(t, p + 1); p < t.size(); p = skip(t, p + 1)) {
        if (isWord(t, p, "with")) break;
        // USER names a user, as a name alone does; the store keeps no groups or roles, so a
        // permit for one is refused rather than recorded for a user of that name.
        const size_t name = skip(t, p + 1);
        const bool kind = name < t.size() && (t[name].t == Tok::Word || t[name].t == Tok::QuotedId);
        if (kind && (isWord(t, p, "group") || isWord(t, p, "role"))) {
            f = makeFault(
                "42000", native::kSyntax,
                "Syntax error in " + w + ": " + lower(t[p].text) + " '" + identName(t[name]) +
                    "' cannot be named; this database has no groups or roles, permits name PUBLIC or its users");
            return false;
        }
        if (kind && isWord(t, p, "user")) continue;
        if (t[p].t == Tok::Word || t[p].t == Tok::QuotedId) out.grantees.push_back(identName(t[p]));
    }
    if (out.grantees.empty()) {
        f = makeFault("42000", native::kSyntax, "Syntax error in " + w + ": grantee expected");
        return false;
    }
    out.kind = w == "grant" ? Rewritten::Kind::Grant : Rewritten::Kind::Revoke;
    return true;
}

bool rewriteCreateIndex(Conn& c, const std::vector<Tok>& t, size_t n, Rewritten& out) {
    // Storage clauses (WITH STRUCTURE = ..., KEY = ...) mean nothing here.
    int depth = 0;
    size_t end = t.size();
    for (size_t k = n; k < t.size(); ++k) {
        if (t[k].text == "(")
            ++depth;
        else if (t[k].text == ")")
            --depth;
        else if (depth == 0 && isWord(t, k, "with")) {
            end = k;
            break;
        }
    }
    out.kind = Rewritten::Kind::Sql;
    out.sql = rewriteGeneral(c, std::vector<Tok>(t.begin(), t.begin() + long(end)));
    return true;
}

bool rewriteCreateView(Conn& c, const std::vector<Tok>& t, size_t n, Rewritten& out) {
    // The view is recorded with its owner, like a table (without declared column types).
    size_t p = skip(t, n + 1);
    if (p < t.size() && (t[p].t == Tok::Word || t[p].t == Tok::QuotedId)) {
        size_t q = skip(t, p + 1);
        if (q < t.size() && t[q].text == ".") p = skip(t, q + 1);
        if (p < t.size()) out.table = identName(t[p]);
    }
    out.kind = Rewritten::Kind::CreateTable;
    out.sql = rewriteGeneral(c, t);
    return true;
}

bool rewriteDropTable(Conn& c, const std::vector<Tok>& t, size_t n, Rewritten& out) {
    size_t p = skip(t, n + 1);
    if (isWord(t, p, "if")) p = skip(t, skip(t, p + 1) + 1);
    if (p < t.size()) {
        size_t q = skip(t, p + 1);
        if (q < t.size() && t[q].text == ".") p = skip(t, q + 1);
        if (p < t.size()) out.table = identName(t[p]);
    }
    out.kind = Rewritten::Kind::DropTable;
    out.sql = rewriteGeneral(c, t);
    return true;
}

// A server of the family has no RETURNING clause: an INSERT, UPDATE or DELETE (also after WITH)
// that asks for its rows back is refused, rather than run as a query whose rows nobody reads.
bool refuseReturning(const std::vector<Tok>& t, size_t first, Fault& f) {
    if (!isWord(t, first, "insert") && !isWord(t, first, "update") && !isWord(t, first, "delete") &&
        !isWord(t, first, "with"))
        return true;
    int depth = 0;
    for (size_t i = first; i < t.size(); ++i) {
        if (t[i].t == Tok::Punct && t[i].text == "(") ++depth;
        if (t[i].t == Tok::Punct && t[i].text == ")" && depth > 0) --depth;
        if (depth == 0 && isWord(t, i, "returning")) {
            f = makeFault("42000", native::kSyntax,
                          "Syntax error on 'returning': the statement has no RETURNING clause");
            return false;
        }
    }
    return true;
}

}  // namespace

}  // namespace dialect

namespace {

// Enough for the statements of a few applications' transactions.
constexpr size_t kKeptRewrites = 256;
// A longer text (a large literal) is rewritten each time: kept, it and its rewrite would hold
// the text twice more for the session's life.
constexpr size_t kKeptRewriteText = 64 * 1024;

bool rewriteOne(Conn& c, std::string_view text, Rewritten& out, Fault& f) {
    std::vector<Tok> t;
    if (!tokenize(text, t, f) || !rewriteIntervalLiterals(t, f) || !checkCasts(c, t, f)) return false;
    TypeScope scope(c, t);
    if (!checkNameCase(c, t, f) || !checkTidAssignment(c, t, f)) return false;
    // Trailing semicolons and blanks are not part of the statement.
    while (!t.empty() && (t.back().t == Tok::Space || t.back().text == ";")) t.pop_back();
    normaliseQueries(t);
    if (!checkQueryForms(t, f) || !checkGrouping(c, t, f) || !checkCompoundKinds(c, t, f)) return false;
    rewriteRowLimits(t);
    rewriteSubstringFrom(t);
    size_t i = skip(t, 0);
    if (i >= t.size()) {
        f = makeFault("42000", native::kSyntax, "Syntax error: empty statement");
        return false;
    }
    out = Rewritten{};
    std::string w = t[i].t == Tok::Word ? lower(t[i].text) : std::string();
    size_t n = skip(t, i + 1);
    if (w == "prepare") return rewritePrepare(c, text, t, n, out, f);
    if (w == "execute") return rewriteExecute(c, t, n, out, f);
    if (w == "commit") {
        out.kind = Rewritten::Kind::Commit;
        return true;
    }
    if (w == "rollback" || w == "abort") return rewriteRollback(t, n, out, f);
    if (w == "savepoint") {
        if (n >= t.size() || (t[n].t != Tok::Word && t[n].t != Tok::Number)) {
            f = makeFault("42000", native::kSyntax, "Syntax error in SAVEPOINT: name expected");
            return false;
        }
        out.kind = Rewritten::Kind::Savepoint;
        out.name = t[n].text;
        return true;
    }
    if (w == "set") return rewriteSet(t, n, out, f);
    // SQLite's temporary and virtual tables, views and triggers: a server knows no such
    // statements (its temporary tables are declared, DECLARE GLOBAL TEMPORARY TABLE).
    if (w == "create" && (isWord(t, n, "temp") || isWord(t, n, "temporary") || isWord(t, n, "virtual"))) {
        f = makeFault("42000", native::kSyntax, "Syntax error in CREATE on '" + t[n].text + "'");
        return false;
    }
    if (w == "create" && isWord(t, n, "table")) return rewriteCreateTable(c, t, n + 1, out, f);
    if (w == "alter" && isWord(t, n, "table")) {
        bool handled = false;
        if (!rewriteAlterTable(c, t, n + 1, out, handled, f)) return false;
        if (handled) return true;
    }
    if (w == "create" && isWord(t, n, "procedure")) {
        out.kind = Rewritten::Kind::CreateProcedure;
        out.sql = std::string(text);
        return true;
    }
    if (w == "drop" && isWord(t, n, "procedure")) return rewriteDropProcedure(t, n, out, f);
    if (w == "grant" || w == "revoke") return rewritePermit(t, n, w, out, f);
    if (w == "create" && (isWord(t, n, "index") || (isWord(t, n, "unique") && isWord(t, skip(t, n + 1), "index"))))
        return rewriteCreateIndex(c, t, n, out);
    if (w == "modify" || w == "comment" || (w == "create" && isWord(t, n, "statistics"))) {
        out.kind = Rewritten::Kind::Ignore;
        return true;
    }
    if (w == "create" && isWord(t, n, "view")) return rewriteCreateView(c, t, n, out);
    if (w == "drop" && (isWord(t, n, "table") || isWord(t, n, "view"))) return rewriteDropTable(c, t, n, out);
    if (w == "update" || w == "delete") {
        bool found = false;
        if (!rewritePositioned(c, t, i, out, found, f)) return false;
        if (found) return true;
    }
    if (c.settings.strictOrderBy && !checkOrderBy(t, f)) return false;
    if (!refuseReturning(t, i, f)) return false;
    out.kind = Rewritten::Kind::Sql;
    // SQLite takes a marker where these statements take a value (not in a definition: a
    // default, a view, a trigger).
    if (c.holdLiterals && (w == "select" || w == "insert" || w == "update" || w == "delete")) {
        auto held = std::make_shared<BoundLiterals>();
        struct Holding {
            Conn& c;
            ~Holding() { c.heldLiterals = nullptr; }
        } holding{c};
        c.heldLiterals = held.get();
        out.sql = rewriteGeneral(c, std::move(t));
        if (!held->empty()) out.literals = std::move(held);
        return true;
    }
    out.sql = rewriteGeneral(c, std::move(t));
    return true;
}

}  // namespace

bool rewriteStatement(Conn& c, std::string_view text, Rewritten& out, Fault& f, bool holdLiterals) {
    // A PREPARE's or EXECUTE IMMEDIATE's statement is rewritten for the same caller.
    struct Asked {
        Conn& c;
        bool before;
        ~Asked() { c.holdLiterals = before; }
    } asked{c, c.holdLiterals};
    c.holdLiterals = c.holdLiterals || holdLiterals;
    // The rewrite of a plain statement, or of its PREPARE, depends on its text, on the schema
    // (the declared types it looks up) and on the session's segment length alone: it is kept
    // until one of them changes, so that a statement prepared again after every commit is not
    // rewritten and looked up again. The catalog views are made in the session's temporary
    // schema, which the version does not follow: a text that names them is rewritten each time.
    int64_t version = 0;
    const bool versioned = schemaVersion(c, version);
    if (versioned) {
        if (auto it = c.rewrites.find(text); it != c.rewrites.end()) {
            if (it->second->schemaVersion == version && it->second->maxSegment == c.maxSegment) {
                out = it->second->r;
                return true;
            }
            c.rewrites.erase(it);
        }
    }
    const bool keepable = versioned && text.size() <= kKeptRewriteText && !mentionsCatalog(text);
    std::string outer = std::move(c.refusedExpression);
    c.refusedExpression.clear();
    // The checks read the schema under the version just read, without a look of their own.
    struct VersionScope {
        Conn& c;
        int64_t outer;
        ~VersionScope() { c.rewriteVersion = outer; }
    } versionScope{c, c.rewriteVersion};
    c.rewriteVersion = versioned ? version : -1;
    bool ok = rewriteOne(c, text, out, f);
    if (ok && !c.refusedExpression.empty()) {
        f = makeFault("42000", native::kSyntax, "Syntax error: " + c.refusedExpression);
        ok = false;
    }
    c.refusedExpression = std::move(outer);
    if (ok && keepable && !out.positioned.present &&
        (out.kind == Rewritten::Kind::Sql || out.kind == Rewritten::Kind::Prepare)) {
        if (c.rewrites.size() >= kKeptRewrites) c.rewrites.clear();
        c.rewrites.emplace(std::string(text), std::make_unique<KeptRewrite>(KeptRewrite{out, version, c.maxSegment}));
    }
    return ok;
}

}  // namespace iiapi
