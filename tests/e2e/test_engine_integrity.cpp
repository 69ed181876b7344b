// Answers the engine must never get wrong, through the Driver Manager for both builds, each
// change read back on a second connection: a cursor that keeps a row by tid never reaches the
// row another connection inserted after deleting it, a column named tid is a column, DROP TABLE
// takes its views and the constraints naming it but no other table's rows, and a procedure's
// variable is typed by its declaration and holds a number of its declared kind.
#include <string>
#include <vector>

#include "rowops_fixture.h"

namespace resultstest {
namespace {

constexpr int kRowset = 4;

class Integrity : public TenRowTable {
protected:
    Integrity() : TenRowTable("integ") {}
    // Every row of sql as the other connection reads it.
    std::vector<std::string> OtherRows(const std::string& sql) {
        Connect2();
        return RowsOnConnection(other, sql);
    }
    using Rows = std::vector<std::string>;
};

// The table: no key, so cursors keep their rows by tid. Another connection deletes the
// last row and inserts one; the row the cursor fetched is gone for every change and refresh,
// whatever the cursor and concurrency, and the new row stays as inserted.
TEST_P(Integrity, RowsKeptByTidNeverReachAnotherRow) {
    struct Kind {
        SQLULEN type, concurrency;
        const char* what;
    };
    const Kind kinds[] = {
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_LOCK, "keyset, lock"},
        {SQL_CURSOR_KEYSET_DRIVEN, SQL_CONCUR_VALUES, "keyset, values"},
        {SQL_CURSOR_STATIC, SQL_CONCUR_LOCK, "static, lock"},
        {SQL_CURSOR_DYNAMIC, SQL_CONCUR_LOCK, "dynamic, lock"},
    };
    const std::string u = Make("integ_nokey", "id integer, name varchar(12)");
    for (const Kind& k : kinds) {
        for (SQLUSMALLINT op : {SQLUSMALLINT(SQL_UPDATE), SQLUSMALLINT(SQL_DELETE), SQLUSMALLINT(SQL_REFRESH)}) {
            SCOPED_TRACE(std::string(k.what) + ", operation " + std::to_string(op));
            Release();
            Must("delete from " + u);
            for (int i = 1; i <= 3; ++i) Must("insert into " + u + " values (" + std::to_string(i) + ", 'old')");
            SetAttr(SQL_ATTR_CURSOR_TYPE, k.type);
            SetAttr(SQL_ATTR_CONCURRENCY, k.concurrency);
            SetAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRowset);
            SQLUSMALLINT status[kRowset] = {};
            SQLINTEGER ids[kRowset] = {};
            SQLLEN idLen[kRowset] = {};
            char names[kRowset][13] = {};
            SQLLEN nameLen[kRowset] = {};
            ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0));
            ASSERT_EQ(SQL_SUCCESS, Exec("select id, name from " + u)) << Diag();
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_LONG, ids, sizeof(SQLINTEGER), idLen));
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameLen));
            ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0))) << Diag();
            ASSERT_EQ(3, ids[2]);
            Other("delete from " + u + " where id = 3");
            Other("insert into " + u + " values (4, 'theirs')");
            std::snprintf(names[2], sizeof names[2], "mine");
            nameLen[2] = SQL_NTS;
            const SQLRETURN rc = SQLSetPos(stmt, 3, op, SQL_LOCK_NO_CHANGE);
            if (op == SQL_REFRESH) {
                // A static cursor may show its snapshot; none shows the other row as this one.
                if (k.type != SQL_CURSOR_STATIC) {
                    EXPECT_TRUE(rc == SQL_ERROR || status[2] == SQL_ROW_DELETED) << rc << " " << status[2];
                }
                EXPECT_NE(4, ids[2]);
                EXPECT_STRNE("theirs", names[2]);
            } else {
                EXPECT_NE(SQL_SUCCESS, rc) << "the kept row is gone";
            }
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_UNBIND);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            EXPECT_EQ((Rows{"1|old", "2|old", "4|theirs"}), OtherRows("select id, name from " + u + " order by id"));
        }
    }
    Release();
}

// The row id is the server's to give: an UPDATE or INSERT that assigns tid another value is refused
// and changes nothing; on a table with a column of that name the column is assigned.
TEST_P(Integrity, TheRowIdIsNotAssigned) {
    const std::string u = Make("integ_tid", "id integer, name varchar(12)");
    Must("insert into " + u + " values (1, 'a')");
    Must("insert into " + u + " values (2, 'b')");
    const Rows before = OtherRows("select id, name, tid from " + u + " order by id");
    ASSERT_EQ(2u, before.size());
    for (const std::string& sql :
         {"update " + u + " set tid = 100 where id = 1", "update " + u + " set " + u + ".tid = 100",
          "update " + u + " set name = 'x', tid = tid + 50", "insert into " + u + " (id, tid) values (3, 99)"})
        EXPECT_EQ("42000", StateOf(sql)) << sql;
    EXPECT_EQ(before, OtherRows("select id, name, tid from " + u + " order by id"));
    // Set to itself, as a lock of the row does, it stays.
    Must("update " + u + " set tid = tid, name = 'same' where id = 2");
    EXPECT_EQ((Rows{before[0], "2|same|" + before[1].substr(before[1].rfind('|') + 1)}),
              OtherRows("select id, name, tid from " + u + " order by id"));
    Must("update " + u + " set name = 'tid' where tid = (select min(tid) from " + u + ")");
    EXPECT_EQ((Rows{"1|tid", "2|same"}), OtherRows("select id, name from " + u + " order by id"));
    const std::string own = Make("integ_owntid", "tid integer, v integer");
    Must("insert into " + own + " (tid, v) values (5, 1)");
    Must("update " + own + " set tid = 6 where v = 1");
    EXPECT_EQ((Rows{"6|1"}), OtherRows("select tid, v from " + own));
}

