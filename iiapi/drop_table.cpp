// DROP TABLE and DROP VIEW as the server does them: the object goes with what depends on it (the
// views over it, the referential constraints of other tables that name it), and no other
// table's rows change. SQLite would delete the rows first, running the children's ON DELETE
// actions (or refusing), and leave the views behind, broken.
#include "iiapi/dialect.h"

#include <algorithm>
#include <functional>

namespace iiapi {

namespace {

using namespace dialect;

std::vector<std::string> namesOf(sqlite3* db, const char* sql, const std::string& arg) {
    std::vector<std::string> out;
    // Finalised also when the list runs out of memory half read.
    if (SqliteStatement st; st.prepare(db, sql) == SQLITE_OK) {
        st.bindText(1, arg);
        while (st.stepRow())
            if (const unsigned char* n = sqlite3_column_text(st.get(), 0))
                out.emplace_back(reinterpret_cast<const char*>(n));
    }
    return out;
}

// The views that cannot be compiled.
std::vector<std::string> brokenViews(sqlite3* db) {
    std::vector<std::string> out;
    for (const std::string& v : namesOf(db, "SELECT name FROM main.sqlite_master WHERE type = 'view'", "")) {
        const std::string sql = "SELECT * FROM main." + quotedName(v);
        if (SqliteStatement st; st.prepare(db, sql.c_str()) != SQLITE_OK) out.push_back(v);
    }
    return out;
}

// Whether tokens [i, ...) name the table (its last name part).
bool namesTable(const std::vector<Tok>& t, size_t i, const std::string& table) {
    i = skip(t, i);
    if (i >= t.size() || (t[i].t != Tok::Word && t[i].t != Tok::QuotedId)) return false;
    size_t n = skip(t, i + 1);
    if (n < t.size() && t[n].text == ".") return namesTable(t, n + 1, table);
    return equalsLower(lower(identName(t[i])), lower(table));
}

// The end of the REFERENCES clause at t[i]: its table, columns and actions.
size_t referencesEnd(const std::vector<Tok>& t, size_t i, size_t e) {
    size_t k = skip(t, skip(t, i + 1) + 1);
    while (k < e && t[k].text == ".") k = skip(t, skip(t, k + 1) + 1);
    if (k < e && t[k].text == "(") {
        while (k < e && t[k].text != ")") ++k;
        k = skip(t, k + 1);
    }
    while (k < e) {
        if (wordIs(t[k], "on")) {
            k = skip(t, skip(t, k + 1) + 1);  // DELETE or UPDATE, then the action
            if (k < e && (wordIs(t[k], "set") || wordIs(t[k], "no"))) k = skip(t, k + 1);
            k = skip(t, k + 1);
        } else if (wordIs(t[k], "match")) {
            k = skip(t, skip(t, k + 1) + 1);
        } else if (wordIs(t[k], "deferrable") || (wordIs(t[k], "not") && isWord(t, skip(t, k + 1), "deferrable"))) {
            if (wordIs(t[k], "not")) k = skip(t, k + 1);
            k = skip(t, k + 1);
            if (isWord(t, k, "initially")) k = skip(t, skip(t, k + 1) + 1);
        } else {
            break;
        }
    }
    return std::min(k, e);
}

// The table's definition without the referential constraints naming parent.
std::string withoutReferencesTo(const std::string& sql, const std::string& parent) {
    std::vector<Tok> t;
    Fault ignored;
    if (!tokenize(sql, t, ignored)) return sql;
    size_t open = 0;
    while (open < t.size() && t[open].text != "(") ++open;
    if (open >= t.size()) return sql;
    std::vector<std::pair<size_t, size_t>> elems;
    int depth = 0;
    size_t start = open + 1, k = open + 1;
    for (; k < t.size(); ++k) {
        if (t[k].text == "(") {
            ++depth;
        } else if (t[k].text == ")") {
            if (depth-- == 0) break;
        } else if (t[k].text == "," && depth == 0) {
            elems.emplace_back(start, k);
            start = k + 1;
        }
    }
    if (k >= t.size()) return sql;
    elems.emplace_back(start, k);
    std::string body;
    for (auto [b, e] : elems) {
        std::string elem;
        bool keep = true;
        size_t from = b;
        for (size_t i = b; i < e; ++i) {
            if (!wordIs(t[i], "references") || !namesTable(t, i + 1, parent)) continue;
            const size_t first = skip(t, b);
            size_t cut = i;
            // A table constraint names its columns first: the whole element goes.
            if (wordIs(t[first], "foreign") || wordIs(t[first], "constraint")) {
                size_t p = first;
                if (wordIs(t[p], "constraint")) p = skip(t, skip(t, p + 1) + 1);
                if (wordIs(t[p], "foreign")) {
                    keep = false;
                    break;
                }
            }
            // A column's constraint, with its name when it has one.
            size_t p = prevSig(t, i);
            if (p != std::string::npos && p > b) {
                size_t q = prevSig(t, p);
                if (q != std::string::npos && q >= b && wordIs(t[q], "constraint")) cut = q;
            }
            elem += join(t, from, cut);
            from = referencesEnd(t, i, e);
            i = from - 1;
        }
        if (!keep) continue;
        elem += join(t, from, e);
        if (!body.empty()) body += ",";
        body += elem;
    }
    return join(t, 0, open + 1) + body + join(t, k, t.size());
}

}  // namespace

bool dropWithDependents(Conn& c, const std::string& object, std::vector<std::string>& views, Fault& f,
                        const std::function<bool()>& drop) {
    const std::vector<std::string> brokenBefore = brokenViews(c.db);
    // The children's constraints that name the table go first: a table definition changes
    // without its rows, as the store allows for a constraint taken away.
    const std::vector<std::string> children =
        namesOf(c.db,
                "SELECT DISTINCT m.name FROM main.sqlite_master m, pragma_foreign_key_list(m.name, 'main') k WHERE "
                "m.type = 'table' AND lower(k.\"table\") = lower(?1) AND lower(m.name) <> lower(?1)",
                object);
    if (!children.empty()) {
        std::string sql = "PRAGMA writable_schema = ON;";
        for (const std::string& child : children) {
            const std::vector<std::string> defs =
                namesOf(c.db, "SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?", child);
            if (defs.empty()) continue;
            std::string literal = "'";
            for (char ch : withoutReferencesTo(defs[0], object)) {
                literal.push_back(ch);
                if (ch == '\'') literal.push_back('\'');
            }
            std::string name = "'";
            for (char ch : child) {
                name.push_back(ch);
                if (ch == '\'') name.push_back('\'');
            }
            sql +=
                "UPDATE main.sqlite_master SET sql = " + literal + "' WHERE type = 'table' AND name = " + name + "';";
        }
        int64_t version = 0;
        if (SqliteStatement st; st.prepare(c.db, "PRAGMA main.schema_version") == SQLITE_OK && st.stepRow())
            version = st.int64(0);
        sql += "PRAGMA main.schema_version = " + std::to_string(version + 1) + "; PRAGMA writable_schema = OFF;";
        if (!execSimple(c.db, sql.c_str(), f)) {
            Fault ignored;
            execSimple(c.db, "PRAGMA writable_schema = OFF", ignored);
            return false;
        }
    }
    if (!drop()) return false;
    // The views over it (and over those) go with it.
    for (const std::string& v : brokenViews(c.db)) {
        if (std::find(brokenBefore.begin(), brokenBefore.end(), v) != brokenBefore.end()) continue;
        const std::string sql = "DROP VIEW main." + quotedName(v);
        if (!execSimple(c.db, sql.c_str(), f)) return false;
        views.push_back(v);
    }
    const std::string marks = "DELETE FROM main.iiapi_tids WHERE table_name = ?";
    if (SqliteStatement st; st.prepare(c.db, marks.c_str()) == SQLITE_OK) {
        st.bindText(1, object);
        st.step();
    }
    return true;
}

}  // namespace iiapi
