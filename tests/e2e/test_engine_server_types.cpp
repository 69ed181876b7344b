// Types a server reports, through the Driver Manager for both builds: a subquery taken as one
// value has its column's type and is a cardinality error (21000) at a second row whatever its
// form; aggregates over a derived table have the types of its columns; money arithmetic is money
// to the cent and a 4-byte float with an integer stays one; a table and columns with delimited
// mixed-case names are typed as declared, and those names keep their case apart.
#include <string>
#include <vector>

#include "results_fixture.h"

namespace resultstest {
namespace {

// The column size a money column is described with.
constexpr SQLULEN kMoneySize = 12;

struct TypeCase {
    std::string expr;
    SQLSMALLINT type;  // 0: the build's varying text
    SQLULEN size;      // 0: not compared
    SQLSMALLINT digits;
    std::string value;  // "-": NULL
};

class ServerTypes : public ResultsTest {
protected:
    std::vector<std::string> Rows(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return RowsOn(stmt, sql);
    }
    // A varchar column is described so by both builds.
    static SQLSMALLINT TextType() { return SQL_VARCHAR; }
    // The described columns of sql's result, executed on the statement; closes it.
    std::vector<Described> Columns(const std::string& sql) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        std::vector<Described> out;
        EXPECT_EQ(SQL_SUCCESS, ExecText(stmt, sql)) << sql << ": " << Diag();
        SQLSMALLINT n = 0;
        SQLNumResultCols(stmt, &n);
        for (SQLUSMALLINT col = 1; col <= SQLUSMALLINT(n); ++col) out.push_back(Describe(col));
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }
    // Each expression as the one column of a statement: its description and its value.
    void ExpectTyped(const std::string& from, const std::vector<TypeCase>& cases) {
        for (const TypeCase& c : cases) {
            SCOPED_TRACE(c.expr);
            const std::string sql = "select " + c.expr + " " + from;
            const std::vector<Described> cols = Columns(sql);
            ASSERT_EQ(1u, cols.size());
            EXPECT_EQ(c.type ? c.type : TextType(), cols[0].type);
            if (c.size) {
                EXPECT_EQ(c.size, cols[0].size);
            }
            if (c.type == SQL_DECIMAL || c.type == SQL_NUMERIC) {
                EXPECT_EQ(c.digits, cols[0].digits);
            }
            EXPECT_EQ((std::vector<std::string>{c.value}), Rows(sql));
        }
    }
};

using Rowset = std::vector<std::string>;

// A subquery's value has its column's type: an integer, a varchar of its length, a decimal of its
// precision, money; a count an integer, grouped or not; DISTINCT and a set operation leave it.
TEST_P(ServerTypes, ScalarSubqueriesHaveTheirColumnsTypes) {
    const std::string d = Make("stsubd", "n integer, v varchar(3), e decimal(5,2), m money, s smallint"),
                      t = Make("stsubt", "k integer");
    Must("insert into " + d + " values (1, 'abc', 12.5, 3.25, 7)");
    Must("insert into " + d + " values (2, 'de', -1.25, 4, 8)");
    Must("insert into " + t + " values (1)");
    const std::string where = " from " + d + " where n = " + t + ".k)";
    ExpectTyped("from " + t,
                {
                    {"(select n" + where, SQL_INTEGER, 10, 0, "1"},
                    {"(select v" + where, 0, 3, 0, "abc"},
                    {"(select " + d + ".e" + where, SQL_DECIMAL, 5, 2, "12.50"},
                    {"(select e as x" + where, SQL_DECIMAL, 5, 2, "12.50"},
                    {"(select m" + where, SQL_DECIMAL, kMoneySize, 2, "3.25"},
                    {"(select s" + where, SQL_SMALLINT, 5, 0, "7"},
                    {"(select distinct v" + where, 0, 3, 0, "abc"},
                    {"(select count(*) from " + d + ")", SQL_INTEGER, 10, 0, "2"},
                    {"(select count(*) from " + d + " group by n having n = 2)", SQL_INTEGER, 10, 0, "1"},
                    {"(select v from " + d + " where n = 2 union select v from " + d + " where n = 2)", 0, 3, 0, "de"},
                    {"(select n from " + d + " order by n desc limit 1)", SQL_INTEGER, 10, 0, "2"},
                    {"(select n from " + d + " where n = 5)", SQL_INTEGER, 10, 0, "-"},
                });
}

// sum, min, max, count and avg over a derived table's columns are typed from those columns.
TEST_P(ServerTypes, AggregatesOverADerivedTableHaveItsColumnsTypes) {
    const std::string d = Make("stdrvd", "n integer, v varchar(3), e decimal(5,2), m money");
    for (const char* row : {"1, 'abc', 1.25, 1.61", "4, 'x', 2.5, 1.62", "10, 'zz', -0.75, 2"})
        Must("insert into " + d + " values (" + std::string(row) + ")");
    const std::string from = "from (select n as x, v as y, e, m from " + d + ") dd";
    ExpectTyped(from, {
                          {"sum(x)", SQL_BIGINT, 19, 0, "15"},
                          {"sum(dd.x)", SQL_BIGINT, 19, 0, "15"},
                          {"min(x)", SQL_INTEGER, 10, 0, "1"},
                          {"max(y)", 0, 3, 0, "zz"},
                          {"max(e)", SQL_DECIMAL, 5, 2, "2.50"},
                          {"sum(e)", SQL_DECIMAL, 31, 2, "3.00"},
                          {"count(*)", SQL_INTEGER, 10, 0, "3"},
                          {"count(y)", SQL_INTEGER, 10, 0, "3"},
                          {"avg(x)", SQL_DOUBLE, 15, 0, "5"},
                          {"sum(x * 2)", SQL_BIGINT, 19, 0, "30"},
                          {"min(m)", SQL_DECIMAL, kMoneySize, 2, "1.61"},
                      });
    // A derived table's count as a subquery's value.
    ExpectTyped("from " + d + " where n = 1",
                {{"(select count(*) from (select n from " + d + " where n > 1) z)", SQL_INTEGER, 10, 0, "2"}});
}

// A subquery taken as one value that gives two rows fails whatever its form: with a parameter,
// aggregates grouped, DISTINCT, a limit, a set operation, as a function's argument; with one row
// it gives that row's value. An UPDATE refused so changes nothing another connection sees.
TEST_P(ServerTypes, EveryFormOfScalarSubqueryOfTwoRowsIs21000) {
    const std::string d = Make("stcard", "n integer, m integer"), e = Make("stcare", "k integer");
    for (const char* row : {"1, 10", "1, 11", "2, 20"}) Must("insert into " + d + " values (" + std::string(row) + ")");
    for (const char* row : {"1", "2"}) Must("insert into " + e + " values (" + std::string(row) + ")");
    const struct {
        std::string subquery;
        std::string one;  // its value when it gives one row, "21000" when two
    } cases[] = {
        {"(select count(*) from " + d + " group by n)", "21000"},
        {"(select count(*) from " + d + " group by n having n = 2)", "1"},
        {"(select distinct n from " + d + ")", "21000"},
        {"(select distinct n from " + d + " where m > 10)", "21000"},
        {"(select distinct n from " + d + " where m < 20)", "1"},
        {"(select n from " + d + " order by m limit 2)", "21000"},
        {"(select first 2 m from " + d + ")", "21000"},
        {"(select n from " + d + " order by m limit 1)", "1"},
        {"(select n from " + d + " where m = 20 union select 3)", "21000"},
        {"(select n from " + d + " where m = 20 union select 2)", "2"},
        {"(select 1 union select 2)", "21000"},
        {"(select max(m) from " + d + ")", "20"},
        {"(select max(m) from " + d + " group by n)", "21000"},
        {"(select sum(m) over () from " + d + ")", "21000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subquery);
        EXPECT_EQ((Rowset{c.one}), Rows("select " + c.subquery + " from " + e + " where k = 1"));
        EXPECT_EQ("21000" == c.one ? Rowset{"21000"} : Rowset{"1"},
                  Rows("select k from " + e + " where k = 1 and " + c.subquery + " = " + c.subquery));
        EXPECT_EQ((Rowset{c.one == "21000" ? "21000" : c.one}),
                  Rows("select coalesce(" + c.subquery + ", 0) from " + e + " where k = 1"));
    }
    // With a parameter: two rows fail, one row is its value.
    SQLFreeStmt(stmt, SQL_CLOSE);
    const std::string byMarker = "select k, (select m from " + d + " where n = ?) from " + e +
                                 " where k = (select n from " + d + " where m = ?)";
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)byMarker.c_str(), SQL_NTS)) << Diag();
    SQLINTEGER n = 1, m = 20;
    SQLLEN zero = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &zero));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &m, 0, &zero));
    SQLRETURN rc = SQLExecute(stmt);
    if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
    EXPECT_EQ(SQL_ERROR, rc);
    EXPECT_EQ("21000", Diag().substr(0, 5));
    SQLFreeStmt(stmt, SQL_CLOSE);
    n = 2;
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Diag();
    SQLINTEGER k = 0, value = 0;
    SQLLEN kInd = 0, valueInd = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &k, 0, &kInd));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_SLONG, &value, 0, &valueInd));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Diag();
    EXPECT_EQ(2, k);
    EXPECT_EQ(20, value);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    Release();
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    EXPECT_EQ("21000", StateOf("update " + e + " set k = (select distinct n from " + d + ") where k = 2"));
    EXPECT_EQ("21000", StateOf("update " + e + " set k = (select count(*) from " + d + " group by n) where k = 2"));
    EXPECT_EQ((Rowset{"1", "2"}), SecondRows("select k from " + e + " order by k")) << "a refused update changed rows";
    Must("update " + e + " set k = (select count(*) from " + d + " group by n having n = 1) + 5 where k = 2");
    EXPECT_EQ((Rowset{"1", "7"}), SecondRows("select k from " + e + " order by k"));
}