// A renamed table keeps its columns' types, its values' stored forms and tids never given twice,
// under its new name; a new table of the old name has its own; a renamed column keeps its type.
TEST_P(Integrity, ARenamedTableKeepsWhatItHad) {
    const std::string old = Make("integ_ren", "k integer, d ansidate, v varchar(3)"), renamed = Table("integ_ren2");
    Exec("drop table " + renamed);
    for (const char* row : {"1, '2026-01-02', 'a'", "2, '2026-01-03', 'b'", "3, '2026-01-04', 'c'"})
        Must("insert into " + old + " values (" + std::string(row) + ")");
    Must("alter table " + old + " rename to " + renamed);
    tables.push_back(renamed);
    Must("alter table " + renamed + " rename column v to w");
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, Exec("select k, w from " + renamed)) << Diag();
    EXPECT_EQ(SQL_INTEGER, Describe(1).type);
    const Described w = Describe(2);
    EXPECT_EQ(SQL_VARCHAR, w.type);
    EXPECT_EQ(3u, w.size);
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The last row's tid (where key = last) is not given again to the row inserted after it is
    // deleted (where key = next).
    auto tidNotGivenAgain = [&](const std::string& table, const std::string& key, int last, const std::string& row,
                                int next) {
        const Rows before = OtherRows("select tid from " + table + " where " + key + " = " + std::to_string(last));
        ASSERT_EQ(1u, before.size());
        Must("delete from " + table + " where " + key + " = " + std::to_string(last));
        Must("insert into " + table + " values (" + row + ")");
        const Rows after = OtherRows("select tid from " + table + " where " + key + " = " + std::to_string(next));
        ASSERT_EQ(1u, after.size());
        EXPECT_GT(std::stoll(after[0]), std::stoll(before[0])) << table << ": a deleted row's tid was given again";
    };
    tidNotGivenAgain(renamed, "k", 3, "4, '2026-01-05', 'dd'", 4);
    Must("update " + renamed + " set d = '2026-02-01' where k = 1");
    EXPECT_EQ((Rows{"1|2026-02-01|a", "2|2026-01-03|b", "4|2026-01-05|dd"}),
              OtherRows("select k, d, w from " + renamed + " order by k"));
    // A new table of the old name: its rows and tids are its own.
    Must("create table " + old + " (n integer)");
    Must("insert into " + old + " values (1)");
    Must("insert into " + old + " values (2)");
    tidNotGivenAgain(old, "n", 2, "3", 3);
    EXPECT_EQ((Rows{"1|2026-02-01|a", "2|2026-01-03|b", "4|2026-01-05|dd"}),
              OtherRows("select k, d, w from " + renamed + " order by k"));
}

// TPC-B's tellers table: tid is its own column, inserted with parameters, read, compared and
// changed; SQLSpecialColumns does not offer the row id the column hides.
TEST_P(Integrity, ColumnNamedTidIsAColumn) {
    const std::string u = Make("tellers", "tid integer not null, bid integer, tbalance integer");
    SQLINTEGER tid = 7, bid = 70;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &tid, 0, &ind));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &bid, 0, &ind));
    ASSERT_TRUE(SQL_SUCCEEDED(Exec("insert into " + u + " (tid, bid, tbalance) values (?, ?, 0)"))) << Diag();
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    Must("insert into " + u + " values (8, 80, 0)");
    Must("update " + u + " set tbalance = tbalance + 5 where tid = 7");
    EXPECT_EQ((Rows{"7|70|5", "8|80|0"}), OtherRows("select * from " + u + " order by tid"));
    EXPECT_EQ((Rows{"8"}), OtherRows("select tid from " + u + " where bid = 80"));
    ASSERT_EQ(SQL_SUCCESS, SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)u.c_str(), SQL_NTS,
                                             SQL_SCOPE_CURROW, SQL_NULLABLE))
        << Diag();
    char name[64] = {};
    SQLLEN len = 0;
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &len);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) EXPECT_STRNE("tid", name);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
}

