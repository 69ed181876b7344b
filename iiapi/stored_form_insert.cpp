// The plan of an INSERT of markers alone into a table made by the engine: which of its values the
// engine binds in their column's stored form, so that the table's triggers find nothing to change
// (a trigger that changes a row writes it twice). A value is the same stored either way; the plan
// is made only where nothing but those triggers could see it before they change it.
#include "iiapi/dialect.h"

#include <algorithm>
#include <atomic>

namespace iiapi {

namespace {

using namespace dialect;

// Plans kept per session: a program inserts into a few tables at a time.
constexpr size_t kStoredFormPlans = 16;

std::atomic<uint64_t> gPlansGone{1};

// One statement of the plan's reading of the schema, with a text for its first marker.
class Reading {
public:
    Reading(sqlite3* db, const char* sql, const std::string& arg) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st_);
            st_ = nullptr;
            return;
        }
        sqlite3_bind_text(st_, 1, arg.c_str(), int(arg.size()), SQLITE_TRANSIENT);
    }
    ~Reading() { sqlite3_finalize(st_); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    bool ok() const { return st_ != nullptr; }
    bool next() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
    std::string text(int col) const {
        const unsigned char* t = sqlite3_column_text(st_, col);
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }
    int64_t number(int col) const { return sqlite3_column_int64(st_, col); }

private:
    sqlite3_stmt* st_ = nullptr;
};

// INSERT INTO table [(columns)] VALUES (?, ...): the table's name and the columns named (none:
// every column), and the count of markers.
bool insertOfMarkers(const std::vector<Tok>& t, std::string& table, std::vector<std::string>& columns,
                     size_t& markers) {
    size_t i = skip(t, 0);
    if (!isWord(t, i, "insert")) return false;
    i = skip(t, i + 1);
    if (!isWord(t, i, "into")) return false;
    i = skip(t, i + 1);
    if (i >= t.size() || (t[i].t != Tok::Word && t[i].t != Tok::QuotedId)) return false;
    table = identName(t[i]);
    i = skip(t, i + 1);
    if (i < t.size() && t[i].text == "(") {
        for (;;) {
            i = skip(t, i + 1);
            if (i >= t.size() || (t[i].t != Tok::Word && t[i].t != Tok::QuotedId)) return false;
            columns.push_back(identName(t[i]));
            i = skip(t, i + 1);
            if (i >= t.size()) return false;
            if (t[i].text == ")") break;
            if (t[i].text != ",") return false;
        }
        i = skip(t, i + 1);
    }
    if (!isWord(t, i, "values")) return false;
    i = skip(t, i + 1);
    if (i >= t.size() || t[i].text != "(") return false;
    markers = 0;
    for (;;) {
        i = skip(t, i + 1);
        if (i >= t.size() || t[i].t != Tok::Param || t[i].text != "?") return false;
        ++markers;
        i = skip(t, i + 1);
        if (i >= t.size()) return false;
        if (t[i].text == ")") break;
        if (t[i].text != ",") return false;
    }
    for (i = skip(t, i + 1); i < t.size(); i = skip(t, i + 1))
        if (t[i].text != ";") return false;
    return true;
}

// The words and quoted names of an SQLite definition (the dialect's tokens check literals the store
// takes, such as 9e999).
struct DefinitionWord {
    bool quoted = false;
    std::string text;  // a quoted name without its quotes
};
std::vector<DefinitionWord> definitionWords(std::string_view s) {
    std::vector<DefinitionWord> out;
    auto wordChar = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
               ch == '$' || static_cast<unsigned char>(ch) >= 0x80;
    };
    for (size_t i = 0; i < s.size();) {
        const char ch = s[i];
        if (ch == '\'' || ch == '"' || ch == '`' || ch == '[') {
            const char close = ch == '[' ? ']' : ch;
            std::string text;
            size_t j = i + 1;
            for (; j < s.size(); ++j) {
                if (s[j] != close) {
                    text += s[j];
                } else if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                    text += close;
                    ++j;
                } else {
                    break;
                }
            }
            if (ch != '\'') out.push_back({true, std::move(text)});
            i = j + 1;
        } else if (wordChar(ch)) {
            size_t j = i;
            while (j < s.size() && wordChar(s[j])) ++j;
            if (!(ch >= '0' && ch <= '9')) out.push_back({false, std::string(s.substr(i, j - i))});
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// Whether the table's definition lets a value be stored in its stored form at once: no CHECK but
// the engine's own column checks (which find the same in either form), no conflict clause (one
// that ignores or replaces rows would act on the value as it came), a table with row ids.
bool plainDefinition(const std::string& sql) {
    const std::vector<DefinitionWord> w = definitionWords(sql);
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i].quoted) continue;
        const std::string word = lower(w[i].text);
        if (word == "conflict" || word == "without") return false;
        if (word != "check") continue;
        if (i < 2 || !w[i - 1].quoted || w[i - 2].quoted || lower(w[i - 2].text) != "constraint") return false;
        bool own = false;
        for (const char* prefix : {kFitCheckPrefix, kNumberCheckPrefix, kRangeCheckPrefix})
            own = own || w[i - 1].text.starts_with(prefix);
        if (!own) return false;
    }
    return true;
}

