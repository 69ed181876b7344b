// A text parameter holding a NUL character, sent with its length, is stored and read back whole
// through every road a parameter takes, for each text column type, through the Driver Manager for
// both builds.
#include <cstring>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

struct Column {
    const char* type;
    bool national;  // sent and read as SQL_C_WCHAR
    size_t width;   // a fixed-length column's width (read back padded), 0 for a varying one
};

const Column kColumns[] = {
    {"char(6)", false, 6}, {"varchar(6)", false, 0}, {"long varchar", false, 0},
    {"nchar(6)", true, 6}, {"nvarchar(6)", true, 0}, {"long nvarchar", true, 0},
};

enum class Road { Single, Array, AtExecution, SetPosUpdate, BulkAdd };
const Road kRoads[] = {Road::Single, Road::Array, Road::AtExecution, Road::SetPosUpdate, Road::BulkAdd};
const char* RoadName(Road r) {
    switch (r) {
        case Road::Single:
            return "single row";
        case Road::Array:
            return "array";
        case Road::AtExecution:
            return "data at execution";
        case Road::SetPosUpdate:
            return "SQLSetPos update";
        case Road::BulkAdd:
            return "SQLBulkOperations add";
    }
    return "?";
}

// The value sent: 'a', NUL, 'b'.
const std::string kValue("a\0b", 3);

// A value in the C type of a column: its bytes.
std::string Bytes(const Column& c, const std::string& s) {
    if (!c.national) return s;
    std::string out;
    for (char ch : s) {
        const SQLWCHAR w = SQLWCHAR(static_cast<unsigned char>(ch));
        out.append(reinterpret_cast<const char*>(&w), sizeof w);
    }
    return out;
}

class ParamsNulText : public ResultsTest {
protected:
    static constexpr int kRows = 2;
    SQLINTEGER ids[kRows] = {};
    SQLLEN idLen[kRows] = {};
    char values[kRows][32] = {};
    SQLLEN valueLen[kRows] = {};

    void Fill(const Column& c, int row) {
        const std::string b = Bytes(c, kValue);
        std::memset(values[row], 'z', sizeof values[row]);
        std::memcpy(values[row], b.data(), b.size());
        valueLen[row] = SQLLEN(b.size());
    }
    SQLSMALLINT CType(const Column& c) const { return c.national ? SQL_C_WCHAR : SQL_C_CHAR; }
    SQLSMALLINT SqlType(const Column& c) const { return c.national ? SQL_WVARCHAR : SQL_VARCHAR; }
    void SetAttr(SQLINTEGER attr, SQLULEN v) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, attr, reinterpret_cast<SQLPOINTER>(v), 0))) << Diag();
    }

    // Sends the value into row id 1 (and 2 for an array) of table t by the road.
    void Send(const std::string& t, const Column& c, Road road) {
        const std::string insert = "insert into " + t + " values (?, ?)";
        switch (road) {
            case Road::Single:
            case Road::Array:
            case Road::AtExecution: {
                const int rows = road == Road::Array ? kRows : 1;
                for (int i = 0; i < rows; ++i) {
                    ids[i] = i + 1;
                    idLen[i] = 0;
                    Fill(c, i);
                }
                if (road == Road::AtExecution) valueLen[0] = SQL_LEN_DATA_AT_EXEC(0);
                SetAttr(SQL_ATTR_PARAMSET_SIZE, SQLULEN(rows));
                ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS)) << Diag();
                ASSERT_EQ(SQL_SUCCESS,
                          SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, idLen));
                ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, CType(c), SqlType(c), 6, 0, values,
                                                        sizeof values[0], valueLen))
                    << Diag();
                if (road != Road::AtExecution) {
                    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
                } else {
                    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
                    SQLPOINTER token = nullptr;
                    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << Diag();
                    // In two pieces, the NUL ending the first.
                    const std::string b = Bytes(c, kValue);
                    const size_t cut = c.national ? 2 * sizeof(SQLWCHAR) : 2;
                    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)b.data(), SQLLEN(cut))) << Diag();
                    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, (SQLPOINTER)(b.data() + cut), SQLLEN(b.size() - cut)))
                        << Diag();
                    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << Diag();
                }
                SQLFreeStmt(stmt, SQL_RESET_PARAMS);
                SetAttr(SQL_ATTR_PARAMSET_SIZE, 1);
                return;
            }
            case Road::SetPosUpdate:
            case Road::BulkAdd: {
                if (road == Road::SetPosUpdate) Must("insert into " + t + " values (1, 'x')");
                SetAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN);
                SetAttr(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
                ASSERT_EQ(SQL_SUCCESS, Exec("select id, v from " + t)) << Diag();
                ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, idLen));
                ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, CType(c), values, sizeof values[0], valueLen));
                if (road == Road::SetPosUpdate) {
                    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
                    Fill(c, 0);
                    idLen[0] = SQL_COLUMN_IGNORE;
                    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE)) << Diag();
                } else {
                    ids[0] = 1;
                    idLen[0] = 0;
                    Fill(c, 0);
                    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << Diag();
                }
                Release();
                return;
            }
        }
    }

    // The value of row id as the engine holds it: its length() counts the NUL, and it equals the
    // value sent, not the text before the NUL.
    void CheckStored(const std::string& t, const Column& c, int id) {
        SCOPED_TRACE(id);
        const std::string where = " from " + t + " where id = " + std::to_string(id);
        ASSERT_EQ(SQL_SUCCESS, Exec("select length(v)" + where)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        SQLINTEGER stored = -1;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_LONG, &stored, 0, nullptr)) << Diag();
        EXPECT_EQ(SQLINTEGER(kValue.size()), stored) << "length()";
        SQLFreeStmt(stmt, SQL_CLOSE);
        for (const std::string& probe : {kValue, kValue.substr(0, 1)}) {
            const std::string b = Bytes(c, probe);
            SQLLEN probeLen = SQLLEN(b.size());
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, CType(c), SqlType(c), 6, 0,
                                                    (SQLPOINTER)b.data(), 0, &probeLen));
            ASSERT_EQ(SQL_SUCCESS, Exec("select count(*)" + where + " and v = ?")) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
            SQLINTEGER n = -1;
            ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_LONG, &n, 0, nullptr)) << Diag();
            EXPECT_EQ(probe == kValue ? 1 : 0, n) << "v = ? of " << probe.size() << " characters";
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        }
    }

    // The value of row id as read back by SQLGetData and by a bound column, each in the C type of
    // the column.
    void CheckRead(const std::string& t, const Column& c, int id) {
        SCOPED_TRACE(id);
        std::string want = kValue;
        if (c.width) want.resize(c.width, ' ');
        const std::string wantBytes = Bytes(c, want);
        const std::string q = "select v from " + t + " where id = " + std::to_string(id);
        ASSERT_EQ(SQL_SUCCESS, Exec(q)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        char buf[64];
        SQLLEN len = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, CType(c), buf, sizeof buf, &len)) << Diag();
        ASSERT_GE(len, 0);
        EXPECT_EQ(wantBytes, std::string(buf, size_t(len))) << "SQLGetData";
        SQLFreeStmt(stmt, SQL_CLOSE);

        ASSERT_EQ(SQL_SUCCESS, Exec(q)) << Diag();
        len = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, CType(c), buf, sizeof buf, &len));
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
        ASSERT_GE(len, 0);
        EXPECT_EQ(wantBytes, std::string(buf, size_t(len))) << "bound column";
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
    }

    // Each column type by each road: the value sent, then checked by check(table, column, id).
    template <class Check>
    void EveryColumnAndRoad(bool (*typeAsked)(const Column&), Check check) {
        for (const Column& c : kColumns) {
            if (!typeAsked(c)) continue;
            for (Road road : kRoads) {
                SCOPED_TRACE(std::string(c.type) + ", " + RoadName(road));
                const std::string t = Make("pnul", "id integer not null primary key, v " + std::string(c.type));
                Send(t, c, road);
                if (HasFatalFailure()) return;
                check(t, c, 1);
                if (road == Road::Array) check(t, c, 2);
                if (HasFatalFailure()) return;
                Release();
                Must("drop table " + t);
                tables.pop_back();
            }
        }
    }
};

