// Threads sharing one connection: a call refused because another thread's statement runs there
// answers SQL_ERROR, and the refused thread reads why (HY010) from its own statement and from the
// connection, through the Driver Manager, on both builds, while the other call still runs.
#include <atomic>
#include <thread>

#include "results_fixture.h"

namespace resultstest {
namespace {

class BusyDiagnostics : public ResultsTest {};

TEST_P(BusyDiagnostics, TheRefusedThreadReadsWhyWhileAnotherStatementRuns) {
    const std::string t = Make("busydiag", "n integer");
    Must("insert into " + t + " values (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)");
    // Long enough that the other thread meets it: a join of 10^6 rows, counted.
    const std::string slow =
        "select count(*) from " + t + " a, " + t + " b, " + t + " c, " + t + " d, " + t + " e, " + t + " f";
    SQLHSTMT other = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other));
    std::atomic<bool> done{false};
    std::atomic<SQLRETURN> slowRc{SQL_SUCCESS};
    std::string slowDiag;
    // Both threads hear "busy" when they meet: the runner makes its call again then.
    std::thread runner([&] {
        for (int i = 0; i < 400 && !done.load();) {
            SQLRETURN rc = SQLExecDirect(other, (SQLCHAR*)slow.c_str(), SQL_NTS);
            if (SQL_SUCCEEDED(rc)) rc = SQLFetch(other);
            const std::string why = SQL_SUCCEEDED(rc) ? "" : DiagText(SQL_HANDLE_STMT, other);
            while (SQLFreeStmt(other, SQL_CLOSE) == SQL_ERROR) std::this_thread::yield();
            if (SQL_SUCCEEDED(rc)) {
                ++i;
            } else if (why.substr(0, 5) != "HY010") {
                slowRc = rc;
                slowDiag = why;
                break;
            }
        }
        done = true;
    });
    int refused = 0, read = 0;
    std::string firstFault;
    while (!done.load() && refused < 5) {
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"select 1", SQL_NTS);
        if (rc == SQL_ERROR) {
            ++refused;
            const std::string stmtState = DiagText(SQL_HANDLE_STMT, stmt).substr(0, 5);
            const std::string connState = DiagText(SQL_HANDLE_DBC, dbc).substr(0, 5);
            if (stmtState == "HY010" && (connState == "(none" || connState == "HY010"))
                ++read;
            else if (firstFault.empty())
                firstFault = "statement: " + stmtState + ", connection: " + connState;
        }
        while (SQLFreeStmt(stmt, SQL_CLOSE) == SQL_ERROR) std::this_thread::yield();
    }
    done = true;
    runner.join();
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    EXPECT_EQ(SQL_SUCCESS, slowRc.load()) << slowDiag;
    ASSERT_GT(refused, 0) << "the other thread's statement never met this one";
    EXPECT_EQ(refused, read) << firstFault;
}

INSTANTIATE_TEST_SUITE_P(Builds, BusyDiagnostics, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