// Money with money or a number is money (SQL_DECIMAL, as a money column is described, 2 digits
// after the point),
// rounded to the cent, half away from zero; the average of money too. A 4-byte float with an
// integer or another 4-byte float stays a 4-byte float.
TEST_P(ServerTypes, MoneyArithmeticIsMoneyAndFloat4StaysFloat4) {
    const std::string t = Make("stmoney", "k integer, m money, i integer, r float4, f float");
    Must("insert into " + t + " values (1, 1.61, 3, 2.5, 0.5)");
    Must("insert into " + t + " values (2, 1.62, 3, 2.5, 0.5)");
    const std::string one = "from " + t + " where k = 1";
    ExpectTyped(one, {
                         {"m + m", SQL_DECIMAL, kMoneySize, 2, "3.22"},
                         {"m - m", SQL_DECIMAL, kMoneySize, 2, "0.00"},
                         {"m * i", SQL_DECIMAL, kMoneySize, 2, "4.83"},
                         {"m * 3", SQL_DECIMAL, kMoneySize, 2, "4.83"},
                         {"m / i", SQL_DECIMAL, kMoneySize, 2, "0.54"},
                         {"m / 2", SQL_DECIMAL, kMoneySize, 2, "0.81"},
                         {"m + 0.005", SQL_DECIMAL, kMoneySize, 2, "1.62"},
                         {"m * f", SQL_DECIMAL, kMoneySize, 2, "0.81"},
                         {"r / i", SQL_REAL, 7, 0, "0.83333331"},
                         {"r * i", SQL_REAL, 7, 0, "7.5"},
                         {"r * r", SQL_REAL, 7, 0, "6.25"},
                         {"r * f", SQL_DOUBLE, 15, 0, "1.25"},
                     });
    ExpectTyped("from " + t, {
                                 {"avg(m)", SQL_DECIMAL, kMoneySize, 2, "1.62"},
                                 {"sum(m)", SQL_DECIMAL, kMoneySize, 2, "3.23"},
                                 {"avg(i)", SQL_DOUBLE, 15, 0, "3"},
                             });
    // Stored through an UPDATE as computed, read back elsewhere.
    Must("update " + t + " set m = m * i / 2 where k = 2");
    EXPECT_EQ((Rowset{"1|1.61", "2|2.43"}), SecondRows("select k, m from " + t + " order by k"));
}

