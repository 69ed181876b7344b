// A row whose value cannot be converted fails that row alone, through the Driver Manager on every
// cursor type: its status is SQL_ROW_ERROR, the rows after it are fetched and written, the call
// succeeds with information, each diagnostic names its row, a truncated value makes its row
// SQL_ROW_SUCCESS_WITH_INFO, and the next fetch goes on after the rowset.
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

struct ErrorKind {
    const char* name;
    SQLULEN type, keysetSize;
};
constexpr ErrorKind kErrorKinds[] = {
    {"forward-only", SQL_CURSOR_FORWARD_ONLY, 0}, {"static", SQL_CURSOR_STATIC, 0},
    {"keyset", SQL_CURSOR_KEYSET_DRIVEN, 0},      {"mixed", SQL_CURSOR_KEYSET_DRIVEN, 6},
    {"dynamic", SQL_CURSOR_DYNAMIC, 0},
};

class RowErrors : public ResultsTest {
protected:
    static constexpr int kRows = 5;
    SQLINTEGER ids[kRows] = {}, vals[kRows] = {};
    SQLLEN idLen[kRows] = {}, valLen[kRows] = {}, textLen[kRows] = {};
    char texts[kRows][5] = {};
    SQLUSMALLINT status[kRows] = {};
    SQLULEN fetched = 0;
    std::string t;

    void SetUp() override {
        ResultsTest::SetUp();
        if (HasFatalFailure()) return;
        // Row 3's v is no number; row 2's w does not fit five bytes.
        t = Make("rowerrs", "id integer not null primary key, v varchar(10), w varchar(20)");
        const char* v[] = {"1", "2", "x", "4", "5", "6", "7"};
        for (int i = 1; i <= 7; ++i)
            Must("insert into " + t + " values (" + std::to_string(i) + ", '" + v[i - 1] + "', '" +
                 (i == 2 ? "a long text" : "w" + std::to_string(i)) + "')");
    }
    void TearDown() override {
        if (stmt) Release();
        ResultsTest::TearDown();
    }
    void SetAttr(SQLINTEGER attr, SQLULEN v) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, attr, reinterpret_cast<SQLPOINTER>(v), 0))) << Diag();
    }
    void Open(const ErrorKind& k, SQLULEN rowset) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SetAttr(SQL_ATTR_CURSOR_TYPE, k.type);
        SetAttr(SQL_ATTR_KEYSET_SIZE, k.keysetSize);
        SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, rowset);
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0));
        ASSERT_EQ(SQL_SUCCESS, Exec("select id, v, w from " + t + " order by id")) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, idLen));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_LONG, vals, 0, valLen));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_CHAR, texts, sizeof texts[0], textLen));
        for (int i = 0; i < kRows; ++i) ids[i] = vals[i] = -1;
    }
    // Each diagnostic record as "SQLSTATE@row".
    std::vector<std::string> Records() {
        std::vector<std::string> out;
        SQLINTEGER count = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr));
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            SQLCHAR state[6] = {};
            SQLLEN row = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, i, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr);
            EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, i, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
            out.push_back(reinterpret_cast<char*>(state) + std::string("@") + std::to_string(row));
        }
        return out;
    }
};

TEST_P(RowErrors, ABadRowFailsItselfAloneOnEveryCursorType) {
    for (const ErrorKind& k : kErrorKinds) {
        SCOPED_TRACE(k.name);
        Open(k, 5);
        ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_EQ(5u, fetched);
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_ERROR, SQL_ROW_SUCCESS,
                                             SQL_ROW_SUCCESS}),
                  std::vector<SQLUSMALLINT>(status, status + 5));
        EXPECT_EQ((std::vector<std::string>{"01004@2", "22018@3"}), Records());
        // The rows after the bad one are written.
        EXPECT_EQ((std::vector<SQLINTEGER>{1, 2, 4, 5}), (std::vector<SQLINTEGER>{ids[0], ids[1], ids[3], ids[4]}));
        EXPECT_EQ((std::vector<SQLINTEGER>{1, 2, 4, 5}), (std::vector<SQLINTEGER>{vals[0], vals[1], vals[3], vals[4]}));
        EXPECT_STREQ("a lo", texts[1]);
        EXPECT_STREQ("w5", texts[4]);
        // The next rowset starts after this one.
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_EQ(2u, fetched);
        EXPECT_EQ(6, ids[0]);
        EXPECT_EQ(7, vals[1]);
    }
}

// A rowset of one bad row is a failed call, its status SQL_ROW_ERROR, its record row 1; the next
// fetch reads the row after it.
TEST_P(RowErrors, AOneRowRowsetOfABadRowFails) {
    for (const ErrorKind& k : kErrorKinds) {
        SCOPED_TRACE(k.name);
        Open(k, 1);
        for (int row = 1; row <= 2; ++row) ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)));
        EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, status[0]);
        EXPECT_EQ((std::vector<std::string>{"01004@1"}), Records());
        EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
        EXPECT_EQ(SQL_ROW_ERROR, status[0]);
        EXPECT_EQ((std::vector<std::string>{"22018@1"}), Records());
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_EQ(4, ids[0]);
        EXPECT_EQ(4, vals[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RowErrors, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
