// The columns of a view and of the table a CREATE TABLE ... AS SELECT makes, as the result typing
// describes their SELECT.
#include "iiapi/dialect.h"

#include <cctype>

namespace iiapi {

using namespace dialect;

namespace dialect {

namespace {

// The SELECT of a view's definition as the store keeps it: the text after its first AS outside
// parentheses (a column list may stand before it). Empty when there is none.
std::string viewSelect(const std::string& definition) {
    std::vector<Tok> t;
    Fault f;
    if (!tokenize(definition, t, f)) return std::string();
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text == "(") ++depth;
        if (t[i].text == ")") --depth;
        if (depth == 0 && isWord(t, i, "as")) return join(t, i + 1, t.size());
    }
    return std::string();
}

int64_t schemaVersion(sqlite3* db) {
    SqliteStatement st;
    if (st.prepare(db, "PRAGMA main.schema_version") == SQLITE_OK && st.stepRow()) return st.int64(0);
    return -1;
}

// A result column's name as a column definition takes it: a plain name as the server folds it,
// any other (and one the definition would read as a keyword) quoted.
std::string columnDefinitionName(const std::string& name) {
    bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char ch : name) plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
    static const char* keywords[] = {"constraint", "primary", "unique", "foreign", "check", nullptr};
    for (const char** k = keywords; plain && *k; ++k)
        if (lower(name) == *k) plain = false;
    return plain ? lower(name) : quotedName(name);
}

}  // namespace

}  // namespace dialect

bool declareTableAs(Conn& c, const Rewritten& as, Rewritten& out, Fault& f) {
    std::vector<IngType> types;
    std::vector<std::string> names;
    {
        SqliteStatement st;
        if (st.prepare(c.db, as.sql) != SQLITE_OK) {
            f = faultFromSqlite(c.db, sqlite3_errcode(c.db));
            return false;
        }
        if (sqlite3_column_count(st.get()) == 0) {
            f = makeFault("42000", native::kSyntax, "Syntax error in CREATE TABLE: a SELECT expected after AS");
            return false;
        }
        describeColumns(c, st.get(), as.sql, types, names);
    }
    std::string columns;
    for (size_t i = 0; i < types.size(); ++i) {
        IngType check;
        std::string decl = types[i].decl;
        if (decl.empty() || !parseTypeText(decl, check, c.maxSegment)) decl = "long varchar";
        if (!columns.empty()) columns += ", ";
        columns += columnDefinitionName(names[i]) + " " + decl + (types[i].nullable ? "" : " not null");
    }
    return rewriteStatement(c, "CREATE TABLE " + as.name + " (" + columns + ")", out, f);
}

const ViewColumns* describeView(Conn& c, const std::string& view) {
    const std::string key = lower(view);
    const int64_t version = schemaVersion(c.db);
    auto known = c.viewColumns.find(key);
    if (known != c.viewColumns.end() && known->second.first == version) return &known->second.second;
    std::string definition, name;
    SqliteStatement st;
    if (st.prepare(c.db, "SELECT sql, name FROM main.sqlite_master WHERE type = 'view' AND lower(name) = ?") ==
        SQLITE_OK) {
        st.bindText(1, key);
        if (st.stepRow() && !st.isNull(0) && !st.isNull(1)) {
            definition = st.text(0);
            name = st.text(1);
        }
    }
    const std::string select = viewSelect(definition);
    if (select.empty()) return nullptr;
    ViewColumns cols;
    if (st.prepare(c.db, select) != SQLITE_OK) return nullptr;
    describeColumns(c, st.get(), select, cols.types, cols.names);
    // The view's own names: a column list in its definition renames what the SELECT gives.
    if (st.prepare(c.db, "SELECT name FROM pragma_table_info(?, 'main') ORDER BY cid") == SQLITE_OK) {
        st.bindText(1, name);
        for (size_t k = 0; k < cols.names.size() && st.stepRow(); ++k)
            if (!st.isNull(0)) cols.names[k] = st.text(0);
    }
    st.reset();
    auto& entry = c.viewColumns[key];
    entry = {version, std::move(cols)};
    return &entry.second;
}

}  // namespace iiapi
