// Out of memory at every allocation, stepped one by one through connect, prepare, execute, fetch
// and a static scroll: every family fails in turn (the Try* functions, s_alloc and the memory
// pools, and operator new, replaced in this program), and each call ends in success or in the
// out-of-memory answer (HY001, S1001 to ODBC 2 applications), never in a crash, an exception,
// an exit, another error or a leak; and the driver works again as soon as memory comes back.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "tests/stress/stress_fixture.h"
#include "tests/support/temp_dirs_fixture.h"
#include "util/trymem.h"
#include "util/utalloc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TV_HAVE_LSAN 1
#endif

// The program's operator new is one more family the hook fails: the driver's containers and
// strings run out of memory as its own allocators do.
void* operator new(std::size_t size) {
    if (TryMemShouldFail()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return TryMemShouldFail() ? nullptr : std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace stress;

namespace {

SQLCHAR* Sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

constexpr const char* kDb = "oomsteps";
constexpr int kRows = 40;

// What a step needs set up before the failing call, and what it hands the next stage.
struct Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLINTEGER from = 0;
    SQLINTEGER id = 0;
    char name[31] = "";
    SQLLEN l1 = 0, l2 = 0;
    ~Handles() {
        TryMemFailAfter(-1);
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

// A failed call answers out of memory on whatever handle it has (none when the handle itself
// could not be made).
::testing::AssertionResult OutOfMemory(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h) {
    if (rc != SQL_ERROR) return ::testing::AssertionFailure() << "returned " << rc;
    if (h == SQL_NULL_HANDLE) return ::testing::AssertionSuccess();
    Diag d = FirstDiag(type, h);
    if (d.state == "HY001" || d.state == "S1001") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "answered " << d.state << " " << d.message;
}

using Stage = std::function<::testing::AssertionResult(Handles&, bool injected)>;

// Runs `setup` with memory, then `stage` with the k-th allocation failing, for k = 0, 1, ...
// until the stage makes fewer allocations than k; reports the points stepped through.
void StepThrough(const char* what, const std::function<bool(Handles&)>& setup, const Stage& stage) {
    long points = 0;
    for (long k = 0;; ++k) {
        ASSERT_LT(k, 20000) << what << ": the stage never completes";
        bool reached = false;
        {
            Handles h;
            ASSERT_TRUE(setup(h)) << what << ": set-up";
            long before = TryMemCalls();
            TryMemFailAfter(k);
            ::testing::AssertionResult r = ::testing::AssertionSuccess();
            try {
                r = stage(h, true);
            } catch (const std::exception& e) {
                r = ::testing::AssertionFailure() << "an exception left the driver: " << e.what();
            }
            TryMemFailAfter(-1);
            reached = TryMemCalls() - before > k;
            ASSERT_TRUE(r) << what << ", allocation " << k;
            // The handles still work once memory is back: the stage runs again in full.
            if (reached) {
                Handles again;
                ASSERT_TRUE(setup(again)) << what << ": set-up after allocation " << k;
                ::testing::AssertionResult r2 = stage(again, false);
                ASSERT_TRUE(r2) << what << ": with memory again after allocation " << k;
            }
        }
        ++points;
        if (!reached) break;
    }
    std::printf("%s: %ld allocation points stepped through\n", what, points - 1);
#ifdef TV_HAVE_LSAN
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << what;
#endif
}

// One call of a stage: success, or (only while a failure is injected) out of memory.
#define STAGE_CALL(call, type, handle)                                                                         \
    do {                                                                                                       \
        SQLRETURN rc_ = (call);                                                                                \
        if (!Ok(rc_)) {                                                                                        \
            if (!injected)                                                                                     \
                return ::testing::AssertionFailure() << #call << ": " << rc_ << " " << DiagText(type, handle); \
            ::testing::AssertionResult oom_ = OutOfMemory(rc_, type, handle);                                  \
            if (!oom_) return oom_ << " from " #call;                                                          \
            return ::testing::AssertionSuccess();                                                              \
        }                                                                                                      \
    } while (0)

bool Connected(Handles& h) { return Ok(Connect(&h.env, &h.dbc, kDb)); }
bool Prepared(Handles& h) {
    if (!Connected(h) || !Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt))) return false;
    return Ok(SQLPrepare(h.stmt, Sql("SELECT id, name FROM oom_items WHERE id >= ? ORDER BY id"), SQL_NTS));
}
bool Executed(Handles& h) {
    if (!Prepared(h)) return false;
    h.from = 0;
    return Ok(SQLBindParameter(h.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &h.from, 0, nullptr)) &&
           Ok(SQLExecute(h.stmt));
}
bool StaticPrepared(Handles& h) {
    if (!Connected(h) || !Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt))) return false;
    return Ok(SQLSetStmtAttr(h.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
}

// Reads every row forward and checks their ids (the first column, bound to h.id).
::testing::AssertionResult FetchIds(Handles& h, bool injected) {
    for (int row = 0;; ++row) {
        SQLRETURN rc = SQLFetch(h.stmt);
        if (rc == SQL_NO_DATA) {
            if (row != kRows) return ::testing::AssertionFailure() << row << " rows";
            return ::testing::AssertionSuccess();
        }
        STAGE_CALL(rc, SQL_HANDLE_STMT, h.stmt);
        if (h.id != row) return ::testing::AssertionFailure() << "row " << row << " reads " << h.id;
    }
}

::testing::AssertionResult FetchAll(Handles& h, bool injected) {
    STAGE_CALL(SQLBindCol(h.stmt, 1, SQL_C_SLONG, &h.id, 0, &h.l1), SQL_HANDLE_STMT, h.stmt);
    STAGE_CALL(SQLBindCol(h.stmt, 2, SQL_C_CHAR, h.name, sizeof h.name, &h.l2), SQL_HANDLE_STMT, h.stmt);
    return FetchIds(h, injected);
}

class OutOfMemorySteps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Connection c(kDb);
        ASSERT_TRUE(c.connected);
        std::string why;
        ASSERT_TRUE(c.Exec("CREATE TABLE oom_items (id INTEGER, name VARCHAR(30))", &why)) << why;
        ASSERT_TRUE(c.Exec("CREATE TABLE oom_init (a INTEGER)", &why)) << why;
        ASSERT_TRUE(
            c.Exec("CREATE PROCEDURE oom_rows RESULT ROW (integer) AS DECLARE v integer; BEGIN FOR SELECT "
                   "id INTO :v FROM oom_items ORDER BY id DO RETURN ROW (:v); ENDFOR; END",
                   &why))
            << why;
        for (int i = 0; i < kRows; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, "INSERT INTO oom_items VALUES (%d, 'item %d')", i, i);
            ASSERT_TRUE(c.Exec(text, &why)) << why;
        }
    }
};

