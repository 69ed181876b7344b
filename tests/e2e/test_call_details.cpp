// Smaller answers of single calls through the Driver Manager, on both builds: lengths of cut
// and whole texts, attribute values out of range, a bookmark fetch at the ends of the offset's
// range, the parameter sets processed by a data-at-execution dialogue, and TIME columns sized
// and described alike by every call that tells of them.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rowops_fixture.h"

namespace resultstest {
namespace {

class CallDetails : public TenRowTable {
protected:
    CallDetails() : TenRowTable("cdetail") {}
};

// SQLNativeSqlW cut short says the whole translation's length in characters, as it does with
// room for it all.
TEST_P(CallDetails, ACutTranslationToldItsWholeLength) {
    const std::u16string in = u"select id, name from cdetail where id > 3";
    std::vector<SQLWCHAR> whole(256, 0);
    SQLINTEGER wholeLen = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSqlW(dbc, (SQLWCHAR*)in.data(), SQLINTEGER(in.size()), whole.data(),
                                         SQLINTEGER(whole.size()), &wholeLen))
        << Diag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(SQLINTEGER(in.size()), wholeLen);
    for (SQLINTEGER room : {8, 1, SQLINTEGER(in.size())}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " characters");
        std::vector<SQLWCHAR> cut(size_t(room) + 4, 0x5A5A);
        SQLINTEGER len = -1;
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
                  SQLNativeSqlW(dbc, (SQLWCHAR*)in.data(), SQLINTEGER(in.size()), cut.data(), room, &len));
        EXPECT_EQ("01004", StateOn(SQL_HANDLE_DBC, dbc));
        EXPECT_EQ(wholeLen, len);
        EXPECT_EQ(0, cut[size_t(room) - 1]);
        EXPECT_EQ(0, std::memcmp(cut.data(), whole.data(), (size_t(room) - 1) * sizeof(SQLWCHAR)));
        EXPECT_EQ(0x5A5A, cut[size_t(room)]) << "written past the room given";
    }
}

// A text attribute's length is written whatever the variable held before.
TEST_P(CallDetails, ATextAttributesLengthIsAlwaysWritten) {
    for (SQLINTEGER before : {SQLINTEGER(SQL_NTS), SQLINTEGER(-1), SQLINTEGER(0)}) {
        char text[128] = {};
        SQLINTEGER len = before;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, text, sizeof text, &len)))
            << Diag(SQL_HANDLE_DBC, dbc);
        EXPECT_EQ(SQLINTEGER(std::strlen(text)), len) << "held " << before;
    }
}

// Values out of an attribute's range are refused with HY024 and change nothing.
TEST_P(CallDetails, AttributeValuesOutOfRangeAreRefused) {
    struct Case {
        SQLSMALLINT type;  // of the handle the attribute belongs to
        SQLINTEGER attr;
        SQLULEN bad, kept;
    };
    for (const Case& c : {Case{SQL_HANDLE_DBC, SQL_ATTR_AUTOCOMMIT, 7, SQL_AUTOCOMMIT_ON},
                          Case{SQL_HANDLE_DBC, SQL_ATTR_ACCESS_MODE, 5, SQL_MODE_READ_WRITE},
                          Case{SQL_HANDLE_STMT, SQL_ATTR_USE_BOOKMARKS, 5, SQL_UB_OFF},
                          Case{SQL_HANDLE_STMT, SQL_ATTR_CURSOR_SCROLLABLE, 7, SQL_NONSCROLLABLE}}) {
        SCOPED_TRACE("attribute " + std::to_string(c.attr));
        const bool conn = c.type == SQL_HANDLE_DBC;
        const SQLHANDLE h = conn ? SQLHANDLE(dbc) : SQLHANDLE(stmt);
        EXPECT_EQ(SQL_ERROR, conn ? SQLSetConnectAttr(h, c.attr, SQLPOINTER(c.bad), 0)
                                  : SQLSetStmtAttr(h, c.attr, SQLPOINTER(c.bad), 0));
        EXPECT_EQ("HY024", StateOn(c.type, h));
        SQLULEN now = 99;  // a connection attribute fills the first four bytes
        ASSERT_EQ(SQL_SUCCESS,
                  conn ? SQLGetConnectAttr(h, c.attr, &now, 0, nullptr) : SQLGetStmtAttr(h, c.attr, &now, 0, nullptr));
        EXPECT_EQ(c.kept, conn ? SQLULEN(SQLUINTEGER(now)) : now);
    }
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    EXPECT_EQ(SQL_ERROR, SQLBindCol(stmt, 1, 999, &v, 0, &ind));
    EXPECT_EQ("HY003", State());
}

