// ODBC's statement-state transitions written once as a model and held against the driver through
// the Driver Manager, on both builds and every cursor type: each function of the model is called
// on a statement brought into each state (allocated, prepared with and without a result,
// executed with and without one, prepared or executed directly, opened, fetched), and its answer
// (success, no data, or the SQLSTATE of its failure) and the state it leaves are compared with
// the transition tables. Where the driver keeps rules of its own the cells say so: an idle
// SQLCancel closes the cursor (as ODBC 2 had it), SQLPrepare and SQLExecDirect close an open
// cursor that no fetch has moved yet, a statement SQLExecDirect ran may be executed again,
// describing a result that is not there answers 07005, and an attribute of a column the result
// does not have answers 07009.
#include <functional>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

// The states a statement is brought into; "p" prepared, "np" executed directly.
enum Start { kS1, kS2, kS3, kS4p, kS4np, kS5p, kS5np, kS6p, kS6np, kStarts };
constexpr const char* kStartNames[kStarts] = {"S1", "S2", "S3", "S4p", "S4np", "S5p", "S5np", "S6p", "S6np"};
// The state each start is in, as the classifier names it.
constexpr const char* kStartStates[kStarts] = {"S1", "S2", "S3", "S4", "S4", "S5", "S5", "S6", "S6"};

// What the tables say of one call in one state: "ok>S6" (success, then state S6), "nd>S1" (no
// data, then S1), or a SQLSTATE (the call fails and the state stays).
struct Transition {
    const char* function;
    std::function<SQLRETURN(SQLHSTMT, const std::string& table)> call;
    const char* expect[kStarts];
};

class StateMatrix : public ResultsTest {
protected:
    std::string t;

    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        t = Make("stmatrix", "n integer not null primary key, s varchar(10)");
        Must("insert into " + t + " values (1, 'a'), (2, 'b'), (3, 'c')");
    }

    std::string Select() const { return "select n, s from " + t + " order by n"; }
    std::string Change() const { return "update " + t + " set s = s where n = 2"; }

    // A statement of its own with the cursor type, brought into the start state.
    SQLHSTMT Bring(Start start, SQLULEN cursor) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h));
        SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), 0);
        auto prepare = [&](const std::string& sql) {
            EXPECT_EQ(SQL_SUCCESS, SQLPrepare(h, (SQLCHAR*)sql.c_str(), SQL_NTS)) << DiagText(SQL_HANDLE_STMT, h);
        };
        auto direct = [&](const std::string& sql) {
            EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS)) << DiagText(SQL_HANDLE_STMT, h);
        };
        switch (start) {
            case kS1:
                break;
            case kS2:
                prepare(Change());
                break;
            case kS3:
                prepare(Select());
                break;
            case kS4p:
                prepare(Change());
                EXPECT_EQ(SQL_SUCCESS, SQLExecute(h)) << DiagText(SQL_HANDLE_STMT, h);
                break;
            case kS4np:
                direct(Change());
                break;
            case kS5p:
            case kS6p:
                prepare(Select());
                EXPECT_EQ(SQL_SUCCESS, SQLExecute(h)) << DiagText(SQL_HANDLE_STMT, h);
                break;
            case kS5np:
            case kS6np:
                direct(Select());
                break;
            default:
                break;
        }
        if (start == kS6p || start == kS6np) {
            EXPECT_EQ(SQL_SUCCESS, SQLFetch(h)) << DiagText(SQL_HANDLE_STMT, h);
        }
        return h;
    }

    // The state a statement is in, told by calls that change none: whether it has a row count
    // (executed), result columns (a result) and a current row number (fetched).
    static std::string StateOf(SQLHSTMT h) {
        SQLLEN count = 0;
        SQLSMALLINT columns = -1;
        const bool executed = SQL_SUCCEEDED(SQLRowCount(h, &count));
        if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns))) return executed ? "?" : "S1";
        if (!executed) return columns > 0 ? "S3" : "S2";
        if (columns == 0) return "S4";
        // Before the first row the number is refused with 24000.
        SQLULEN row = 0;
        // A dynamic cursor numbers no row: 0 then.
        if (SQL_SUCCEEDED(SQLGetStmtAttr(h, SQL_ATTR_ROW_NUMBER, &row, 0, nullptr))) return "S6";
        return DiagText(SQL_HANDLE_STMT, h).substr(0, 5) == "24000" ? "S5" : "?";
    }

    static std::string Answer(SQLRETURN rc, SQLHSTMT h) {
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return "ok>" + StateOf(h);
        if (rc == SQL_NO_DATA) return "nd>" + StateOf(h);
        return DiagText(SQL_HANDLE_STMT, h).substr(0, 5);
    }
};