// A table and columns with delimited mixed-case names are typed as declared in SQLDescribeCol,
// iicolumns and SQLColumns, a column added later too. Such names keep their case, as the driver
// reports (SQL_IC_SENSITIVE): spelt in another case they are other names, which the engine
// refuses rather than reading them as these.
TEST_P(ServerTypes, DelimitedMixedCaseNamesAreTypedAsDeclared) {
    const std::string name = Table("St Mix"), tab = "\"" + name + "\"";
    Exec("drop table " + tab);
    Must("create table " + tab + " (\"Col B\" varchar(3), \"N\" integer, d decimal(5,2))");
    tables.push_back(tab);
    Must("alter table " + tab + " add column \"Col C\" char(2)");
    Must("insert into " + tab + " values ('abc', 7, 1.25, 'x')");
    const std::vector<Described> cols = Columns("select * from " + tab);
    ASSERT_EQ(4u, cols.size());
    const struct {
        const char* name;
        SQLSMALLINT type;  // 0: the build's varying text
        SQLULEN size;
        const char* datatype;
        int length;
    } expected[] = {
        {"Col B", 0, 3, "VARCHAR", 3},
        {"N", SQL_INTEGER, 10, "INTEGER", 4},
        {"d", SQL_DECIMAL, 5, "DECIMAL", 5},
        {"Col C", SQL_CHAR, 2, "CHAR", 2},
    };
    Rowset catalog;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, cols[i].name);
        EXPECT_EQ(expected[i].type ? expected[i].type : TextType(), cols[i].type);
        EXPECT_EQ(expected[i].size, cols[i].size);
        catalog.push_back(std::string(expected[i].name) + "|" + expected[i].datatype + "|" +
                          std::to_string(expected[i].length));
    }
    EXPECT_EQ(catalog, Rows("select trim(column_name), trim(column_datatype), column_length from iicolumns where "
                            "table_name = '" +
                            name + "' order by column_sequence"));
    // SQLColumns: DATA_TYPE and COLUMN_SIZE of each.
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)name.c_str(), SQL_NTS, nullptr, 0))
        << Diag();
    size_t row = 0;
    for (SQLRETURN rc; (rc = SQLFetch(stmt)) != SQL_NO_DATA && row < 4; ++row) {
        ASSERT_EQ(SQL_SUCCESS, rc) << Diag();
        SQLSMALLINT type = 0;
        SQLINTEGER size = 0;
        SQLLEN ind = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 5, SQL_C_SSHORT, &type, 0, &ind)) << Diag();
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 7, SQL_C_SLONG, &size, 0, &ind)) << Diag();
        EXPECT_EQ(expected[row].type ? expected[row].type : TextType(), type) << expected[row].name;
        EXPECT_EQ(SQLINTEGER(expected[row].size), size) << expected[row].name;
    }
    EXPECT_EQ(4u, row);
    SQLFreeStmt(stmt, SQL_CLOSE);

    SQLUSMALLINT quotedCase = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_QUOTED_IDENTIFIER_CASE, &quotedCase, sizeof quotedCase, nullptr));
    EXPECT_EQ(SQL_IC_SENSITIVE, quotedCase);
    for (const std::string& other :
         {"select \"col b\" from " + tab, "select n from " + tab, "select \"N\" from \"" + Table("ST MIX") + "\"",
          "create table \"" + Table("st mix") + "\" (k integer)",
          "alter table " + tab + " add column \"COL B\" integer", "update " + tab + " set \"n\" = 8"})
        EXPECT_EQ("42000", StateOf(other)) << other;
    EXPECT_EQ((Rowset{"abc|7|x"}), SecondRows("select \"Col B\", \"N\", trim(\"Col C\") from " + tab));
}

INSTANTIATE_TEST_SUITE_P(Builds, ServerTypes, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
}  // namespace resultstest