// DROP TABLE of a referenced table: its views (and views over them) go, the children's
// constraints that name it go, and no child row is deleted or changed.
TEST_P(Integrity, DropTableTakesItsDependentsAndNoRows) {
    const std::string p = Table("integ_parent"), v = Table("integ_pv"), w = Table("integ_pvv");
    const std::string c1 = Make("integ_cascade", "k integer, v integer");
    const std::string c2 = Make("integ_setnull", "k integer, v integer");
    const std::string c3 = Make("integ_plain", "k integer not null, v integer");
    const std::string o = Make("integ_other", "a integer, b integer");
    for (const std::string& c : {c1, c2, c3}) Exec("drop table " + c);
    Exec("drop view " + w);
    Exec("drop view " + v);
    Exec("drop table " + p);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create table " + p + " (k integer not null primary key)");
    Must("create table " + c1 + " (k integer references " + p + " (k) on delete cascade, v integer)");
    Must("create table " + c2 + " (k integer, v integer, foreign key (k) references " + p + " on delete set null)");
    Must("create table " + c3 + " (k integer not null references " + p + ", v integer)");
    Must("create view " + v + " as select k from " + p);
    Must("create view " + w + " as select k from " + v);
    Must("insert into " + p + " values (1)");
    for (const std::string& c : {c1, c2, c3}) Must("insert into " + c + " values (1, 10)");
    Must("drop table " + p);
    for (const std::string& c : {c1, c2, c3}) EXPECT_EQ((Rows{"1|10"}), OtherRows("select k, v from " + c)) << c;
    EXPECT_EQ((Rows{"0"}),
              OtherRows("select count(*) from iitables where table_name in ('" + p + "', '" + v + "', '" + w + "')"));
    Other("insert into " + c3 + " values (99, 1)");
    Other("alter table " + o + " drop column b");
    EXPECT_EQ((Rows{"1|10", "99|1"}), OtherRows("select k, v from " + c3 + " order by k"));
    EXPECT_EQ((Rows{"a"}), OtherRows("select trim(column_name) from iicolumns where table_name = '" + o + "'"));
}

// A procedure's variable has its declared type, whatever column of the same name a table has.
TEST_P(Integrity, ProcedureVariablesKeepTheirDeclaredTypes) {
    const std::string u = Make("integ_unrelated", "n varchar(10), s integer");
    const std::string p = Table("integ_counted");
    Exec("drop procedure " + p);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must(
        "create procedure " + p +
        " (k integer) AS DECLARE n integer; s varchar(10); BEGIN n = k; n = n + 1; s = 'a'; s = s + 'b'; IF n > 1 THEN "
        "n = n + 10; ENDIF; INSERT INTO " +
        u + " VALUES (:s, :n + 1); RETURN n; END");
    SQLINTEGER ret = -1;
    SQLLEN retInd = 0;
    const std::string call = "{? = call " + p + "(?)}";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)call.c_str(), SQL_NTS)) << Diag();
    SQLINTEGER one = 1;
    SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &ret, 0, &retInd);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &one, 0, nullptr);
    const SQLRETURN rc = SQLExecute(stmt);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << rc << " " << Diag();
    EXPECT_EQ(12, ret);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    EXPECT_EQ((Rows{"ab|13"}), OtherRows("select n, s from " + u));
    Must("drop procedure " + p);
}

// A number given to a parameter or variable takes its declared kind, as the server converts on
// assignment: a float given 10 divides as 10.0, an integer given 2.7 holds 2; whether the
// argument is a literal or a bound value of either kind.
TEST_P(Integrity, ProcedureNumbersTakeTheirDeclaredKind) {
    const std::string p = Table("integ_kinds");
    Exec("drop procedure " + p);
    SQLFreeStmt(stmt, SQL_CLOSE);
    Must("create procedure " + p +
         " (f float, i integer, OUT q float, OUT r float, OUT j integer) AS DECLARE x float; BEGIN"
         " x = 10; q = f / 4; r = x / 4; j = i * 10; END");
    struct Case {
        const char* args;  // the first two arguments
        bool bound;        // given as an integer and a double
    };
    for (const Case& c : {Case{"10, 2.7", false}, Case{"?, ?", true}}) {
        SCOPED_TRACE(c.args);
        const std::string call = "{call " + p + "(" + c.args + ", ?, ?, ?)}";
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)call.c_str(), SQL_NTS)) << Diag();
        SQLINTEGER ten = 10, j = -1;
        double twoSeven = 2.7, q = -1, r = -1;
        SQLLEN ind[3] = {0, 0, 0};
        SQLUSMALLINT n = 1;
        if (c.bound) {
            SQLBindParameter(stmt, n++, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &ten, 0, nullptr);
            SQLBindParameter(stmt, n++, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &twoSeven, 0, nullptr);
        }
        SQLBindParameter(stmt, n++, SQL_PARAM_OUTPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &q, 0, &ind[0]);
        SQLBindParameter(stmt, n++, SQL_PARAM_OUTPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &r, 0, &ind[1]);
        SQLBindParameter(stmt, n++, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &j, 0, &ind[2]);
        const SQLRETURN rc = SQLExecute(stmt);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << rc << " " << Diag();
        EXPECT_EQ(2.5, q);
        EXPECT_EQ(2.5, r);
        EXPECT_EQ(20, j);
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    Must("drop procedure " + p);
}

INSTANTIATE_TEST_SUITE_P(Builds, Integrity, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& i) { return BuildName(i.param); });

}  // namespace
}  // namespace resultstest
