// Integer columns of every width, at their ends, zero and NULL, through SQLGetData and bound
// rowsets in the integer, text and floating C types, on a table the driver made and on a plain
// SQLite table (INTEGER affinity) written beside the engine; a static cursor that moves the
// rows to its file; through the Driver Manager for both builds.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "iiapi/iiapi.h"
#include "results_fixture.h"

namespace resultstest {
namespace {

// A value of a row: NULL, or the integer.
struct Cell {
    bool null;
    int64_t v;
};

struct Column {
    const char* name;
    SQLSMALLINT sqlType;  // as SQLDescribeCol gives it
};

class Integers : public ResultsTest {
protected:
    // The table's rows, ordered by k: each width's lowest, highest, zero, -1 and NULL.
    static constexpr Column kCols[] = {
        {"i1", SQL_TINYINT}, {"i2", SQL_SMALLINT}, {"i4", SQL_INTEGER}, {"i8", SQL_BIGINT}};
    static std::vector<std::vector<Cell>> Rows() {
        return {
            {{false, INT8_MIN}, {false, INT16_MIN}, {false, INT32_MIN}, {false, INT64_MIN}},
            {{false, INT8_MAX}, {false, INT16_MAX}, {false, INT32_MAX}, {false, INT64_MAX}},
            {{false, 0}, {false, 0}, {false, 0}, {false, 0}},
            {{false, -1}, {false, -1}, {false, -1}, {false, -1}},
            {{true, 0}, {true, 0}, {true, 0}, {true, 0}},
        };
    }
    std::string Driven() {
        const std::string t = Make("ints_made", "k integer, i1 integer1, i2 smallint, i4 integer, i8 bigint");
        int k = 0;
        for (const auto& row : Rows()) {
            std::string values = std::to_string(++k);
            for (const Cell& c : row) values += ", " + (c.null ? std::string("null") : std::to_string(c.v));
            Must("insert into " + t + " values (" + values + ")");
        }
        return t;
    }
    // The same rows in a table SQLite makes itself: every column of INTEGER affinity.
    std::string Plain(int extraRows = 0) {
        const std::string t = Make("ints_plain", "k integer");
        char path[512];
        EXPECT_EQ(0, iiengine_databasePath(Dsn().c_str(), path, sizeof path));
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path, &db));
        sqlite3_busy_timeout(db, 5000);
        std::string sql = "DROP TABLE " + t + "; CREATE TABLE " + t +
                          " (k INTEGER, i1 INTEGER, i2 INTEGER, i4 INTEGER, i8 INTEGER); ";
        int k = 0;
        for (const auto& row : Rows()) {
            sql += "INSERT INTO " + t + " VALUES (" + std::to_string(++k);
            for (const Cell& c : row) sql += ", " + (c.null ? std::string("NULL") : std::to_string(c.v));
            sql += "); ";
        }
        if (extraRows > 0)
            sql += "WITH RECURSIVE n(x) AS (SELECT 100 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                   std::to_string(99 + extraRows) + ") INSERT INTO " + t +
                   " SELECT x, x % 100, x, -x, x * 1000000000007 FROM n;";
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
        sqlite3_close(db);
        return t;
    }
    std::string State() { return Diag().substr(0, 5); }

    // Reads of a value by SQLGetData, each checked against the value it holds.
    void AsBigint(SQLUSMALLINT c, int64_t v) {
        SQLBIGINT big = 0;
        SQLLEN ind = kPoison();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_SBIGINT, &big, 0, &ind)) << Diag();
        EXPECT_EQ(SQLLEN(sizeof big), ind);
        EXPECT_EQ(v, big);
    }
    void AsText(SQLUSMALLINT c, int64_t v) {
        char text[32] = {};
        SQLLEN ind = kPoison();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_CHAR, text, sizeof text, &ind)) << Diag();
        EXPECT_EQ(std::to_string(v), text);
        EXPECT_EQ(SQLLEN(std::strlen(text)), ind);
    }
    void AsWideText(SQLUSMALLINT c, int64_t v) {
        SQLWCHAR wide[32] = {};
        SQLLEN ind = kPoison();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_WCHAR, wide, sizeof wide, &ind)) << Diag();
        std::string back;
        for (const SQLWCHAR* w = wide; *w; ++w) back += char(*w);
        EXPECT_EQ(std::to_string(v), back);
    }
    void AsDouble(SQLUSMALLINT c, int64_t v) {
        double d = 0;
        SQLLEN ind = kPoison();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_DOUBLE, &d, 0, &ind)) << Diag();
        EXPECT_EQ(double(v), d);
    }
    // A narrower or unsigned integer type takes what fits and refuses the rest with 22003.
    template <class T, SQLSMALLINT kType>
    void AsInteger(SQLUSMALLINT c, int64_t v) {
        T x = 7;
        SQLLEN ind = kPoison();
        const SQLRETURN rc = SQLGetData(stmt, c, kType, &x, 0, &ind);
        const bool fits = std::is_signed_v<T> ? v >= int64_t(std::numeric_limits<T>::min()) &&
                                                    v <= int64_t(std::numeric_limits<T>::max())
                                              : v >= 0 && uint64_t(v) <= uint64_t(std::numeric_limits<T>::max());
        if (fits) {
            ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
            EXPECT_EQ(SQLLEN(sizeof x), ind);
            EXPECT_EQ(v, int64_t(x));
        } else {
            ASSERT_EQ(SQL_ERROR, rc);
            EXPECT_EQ("22003", State());
            EXPECT_EQ(T(7), x);
        }
    }

    // ODBC converts no integer to a date, a time, a timestamp, a GUID or an interval of two
    // fields: 07006, the target untouched.
    void AsRefusedType(SQLUSMALLINT c) {
        for (SQLSMALLINT type : {SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, SQL_C_DATE, SQL_C_TIMESTAMP,
                                 SQL_C_GUID, SQL_C_INTERVAL_DAY_TO_SECOND, SQL_C_INTERVAL_YEAR_TO_MONTH}) {
            SCOPED_TRACE("C type " + std::to_string(type));
            unsigned char target[64];
            std::memset(target, 0x5A, sizeof target);
            SQLLEN ind = kPoison();
            ASSERT_EQ(SQL_ERROR, SQLGetData(stmt, c, type, target, sizeof target, &ind));
            EXPECT_EQ("07006", State());
            EXPECT_EQ(kPoison(), ind);
            for (unsigned char b : target) ASSERT_EQ(0x5A, b);
        }
    }

    // Every value of every row through SQLGetData in each C type (a pass over the rows each), as
    // ODBC converts an integer; NULL in any of them.
    void ReadsByGetData(const std::string& t, bool plain) {
        using Fn = std::function<void(SQLUSMALLINT, int64_t)>;
        const std::vector<Fn> reads = {
            [this](SQLUSMALLINT c, int64_t v) { AsBigint(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsText(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsWideText(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsDouble(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsInteger<SQLINTEGER, SQL_C_SLONG>(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsInteger<SQLUINTEGER, SQL_C_ULONG>(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsInteger<SQLSMALLINT, SQL_C_SSHORT>(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsInteger<SQLSCHAR, SQL_C_STINYINT>(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsInteger<SQLCHAR, SQL_C_UTINYINT>(c, v); },
            [this](SQLUSMALLINT c, int64_t v) { AsInteger<SQLUBIGINT, SQL_C_UBIGINT>(c, v); },
            [this](SQLUSMALLINT c, int64_t) { AsRefusedType(c); }};
        const auto rows = Rows();
        for (size_t k = 0; k < reads.size(); ++k) {
            SCOPED_TRACE("read " + std::to_string(k));
            Release();
            ASSERT_EQ(SQL_SUCCESS, Exec("select i1, i2, i4, i8 from " + t + " order by k")) << Diag();
            for (SQLUSMALLINT c = 1; c <= 4; ++c) {
                SCOPED_TRACE(kCols[c - 1].name);
                // Every column of a plain table reads as the engine's 8-byte integer.
                EXPECT_EQ(plain ? SQL_BIGINT : kCols[c - 1].sqlType, Describe(c).type);
            }
            for (size_t r = 0; r < rows.size(); ++r) {
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
                for (SQLUSMALLINT c = 1; c <= 4; ++c) {
                    SCOPED_TRACE("row " + std::to_string(r) + " " + kCols[c - 1].name);
                    const Cell cell = rows[r][c - 1];
                    if (!cell.null) {
                        reads[k](c, cell.v);
                        continue;
                    }
                    SQLBIGINT big = 0;
                    SQLLEN ind = kPoison();
                    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_SBIGINT, &big, 0, &ind)) << Diag();
                    EXPECT_EQ(SQL_NULL_DATA, ind);
                }
            }
            EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
        }
        Release();
    }

    // The rows as a rowset of bound columns: every column as SQL_C_SBIGINT and as text.
    void ReadsBound(const std::string& t) {
        Release();
        const auto rows = Rows();
        constexpr SQLULEN kRowset = 2;  // rowsets of the table's rows and a short last one
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowset), 0));
        SQLULEN fetched = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        ASSERT_EQ(SQL_SUCCESS, Exec("select i1, i2, i4, i8, i8 from " + t + " order by k")) << Diag();
        SQLBIGINT big[4][kRowset];
        SQLLEN bigInd[4][kRowset];
        char text[kRowset][32];
        SQLLEN textInd[kRowset];
        for (SQLUSMALLINT c = 1; c <= 4; ++c)
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, c, SQL_C_SBIGINT, big[c - 1], 0, bigInd[c - 1]));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 5, SQL_C_CHAR, text, sizeof text[0], textInd));
        size_t r = 0;
        for (;;) {
            std::memset(big, 0x5A, sizeof big);
            const SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA) break;
            ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
            ASSERT_LE(r + fetched, rows.size());
            for (SQLULEN i = 0; i < fetched; ++i, ++r) {
                for (int c = 0; c < 4; ++c) {
                    SCOPED_TRACE("row " + std::to_string(r) + " " + kCols[c].name);
                    const Cell cell = rows[r][c];
                    if (cell.null) {
                        EXPECT_EQ(SQL_NULL_DATA, bigInd[c][i]);
                    } else {
                        EXPECT_EQ(SQLLEN(8), bigInd[c][i]);
                        EXPECT_EQ(cell.v, big[c][i]);
                    }
                }
                if (rows[r][3].null)
                    EXPECT_EQ(SQL_NULL_DATA, textInd[i]);
                else
                    EXPECT_EQ(std::to_string(rows[r][3].v), text[i]);
            }
        }
        EXPECT_EQ(rows.size(), r);
        Release();
    }
};

