// Long columns (long varchar, long byte, long nvarchar) on every scrollable cursor through the
// Driver Manager, with rowsets of more than one row: every row of each rowset comes back as it is
// (none taken for deleted), each long value of a row SQLSetPos positions on reads whole in pieces
// (SQL_GD_BLOCK), and an update of the long column with its value given at execution reaches
// the table.
#include <string>
#include <vector>

#include "rowops_fixture.h"

namespace resultstest {
namespace {

constexpr int kTableRows = 10;
constexpr SQLULEN kRowset = 4;

using Kind = RowOpsCursor;
constexpr Kind kKinds[] = {
    {SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, 0, "static, read-only"},
    {SQL_CURSOR_STATIC, SQL_CONCUR_LOCK, 0, "static, lock"},
    {SQL_CURSOR_STATIC, SQL_CONCUR_VALUES, 0, "static, values"},
    {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_READ_ONLY, 0, "keyset-driven, read-only"},
    {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 0, "keyset-driven, lock"},
    {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 0, "keyset-driven, values"},
    {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_READ_ONLY, 6, "mixed, read-only"},
    {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, 6, "mixed, lock"},
    {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, 6, "mixed, values"},
    {SQL_CURSOR_DYNAMIC, SQL_CONCUR_READ_ONLY, 0, "dynamic, read-only"},
    {SQL_CURSOR_DYNAMIC, SQL_CONCUR_LOCK, 0, "dynamic, lock"},
    {SQL_CURSOR_DYNAMIC, SQL_CONCUR_VALUES, 0, "dynamic, values"},
};

// Row id's values: long enough that each takes several pieces, and each row's its own.
std::string TextOf(int id) {
    std::string v = "row" + std::to_string(id) + ":";
    while (v.size() < 2500 + size_t(id) * 7) v += char('a' + (v.size() * 7 + size_t(id)) % 26);
    return v;
}
std::string BytesOf(int id) {
    std::string v;
    for (int i = 0; i < 1800 + id * 3; ++i) v += char((i * 31 + id * 17) & 0xFF);
    return v;
}
std::string WideOf(int id) { return "w" + std::to_string(id) + "-" + std::string(1200 + size_t(id), char('A' + id)); }

// Equal values, or where the first difference lies (the values are too long to show whole).
::testing::AssertionResult Same(const std::string& want, const std::string& got) {
    if (want == got) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    return ::testing::AssertionFailure() << "want " << want.size() << " bytes, got " << got.size()
                                         << ", first difference at byte " << at;
}

class LongColumns : public TenRowTable {
protected:
    LongColumns() : TenRowTable("scrlong") {}
    void SetUp() override {
        TenRowTable::SetUp();
        if (HasFatalFailure()) return;
        Release();
        Must("drop table " + t);
        Must("create table " + t +
             " (id integer not null primary key, lv long varchar, lb long byte, ln long nvarchar)");
        for (int id = 1; id <= kTableRows; ++id) Insert(id);
    }
    void Insert(int id) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s));
        const std::string sql = "insert into " + t + " values (?, ?, ?, ?)";
        SQLINTEGER k = id;
        std::string lv = TextOf(id), lb = BytesOf(id), ln = WideOf(id);
        SQLLEN lvLen = SQLLEN(lv.size()), lbLen = SQLLEN(lb.size()), lnLen = SQLLEN(ln.size());
        SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
        SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, lv.size(), 0, lv.data(), 0, &lvLen);
        SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, lb.size(), 0, lb.data(), 0, &lbLen);
        SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WLONGVARCHAR, ln.size(), 0, ln.data(), 0, &lnLen);
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag(SQL_HANDLE_STMT, s);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }

    SQLINTEGER ids[kRowset] = {};
    SQLLEN idLen[kRowset] = {};
    SQLUSMALLINT status[kRowset] = {};
    SQLULEN fetched = 0;

    void Open(const Kind& k) {
        Release();
        SetAttr(SQL_ATTR_CURSOR_TYPE, k.type);
        SetAttr(SQL_ATTR_CONCURRENCY, k.concurrency);
        SetAttr(SQL_ATTR_KEYSET_SIZE, k.keysetSize);
        SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRowset);
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0));
        ASSERT_EQ(SQL_SUCCESS, Exec("select id, lv, lb, ln from " + t + " order by id")) << Diag();
        SQLULEN granted = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &granted, 0, nullptr));
        ASSERT_EQ(k.type, granted);
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &granted, 0, nullptr));
        ASSERT_EQ(k.concurrency, granted);
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, idLen));
    }
    // The rowset a fetch made, as "id/status" per row.
    std::string Rowset() const {
        std::string out;
        for (SQLULEN i = 0; i < fetched; ++i) out += std::to_string(ids[i]) + "/" + std::to_string(status[i]) + " ";
        return out;
    }
    // Column col of the row positioned on, read in pieces of `piece` bytes as cType; the bytes of
    // each piece (less a character terminator) joined. "" with a failure recorded.
    std::string Pieces(SQLUSMALLINT col, SQLSMALLINT cType, size_t piece) {
        const size_t term = cType == SQL_C_CHAR ? 1 : cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
        std::string all;
        std::vector<char> buf(piece);
        int calls = 0;
        for (;;) {
            SQLLEN len = 0;
            const SQLRETURN rc = SQLGetData(stmt, col, cType, buf.data(), SQLLEN(piece), &len);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) {
                ADD_FAILURE() << "column " << col << " piece " << calls << ": " << Diag();
                return "";
            }
            ++calls;
            const size_t got = rc == SQL_SUCCESS ? size_t(len) : piece - term;
            all.append(buf.data(), got);
            if (rc == SQL_SUCCESS) break;
        }
        EXPECT_GT(calls, 1) << "column " << col << " came in one piece";
        return all;
    }
    static std::string Narrow(const std::string& utf16) {
        std::string out;
        for (size_t i = 0; i + 1 < utf16.size(); i += 2) out += utf16[i];
        return out;
    }
    // The long values of row id as the table holds them, read on a statement of their own.
    std::string Stored(int id) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s));
        const std::string sql = "select lv from " + t + " where id = " + std::to_string(id);
        std::string out = "(none)";
        if (SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQLFetch(s) == SQL_SUCCESS) {
            std::vector<char> buf(20000);
            SQLLEN len = 0;
            if (SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, buf.data(), SQLLEN(buf.size()), &len)))
                out = len == SQL_NULL_DATA ? "(null)" : std::string(buf.data(), size_t(len));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return out;
    }
};

