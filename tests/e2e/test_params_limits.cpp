// The parameter-marker limit and the lengths a data-at-execution piece may have, through the
// Driver Manager for both builds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "results_fixture.h"

namespace resultstest {
namespace {

class ParamLimits : public ResultsTest {
protected:
    static std::string InList(int markers) {
        std::string q = "select k from " + std::string("plim") + " where k in (?";
        q.reserve(size_t(markers) * 2 + 64);
        for (int i = 1; i < markers; ++i) q += ",?";
        return q + ")";
    }
    std::string State() {
        SQLCHAR state[6] = {}, msg[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, &len);
        message = reinterpret_cast<char*>(msg);
        return reinterpret_cast<char*>(state);
    }
    std::string message;
};

// Up to the limit a statement prepares, counts and binds every marker; past it the prepare is
// refused, whatever the count (also counts that do not fit 16 bits), and nothing wraps.
TEST_P(ParamLimits, MoreMarkersThanTheLimitAreRefusedAtPrepare) {
    Make("plim", "k integer");
    std::string t = Table("plim");
    struct Case {
        int markers;
        bool prepares;
    } cases[] = {{1, true}, {1024, true}, {1025, false}, {10000, false}, {40000, false}, {70000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markers);
        std::string q = InList(c.markers);
        q.replace(q.find("plim"), 4, t);
        SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)q.c_str(), SQL_NTS);
        if (c.prepares) {
            ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
            SQLSMALLINT n = -1;
            ASSERT_EQ(SQL_SUCCESS, SQLNumParams(stmt, &n));
            EXPECT_EQ(c.markers, n);
            SQLINTEGER v = 7;
            SQLLEN ind = 0;
            EXPECT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, SQLUSMALLINT(c.markers), SQL_PARAM_INPUT, SQL_C_LONG,
                                                    SQL_INTEGER, 0, 0, &v, 0, &ind))
                << Diag();
        } else {
            EXPECT_EQ(SQL_ERROR, rc);
            EXPECT_EQ("42000", State());
            EXPECT_NE(std::string::npos, message.find("at most 1024")) << message;
            // The statement holds nothing prepared: it cannot be executed.
            EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // A number beyond the limit is no parameter of any statement.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)("select k from " + t + " where k = ?").c_str(), SQL_NTS));
    SQLINTEGER v = 1;
    SQLLEN ind = 0;
    EXPECT_EQ(SQL_ERROR, SQLBindParameter(stmt, 1025, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &v, 0, &ind));
    EXPECT_EQ("07009", State());
    // The same text run directly is refused as well.
    SQLFreeStmt(stmt, SQL_CLOSE);
    std::string q = InList(2000);
    q.replace(q.find("plim"), 4, t);
    EXPECT_EQ(SQL_ERROR, Exec(q));
    EXPECT_EQ("42000", State());
}

// A piece's length is its byte count, SQL_NTS or SQL_NULL_DATA; SQL_DEFAULT_PARAM and the other
// negative values are refused with HY090, which ends the dialogue: the statement executes again.
TEST_P(ParamLimits, PutDataRefusesLengthsThatAreNoPieceLengths) {
    std::string t = Make("pput", "k integer, v varchar(40)");
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)("insert into " + t + " values (1, ?)").c_str(), SQL_NTS));
    SQLLEN dae = SQL_DATA_AT_EXEC;
    char token[4] = "tok";
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, token, 0, &dae));
    SQLPOINTER which = nullptr;
    for (SQLLEN bad : {SQLLEN(SQL_DEFAULT_PARAM), SQLLEN(SQL_NO_TOTAL), SQLLEN(SQL_DATA_AT_EXEC), SQLLEN(-7),
                       SQLLEN(SQL_LEN_DATA_AT_EXEC(10))}) {
        SCOPED_TRACE(bad);
        ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
        ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &which));
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "zz", 2));
        EXPECT_EQ(SQL_ERROR, SQLPutData(stmt, (SQLPOINTER) "xx", bad));
        EXPECT_EQ("HY090", State());
    }
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &which));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "ab", 2));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER) "cd", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &which)) << Diag();
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select v from " + t + " where k = 1")) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    char buf[16] = {};
    SQLLEN len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &len));
    EXPECT_STREQ("abcd", buf);
}

