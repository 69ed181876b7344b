// The engine's reading of the SQL the clients send, shared by the statement rewrite
// (dialect_*.cpp) and the result typing (result_types.cpp, view_columns.cpp): tokens, and the
// steps one of them takes for another.
#pragma once

#include "iiapi/internal.h"

#include <string>
#include <string_view>
#include <vector>

namespace iiapi::dialect {

struct Tok {
    enum T { Word, QuotedId, String, Number, Punct, Space, Param } t;
    std::string text;
};
// A string literal longer than this is moved, not copied, where a rewrite passes it on, and is
// typed as one of this length (its type is the same for any length past it).
constexpr size_t kLongLiteral = 64 * 1024;
// What stands for a literal longer than that (its quotes included) where only its type matters.
inline std::string longLiteralStandIn() { return "'" + std::string(kLongLiteral, 'x') + "'"; }

// ---- Tokens (dialect_tokens.cpp) ------------------------------------------------------------

std::string lower(std::string_view s);
// Whether s is w in any case; w is in lower case.
inline bool equalsLower(std::string_view s, std::string_view w) {
    if (s.size() != w.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (asciiLower(s[i]) != w[i]) return false;
    return true;
}
// Whether the token is the word w (lower case) in any case.
inline bool wordIs(const Tok& t, std::string_view w) { return t.t == Tok::Word && equalsLower(t.text, w); }
// standIns: a literal longer than kLongLiteral (its quotes aside) comes as longLiteralStandIn().
bool tokenize(std::string_view s, std::vector<Tok>& out, Fault& f, bool standIns = false);
// Where in s the token of that index starts (tokenize's tokens of s), without reading past it;
// npos when no token starts there.
size_t tokenOffset(std::string_view s, size_t index);
// The text of tokens [b, e).
std::string join(const std::vector<Tok>& t, size_t b, size_t e);
// Index of the next non-space token at or after i.
size_t skip(const std::vector<Tok>& t, size_t i);
bool isWord(const std::vector<Tok>& t, size_t i, const char* w);
// A name as the catalogs keep it: an unquoted one in lower case, a quoted one as written between
// its quotes.
std::string identName(const Tok& t);
// Index of the previous non-space token, or npos.
size_t prevSig(const std::vector<Tok>& t, size_t i);
// Index of the ')' that closes the '(' at t[open], looked for before e; npos when there is none.
size_t closingOf(const std::vector<Tok>& t, size_t open, size_t e = std::string::npos);
// UNION, INTERSECT or EXCEPT at t[i].
bool isSetOperator(const std::vector<Tok>& t, size_t i);
// A comparison operator: =, <>, !=, <, >, <=, >=.
bool isComparison(const Tok& k);
// A word that opens a clause (WHERE, ORDER, a join ...) and so ends a table list.
bool isClauseWord(const std::vector<Tok>& t, size_t i);
// The tables a statement names after FROM, JOIN, UPDATE and INTO and in a FROM list, and, when
// asked for, the correlation names it gives them (alias, table).
std::vector<std::string> statementTables(const std::vector<Tok>& t,
                                         std::vector<std::pair<std::string, std::string>>* aliases = nullptr);

// The statement's tables and their correlation names, for finding a column's declared type by its
// (qualified) name, while it is rewritten or described.
struct TypeScope {
    Conn& c;
    std::vector<std::string> saved;
    std::vector<std::pair<std::string, std::string>> savedAliases;
    // An enclosing scope (or the one before, in a loop) moved them and refilled them at once.
    // NOLINTBEGIN(clang-analyzer-cplusplus.Move)
    TypeScope(Conn& conn, const std::vector<Tok>& t)
        : c(conn), saved(std::move(conn.typeScope)), savedAliases(std::move(conn.typeAliases)) {
        // NOLINTEND(clang-analyzer-cplusplus.Move)
        c.typeAliases.clear();
        c.typeScope = statementTables(t, &c.typeAliases);
    }
    ~TypeScope() {
        c.typeScope = std::move(saved);
        c.typeAliases = std::move(savedAliases);
    }
};

// ---- Rewrites (dialect_tables.cpp, dialect_expressions.cpp, dialect_positioned.cpp) ---------

// A query in parentheses where SQLite takes none (the statement, a compound's operand, a second
// pair around a subquery), made into the query SQLite takes (dialect_queries.cpp).
void normaliseQueries(std::vector<Tok>& t);
// Refuses (42000) an empty IN list.
bool checkQueryForms(const std::vector<Tok>& t, Fault& f);
// A grouped query (GROUP BY, HAVING, or an aggregate in its items) whose items or HAVING name a
// column of its tables neither grouped nor inside an aggregate is refused (42000), as the server
// refuses it; SQLite would answer with a value of a row it picks. Needs the statement's TypeScope.
bool checkGrouping(Conn& c, const std::vector<Tok>& t, Fault& f);
// A compound query (UNION, INTERSECT, EXCEPT) with character values beside numbers in one column
// is refused (42000), as the server refuses it. Needs the statement's TypeScope.
bool checkCompoundKinds(Conn& c, const std::vector<Tok>& t, Fault& f);
// OFFSET n [ROWS] and FETCH FIRST|NEXT [n] ROW|ROWS ONLY as SQLite's LIMIT and OFFSET.
void rewriteRowLimits(std::vector<Tok>& t);
// SUBSTRING(x FROM n [FOR m]) as SUBSTRING(x, n [, m]).
void rewriteSubstringFrom(std::vector<Tok>& t);
// INTERVAL '...' YEAR TO MONTH and DAY TO SECOND as casts to those types; another qualifier is
// refused (42000).
bool rewriteIntervalLiterals(std::vector<Tok>& t, Fault& f);
bool rewriteCreateTable(Conn& c, const std::vector<Tok>& t, size_t i, Rewritten& out, Fault& f);
// The statements that make a table's stored-form triggers for its kept columns (their SQL names
// and types), after the two that drop the ones it had; without settledTest as tables made before
// ii_settled have them.
std::vector<std::string> storedFormTriggers(const std::string& table, const std::string& tableText,
                                            const std::vector<std::pair<std::string, IngType>>& kept,
                                            bool settledTest = true);
bool rewriteAlterTable(Conn& c, const std::vector<Tok>& t, size_t i, Rewritten& out, bool& handled, Fault& f);
struct DeclaredColumn {
    std::string table, type;
};
std::vector<DeclaredColumn> declaredColumnsOf(Conn& c, const std::string& name, const std::string& qualifier = "");
std::string rewriteGeneral(Conn& c, std::vector<Tok> t);
// The decimal part of the general rewrite (dialect_decimals.cpp): whether a statement's tokens may
// hold decimal arithmetic or comparisons, and the SQLite text with them handed to the engine's
// exact decimal functions.
bool mayHoldDecimals(const std::vector<Tok>& t);
std::string rewriteDecimals(Conn& c, std::string sql);
// Refuses (42000) a CAST to a type the server does not have (BIT): SQLite would take any word.
bool checkCasts(Conn& c, const std::vector<Tok>& t, Fault& f);
// Delimited names keep their case, as the server's do: "Col" and col are two names. The store
// finds names without regard to case, so a statement that spells a table's or column's name in
// another case than the schema's is refused (42000) rather than read as that name; it needs the
// statement's TypeScope.
bool checkNameCase(Conn& c, const std::vector<Tok>& t, Fault& f);
// The row id (tid) is the server's to give, but on a table with a column of that name: an
// INSERT's column list that names it is refused (42000), and an UPDATE's SET tid = value made to
// fail for a value that is not the row's own tid (a lock of the row sets it to itself). Needs the
// TypeScope.
bool checkTidAssignment(Conn& c, std::vector<Tok>& t, Fault& f);
void analyseCursorSelect(const std::vector<Tok>& t, size_t sel, CursorShape& sh, size_t& fromAt, size_t& qualAt);
bool rewritePositioned(Conn& c, const std::vector<Tok>& t, size_t i, Rewritten& out, bool& found, Fault& f);

// ---- Column checks (column_checks.cpp) ------------------------------------------------------

// The constraints that refuse what a column of type t cannot hold (col: its name as the
// catalogs keep it; v: as SQL names it), to follow its definition; "" for types the store takes
// as they come.
// A column check's constraint name as SQL quotes it: the prefix that tells the failure, and the
// column as the catalogs name it.
std::string constraintName(const char* prefix, const std::string& col);
std::string storeChecks(const std::string& col, const std::string& v, const IngType& t);

// ---- Result typing (result_types.cpp) -------------------------------------------------------

// Words that end an expression and so never name it: "x IS NOT NULL" has no alias "NULL".
bool endsExpression(const Tok& k);
// The declared type of a user column known by its name alone.
bool columnTypeByName(Conn& c, const std::string& name, IngType& out, const std::string& qualifier = "");
// The types of the values bound to a statement's markers, in order: null while they are not
// known (a prepare describes before any value is bound; a rewrite knows none).
using MarkerTypes = std::vector<IngType>;
bool typeOperand(Conn& c, const MarkerTypes* markers, const std::vector<Tok>& o, IngType& t);
IngType numericResult(const IngType& a, const std::string& op, const IngType& b);
// The type of a column values of types a and b share: a UNION's, COALESCE's.
IngType commonType(const IngType& a, const IngType& b, int32_t maxSegment);
// An operand of date arithmetic: its type when it is a date, time or interval (dated) or a
// number; else a parameter, a string literal, or of no type known.
struct DateOperand {
    IngType type;
    bool dated = false, number = false, marker = false, text = false;
};
bool isDateArithmeticType(const IngType& t);
// Whether a sign applies to a value of type t (an interval, an ingresdate).
bool takesSign(const IngType& t);
// The declared type of l op r ('+', '-', '*', '/', '%'), one of them dated, as the server types
// it; "" with why when the server refuses the expression.
std::string dateArithmetic(const DateOperand& l, char op, const DateOperand& r, std::string& why);

}  // namespace iiapi::dialect
