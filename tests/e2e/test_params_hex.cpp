// Text bound to a binary SQL type, through the Driver Manager for both builds: SQL_C_CHAR and
// SQL_C_WCHAR alike are hexadecimal digits, two to a byte (an odd last digit is not converted),
// and anything else is refused with 22018 and nothing stored; whole, in a parameter array, and
// in pieces sent at execution that split a byte's digits. Read back on a second connection.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

using Rowset = std::vector<std::string>;

class ParamHex : public ResultsTest {
protected:
    // Binds text (UTF-16 for SQL_C_WCHAR) of the ASCII characters given.
    struct Text {
        std::string narrow;
        std::u16string wide;
        SQLLEN len = 0;
        Text(const std::string& s, bool asWide) : narrow(s), wide(s.begin(), s.end()) {
            len = SQLLEN(asWide ? 2 * s.size() : s.size());
        }
        void* Ptr(bool asWide) { return asWide ? static_cast<void*>(wide.data()) : static_cast<void*>(narrow.data()); }
    };
    // Inserts (k, text) with the text bound as cType / sqlType; the SQLSTATE, "" on success.
    std::string Insert(const std::string& t, SQLINTEGER k, SQLSMALLINT cType, SQLSMALLINT sqlType,
                       const std::string& text) {
        const bool asWide = cType == SQL_C_WCHAR;
        Text v(text, asWide);
        const std::string sql = "insert into " + t + " values (?, ?)";
        EXPECT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        EXPECT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr));
        const SQLULEN size = text.size() > 40 ? text.size() : 40;
        EXPECT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, cType, sqlType, size, 0, v.Ptr(asWide), v.len, &v.len))
            << Diag();
        const SQLRETURN rc = SQLExecute(stmt);
        const std::string state = SQL_SUCCEEDED(rc) ? "" : Diag().substr(0, 5);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return state;
    }
};

struct Column {
    SQLSMALLINT sqlType;
    const char* decl;
};
const Column kColumns[] = {
    {SQL_BINARY, "byte(4)"}, {SQL_VARBINARY, "byte varying(40)"}, {SQL_LONGVARBINARY, "long byte"}};

TEST_P(ParamHex, HexDigitsTwoToAByteAndNothingElse) {
    struct Case {
        const char* text;
        const char* state;  // "" stored
        const char* bytes;  // as the second connection reads them (hexadecimal text)
    } cases[] = {
        {"41424344", "", "41424344"},
        {"0aFf", "", "0AFF"},
        {"414", "", "41"},  // the odd last digit is not converted
        {"", "", ""},
        {"zz", "22018", nullptr},
        {"4142zz", "22018", nullptr},
        {"41 42", "22018", nullptr},
        {" 4142", "22018", nullptr},
        {"0x41", "22018", nullptr},
        {"41g", "22018", nullptr},  // an odd last character that is no digit
    };
    for (const Column& col : kColumns) {
        SCOPED_TRACE(col.decl);
        for (const SQLSMALLINT cType : {SQLSMALLINT(SQL_C_CHAR), SQLSMALLINT(SQL_C_WCHAR)}) {
            SCOPED_TRACE(cType == SQL_C_CHAR ? "SQL_C_CHAR" : "SQL_C_WCHAR");
            const std::string t = Make("phex", std::string("k integer, v ") + col.decl);
            Rowset want;
            SQLINTEGER k = 0;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.text);
                ++k;
                EXPECT_EQ(c.state, Insert(t, k, cType, col.sqlType, c.text));
                if (!c.bytes) continue;
                // A fixed-length column pads its value with zero bytes.
                std::string b = c.bytes;
                if (col.sqlType == SQL_BINARY) b.resize(8, '0');
                want.push_back(std::to_string(k) + "|" + b);
            }
            EXPECT_EQ(want, SecondRows("select k, v from " + t + " order by k"));
        }
    }
}