// Every rowset holds its rows, none of them taken for deleted, and every cursor reads the whole
// result; the long values of a block row SQLSetPos positions on read whole in pieces, an earlier
// row's after a later one's.
TEST_P(LongColumns, RowsetsHoldEveryRowAndPositionedRowsReadInPieces) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.what);
        Open(k);
        if (HasFatalFailure()) return;
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        EXPECT_EQ("1/0 2/0 3/0 4/0 ", Rowset());
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        EXPECT_EQ("5/0 6/0 7/0 8/0 ", Rowset());
        for (SQLSETPOSIROW row : {3, 1, 4}) {
            SCOPED_TRACE(row);
            const int id = 4 + int(row);
            ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, row, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
            EXPECT_TRUE(Same(TextOf(id), Pieces(2, SQL_C_CHAR, 700)));
            EXPECT_TRUE(Same(BytesOf(id), Pieces(3, SQL_C_BINARY, 500)));
            EXPECT_TRUE(Same(WideOf(id), Narrow(Pieces(4, SQL_C_WCHAR, 600))));
        }
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0)) << Diag();
        EXPECT_EQ("1/0 2/0 3/0 4/0 ", Rowset());
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_LAST, 0)) << Diag();
        EXPECT_EQ("7/0 8/0 9/0 10/0 ", Rowset());
        ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 4, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << Diag();
        EXPECT_TRUE(Same(TextOf(10), Pieces(2, SQL_C_CHAR, 1000)));
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_RELATIVE, -3)) << Diag();
        EXPECT_EQ("4/0 5/0 6/0 7/0 ", Rowset());
        int rows = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        do {
            for (SQLULEN i = 0; i < fetched; ++i) EXPECT_EQ(++rows, ids[i]) << "status " << status[i];
        } while (SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0) == SQL_SUCCESS);
        EXPECT_EQ(kTableRows, rows);
    }
}

// SQLSetPos(SQL_UPDATE) of a block row with the long column's value given at execution in
// pieces: the table holds the whole new value, the other rows keep theirs.
TEST_P(LongColumns, UpdateTakesTheLongValueAtExecution) {
    for (const Kind& k : kKinds) {
        if (k.concurrency == SQL_CONCUR_READ_ONLY) continue;
        SCOPED_TRACE(k.what);
        Open(k);
        if (HasFatalFailure()) return;
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
        ASSERT_EQ("5/0 6/0 7/0 8/0 ", Rowset());
        char token[] = "lv";
        SQLLEN lvLen[kRowset] = {};
        for (auto& len : lvLen) len = SQL_LEN_DATA_AT_EXEC(0);
        for (auto& len : idLen) len = SQL_COLUMN_IGNORE;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, token, 0, lvLen));
        ASSERT_EQ(SQL_NEED_DATA, SQLSetPos(stmt, 3, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
        SQLPOINTER asked = nullptr;
        ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &asked)) << Diag();
        EXPECT_EQ(static_cast<SQLPOINTER>(token), asked);
        const std::string value = std::string(k.what) + ":" + std::string(3000, 'x') + std::string(2500, 'y');
        for (size_t at = 0; at < value.size(); at += 1100) {
            const std::string piece = value.substr(at, 1100);
            ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)piece.data(), SQLLEN(piece.size()))) << Diag();
        }
        ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &asked)) << Diag();
        Release();
        EXPECT_TRUE(Same(value, Stored(7)));
        EXPECT_TRUE(Same(TextOf(6), Stored(6)));
        EXPECT_TRUE(Same(TextOf(8), Stored(8)));
        Must("update " + t + " set lv = '" + TextOf(7) + "' where id = 7");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, LongColumns, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