TEST_P(StateMatrix, EveryFunctionInEveryStateFollowsTheTransitionTables) {
    auto text = [](const std::string& s) { return (SQLCHAR*)s.c_str(); };
    const std::vector<Transition> model = {
        {"SQLFetch",
         [](SQLHSTMT h, const std::string&) { return SQLFetch(h); },
         {"HY010", "HY010", "HY010", "24000", "24000", "ok>S6", "ok>S6", "ok>S6", "ok>S6"}},
        {"SQLFetchScroll(NEXT)",
         [](SQLHSTMT h, const std::string&) { return SQLFetchScroll(h, SQL_FETCH_NEXT, 0); },
         {"HY010", "HY010", "HY010", "24000", "24000", "ok>S6", "ok>S6", "ok>S6", "ok>S6"}},
        {"SQLCloseCursor",
         [](SQLHSTMT h, const std::string&) { return SQLCloseCursor(h); },
         {"24000", "24000", "24000", "24000", "24000", "ok>S3", "ok>S1", "ok>S3", "ok>S1"}},
        {"SQLFreeStmt(CLOSE)",
         [](SQLHSTMT h, const std::string&) { return SQLFreeStmt(h, SQL_CLOSE); },
         {"ok>S1", "ok>S2", "ok>S3", "ok>S2", "ok>S1", "ok>S3", "ok>S1", "ok>S3", "ok>S1"}},
        {"SQLFreeStmt(UNBIND)",
         [](SQLHSTMT h, const std::string&) { return SQLFreeStmt(h, SQL_UNBIND); },
         {"ok>S1", "ok>S2", "ok>S3", "ok>S4", "ok>S4", "ok>S5", "ok>S5", "ok>S6", "ok>S6"}},
        {"SQLFreeStmt(RESET_PARAMS)",
         [](SQLHSTMT h, const std::string&) { return SQLFreeStmt(h, SQL_RESET_PARAMS); },
         {"ok>S1", "ok>S2", "ok>S3", "ok>S4", "ok>S4", "ok>S5", "ok>S5", "ok>S6", "ok>S6"}},
        {"SQLCancel",
         [](SQLHSTMT h, const std::string&) { return SQLCancel(h); },
         {"ok>S1", "ok>S2", "ok>S3", "ok>S2", "ok>S1", "ok>S3", "ok>S1", "ok>S3", "ok>S1"}},
        {"SQLNumResultCols",
         [](SQLHSTMT h, const std::string&) {
             SQLSMALLINT n = 0;
             return SQLNumResultCols(h, &n);
         },
         {"HY010", "ok>S2", "ok>S3", "ok>S4", "ok>S4", "ok>S5", "ok>S5", "ok>S6", "ok>S6"}},
        {"SQLDescribeCol",
         [](SQLHSTMT h, const std::string&) {
             SQLCHAR name[64];
             SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
             SQLULEN size = 0;
             return SQLDescribeCol(h, 1, name, sizeof name, &len, &type, &size, &digits, &nullable);
         },
         {"HY010", "07005", "ok>S3", "07005", "07005", "ok>S5", "ok>S5", "ok>S6", "ok>S6"}},
        {"SQLColAttribute",
         [](SQLHSTMT h, const std::string&) {
             SQLLEN type = 0;
             return SQLColAttribute(h, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &type);
         },
         {"HY010", "07009", "ok>S3", "07009", "07009", "ok>S5", "ok>S5", "ok>S6", "ok>S6"}},
        {"SQLRowCount",
         [](SQLHSTMT h, const std::string&) {
             SQLLEN n = 0;
             return SQLRowCount(h, &n);
         },
         {"HY010", "HY010", "HY010", "ok>S4", "ok>S4", "ok>S5", "ok>S5", "ok>S6", "ok>S6"}},
        {"SQLGetData",
         [](SQLHSTMT h, const std::string&) {
             char buf[16];
             SQLLEN len = 0;
             return SQLGetData(h, 2, SQL_C_CHAR, buf, sizeof buf, &len);
         },
         {"HY010", "HY010", "HY010", "24000", "24000", "24000", "24000", "ok>S6", "ok>S6"}},
        {"SQLMoreResults",
         [](SQLHSTMT h, const std::string&) { return SQLMoreResults(h); },
         {"nd>S1", "nd>S2", "nd>S3", "nd>S2", "nd>S1", "nd>S3", "nd>S1", "nd>S3", "nd>S1"}},
        {"SQLExecute",
         [](SQLHSTMT h, const std::string&) { return SQLExecute(h); },
         {"HY010", "ok>S4", "ok>S5", "ok>S4", "ok>S4", "24000", "24000", "24000", "HY010"}},
        {"SQLPrepare",
         [&](SQLHSTMT h, const std::string& sql) { return SQLPrepare(h, text(sql), SQL_NTS); },
         {"ok>S3", "ok>S3", "ok>S3", "ok>S3", "ok>S3", "ok>S3", "ok>S3", "24000", "24000"}},
        {"SQLExecDirect",
         [&](SQLHSTMT h, const std::string& sql) { return SQLExecDirect(h, text(sql), SQL_NTS); },
         {"ok>S5", "ok>S5", "ok>S5", "ok>S5", "ok>S5", "ok>S5", "ok>S5", "24000", "24000"}},
    };
    for (SQLULEN cursor : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC}) {
        for (const Transition& f : model) {
            for (int s = 0; s < kStarts; ++s) {
                SCOPED_TRACE(std::string(f.function) + " in " + kStartNames[s] + ", cursor type " +
                             std::to_string(cursor));
                SQLHSTMT h = Bring(Start(s), cursor);
                const std::string before = StateOf(h);
                EXPECT_EQ(kStartStates[s], before);
                if (before != kStartStates[s]) {
                    SQLFreeHandle(SQL_HANDLE_STMT, h);
                    continue;
                }
                const SQLRETURN rc = f.call(h, Select());
                EXPECT_EQ(f.expect[s], Answer(rc, h)) << DiagText(SQL_HANDLE_STMT, h);
                SQLFreeHandle(SQL_HANDLE_STMT, h);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, StateMatrix, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