bool AnyColumn(const Column&) { return true; }
bool LongColumn(const Column& c) { return std::strncmp(c.type, "long", 4) == 0; }
bool ShortColumn(const Column& c) { return !LongColumn(c); }

// Stored whole: the engine's length and comparisons see every character.
TEST_P(ParamsNulText, StoredWholeByEveryRoad) {
    EveryColumnAndRoad(AnyColumn, [this](const std::string& t, const Column& c, int id) { CheckStored(t, c, id); });
}

// The engine's length limits count a NUL as a character: one more than the column holds is
// refused, as it would be without the NUL.
TEST_P(ParamsNulText, LengthLimitsCountTheNul) {
    for (const Column& c : kColumns) {
        if (LongColumn(c)) continue;
        SCOPED_TRACE(c.type);
        const std::string t = Make("pnul", "id integer not null primary key, v " + std::string(c.type));
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)("insert into " + t + " values (?, ?)").c_str(), SQL_NTS));
        for (const std::string& v : {std::string("abcd\0e", 6), std::string("abcde\0f", 7)}) {
            SCOPED_TRACE(v.size());
            ids[0] = SQLINTEGER(v.size());
            const std::string b = Bytes(c, v);
            SQLLEN len = SQLLEN(b.size());
            ASSERT_EQ(SQL_SUCCESS,
                      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr));
            ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, CType(c), SqlType(c), 6, 0,
                                                    (SQLPOINTER)b.data(), 0, &len));
            const SQLRETURN rc = SQLExecute(stmt);
            if (v.size() <= 6) {
                EXPECT_EQ(SQL_SUCCESS, rc) << Diag();
            } else {
                EXPECT_EQ(SQL_ERROR, rc);
                EXPECT_EQ("22001", Diag().substr(0, 5));
            }
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        EXPECT_EQ(std::vector<std::string>{"6|6"}, RowsOn(stmt, "select id, length(v) from " + t));
        Release();
    }
}

TEST_P(ParamsNulText, LongColumnsReadBackWhole) {
    EveryColumnAndRoad(LongColumn, [this](const std::string& t, const Column& c, int id) { CheckRead(t, c, id); });
}

// Not yet: the result cells of CHAR, VARCHAR, NCHAR and NVARCHAR columns are NUL-terminated, so a
// fetch cuts such a value at its NUL.
TEST_P(ParamsNulText, DISABLED_ShortColumnsReadBackWhole) {
    EveryColumnAndRoad(ShortColumn, [this](const std::string& t, const Column& c, int id) { CheckRead(t, c, id); });
}

INSTANTIATE_TEST_SUITE_P(Builds, ParamsNulText, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