// Whether the table's CHECKs are its columns' own checks and nothing else, each to the byte as
// this engine makes them for the column's recorded type (a table made by an earlier version,
// whose checks differ, or a check of the user's, even under an engine's name, is not), and
// every column with checks takes a marker's value (a default is not looked at); mirrors then
// holds what they let through, per marker.
bool mirrorChecks(Conn& c, const std::string& table, const std::string& tableSql,
                  const std::vector<std::pair<std::string, std::string>>& columns,
                  const std::vector<const std::pair<std::string, std::string>*>& targets,
                  std::vector<CheckMirror>& mirrors) {
    std::vector<std::pair<std::string, std::string>> recorded;  // column, Ingres type
    {
        Reading r(c.db, "SELECT column_name, ingres_type FROM main.iiapi_columns WHERE table_name = ?1 COLLATE NOCASE",
                  table);
        if (!r.ok()) return false;
        while (r.next()) recorded.emplace_back(r.text(0), r.text(1));
    }
    mirrors.assign(targets.size(), CheckMirror());
    std::string rest = tableSql;
    for (const auto& col : columns) {
        auto it = std::find_if(recorded.begin(), recorded.end(),
                               [&](auto& rec) { return lower(rec.first) == lower(col.first); });
        IngType type;
        if (it == recorded.end() || !parseTypeText(it->second, type, c.maxSegment)) return false;
        // The column as CREATE TABLE named it: a name in lower case as it is, any other quoted.
        std::string made = storeChecks(col.first, col.first, type);
        if (made.empty()) continue;
        size_t at = rest.find(made);
        if (at == std::string::npos) {
            made = storeChecks(col.first, quotedName(col.first), type);
            at = rest.find(made);
        }
        if (at == std::string::npos) return false;
        rest.erase(at, made.size());
        const auto target = std::find(targets.begin(), targets.end(), &col);
        if (target == targets.end()) return false;
        mirrors[size_t(target - targets.begin())] = checkMirror(type, col.second);
    }
    for (const DefinitionWord& w : definitionWords(rest))
        if (!w.quoted && lower(w.text) == "check") return false;
    return true;
}

// The columns the insert trigger's UPDATE sets, with their types as the trigger treats them
// (integers and fixed-length strings by kind alone), and the table as the trigger names it.
bool keptColumns(const std::string& trigger, std::vector<std::pair<std::string, IngType>>& kept,
                 std::string& tableText) {
    std::vector<Tok> t;
    Fault ignored;
    if (!tokenize(trigger, t, ignored)) return false;
    size_t i = 0;
    while (i < t.size() && !wordIs(t[i], "on")) ++i;
    i = skip(t, i + 1);
    if (i >= t.size()) return false;
    tableText = t[i].text;
    while (i < t.size() && !wordIs(t[i], "update")) ++i;
    while (i < t.size() && !wordIs(t[i], "set")) ++i;
    if (i >= t.size()) return false;
    for (;;) {
        i = skip(t, i + 1);
        if (i >= t.size() || (t[i].t != Tok::Word && t[i].t != Tok::QuotedId)) return false;
        const std::string name = t[i].text;
        i = skip(t, i + 1);
        if (i >= t.size() || t[i].text != "=") return false;
        i = skip(t, i + 1);
        if (i >= t.size()) return false;
        IngType ty;
        const size_t first = i;
        std::string decl;
        int depth = 0;
        for (; i < t.size(); ++i) {
            if (t[i].text == "(") ++depth;
            if (t[i].text == ")") --depth;
            if (depth == 0 && (t[i].text == "," || wordIs(t[i], "where"))) break;
            if (t[i].t == Tok::String && decl.empty() && t[i].text.size() >= 2) {
                const std::string& q = t[i].text;
                for (size_t k = 1; k + 1 < q.size(); ++k) {
                    decl += q[k];
                    if (q[k] == '\'') ++k;  // a doubled quote
                }
            }
        }
        if (i >= t.size()) return false;
        if (wordIs(t[first], "cast")) {
            ty.type = IIAPI_INT_TYPE;
        } else if (wordIs(t[first], "rtrim")) {
            ty.type = IIAPI_CHA_TYPE;
        } else if (wordIs(t[first], "ii_cast")) {
            // As ii_cast reads its type.
            if (!parseTypeText(decl, ty, 32000)) return false;
            ty.decl = decl;
        } else {
            return false;
        }
        kept.emplace_back(name, ty);
        if (t[i].text != ",") return true;
    }
}

