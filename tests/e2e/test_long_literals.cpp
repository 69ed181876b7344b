// Literals of a few MiB in a statement's text, through the Driver Manager for both builds: the
// engine binds them to the statement rather than compiling them inside its text, and the
// statement answers as one with a literal short enough to stay inline: values stored whole
// (read back on a second connection), lengths, and the columns' names, types and sizes.
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

class LongLiterals : public ResultsTest {
protected:
    // A text of n bytes with quotes among it, and the literal that writes it.
    static std::string TextOf(size_t n) {
        std::string v;
        for (size_t k = 0; v.size() < n; ++k) v += "ab'cdefg "[k % 9];
        return v;
    }
    static std::string Literal(const std::string& v) {
        std::string q = "'";
        for (char ch : v) q += ch == '\'' ? std::string("''") : std::string(1, ch);
        return q + "'";
    }
    static std::string BytesOf(size_t n) {
        std::string b;
        for (size_t k = 0; k < n; ++k) b += char(k * 13 % 256);
        return b;
    }
    static std::string HexLiteral(const std::string& b) {
        std::string h = "X'";
        for (unsigned char ch : b) {
            h += "0123456789ABCDEF"[ch >> 4];
            h += "0123456789ABCDEF"[ch & 15];
        }
        return h + "'";
    }
    static std::string With(std::string sql, const std::string& text, const std::string& bytes) {
        for (size_t at; (at = sql.find("{L}")) != std::string::npos;) sql.replace(at, 3, Literal(text));
        for (size_t at; (at = sql.find("{H}")) != std::string::npos;) sql.replace(at, 3, HexLiteral(bytes));
        return sql;
    }
    // The columns of sql prepared with these literals.
    std::vector<Described> Columns(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) << Diag();
        SQLSMALLINT n = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &n));
        std::vector<Described> cols;
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(n); ++c) cols.push_back(Describe(c));
        return cols;
    }
};

TEST_P(LongLiterals, AFewMebibytesStoreWholeAndDescribeAsAnInlineLiteral) {
    const std::string t = Make("longlit", "k integer, v long varchar, b long byte");
    const std::string text = TextOf(size_t(2) << 20), bytes = BytesOf(size_t(512) << 10);
    // Directly, and prepared with an application's marker after the literals.
    Must(With("insert into " + t + " values (1, {L}, {H})", text, bytes));
    const std::string insert = With("insert into " + t + " (v, b, k) values ({L}, {H}, ?)", text, bytes);
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
    SQLINTEGER k = 2;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    // What was stored, whole, as another connection reads it.
    SQLHSTMT h = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, SecondConnection(), &h));
    const std::string read = "select k, length(v), v, b from " + t + " order by k";
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(h, (SQLCHAR*)read.c_str(), SQL_NTS)) << Diag(SQL_HANDLE_STMT, h);
    for (SQLINTEGER want : {1, 2}) {
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(h)) << Diag(SQL_HANDLE_STMT, h);
        SQLINTEGER got = 0, length = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(h, 1, SQL_C_LONG, &got, 0, nullptr));
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(h, 2, SQL_C_LONG, &length, 0, nullptr));
        EXPECT_EQ(want, got);
        EXPECT_EQ(SQLINTEGER(text.size()), length);
        std::string v(text.size() + 1, '\0'), b(bytes.size() + 1, '\0');
        SQLLEN vLen = 0, bLen = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(h, 3, SQL_C_CHAR, v.data(), SQLLEN(v.size()), &vLen))
            << Diag(SQL_HANDLE_STMT, h);
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(h, 4, SQL_C_BINARY, b.data(), SQLLEN(b.size()), &bLen))
            << Diag(SQL_HANDLE_STMT, h);
        ASSERT_EQ(SQLLEN(text.size()), vLen);
        ASSERT_EQ(SQLLEN(bytes.size()), bLen);
        v.resize(size_t(vLen));
        b.resize(size_t(bLen));
        EXPECT_TRUE(v == text) << "row " << want;
        EXPECT_TRUE(b == bytes) << "row " << want;
    }
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(h));
    SQLFreeHandle(SQL_HANDLE_STMT, h);

    // Described as the same statement with literals just short enough to stay in its text.
    const std::string described =
        "select length({L}), substr({L}, 1, 6) as head, {L} as whole, {H}, k from " + t + " where k > ? and v = {L}";
    const std::vector<Described> big = Columns(With(described, text, bytes));
    // The longest the engine keeps inline: 64 KiB and the quotes.
    const std::string shortText = TextOf(58982), shortBytes = BytesOf(32768);
    ASSERT_EQ(size_t(65538), Literal(shortText).size());
    ASSERT_EQ(size_t(65538), HexLiteral(shortBytes).size() - 1);
    const std::vector<Described> inline64k = Columns(With(described, shortText, shortBytes));
    ASSERT_EQ(5u, big.size());
    ASSERT_EQ(inline64k.size(), big.size());
    for (size_t c = 0; c < big.size(); ++c) {
        SCOPED_TRACE(c + 1);
        EXPECT_EQ(inline64k[c].name, big[c].name);
        EXPECT_EQ(inline64k[c].type, big[c].type);
        EXPECT_EQ(inline64k[c].size, big[c].size);
        EXPECT_EQ(inline64k[c].digits, big[c].digits);
    }
    EXPECT_EQ("col1", big[0].name);
    EXPECT_EQ("head", big[1].name);
    EXPECT_EQ("whole", big[2].name);
    EXPECT_EQ("col4", big[3].name);

    // Its values, the application's marker bound after the literals.
    const std::string values = With("select length({L}), substr({L}, 1, 6) as head, length({H}), k from " + t +
                                        " where k > ? and v = {L} order by k",
                                    text, bytes);
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)values.c_str(), SQL_NTS)) << Diag();
    k = 1;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    SQLINTEGER textLength = 0, bytesLength = 0, key = 0;
    char head[16] = {};
    SQLLEN headLen = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_LONG, &textLength, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, head, sizeof head, &headLen));
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 3, SQL_C_LONG, &bytesLength, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 4, SQL_C_LONG, &key, 0, nullptr));
    EXPECT_EQ(SQLINTEGER(text.size()), textLength);
    EXPECT_EQ(text.substr(0, 6), std::string(head));
    EXPECT_EQ(SQLINTEGER(bytes.size()), bytesLength);
    EXPECT_EQ(2, key);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

INSTANTIATE_TEST_SUITE_P(Builds, LongLiterals, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