// A bookmark fetch whose offset added to a bookmark of the cursor passes either end of the
// offset's range names no row: SQL_NO_DATA, and the cursor stays usable.
TEST_P(CallDetails, ABookmarkFetchAtTheEndsOfTheOffsetsRange) {
    SetAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    SetAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select id from " + t + " order by id")) << Diag();
    SQLINTEGER id = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &ind));
    struct Case {
        SQLINTEGER bookmark;
        SQLLEN offset;
    };
    for (const Case& c :
         {Case{1, LLONG_MIN}, Case{2, LLONG_MIN + 3}, Case{2, LLONG_MAX}, Case{3, LLONG_MAX - 1}, Case{3, LLONG_MIN}}) {
        SCOPED_TRACE("bookmark " + std::to_string(c.bookmark) + ", offset " + std::to_string(c.offset));
        SQLINTEGER bm = c.bookmark;
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &bm, 0));
        EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, c.offset)) << Diag();
    }
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 4)) << Diag();
    EXPECT_EQ(4, id);
}

// With two sets of data-at-execution parameters (two values each), prepared or executed directly,
// the count of sets processed follows the set whose values are asked for and ends at two, and
// both rows are inserted.
TEST_P(CallDetails, ParameterSetsProcessedByADataAtExecutionDialogue) {
    const std::string ins = "insert into " + t + " values (?, ?, null)";
    std::string added;
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "SQLExecDirect" : "SQLPrepare and SQLExecute");
        const SQLINTEGER first = direct ? 33 : 31;
        SQLINTEGER ids[2] = {first, first + 1};
        char names[2][8] = {};
        for (int i = 0; i < 2; ++i) std::snprintf(names[i], sizeof names[i], "p%d", int(ids[i]));
        SQLLEN idLens[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        SQLLEN nameLens[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        SQLUSMALLINT statuses[2] = {99, 99};
        SQLULEN processed = 77;
        SetAttr(SQL_ATTR_PARAMSET_SIZE, 2);
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, idLens));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 12, 0, names, 8, nameLens));
        if (direct) {
            ASSERT_EQ(SQL_NEED_DATA, Exec(ins)) << Diag();
        } else {
            ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)ins.c_str(), SQL_NTS)) << Diag();
            ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << Diag();
        }
        SQLPOINTER which = nullptr;
        SQLRETURN rc;
        int asked = 0;
        while ((rc = SQLParamData(stmt, &which)) == SQL_NEED_DATA) {
            ASSERT_LT(asked, 4);
            const int set = asked / 2;
            EXPECT_EQ(SQLULEN(set + 1), processed);
            if (which == ids) {
                ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, &ids[set], 0));
            } else {
                ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, names[set], SQL_NTS));
            }
            ++asked;
        }
        ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
        EXPECT_EQ(4, asked);
        EXPECT_EQ(2u, processed);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[1]);
        SetAttr(SQL_ATTR_PARAMSET_SIZE, 1);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        for (SQLINTEGER id : ids) added += std::to_string(id) + ":p" + std::to_string(id) + ":- ";
    }
    EXPECT_EQ(Expected({}) + added, Contents());
}

// The calls of a data-at-execution dialogue, through the Driver Manager or straight into the
// driver library on the driver's own statement handle.
struct DialogueCalls {
    std::function<SQLRETURN(SQLINTEGER, SQLPOINTER)> setAttr;
    std::function<SQLRETURN(SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLPOINTER, SQLLEN, SQLLEN*)> bind;
    std::function<SQLRETURN(const std::string&)> prepare, execDirect;
    std::function<SQLRETURN()> execute;
    std::function<SQLRETURN(SQLPOINTER*)> paramData;
    std::function<SQLRETURN(SQLPOINTER, SQLLEN)> putData;
};