TEST_P(Integers, EveryWidthReadsByGetDataOnADriverTable) { ReadsByGetData(Driven(), false); }

TEST_P(Integers, EveryWidthReadsByGetDataOnAPlainSqliteTable) { ReadsByGetData(Plain(), true); }

TEST_P(Integers, EveryWidthReadsIntoBoundRowsets) {
    ReadsBound(Driven());
    ReadsBound(Plain());
}

// A BIGINT's digits cut by a short buffer: the rest comes with the next call, then no more data.
TEST_P(Integers, ABigintReadAsTextInPiecesGoesOnWhereItStopped) {
    const std::string t = Driven();
    Release();
    ASSERT_EQ(SQL_SUCCESS, Exec("select i8 from " + t + " where k = 1")) << Diag();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    std::string all;
    char part[8];
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_CHAR, part, sizeof part, &ind);
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, rc) << Diag();
    EXPECT_EQ("01004", State());
    EXPECT_EQ(SQLLEN(20), ind);
    all += part;
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, part, sizeof part, &ind)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diag();
        all += part;
    }
    EXPECT_EQ("-9223372036854775808", all);
    Release();
}

// A static cursor over more rows than it keeps in memory writes the integers to its file and
// reads them back from there.
TEST_P(Integers, AStaticCursorReadsBigintsBackFromItsFile) {
    const std::string t = Plain(6000);
    Release();
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    ASSERT_EQ(SQL_SUCCESS, Exec("select k, i8 from " + t + " order by k")) << Diag();
    const auto rows = Rows();
    // Row n (1-based) of the result: the table's rows, then x = 100, 101, ...
    for (const SQLLEN n : {SQLLEN(6005), SQLLEN(1), SQLLEN(5), SQLLEN(2), SQLLEN(5500), SQLLEN(4)}) {
        SCOPED_TRACE("row " + std::to_string(n));
        ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, n)) << Diag();
        SQLBIGINT v = 0;
        SQLLEN ind = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_SBIGINT, &v, 0, &ind)) << Diag();
        if (n <= SQLLEN(rows.size())) {
            const Cell cell = rows[size_t(n) - 1][3];
            if (cell.null) {
                EXPECT_EQ(SQL_NULL_DATA, ind);
            } else {
                EXPECT_EQ(cell.v, v);
            }
        } else {
            const int64_t x = 100 + (n - 1 - SQLLEN(rows.size()));
            EXPECT_EQ(x * 1000000000007LL, v);
        }
    }
    Release();
}

INSTANTIATE_TEST_SUITE_P(Builds, Integers, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
