// Row ids (tids) that are never given twice. SQLite gives a new row the table's largest row id
// plus one, so after the row with the largest one is deleted its id comes back; a cursor that
// keeps rows by tid would then reach another row. A table's delete trigger notes such a delete
// in iiapi_tids: the largest id left (below) and the largest ever given (top). No row is left
// between the two, so a row found there after an insert took an id given before: the session
// moves it above top at once. The inserts themselves cost only SQLite's update hook, which
// notes the tables a statement inserted into.
#include "iiapi/internal.h"

#include <algorithm>
#include <cstring>

namespace iiapi {

namespace {

constexpr const char* kMarks = "iiapi_tids";

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

void noteRowChange(void* data, int op, const char* schema, const char* table, sqlite3_int64 rowid) {
    KeptTids& k = static_cast<OpenDatabase*>(data)->tids;
    // The table of the last insert again: the name SQLite keeps it under until a compile (which
    // may follow a change of the schema) forgets it.
    if (table != k.lastName || op != SQLITE_INSERT) {
        if (std::strcmp(schema, "main") != 0) return;
        if (table[0] == 'i' && std::strcmp(table, kMarks) == 0) {
            k.marksRead = false;
            k.marksTouched = true;
            return;
        }
        if (op != SQLITE_INSERT) return;
        k.last = 0;
        while (k.last < k.inserted.size() && k.inserted[k.last].table != table) ++k.last;
        if (k.last == k.inserted.size()) k.inserted.push_back({table, 0, 0, false});
        k.lastName = table;
    }
    KeptTids::Inserted& e = k.inserted[k.last];
    if (!e.any) {
        e.any = k.pending = true;
        e.low = e.high = rowid;
        return;
    }
    e.low = std::min<int64_t>(e.low, rowid);
    e.high = std::max<int64_t>(e.high, rowid);
}

// A transaction's end: what another session commits next may mark tables. The marks read stay
// while no other connection commits (PRAGMA data_version says); a transaction that changed them
// reads them again, as does one rolled back (it may have read its own marks it took back).
int endOfTransaction(void* data) {
    KeptTids& k = static_cast<OpenDatabase*>(data)->tids;
    if (k.marksTouched) k.marksRead = false;
    k.settledCommitted = k.settledHere && !k.marksTouched;
    k.settledHere = false;
    k.marksTouched = false;
    k.marksCheck = true;
    ++k.ends;
    return 0;
}
void endOfTransactionRolledBack(void* data) {
    KeptTids& k = static_cast<OpenDatabase*>(data)->tids;
    k.marksRead = k.marksTouched = false;
    k.settledHere = k.settledCommitted = false;
    ++k.ends;
}

int64_t dataVersion(Conn& c) {
    sqlite3_stmt* st = keptStatement(c, c.cache.dataVersion, "PRAGMA main.data_version");
    if (!st) return -1;
    const int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_reset(st);
    return v;
}

// The pager's count moves with every commit it sees, its own and (once a read transaction has
// begun after them) every other connection's. Read only inside a transaction: a count read
// before one begins has not yet seen what others committed.
bool samePagerVersion(Conn& c, const KeptTids& k) {
    if (!k.pagerVersionKept || sqlite3_txn_state(c.db, "main") == SQLITE_TXN_NONE) return false;
    unsigned int now = 0;
    return sqlite3_file_control(c.db, nullptr, SQLITE_FCNTL_DATA_VERSION, &now) == SQLITE_OK && now == k.pagerVersion;
}

bool readMarks(sqlite3* db, KeptTids& k) {
    k.marks.clear();
    SqliteStatement st;
    const std::string sql = std::string("SELECT table_name, below, top FROM main.") + kMarks;
    // No table has lost its last row yet.
    if (st.prepare(db, sql.c_str()) != SQLITE_OK) return true;
    int rc;
    // The statement goes also when the list runs out of memory: left half read, it would keep the
    // session's read transaction.
    while ((rc = st.step()) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(st.get(), 0);
        if (name) k.marks.push_back({reinterpret_cast<const char*>(name), st.int64(1), st.int64(2)});
    }
    return rc == SQLITE_DONE;
}

}  // namespace

std::vector<std::string> tidKeepingStatements(const std::string& table, const std::string& tableText) {
    const std::string left = "ifnull((SELECT max(rowid) FROM " + tableText + "), 0)";
    return {std::string("CREATE TABLE IF NOT EXISTS main.") + kMarks +
                " (table_name TEXT PRIMARY KEY, below INTEGER NOT NULL, top INTEGER NOT NULL)",
            "CREATE TRIGGER IF NOT EXISTS " + quotedName("ii_tids_" + table) + " AFTER DELETE ON " + tableText +
                " WHEN OLD.rowid > " + left + " BEGIN INSERT INTO " + kMarks + " VALUES (" + quotedText(table) + ", " +
                left +
                ", OLD.rowid) ON CONFLICT (table_name) DO UPDATE SET below = min(below, excluded.below), top = "
                "max(top, excluded.top); END"};
}

void watchTids(OpenDatabase& od) {
    sqlite3_update_hook(od.db, noteRowChange, &od);
    sqlite3_commit_hook(od.db, endOfTransaction, &od);
    sqlite3_rollback_hook(od.db, endOfTransactionRolledBack, &od);
}

void noteDeletingFrom(OpenDatabase& od, const char* table) {
    if (!table || std::strncmp(table, "sqlite_", 7) == 0 || std::strncmp(table, "iiapi_", 6) == 0) return;
    for (const std::string& t : od.tids.watched)
        if (t == table) return;
    od.tids.watched.emplace_back(table);
    od.tids.unchecked = true;
}

bool watchDeletes(Conn& c, Fault& f) {
    KeptTids& k = c.open->tids;
    if (!k.unchecked) return true;
    k.unchecked = false;
    // Tables made before their ids were kept get their trigger before the first delete from them;
    // not one whose INTEGER PRIMARY KEY is its row id (a file SQLite made): its ids are the keys
    // the application gives.
    for (; k.checked < k.watched.size(); ++k.checked) {
        const std::string& t = k.watched[k.checked];
        bool plain = false;
        if (SqliteStatement st;
            st.prepare(c.db,
                       "SELECT 1 FROM main.sqlite_master m WHERE m.type = 'table' AND m.name = ?1 AND NOT "
                       "EXISTS (SELECT 1 FROM pragma_table_list(?1) l WHERE l.wr AND l.schema = 'main') AND "
                       "NOT EXISTS (SELECT 1 FROM main.sqlite_master g WHERE g.type = 'trigger' AND g.name = "
                       "'ii_tids_' || ?1) AND NOT ((SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0) "
                       "= 1 AND EXISTS (SELECT 1 FROM pragma_table_info(?1) WHERE pk > 0 AND upper(type) = "
                       "'INTEGER'))") == SQLITE_OK) {
            st.bindText(1, t);
            plain = st.stepRow();
        }
        if (!plain) continue;
        for (const std::string& sql : tidKeepingStatements(t, quotedName(t)))
            if (!execSimple(c.db, sql.c_str(), f)) return false;
    }
    return true;
}

bool settleTids(Conn& c, Fault& f) {
    KeptTids& k = c.open->tids;
    if (!k.pending) return true;
    k.pending = false;
    // Within a transaction that writes no other session changes the marks (this one's deletes
    // write them through the update hook); after a transaction's end they hold while no other
    // connection has committed.
    if (k.marksRead && k.marksCheck && !samePagerVersion(c, k))
        k.marksRead = k.marksVersion >= 0 && dataVersion(c) == k.marksVersion;
    k.marksCheck = false;
    k.pagerVersionKept = false;
    if (!k.marksRead) {
        k.marksVersion = dataVersion(c);
        k.marksRead = readMarks(c.db, k);
    }
    k.settledHere = k.marksRead;
    bool ok = true;
    for (KeptTids::Inserted& e : k.inserted) {
        if (!e.any) continue;
        e.any = false;
        for (const KeptTids::Mark& m : k.marks) {
            if (!ok || !sameName(e.table, m.table) || e.low > m.top || e.high <= m.below) continue;
            // Every row between below and top is new: above top (and above every id given) it
            // takes ids never given.
            const int64_t shift = std::max(e.high, m.top) - m.below;
            const std::string sql = "UPDATE main." + quotedName(e.table) + " SET rowid = rowid + " +
                                    std::to_string(shift) + " WHERE rowid > " + std::to_string(m.below) +
                                    " AND rowid <= " + std::to_string(m.top) + "; DELETE FROM main." + kMarks +
                                    " WHERE table_name = " + quotedText(m.table);
            ok = execSimple(c.db, sql.c_str(), f);
        }
    }
    return ok;
}

void noteOwnCommit(Conn& c, uint64_t endsBefore) {
    if (!c.open) return;
    KeptTids& k = c.open->tids;
    // A COMMIT that wrote nothing ran no commit hook and moved no count: what is kept stays.
    if (k.ends != endsBefore + 1) return;
    // The marks were found current in the transaction just committed (settled under its write
    // lock, through which no other connection commits) and it did not change them.
    unsigned int now = 0;
    k.pagerVersionKept = k.settledCommitted && k.marksRead &&
                         sqlite3_file_control(c.db, nullptr, SQLITE_FCNTL_DATA_VERSION, &now) == SQLITE_OK;
    k.pagerVersion = now;
}

bool insertAlone(Conn& c, sqlite3_stmt* st, Fault& f, bool& alone) {
    alone = false;
    if (!c.autocommit || !sqlite3_get_autocommit(c.db) || sqlite3_stmt_readonly(st)) return true;
    const char* sql = sqlite3_sql(st);
    while (sql && (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r' || *sql == '(')) ++sql;
    if (!sql || sqlite3_strnicmp(sql, "insert", 6) != 0) return true;
    alone = execSimple(c.db, "SAVEPOINT ii_tids", f);
    return alone;
}

bool endInsertAlone(Conn& c, bool ok, Fault& f) {
    // A statement that failed for want of room or memory took the transaction with it.
    if (sqlite3_get_autocommit(c.db)) return ok;
    Fault ignored;
    if (ok && execSimple(c.db, "RELEASE ii_tids", f)) return true;
    execSimple(c.db, "ROLLBACK TO ii_tids; RELEASE ii_tids", ignored);
    return false;
}

}  // namespace iiapi
