#include "util/sqlkind.h"

#include <cstddef>

#include "util/strutil.h"

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Bytes of UTF-8 characters belong to names.
bool IsWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#'; }

// The comment starting at p, skipped; p itself when none starts there.
const char* SkipComment(const char* p) {
    if (p[0] == '-' && p[1] == '-' && !(p[2] == '*' && p[3] == '(')) {
        p += 2;
        while (*p && *p != '\n' && *p != '\r') ++p;
        return p;
    }
    if (p[0] == '/' && p[1] == '*') {
        p += 2;
        while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
        return *p ? p + 2 : p;
    }
    return p;
}

// Length of the word at p (0 when none starts there).
size_t WordLength(const char* p) {
    if (!IsWordStart(*p)) return 0;
    size_t n = 1;
    while (IsWordChar(p[n])) ++n;
    return n;
}

bool WordIs(const char* p, size_t n, const char* word) {
    size_t i = 0;
    for (; i < n && word[i]; ++i)
        if (AsciiUpper(p[i]) != word[i]) return false;
    return i == n && word[i] == '\0';
}

SqlKind KindOfWord(const char* p, size_t n) {
    if (WordIs(p, n, "SELECT")) return SqlKind::kSelect;
    if (WordIs(p, n, "INSERT")) return SqlKind::kInsert;
    if (WordIs(p, n, "UPDATE")) return SqlKind::kUpdate;
    if (WordIs(p, n, "DELETE")) return SqlKind::kDelete;
    return SqlKind::kOther;
}

// The word after p's word and what follows it (blanks, comments).
const char* NextWord(const char* p, size_t* n) {
    const char* q = SqlSkipComments(p + *n);
    *n = WordLength(q);
    return q;
}

// After WITH: the first word outside parentheses, literals and comments that starts a query or a
// change is the statement the common table expressions serve.
SqlKind KindAfterWith(const char* p) {
    int depth = 0;
    while (*p) {
        const char c = *p;
        if (c == '\'' || c == '"') {
            ++p;
            while (*p && !(*p == c && p[1] != c)) p += *p == c ? 2 : 1;
            if (*p) ++p;
            continue;
        }
        if (const char* after = SkipComment(p); after != p) {
            p = after;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) --depth;
        } else if (size_t n = WordLength(p); n != 0) {
            if (depth == 0) {
                const SqlKind k = KindOfWord(p, n);
                if (k != SqlKind::kOther) return k;
            }
            p += n;
            continue;
        } else if (IsWordChar(c)) {
            while (IsWordChar(*p)) ++p;
            continue;
        }
        ++p;
    }
    return SqlKind::kOther;
}

}  // namespace

const char* SqlSkipComments(const char* text) {
    if (text == nullptr) return nullptr;
    const char* p = text;
    for (;;) {
        while (IsBlank(*p)) ++p;
        const char* after = SkipComment(p);
        if (after == p) return p;
        p = after;
    }
}

SqlKind SqlStatementKind(const char* text) {
    if (text == nullptr) return SqlKind::kNone;
    const char* p = SqlSkipComments(text);
    bool parenthesised = false;
    while (*p == '(') {
        parenthesised = true;
        p = SqlSkipComments(p + 1);
    }
    if (*p == '\0') return parenthesised ? SqlKind::kOther : SqlKind::kNone;
    size_t n = WordLength(p);
    if (n == 0) return SqlKind::kOther;
    if (parenthesised) return WordIs(p, n, "SELECT") ? SqlKind::kSelect : SqlKind::kOther;
    if (WordIs(p, n, "WITH")) return KindAfterWith(p + n);
    if (WordIs(p, n, "COMMIT")) return SqlKind::kCommit;
    if (WordIs(p, n, "SAVEPOINT")) return SqlKind::kSavepoint;
    if (WordIs(p, n, "SET")) {
        const char* w = NextWord(p, &n);
        if (!WordIs(w, n, "AUTOCOMMIT")) return SqlKind::kOther;
        w = NextWord(w, &n);
        const bool on = WordIs(w, n, "ON");
        if (!on && !WordIs(w, n, "OFF")) return SqlKind::kOther;
        w = SqlSkipComments(w + n);
        if (*w == ';') w = SqlSkipComments(w + 1);
        if (*w != '\0') return SqlKind::kOther;
        return on ? SqlKind::kAutocommitOn : SqlKind::kAutocommitOff;
    }
    if (WordIs(p, n, "ROLLBACK") || WordIs(p, n, "ABORT")) {
        const char* w = NextWord(p, &n);
        if (WordIs(w, n, "WORK") || WordIs(w, n, "TRANSACTION")) w = NextWord(w, &n);
        return WordIs(w, n, "TO") ? SqlKind::kRollbackTo : SqlKind::kRollback;
    }
    return KindOfWord(p, n);
}
