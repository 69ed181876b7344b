// A commit the engine acknowledges is on disk: its write-ahead log is synced at every commit
// unless the engine's commit-sync setting relaxes that. Without a power cut to pull, the syncs
// themselves are counted, by a file layer between SQLite and the disk.
#include "tests/iiapi/api_fixture.h"
#include "iiapi/internal.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <optional>

using namespace apitest;

namespace {

// SQLite's default file layer with every sync of a write-ahead log counted.
std::atomic<int> gLogSyncs{0};
sqlite3_vfs* gDisk = nullptr;

struct CountedFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool log;
};
sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f)->real; }

int cfClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int cfRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
int cfWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int cfTruncate(sqlite3_file* f, sqlite3_int64 n) { return realOf(f)->pMethods->xTruncate(realOf(f), n); }
int cfSync(sqlite3_file* f, int flags) {
    if (reinterpret_cast<CountedFile*>(f)->log) ++gLogSyncs;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int cfFileSize(sqlite3_file* f, sqlite3_int64* n) { return realOf(f)->pMethods->xFileSize(realOf(f), n); }
int cfLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int cfUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int cfCheckReserved(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int cfFileControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int cfSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int cfDevice(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int cfShmMap(sqlite3_file* f, int r, int sz, int ext, void volatile** p) {
    return realOf(f)->pMethods->xShmMap(realOf(f), r, sz, ext, p);
}
int cfShmLock(sqlite3_file* f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); }
void cfShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int cfShmUnmap(sqlite3_file* f, int del) { return realOf(f)->pMethods->xShmUnmap(realOf(f), del); }
int cfFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return realOf(f)->pMethods->xFetch(realOf(f), o, n, p);
}
int cfUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), o, p); }

const sqlite3_io_methods kCounted = {3,          cfClose,  cfRead,    cfWrite,         cfTruncate,    cfSync,
                                     cfFileSize, cfLock,   cfUnlock,  cfCheckReserved, cfFileControl, cfSectorSize,
                                     cfDevice,   cfShmMap, cfShmLock, cfShmBarrier,    cfShmUnmap,    cfFetch,
                                     cfUnfetch};

int cfOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* cf = reinterpret_cast<CountedFile*>(f);
    cf->real = reinterpret_cast<sqlite3_file*>(cf + 1);
    cf->log = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = gDisk->xOpen(gDisk, name, cf->real, flags, outFlags);
    cf->base.pMethods = cf->real->pMethods ? &kCounted : nullptr;
    return rc;
}

// Made the default file layer on first use; the connections opened through it keep it.
sqlite3_vfs* countedLayer() {
    static sqlite3_vfs layer = [] {
        gDisk = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *gDisk;
        v.pNext = nullptr;
        v.zName = "counted-syncs";
        v.szOsFile = int(sizeof(CountedFile)) + gDisk->szOsFile;
        v.xOpen = cfOpen;
        return v;
    }();
    return &layer;
}

// The setting as a test sets it: the environment variable and the process-wide control, each
// unset when empty; both put back as they were afterwards.
class CommitSync : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("II_ENGINE_COMMIT_SYNC")) saved = v;
        db = freshDatabase();
        Session s;
        ASSERT_EQ(s.connect(environment(), db, "owner"), IIAPI_ST_SUCCESS);
        ASSERT_EQ(s.exec("CREATE TABLE t (k integer NOT NULL)").status, IIAPI_ST_SUCCESS);
        ASSERT_EQ(s.commit(), IIAPI_ST_SUCCESS);
        ASSERT_EQ(s.disconnect(), IIAPI_ST_SUCCESS);
        // Connections opened from now on go through the counting layer.
        iiapi::closeIdleDatabases();
        sqlite3_vfs_register(countedLayer(), 1);
    }
    void TearDown() override {
        sqlite3_vfs_register(gDisk, 1);
        iiapi::closeIdleDatabases();
        iiengine_setControl(IIENGINE_COMMIT_SYNC, nullptr);
        if (saved)
            setenv("II_ENGINE_COMMIT_SYNC", saved->c_str(), 1);
        else
            unsetenv("II_ENGINE_COMMIT_SYNC");
    }
    static void set(const char* variable, const char* control) {
        if (variable)
            setenv("II_ENGINE_COMMIT_SYNC", variable, 1);
        else
            unsetenv("II_ENGINE_COMMIT_SYNC");
        iiengine_setControl(IIENGINE_COMMIT_SYNC, control);
    }
    // Syncs of the log while a new session commits `commits` transactions of one row each.
    int logSyncsOfCommits(int commits, int& from) {
        Session s;
        EXPECT_EQ(s.connect(environment(), db, "owner"), IIAPI_ST_SUCCESS);
        const int before = gLogSyncs.load();
        for (int i = 0; i < commits; ++i) {
            EXPECT_EQ(s.run("INSERT INTO t VALUES (?)", {pInt(from++)}).status, IIAPI_ST_SUCCESS);
            EXPECT_EQ(s.commit(), IIAPI_ST_SUCCESS);
        }
        const int syncs = gLogSyncs.load() - before;
        EXPECT_EQ(s.disconnect(), IIAPI_ST_SUCCESS);
        return syncs;
    }
    std::optional<std::string> saved;
    std::string db;
};

TEST_F(CommitSync, EveryCommitSyncsTheLogUnlessTheSettingRelaxesIt) {
    struct Case {
        const char* variable;  // II_ENGINE_COMMIT_SYNC, or unset
        const char* control;   // iiengine_setControl, or unset
        bool durable;
    };
    // In this order, one session after the other on the same file: each takes the connection
    // the last one left, whose level the previous case set.
    const Case cases[] = {
        {nullptr, nullptr, true},                                  // the default
        {"normal", nullptr, false},                                // relaxed by the environment
        {"full", nullptr, true},                                   // the kept connection goes back to syncing
        {"NORMAL", nullptr, false},                                // any case
        {"normal", "full", true},                                  // the control over the variable
        {"full", "normal", false},  {"sometimes", nullptr, true},  // anything else is the safe level
    };
    constexpr int kCommits = 4;
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " / " + (c.control ? c.control : "(unset)"));
        set(c.variable, c.control);
        const int syncs = logSyncsOfCommits(kCommits, next);
        if (c.durable)
            EXPECT_GE(syncs, kCommits);
        else
            EXPECT_EQ(syncs, 0);
    }
    // Every row is there, whatever its commit's sync.
    Session s;
    ASSERT_EQ(s.connect(environment(), db, "owner"), IIAPI_ST_SUCCESS);
    Result r = s.exec("SELECT count(*), sum(k) FROM t");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(trimmed(r.rows[0][0]), std::to_string(next));
    EXPECT_EQ(trimmed(r.rows[0][1]), std::to_string(next * (next - 1) / 2));
}

}  // namespace