TEST_F(OutOfMemorySteps, Connect) {
    StepThrough(
        "connect", [](Handles&) { return true; },
        [](Handles& h, bool injected) {
            STAGE_CALL(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env), SQL_HANDLE_ENV, SQL_NULL_HANDLE);
            STAGE_CALL(SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                       SQL_HANDLE_ENV, h.env);
            STAGE_CALL(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc), SQL_HANDLE_ENV, h.env);
            SQLCHAR empty[] = "";
            STAGE_CALL(SQLConnect(h.dbc, Sql(kDb), SQL_NTS, empty, SQL_NTS, empty, SQL_NTS), SQL_HANDLE_DBC, h.dbc);
            return ::testing::AssertionSuccess();
        });
}

// With an initial SQL file: memory running out anywhere in the connect, the file's requests
// among it, fails the connect with the out-of-memory message and leaks nothing; a connect that
// succeeds ran the whole file.
TEST_F(OutOfMemorySteps, ConnectWithInitialSql) {
    const std::string dir = tvtest::MakeTempDir("tv_oom_init_");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/init.sql";
    std::ofstream(file) << "delete from oom_init;\n"
                           "insert into oom_init values (1);\n"
                           "commit;\n"
                           "insert into oom_init values (2);\n";
    const std::string in = std::string("DSN=") + kDb + ";INITSQL=" + file;
    StepThrough(
        "connect with initial SQL", [](Handles&) { return true; },
        [&in](Handles& h, bool injected) {
            STAGE_CALL(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env), SQL_HANDLE_ENV, SQL_NULL_HANDLE);
            STAGE_CALL(SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                       SQL_HANDLE_ENV, h.env);
            STAGE_CALL(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc), SQL_HANDLE_ENV, h.env);
            const SQLRETURN rc =
                SQLDriverConnect(h.dbc, nullptr, Sql(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
            if (!Ok(rc)) {
                const Diag d = FirstDiag(SQL_HANDLE_DBC, h.dbc);
                // The agent's connect says why; the ODBC side's handles before it name themselves.
                if (d.message.find("Memory allocation failure") == std::string::npos &&
                    d.message.find("Unable to allocate") == std::string::npos)
                    return ::testing::AssertionFailure() << "connect answered " << d.state << " " << d.message;
            }
            STAGE_CALL(rc, SQL_HANDLE_DBC, h.dbc);
            STAGE_CALL(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt), SQL_HANDLE_DBC, h.dbc);
            STAGE_CALL(SQLExecDirect(h.stmt, Sql("SELECT count(*), sum(a) FROM oom_init"), SQL_NTS), SQL_HANDLE_STMT,
                       h.stmt);
            STAGE_CALL(SQLFetch(h.stmt), SQL_HANDLE_STMT, h.stmt);
            SQLINTEGER count = 0, sum = 0;
            SQLLEN sumLength = 0;  // NULL with no rows
            STAGE_CALL(SQLGetData(h.stmt, 1, SQL_C_SLONG, &count, 0, nullptr), SQL_HANDLE_STMT, h.stmt);
            STAGE_CALL(SQLGetData(h.stmt, 2, SQL_C_SLONG, &sum, 0, &sumLength), SQL_HANDLE_STMT, h.stmt);
            if (count != 2 || sum != 3)
                return ::testing::AssertionFailure() << "the file left " << count << " rows summing to " << sum;
            return ::testing::AssertionSuccess();
        });
}

