// A parameter array's rows into a table whose only triggers are the engine's stored-form ones,
// run without them. SQLite opens a statement journal for every statement on a table with a
// trigger and runs the trigger's program in a frame of its own, even when its WHEN is false: a
// settled row (every value bound in its stored form) pays that to be told nothing. With the
// session's triggers off (SQLITE_DBCONFIG_ENABLE_TRIGGER: temporary triggers still fire) a
// statement compiled then has none; the plan made sure the table has no trigger but its own.
// A row the plan cannot settle turns them on again before it runs, for the rest of the array.
// Where the plan mirrors every CHECK of the table, that statement is compiled without them too
// (each costs SQLite a few hundred instructions a row whatever it tests): a row runs by it only
// when the mirror shows each of its values passes them, and any other one meets them.
#include "iiapi/internal.h"

namespace iiapi {

namespace {

bool triggersOn(sqlite3* db) {
    int on = 0;
    return sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &on) == SQLITE_OK && on == 1;
}

// Compiled by the legacy interface, as the plan's own: a change of the schema fails its step.
sqlite3_stmt* compileKept(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

// SQLite reads PRAGMA ignore_check_constraints while it compiles the pragma (its run only
// expires every statement): compiled and finalised unrun, the pragma sets what the compiles
// after it generate and leaves every compiled statement as it is. True once it surely took.
bool checksFlag(sqlite3* db, bool ignore) {
    SqliteStatement st;
    return st.prepare(db, ignore ? "PRAGMA ignore_check_constraints = 1" : "PRAGMA ignore_check_constraints = 0") ==
           SQLITE_OK;
}

// The checks back for every compile after it; false when the pragma failed every time (out of
// memory): it is tried again when the triggers come back.
bool checksBack(sqlite3* db) {
    for (int tries = 0; tries < 3; ++tries)
        if (checksFlag(db, false)) return true;
    return false;
}

// The plan's statement without triggers, and without the table's checks where the plan mirrors
// them; null when the pragma could not be relied on.
sqlite3_stmt* compileTriggerless(StatementCache::Triggerless& t, sqlite3* db, const StoredFormInsert& plan) {
    if (!plan.checksMirrored) return compileKept(db, plan.sql);
    const bool ignored = checksFlag(db, true);
    SqliteStatement st(ignored ? compileKept(db, plan.sql) : nullptr);
    // Whatever the first pragma did, the flag is cleared before anything else compiles.
    if (!checksBack(db)) {
        t.checksFlagLeft = true;
        return nullptr;
    }
    t.checksIgnored = ignored && st;
    return st.release();
}

// Whether the file's schema is still the one the plan read.
bool planCurrent(Conn& c, const StoredFormInsert& plan) {
    int64_t now = -1;
    return plan.schemaVersion >= 0 && schemaVersion(c, now) && now == plan.schemaVersion;
}

}  // namespace

ArrayRows::ArrayRows(Conn& c) : c_(c) {
    auto& t = c.cache.triggerless;
    t.array = true;
    t.tried = false;
}

ArrayRows::~ArrayRows() {
    meetTriggers(c_);
    c_.cache.triggerless.array = false;
}

sqlite3_stmt* triggerlessStatement(Conn& c, StoredFormInsert& plan) {
    auto& t = c.cache.triggerless;
    if (t.st) {
        if (t.plan == &plan) return t.st.get();
        // Another plan's row: with the triggers.
        meetTriggers(c);
        return nullptr;
    }
    if (!t.array || t.tried || !plan.settles || !plan.st || !c.db || t.checksFlagLeft) return nullptr;
    // Read before the switch: a statement compiled after it fails its step on any other schema.
    if (!planCurrent(c, plan) || !triggersOn(c.db)) return nullptr;
    t.tried = true;
    if (sqlite3_db_config(c.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK) return nullptr;
    t.db = c.db;
    t.plan = &plan;
    t.st.reset(compileTriggerless(t, c.db, plan));
    if (!t.st || sqlite3_bind_parameter_count(t.st.get()) != sqlite3_bind_parameter_count(plan.st.get())) {
        endTriggerless(c);
        return nullptr;
    }
    return t.st.get();
}

void dropTriggerless(StatementCache& k) {
    auto& t = k.triggerless;
    if (!t.db) return;
    t.st.reset();
    t.plan = nullptr;
    t.checksIgnored = false;
    sqlite3_db_config(t.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    // Kept while the checks' flag is in doubt, to be cleared at the next way out.
    if (t.checksFlagLeft) t.checksFlagLeft = !checksBack(t.db);
    if (!t.checksFlagLeft) t.db = nullptr;
}

bool endTriggerless(Conn& c) {
    auto& t = c.cache.triggerless;
    StoredFormInsert* plan = t.plan;
    if (!t.db) return true;
    dropTriggerless(c.cache);
    if (!plan) return true;
    // The switch expired the plan's statement too: compiled again, on the plan's schema only.
    plan->st.reset(planCurrent(c, *plan) ? compileKept(c.db, plan->sql) : nullptr);
    return static_cast<bool>(plan->st);
}

void meetTriggers(Conn& c) {
    StoredFormInsert* const plan = c.cache.triggerless.plan;
    if (!endTriggerless(c)) forgetStoredFormInsert(c, plan);
}

}  // namespace iiapi
