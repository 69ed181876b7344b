#pragma once
// What a statement is, read from its leading words. The agent, the cursor layer and the ODBC side
// each ask it, so that they agree on which statements return rows and which end a transaction.
#include <cstdint>

enum class SqlKind : uint8_t {
    kNone,           // no statement: only blanks and comments
    kSelect,         // SELECT, a parenthesised one, or a WITH whose statement is a SELECT
    kInsert,         // INSERT (also after WITH)
    kUpdate,         // UPDATE (also after WITH)
    kDelete,         // DELETE (also after WITH)
    kCommit,         // COMMIT [WORK]
    kRollback,       // ROLLBACK [WORK] (ABORT)
    kRollbackTo,     // ROLLBACK [WORK] TO [SAVEPOINT] name
    kSavepoint,      // SAVEPOINT name
    kAutocommitOn,   // SET AUTOCOMMIT ON
    kAutocommitOff,  // SET AUTOCOMMIT OFF
    kOther,
};

// The text after leading blanks and comments, as the escape scanner reads them: "--" to the end
// of its line (but "--*(" opens a vendor escape) and "/*" through "*/" (an unclosed one to the
// end). Null for null.
const char* SqlSkipComments(const char* text);

// The kind of the statement in text (kNone for null). Opening parentheses before the first word
// are skipped; after WITH, the common table expressions (each in parentheses) are passed to the
// statement they come before.
SqlKind SqlStatementKind(const char* text);

inline bool SqlIsSelect(const char* text) { return SqlStatementKind(text) == SqlKind::kSelect; }
inline bool SqlIsChange(SqlKind k) { return k == SqlKind::kInsert || k == SqlKind::kUpdate || k == SqlKind::kDelete; }