TEST_F(OutOfMemorySteps, Prepare) {
    StepThrough("prepare", Connected, [](Handles& h, bool injected) {
        STAGE_CALL(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt), SQL_HANDLE_DBC, h.dbc);
        STAGE_CALL(SQLPrepare(h.stmt, Sql("SELECT id, name FROM oom_items WHERE id >= ? ORDER BY id"), SQL_NTS),
                   SQL_HANDLE_STMT, h.stmt);
        SQLSMALLINT cols = 0;
        STAGE_CALL(SQLNumResultCols(h.stmt, &cols), SQL_HANDLE_STMT, h.stmt);
        if (cols != 2) return ::testing::AssertionFailure() << cols << " columns";
        return ::testing::AssertionSuccess();
    });
}

TEST_F(OutOfMemorySteps, Execute) {
    StepThrough("execute", Prepared, [](Handles& h, bool injected) {
        h.from = 0;
        STAGE_CALL(SQLBindParameter(h.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &h.from, 0, nullptr),
                   SQL_HANDLE_STMT, h.stmt);
        STAGE_CALL(SQLExecute(h.stmt), SQL_HANDLE_STMT, h.stmt);
        return ::testing::AssertionSuccess();
    });
}

TEST_F(OutOfMemorySteps, Fetch) { StepThrough("fetch", Executed, FetchAll); }