// The plan of the statement: st null when its values go as they come.
std::unique_ptr<StoredFormInsert> makePlan(Conn& c, const std::string& sql) {
    auto plan = std::make_unique<StoredFormInsert>();
    plan->sql = sql;
    std::vector<Tok> t;
    Fault ignored;
    std::string table;
    std::vector<std::string> named;
    size_t markers = 0;
    if (!tokenize(sql, t, ignored) || !insertOfMarkers(t, table, named, markers)) return plan;
    // The table, its triggers (the engine's two alone) and its indexes (none on an expression or
    // part of the rows: what they index could tell the two forms apart).
    std::string tableSql, inSql, upSql, tidsSql;
    const std::string in = "ii_dates_in_" + table, up = "ii_dates_up_" + table, tids = "ii_tids_" + table;
    {
        Reading r(c.db, "SELECT type, name, sql FROM main.sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE", table);
        if (!r.ok()) return plan;
        while (r.next()) {
            const std::string type = r.text(0), name = r.text(1);
            if (type == "table" && tableSql.empty())
                tableSql = r.text(2);
            else if (type == "trigger" && name == in && inSql.empty())
                inSql = r.text(2);
            else if (type == "trigger" && name == up && upSql.empty())
                upSql = r.text(2);
            else if (type == "trigger" && name == tids && tidsSql.empty())
                tidsSql = r.text(2);
            else if (type != "index")
                return plan;
        }
    }
    if (tableSql.empty() || inSql.empty() || upSql.empty() || !plainDefinition(tableSql)) return plan;
    // A temporary table of the name takes the rows; a temporary trigger sees them.
    {
        Reading r(c.db, "SELECT 1 FROM temp.sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE", table);
        if (!r.ok() || r.next()) return plan;
    }
    {
        Reading r(c.db,
                  "SELECT 1 FROM pragma_index_list(?1, 'main') l WHERE l.partial OR EXISTS (SELECT 1 FROM "
                  "pragma_index_xinfo(l.name, 'main') x WHERE x.cid = -2)",
                  table);
        if (!r.ok() || r.next()) return plan;
    }
    // A key other tables refer to: a change of it by the trigger would reach their rows.
    {
        Reading r(c.db,
                  "SELECT 1 FROM main.sqlite_master m, pragma_foreign_key_list(m.name, 'main') k WHERE m.type = "
                  "'table' AND k.\"table\" = ?1 COLLATE NOCASE",
                  table);
        if (!r.ok() || r.next()) return plan;
    }
    // The triggers must be the ones the engine makes for the columns they set, to the byte.
    std::vector<std::pair<std::string, IngType>> kept;
    std::string tableText;
    if (!keptColumns(inSql, kept, tableText)) return plan;
    const std::vector<std::string> made = storedFormTriggers(table, tableText, kept);
    const bool settles = made.size() == 4 && made[2] == inSql && made[3] == upSql;
    if (!settles) {
        // A table made before the triggers tested ii_settled.
        const std::vector<std::string> before = storedFormTriggers(table, tableText, kept, false);
        if (before.size() != 4 || before[2] != inSql || before[3] != upSql) return plan;
    }
    // The delete trigger that keeps row ids never given twice fires on no insert (the store keeps
    // its text without IF NOT EXISTS).
    if (!tidsSql.empty()) {
        std::string tidsMade = tidKeepingStatements(table, tableText)[1];
        const std::string_view ifNot = "IF NOT EXISTS ";
        if (const size_t at = tidsMade.find(ifNot); at != std::string::npos) tidsMade.erase(at, ifNot.size());
        if (tidsSql != tidsMade) return plan;
    }
    // The columns the values go to, and their affinities.
    std::vector<std::pair<std::string, std::string>> columns;  // name, declared SQLite type
    {
        Reading r(c.db, "SELECT name, type, hidden FROM pragma_table_xinfo(?1, 'main')", table);
        if (!r.ok()) return plan;
        while (r.next()) {
            if (r.number(2) != 0) return plan;
            columns.emplace_back(r.text(0), r.text(1));
        }
    }
    std::vector<const std::pair<std::string, std::string>*> targets;
    if (named.empty()) {
        for (auto& col : columns) targets.push_back(&col);
    } else {
        for (auto& name : named) {
            auto it = std::find_if(columns.begin(), columns.end(),
                                   [&](auto& col) { return lower(name) == lower(col.first); });
            if (it == columns.end()) return plan;
            for (auto* seen : targets)
                if (seen == &*it) return plan;
            targets.push_back(&*it);
        }
    }
    if (targets.size() != markers) return plan;
    std::vector<IngType> forms(markers);
    std::vector<uint8_t> numbers(markers, 0);
    bool any = false;
    size_t keptTaken = 0;
    for (size_t k = 0; k < markers; ++k) {
        forms[k].type = 0;
        for (auto& [text, type] : kept) {
            Tok tok{text.size() > 0 && text[0] == '"' ? Tok::QuotedId : Tok::Word, text};
            if (lower(identName(tok)) != lower(targets[k]->first)) continue;
            ++keptTaken;
            if (type.type == IIAPI_INT_TYPE || type.type == IIAPI_MNY_TYPE) {
                numbers[k] = 1;
                break;
            }
            // The trigger reads the value as the column's text affinity left it.
            if (lower(targets[k]->second) != "text") return plan;
            forms[k] = type;
            any = true;
            break;
        }
    }
    if (!any) return plan;
    // Compiled by the legacy interface: a change of the schema fails its next step rather than
    // compiling it again against a table the plan does not know.
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare(c.db, sql.c_str(), int(sql.size()), &st, &tail) != SQLITE_OK || !st ||
        sqlite3_bind_parameter_count(st) != int(markers)) {
        sqlite3_finalize(st);
        return plan;
    }
    plan->st.reset(st);
    if (!schemaVersion(c, plan->schemaVersion)) plan->schemaVersion = -1;
    plan->forms = std::move(forms);
    plan->numbers = std::move(numbers);
    // A kept column no marker names takes its default, which its triggers test.
    plan->settles = settles && keptTaken == kept.size();
    plan->checksMirrored = mirrorChecks(c, table, tableSql, columns, targets, plan->checks);
    plan->texts.resize(markers);
    return plan;
}

}  // namespace