// A long value goes to the engine in segments that it gathers in blocks, and the agent lets its
// own copy go before the last segment runs the statement: each value is read back whole on
// another connection, at a block's edge and past it, as the first or the last of two long
// values, sent in pieces or bound whole.
TEST_P(ParamLimits, LongValuesAreReadBackWholeOnAnotherConnection) {
    std::string t = Make("plong", "k integer, a long varchar, b long varchar");
    const size_t block = size_t(1) << 20;
    auto valueOf = [](size_t n, size_t seed) {
        std::string v(n, ' ');
        for (size_t i = 0; i < n; ++i) v[i] = char('a' + (i * 7 + i / 65536 + seed) % 26);
        return v;
    };
    struct Case {
        size_t a, b;
        size_t piece;  // 0: bound whole
    } cases[] = {
        {block, 10, 70000},
        {block + 1, 3 * block + 12345, 65536 * 3 + 7},
        {5, 2 * block + 3, 0},
        {block - 1, block, 1000000},
    };
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)("insert into " + t + " values (?, ?, ?)").c_str(), SQL_NTS));
    SQLINTEGER k = 0;
    for (const Case& c : cases) {
        ++k;
        SCOPED_TRACE(k);
        std::string values[2] = {valueOf(c.a, size_t(k)), valueOf(c.b, size_t(k) + 13)};
        SQLLEN kLen = 0, lens[2] = {};
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, &kLen));
        for (int i = 0; i < 2; ++i) {
            lens[i] = c.piece ? SQL_LEN_DATA_AT_EXEC(SQLLEN(values[i].size())) : SQLLEN(values[i].size());
            SQLPOINTER at = c.piece ? reinterpret_cast<SQLPOINTER>(intptr_t(i + 1)) : values[i].data();
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, SQLUSMALLINT(i + 2), SQL_PARAM_INPUT, SQL_C_CHAR,
                                                    SQL_LONGVARCHAR, values[i].size(), 0, at, 0, &lens[i]));
        }
        SQLRETURN rc = SQLExecute(stmt);
        SQLPOINTER which = nullptr;
        if (c.piece) {
            ASSERT_EQ(SQL_NEED_DATA, rc) << Diag();
            while ((rc = SQLParamData(stmt, &which)) == SQL_NEED_DATA) {
                const std::string& v = values[reinterpret_cast<intptr_t>(which) - 1];
                for (size_t at = 0; at < v.size(); at += c.piece)
                    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, const_cast<char*>(v.data() + at),
                                                      SQLLEN(std::min(c.piece, v.size() - at))));
            }
        }
        ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
    }
    SQLHSTMT other = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, SecondConnection(), &other));
    k = 0;
    for (const Case& c : cases) {
        ++k;
        SCOPED_TRACE(k);
        ASSERT_EQ(SQL_SUCCESS,
                  SQLExecDirect(other, (SQLCHAR*)("select a, b from " + t + " where k = " + std::to_string(k)).c_str(),
                                SQL_NTS))
            << Diag(SQL_HANDLE_STMT, other);
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(other));
        const size_t sizes[2] = {c.a, c.b};
        for (int i = 0; i < 2; ++i) {
            std::string got;
            std::string buf(300001, '\0');
            SQLLEN len = 0;
            SQLRETURN rc;
            while ((rc = SQLGetData(other, SQLUSMALLINT(i + 1), SQL_C_CHAR, buf.data(), SQLLEN(buf.size()), &len)) !=
                   SQL_NO_DATA) {
                ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diag(SQL_HANDLE_STMT, other);
                got.append(buf.data(), std::strlen(buf.data()));
                if (rc == SQL_SUCCESS) break;
            }
            EXPECT_EQ(sizes[i], got.size());
            EXPECT_TRUE(got == valueOf(sizes[i], size_t(k) + (i ? 13 : 0))) << "column " << i + 1;
        }
        SQLFreeStmt(other, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

INSTANTIATE_TEST_SUITE_P(Builds, ParamLimits, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