TEST_F(OutOfMemorySteps, StaticScroll) {
    StepThrough("static scroll", StaticPrepared, [](Handles& h, bool injected) {
        STAGE_CALL(SQLExecDirect(h.stmt, Sql("SELECT id, name FROM oom_items ORDER BY id"), SQL_NTS), SQL_HANDLE_STMT,
                   h.stmt);
        STAGE_CALL(SQLBindCol(h.stmt, 1, SQL_C_SLONG, &h.id, 0, &h.l1), SQL_HANDLE_STMT, h.stmt);
        struct Move {
            SQLSMALLINT orientation;
            SQLLEN offset;
            SQLINTEGER expect;
        } moves[] = {{SQL_FETCH_LAST, 0, kRows - 1},     {SQL_FETCH_FIRST, 0, 0},      {SQL_FETCH_ABSOLUTE, 17, 16},
                     {SQL_FETCH_PRIOR, 0, 15},           {SQL_FETCH_RELATIVE, 10, 25}, {SQL_FETCH_NEXT, 0, 26},
                     {SQL_FETCH_ABSOLUTE, -1, kRows - 1}};
        for (const Move& m : moves) {
            STAGE_CALL(SQLFetchScroll(h.stmt, m.orientation, m.offset), SQL_HANDLE_STMT, h.stmt);
            if (h.id != m.expect)
                return ::testing::AssertionFailure() << "orientation " << m.orientation << " reads " << h.id;
        }
        return ::testing::AssertionSuccess();
    });
}

// A procedure's loop whose body runs out of memory while its SELECT is half read: the loop's
// statement goes with the failure (left open it would keep the session's read transaction and
// the connection's file), and the call answers HY001.
TEST_F(OutOfMemorySteps, ProcedureLoop) {
    StepThrough("procedure loop", Connected, [](Handles& h, bool injected) {
        STAGE_CALL(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt), SQL_HANDLE_DBC, h.dbc);
        STAGE_CALL(SQLExecDirect(h.stmt, Sql("{call oom_rows}"), SQL_NTS), SQL_HANDLE_STMT, h.stmt);
        STAGE_CALL(SQLBindCol(h.stmt, 1, SQL_C_SLONG, &h.id, 0, &h.l1), SQL_HANDLE_STMT, h.stmt);
        return FetchIds(h, injected);
    });
}

// The engine's own SQL functions run inside SQLite's C code: one running out of memory while it
// builds its answer fails the statement with HY001 (an exception must not cross SQLite's frames).
TEST_F(OutOfMemorySteps, EngineFunctions) {
    StepThrough("engine functions", Connected, [](Handles& h, bool injected) {
        STAGE_CALL(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt), SQL_HANDLE_DBC, h.dbc);
        STAGE_CALL(SQLExecDirect(h.stmt,
                                 Sql("SELECT id, squeeze(name || '   and a text too long to keep in place   ') "
                                     "FROM oom_items WHERE trim(name || ' with trailing blanks past a short text   ') "
                                     "<> '' AND date('2024-02-29 12:34:56') IS NOT NULL ORDER BY id"),
                                 SQL_NTS),
                   SQL_HANDLE_STMT, h.stmt);
        return FetchAll(h, injected);
    });
}

// A statement far larger than any other (8 MiB), where the foundation's allocators once ended
// the process: with them failing the prepare answers HY001, and the same statement handle
// prepares and runs the text once memory is back.
TEST_F(OutOfMemorySteps, HugeStatementAnswersNoMemory) {
    Handles h;
    ASSERT_TRUE(Connected(h));
    ASSERT_TRUE(Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt)));
    std::string huge = "SELECT id, name FROM oom_items WHERE name <> '";
    huge.append(size_t{8} << 20, 'x');
    huge += "' ORDER BY id";
    const char* text = huge.c_str();
    s_alloc_fail_for_testing(true);
    const SQLRETURN rc = SQLPrepare(h.stmt, Sql(text), SQL_NTS);
    s_alloc_fail_for_testing(false);
    EXPECT_TRUE(OutOfMemory(rc, SQL_HANDLE_STMT, h.stmt));
    ASSERT_TRUE(Ok(SQLPrepare(h.stmt, Sql(text), SQL_NTS))) << DiagText(SQL_HANDLE_STMT, h.stmt);
    ASSERT_TRUE(Ok(SQLExecute(h.stmt))) << DiagText(SQL_HANDLE_STMT, h.stmt);
    EXPECT_TRUE(FetchAll(h, false));
}

}  // namespace