// Two parameter sets, every way of asking for their values: the count of sets processed follows
// the set asked for and ends at two after the last SQLParamData, with both statuses set where
// the application asked for them, whether the values at execution are in one set or both, in
// every column or beside a bound one, prepared or executed directly; the rows are stored.
TEST_P(CallDetails, EveryDialogueOfTwoParameterSetsProcessesBoth) {
    void* so = dlopen(LibraryPath(GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, so) << dlerror();
    const bool wide = GetParam().wide;
    auto sym = [&](const char* name, bool text) {
        return dlsym(so, (std::string(name) + (text && wide ? "W" : "")).c_str());
    };
    auto* dSetAttr =
        reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)>(sym("SQLSetStmtAttr", true));
    auto* dBind =
        reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                       SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>(sym("SQLBindParameter", false));
    auto* dPrepare = reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLPOINTER, SQLINTEGER)>(sym("SQLPrepare", true));
    auto* dExecDirect = reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLPOINTER, SQLINTEGER)>(sym("SQLExecDirect", true));
    auto* dExecute = reinterpret_cast<SQLRETURN (*)(SQLHSTMT)>(sym("SQLExecute", false));
    auto* dParamData = reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLPOINTER*)>(sym("SQLParamData", false));
    auto* dPutData = reinterpret_cast<SQLRETURN (*)(SQLHSTMT, SQLPOINTER, SQLLEN)>(sym("SQLPutData", false));
    ASSERT_TRUE(dSetAttr && dBind && dPrepare && dExecDirect && dExecute && dParamData && dPutData);
    SQLHSTMT own = stmt;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_DRIVER_HSTMT, &own, sizeof own, nullptr));
    auto text = [wide](const std::string& sql, std::u16string& w) -> SQLPOINTER {
        w = Utf16(sql);
        return wide ? SQLPOINTER(w.data()) : SQLPOINTER(sql.c_str());
    };
    const DialogueCalls viaManager{
        [&](SQLINTEGER a, SQLPOINTER v) { return SQLSetStmtAttr(stmt, a, v, 0); },
        [&](SQLUSMALLINT n, SQLSMALLINT c, SQLSMALLINT t, SQLULEN size, SQLPOINTER v, SQLLEN room, SQLLEN* len) {
            return SQLBindParameter(stmt, n, SQL_PARAM_INPUT, c, t, size, 0, v, room, len);
        },
        [&](const std::string& sql) { return SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); },
        [&](const std::string& sql) { return Exec(sql); },
        [&] { return SQLExecute(stmt); },
        [&](SQLPOINTER* which) { return SQLParamData(stmt, which); },
        [&](SQLPOINTER v, SQLLEN len) { return SQLPutData(stmt, v, len); }};
    const DialogueCalls direct{
        [&](SQLINTEGER a, SQLPOINTER v) { return dSetAttr(own, a, v, 0); },
        [&](SQLUSMALLINT n, SQLSMALLINT c, SQLSMALLINT t, SQLULEN size, SQLPOINTER v, SQLLEN room, SQLLEN* len) {
            return dBind(own, n, SQL_PARAM_INPUT, c, t, size, 0, v, room, len);
        },
        [&](const std::string& sql) {
            std::u16string w;
            return dPrepare(own, text(sql, w), SQL_NTS);
        },
        [&](const std::string& sql) {
            std::u16string w;
            return dExecDirect(own, text(sql, w), SQL_NTS);
        },
        [&] { return dExecute(own); },
        [&](SQLPOINTER* which) { return dParamData(own, which); },
        [&](SQLPOINTER v, SQLLEN len) { return dPutData(own, v, len); }};

    const std::string ins = "insert into " + t + " values (?, ?, null)";
    std::vector<std::pair<int, std::string>> added;
    SQLINTEGER next = 100;
    for (const bool straight : {false, true}) {
        const DialogueCalls& call = straight ? direct : viaManager;
        for (const bool execDirect : {false, true}) {
            for (const bool withStatuses : {true, false}) {
                for (const bool idAtExec : {true, false}) {
                    // Which sets give their values at execution: both, the first, the second.
                    for (const int sets : {3, 1, 2}) {
                        SCOPED_TRACE(std::string(straight ? "driver called directly" : "through the Driver Manager") +
                                     (execDirect ? ", SQLExecDirect" : ", SQLPrepare and SQLExecute") +
                                     (withStatuses ? ", statuses" : ", no statuses") +
                                     (idAtExec ? ", both columns at execution" : ", the id bound") +
                                     ", sets at execution " + std::to_string(sets));
                        SQLINTEGER ids[2] = {next, next + 1};
                        next += 2;
                        char names[2][8] = {};
                        for (int i = 0; i < 2; ++i)
                            std::snprintf(names[i], sizeof names[i], "q%d", int(ids[i] % 100000));
                        SQLLEN idLens[2] = {0, 0}, nameLens[2] = {SQL_NTS, SQL_NTS};
                        for (int i = 0; i < 2; ++i) {
                            if (!(sets & (1 << i))) continue;
                            nameLens[i] = i ? SQL_LEN_DATA_AT_EXEC(2) : SQL_DATA_AT_EXEC;
                            if (idAtExec) idLens[i] = SQL_DATA_AT_EXEC;
                        }
                        SQLUSMALLINT statuses[2] = {99, 99};
                        SQLULEN processed = 77;
                        ASSERT_EQ(SQL_SUCCESS, call.setAttr(SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(2)));
                        ASSERT_EQ(SQL_SUCCESS,
                                  call.setAttr(SQL_ATTR_PARAM_STATUS_PTR, withStatuses ? statuses : nullptr));
                        ASSERT_EQ(SQL_SUCCESS, call.setAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed));
                        ASSERT_EQ(SQL_SUCCESS, call.bind(1, SQL_C_SLONG, SQL_INTEGER, 0, ids, 0, idLens));
                        ASSERT_EQ(SQL_SUCCESS, call.bind(2, SQL_C_CHAR, SQL_VARCHAR, 12, names, 8, nameLens));
                        if (execDirect) {
                            ASSERT_EQ(SQL_NEED_DATA, call.execDirect(ins)) << Diag();
                        } else {
                            ASSERT_EQ(SQL_SUCCESS, call.prepare(ins)) << Diag();
                            ASSERT_EQ(SQL_NEED_DATA, call.execute()) << Diag();
                        }
                        SQLPOINTER which = nullptr;
                        SQLRETURN rc;
                        int asked = 0;
                        while ((rc = call.paramData(&which)) == SQL_NEED_DATA) {
                            ASSERT_LT(asked, 4);
                            ASSERT_TRUE(processed == 1 || processed == 2) << processed;
                            const size_t set = processed - 1;
                            EXPECT_TRUE(sets & (1 << set)) << "set " << set << " has no value at execution";
                            if (which == ids) {
                                ASSERT_EQ(SQL_SUCCESS, call.putData(&ids[set], 0));
                            } else {
                                ASSERT_EQ(SQLPOINTER(names), which);
                                ASSERT_EQ(SQL_SUCCESS, call.putData(names[set], SQL_NTS));
                            }
                            ++asked;
                        }
                        ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
                        const int setsAsked = (sets & 1) + (sets >> 1);
                        EXPECT_EQ(setsAsked * (idAtExec ? 2 : 1), asked);
                        EXPECT_EQ(2u, processed) << "after the last SQLParamData";
                        if (withStatuses) {
                            EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
                            EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[1]);
                        }
                        for (SQLINTEGER id : ids) added.emplace_back(id, "q" + std::to_string(id));
                        ASSERT_EQ(SQL_SUCCESS, call.setAttr(SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(1)));
                        call.setAttr(SQL_ATTR_PARAM_STATUS_PTR, nullptr);
                        call.setAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr);
                        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
                    }
                }
            }
        }
    }
    dlclose(so);
    std::vector<std::string> want;
    for (const auto& [id, name] : added) want.push_back(std::to_string(id) + "|" + name + "|-");
    EXPECT_EQ(want, SecondRows("select id, name, note from " + t + " where id >= 100 order by id"));
}