// The report's megabyte: a long value as hex text stores its bytes (half the text's length).
TEST_P(ParamHex, ALongValueStoresHalfItsTextLength) {
    const std::string t = Make("phexlong", "k integer, v long byte");
    std::string hex;
    for (int i = 0; i < 300000; ++i) hex += "0123456789abcdef"[(i * 7) % 16];
    EXPECT_EQ("", Insert(t, 1, SQL_C_CHAR, SQL_LONGVARBINARY, hex));
    EXPECT_EQ("", Insert(t, 2, SQL_C_WCHAR, SQL_LONGVARBINARY, hex));
    // The bytes are the digits' values, read whole on the second connection.
    std::string want;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) want.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    SQLHSTMT h = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, SecondConnection(), &h));
    const std::string sql = "select k, v from " + t + " order by k";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag(SQL_HANDLE_STMT, h);
    for (SQLINTEGER k : {1, 2}) {
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(h)) << Diag(SQL_HANDLE_STMT, h);
        SQLINTEGER got = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(h, 1, SQL_C_LONG, &got, 0, nullptr));
        EXPECT_EQ(k, got);
        std::string bytes(want.size() + 16, '\0');
        SQLLEN len = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(h, 2, SQL_C_BINARY, bytes.data(), SQLLEN(bytes.size()), &len))
            << Diag(SQL_HANDLE_STMT, h);
        ASSERT_EQ(SQLLEN(want.size()), len);
        bytes.resize(size_t(len));
        EXPECT_TRUE(bytes == want) << "row " << k;
    }
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(h));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// Pieces sent at execution: the value is converted once it is whole, so a byte's two digits may
// come in two pieces; a bad digit in any piece refuses the value.
TEST_P(ParamHex, PiecesSplittingAByteAndABadPiece) {
    for (const SQLSMALLINT cType : {SQLSMALLINT(SQL_C_CHAR), SQLSMALLINT(SQL_C_WCHAR)}) {
        SCOPED_TRACE(cType == SQL_C_CHAR ? "SQL_C_CHAR" : "SQL_C_WCHAR");
        const bool asWide = cType == SQL_C_WCHAR;
        const std::string t = Make("phexdae", "k integer, v byte varying(40)");
        const std::string sql = "insert into " + t + " values (?, ?)";
        struct Case {
            std::vector<std::string> pieces;
            const char* state;
        } cases[] = {{{"414", "243", "44"}, ""}, {{"4", "1", "42"}, ""}, {{"41", "4z", "43"}, "22018"}};
        SQLINTEGER k = 0;
        for (const Case& c : cases) {
            ++k;
            ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
            SQLLEN atExec = SQL_DATA_AT_EXEC;
            ASSERT_EQ(SQL_SUCCESS,
                      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr));
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, cType, SQL_VARBINARY, 40, 0,
                                                    reinterpret_cast<SQLPOINTER>(2), 0, &atExec));
            ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
            SQLPOINTER token = nullptr;
            ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << Diag();
            for (const std::string& piece : c.pieces) {
                Text p(piece, asWide);
                ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, p.Ptr(asWide), p.len)) << Diag();
            }
            const SQLRETURN rc = SQLParamData(stmt, &token);
            EXPECT_EQ(c.state, SQL_SUCCEEDED(rc) ? std::string() : Diag().substr(0, 5));
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        EXPECT_EQ((Rowset{"1|41424344", "2|4142"}), SecondRows("select k, v from " + t + " order by k"));
    }
}

// Rows added through a cursor take the same conversions into their columns: hexadecimal text
// into a binary column, a number its column can hold; anything else is refused and not added.
TEST_P(ParamHex, RowsAddedThroughACursorAreConvertedTheSameWay) {
    const std::string t = Make("phexrows", "k integer not null primary key, b byte varying(8), i smallint");
    Must("insert into " + t + " values (1, X'00', 0)");
    for (const auto& [attr, value] : {std::pair<SQLINTEGER, SQLULEN>{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN},
                                      {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK}})
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, attr, reinterpret_cast<SQLPOINTER>(value), 0))) << Diag();
    ASSERT_EQ(SQL_SUCCESS, Exec("select k, b, i from " + t)) << Diag();
    SQLINTEGER k = 0;
    char b[20] = {};
    SQLBIGINT i = 0;
    SQLLEN kLen = 0, bLen = SQL_NTS, iLen = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, &k, 0, &kLen));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, b, sizeof b, &bLen));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_SBIGINT, &i, 0, &iLen));
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)) << Diag();
    struct Case {
        SQLINTEGER k;
        const char* b;
        SQLBIGINT i;
        const char* state;
    } cases[] = {{2, "4142", 7, ""}, {3, "zz", 7, "22018"}, {4, "41", 70000, "22003"}, {5, "4", -32768, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        k = c.k, kLen = 0, i = c.i, iLen = 0, bLen = SQL_NTS;
        std::snprintf(b, sizeof b, "%s", c.b);
        const SQLRETURN rc = SQLBulkOperations(stmt, SQL_ADD);
        EXPECT_EQ(c.state, SQL_SUCCEEDED(rc) ? std::string() : Diag().substr(0, 5));
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
    EXPECT_EQ((Rowset{"1|00|0", "2|4142|7", "5||-32768"}), SecondRows("select k, b, i from " + t + " order by k"));
}

INSTANTIATE_TEST_SUITE_P(Builds, ParamHex, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
