// The engine's owner of a compiled statement: exactly one finalisation whatever road it takes,
// and the few helpers the engine's sites share.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>

#include "iiapi/sqlite_statement.h"

using iiapi::SqliteStatement;
using iiapi::StatementRun;

namespace {

class SqliteStatementOwner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (3)", nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        // Fails (SQLITE_BUSY) while any statement of the connection is left alive.
        EXPECT_EQ(SQLITE_OK, sqlite3_close(db));
    }
    int alive() const {
        int n = 0;
        for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) ++n;
        return n;
    }
    sqlite3* db = nullptr;
};

TEST_F(SqliteStatementOwner, EachStatementIsFinalisedOnceWhateverRoadItTakes) {
    {
        SqliteStatement a;
        ASSERT_EQ(SQLITE_OK, a.prepare(db, "SELECT a FROM t"));
        SqliteStatement b(std::move(a));
        EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): a moved-from owner holds nothing
        EXPECT_TRUE(b);
        EXPECT_EQ(1, alive());
        SqliteStatement c;
        ASSERT_EQ(SQLITE_OK, c.prepare(db, std::string("SELECT a FROM t WHERE a > 1")));
        EXPECT_EQ(2, alive());
        c = std::move(b);  // c's own statement goes now
        EXPECT_EQ(1, alive());
        // Compiling again replaces what it held.
        ASSERT_EQ(SQLITE_OK, c.prepare(db, "SELECT 1"));
        EXPECT_EQ(1, alive());
        sqlite3_stmt* raw = c.release();
        EXPECT_FALSE(c);
        EXPECT_EQ(1, alive());
        SqliteStatement back(raw);
        back.reset();
        EXPECT_EQ(0, alive());
    }
    EXPECT_EQ(0, alive());
    // A text that does not compile leaves the owner empty; one that holds no statement too.
    SqliteStatement bad;
    EXPECT_EQ(SQLITE_ERROR, bad.prepare(db, "SELECT FROM nowhere"));
    EXPECT_FALSE(bad);
    EXPECT_EQ(SQLITE_OK, bad.prepare(db, "  "));
    EXPECT_FALSE(bad);
}

// A statement left half read holds the connection's read transaction: the owner ends it.
TEST_F(SqliteStatementOwner, AHalfReadStatementGoesWithItsOwner) {
    {
        SqliteStatement st;
        ASSERT_EQ(SQLITE_OK, st.prepare(db, "SELECT a FROM t ORDER BY a"));
        ASSERT_TRUE(st.stepRow());
        EXPECT_EQ(1, st.int64(0));
        EXPECT_TRUE(sqlite3_stmt_busy(st.get()));
        EXPECT_EQ(SQLITE_TXN_READ, sqlite3_txn_state(db, "main"));
    }
    EXPECT_EQ(SQLITE_TXN_NONE, sqlite3_txn_state(db, "main"));
    EXPECT_EQ(0, alive());
}

TEST_F(SqliteStatementOwner, TextIsBoundAndReadWithItsLength) {
    struct Case {
        std::string_view bound;
        const char* type;  // typeof() of the bound value
    } cases[] = {
        {std::string_view(), "text"},  // no data at all: empty text, never NULL
        {"", "text"},
        {"abc", "text"},
        {std::string_view("a\0b", 3), "text"},
        {std::string_view("abcdef", 2), "text"},  // only the view's bytes
    };
    SqliteStatement st;
    ASSERT_EQ(SQLITE_OK, st.prepare(db, "SELECT ?1, typeof(?1), length(CAST(?1 AS BLOB))"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bound));
        st.rewind();
        ASSERT_EQ(SQLITE_OK, st.bindText(1, c.bound));
        ASSERT_TRUE(st.stepRow());
        EXPECT_EQ(c.bound, st.text(0));
        EXPECT_EQ(std::string_view(c.type), st.text(1));
        EXPECT_EQ(int64_t(c.bound.size()), st.int64(2));
        EXPECT_FALSE(st.isNull(0));
    }
    // NULL reads as empty text, and says it is NULL.
    SqliteStatement null;
    ASSERT_EQ(SQLITE_OK, null.prepare(db, "SELECT NULL, ?"));
    ASSERT_EQ(SQLITE_OK, null.bindInt64(1, int64_t(1) << 40));
    ASSERT_TRUE(null.stepRow());
    EXPECT_TRUE(null.isNull(0));
    EXPECT_EQ(std::string_view(), null.text(0));
    EXPECT_EQ(int64_t(1) << 40, null.int64(1));
}

// A kept statement lent for one run is reset and its values cleared on the way out, also when
// the run ends early.
TEST_F(SqliteStatementOwner, ALentStatementIsResetAndClearedOnTheWayOut) {
    SqliteStatement kept;
    ASSERT_EQ(SQLITE_OK, kept.prepare(db, "SELECT a, ?1 FROM t ORDER BY a"));
    auto readOne = [&]() -> std::string {
        const StatementRun run(kept.get());
        kept.bindText(1, "lent");
        if (!kept.stepRow()) return "";
        return std::string(kept.text(1));  // returns with the statement half read
    };
    EXPECT_EQ("lent", readOne());
    EXPECT_FALSE(sqlite3_stmt_busy(kept.get()));
    EXPECT_EQ(SQLITE_TXN_NONE, sqlite3_txn_state(db, "main"));
    ASSERT_TRUE(kept.stepRow());
    EXPECT_EQ(1, kept.int64(0));  // from the first row again
    EXPECT_TRUE(kept.isNull(1));  // the value bound before is gone
    kept.rewind();
    const StatementRun none(nullptr);  // nothing lent: nothing to do
}

}  // namespace