// A TIME column's size is 8, or 9 + s with s fraction digits, and its decimal digits s, alike in
// SQLColumns, SQLDescribeCol and SQLColAttribute; SQLGetTypeInfo's TIME row allows each of them
// (the DATE row, an ingresdate, has no fraction).
TEST_P(CallDetails, TimeColumnsAreSizedAlikeEverywhere) {
    const std::string tt = Make("cdtime", "t0 time, t3 time(3), t6 time(6)");
    Must("insert into " + tt + " values ('12:34:56', '12:34:56.789', '01:02:03.456789')");
    struct Col {
        const char* name;
        SQLULEN size;
        SQLSMALLINT digits;
    };
    const Col cols[] = {{"t0", 8, 0}, {"t3", 12, 3}, {"t6", 15, 6}};
    // SQLColumns
    {
        SQLHSTMT s = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s));
        ASSERT_EQ(SQL_SUCCESS, SQLColumns(s, nullptr, 0, nullptr, 0, (SQLCHAR*)tt.c_str(), SQL_NTS, nullptr, 0))
            << Diag(SQL_HANDLE_STMT, s);
        size_t i = 0;
        while (SQLFetch(s) == SQL_SUCCESS) {
            ASSERT_LT(i, std::size(cols));
            SQLINTEGER size = 0;
            SQLSMALLINT digits = -1, type = 0;
            SQLLEN ind = 0, digitsInd = 0;
            SQLGetData(s, 5, SQL_C_SSHORT, &type, 0, &ind);
            SQLGetData(s, 7, SQL_C_SLONG, &size, 0, &ind);
            SQLGetData(s, 9, SQL_C_SSHORT, &digits, 0, &digitsInd);
            SCOPED_TRACE(std::string("SQLColumns ") + cols[i].name);
            EXPECT_EQ(SQL_TYPE_TIME, type);
            EXPECT_EQ(SQLINTEGER(cols[i].size), size);
            EXPECT_EQ(cols[i].digits, digits);
            ++i;
        }
        EXPECT_EQ(std::size(cols), i);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
    // SQLDescribeCol and SQLColAttribute
    ASSERT_EQ(SQL_SUCCESS, Exec("select t0, t3, t6 from " + tt)) << Diag();
    for (SQLUSMALLINT c = 1; c <= 3; ++c) {
        const Col& col = cols[c - 1];
        SCOPED_TRACE(std::string("SQLDescribeCol ") + col.name);
        const Described d = Describe(c);
        EXPECT_EQ(SQL_TYPE_TIME, d.type);
        EXPECT_EQ(col.size, d.size);
        EXPECT_EQ(col.digits, d.digits);
        SQLLEN precision = -1, scale = -1;
        EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, c, SQL_DESC_PRECISION, nullptr, 0, nullptr, &precision));
        EXPECT_EQ(SQLLEN(col.digits), precision);
        EXPECT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, c, SQL_DESC_LENGTH, nullptr, 0, nullptr, &scale));
        EXPECT_EQ(SQLLEN(col.size), scale);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    // SQLGetTypeInfo: the type's largest size, and the fraction digits it takes.
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_TYPE_TIME)) << Diag();
    std::string names;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        char name[64] = {};
        SQLINTEGER size = 0;
        SQLSMALLINT minScale = -1, maxScale = -1;
        SQLLEN ind = 0, minInd = 0, maxInd = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &ind);
        SQLGetData(stmt, 3, SQL_C_SLONG, &size, 0, &ind);
        SQLGetData(stmt, 14, SQL_C_SSHORT, &minScale, 0, &minInd);
        SQLGetData(stmt, 15, SQL_C_SSHORT, &maxScale, 0, &maxInd);
        names += std::string(name) + ":" + std::to_string(size) + ":" +
                 (minInd == SQL_NULL_DATA ? "-" : std::to_string(minScale)) + ":" +
                 (maxInd == SQL_NULL_DATA ? "-" : std::to_string(maxScale)) + " ";
    }
    EXPECT_EQ("TIME WITHOUT TIME ZONE:18:0:9 DATE:8:-:- ", names);
}

INSTANTIATE_TEST_SUITE_P(Builds, CallDetails, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