StoredFormInsert::~StoredFormInsert() { gPlansGone.fetch_add(1, std::memory_order_relaxed); }

StoredFormInsert* storedFormInsert(Conn& c, const std::string& sql) {
    auto& plans = c.cache.storedForm;
    for (auto& p : plans)
        if (p->sql == sql) return p.get();
    // Read in one snapshot with the compile: inside the session's transaction once it has read,
    // or one of its own between statements in autocommit; never the start of a transaction's
    // snapshot.
    const bool own = sqlite3_get_autocommit(c.db) != 0;
    if (!own && sqlite3_txn_state(c.db, "main") == SQLITE_TXN_NONE) return nullptr;
    Fault ignored;
    if (own && !execSimple(c.db, "BEGIN", ignored)) return nullptr;
    std::unique_ptr<StoredFormInsert> plan = makePlan(c, sql);
    if (own) execSimple(c.db, "COMMIT", ignored);
    if (plans.size() >= kStoredFormPlans) {
        if (plans.front().get() == c.cache.triggerless.plan) dropTriggerless(c.cache);
        plans.erase(plans.begin());
    }
    plans.push_back(std::move(plan));
    return plans.back().get();
}

void forgetStoredFormInsert(Conn& c, StoredFormInsert* plan) {
    auto& plans = c.cache.storedForm;
    for (size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].get() != plan) continue;
        if (plan == c.cache.triggerless.plan) dropTriggerless(c.cache);
        plans.erase(plans.begin() + ptrdiff_t(i));
        return;
    }
}

void dropStoredFormInserts(StatementCache& k) {
    dropTriggerless(k);
    k.storedForm.clear();
}

uint64_t storedFormPlansGone() { return gPlansGone.load(std::memory_order_relaxed); }

}  // namespace iiapi
