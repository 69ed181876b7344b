// The engine's owner of a compiled SQLite statement. A statement left alive keeps its read
// transaction or a table's lock, so it goes with its owner whatever road leaves the scope.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace iiapi {

class SqliteStatement {
public:
    SqliteStatement() noexcept = default;
    explicit SqliteStatement(sqlite3_stmt* st) noexcept : st_(st) {}
    SqliteStatement(SqliteStatement&& o) noexcept : st_(std::exchange(o.st_, nullptr)) {}
    SqliteStatement& operator=(SqliteStatement&& o) noexcept {
        if (this != &o) reset(std::exchange(o.st_, nullptr));
        return *this;
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement() {
        if (st_) sqlite3_finalize(st_);
    }

    sqlite3_stmt* get() const noexcept { return st_; }
    explicit operator bool() const noexcept { return st_ != nullptr; }
    // Gives the statement up without finalising it.
    sqlite3_stmt* release() noexcept { return std::exchange(st_, nullptr); }
    void reset(sqlite3_stmt* st = nullptr) noexcept {
        if (sqlite3_stmt* old = std::exchange(st_, st)) sqlite3_finalize(old);
    }

    // Compiles sql in place of what it held; SQLite's code, and null when it fails or the text
    // holds no statement. length -1: up to the text's NUL.
    int prepare(sqlite3* db, const char* sql, int length = -1, const char** tail = nullptr) noexcept {
        reset();
        return sqlite3_prepare_v2(db, sql, length, &st_, tail);
    }
    // The length counts the terminating NUL: without it SQLite compiles a copy of the text.
    int prepare(sqlite3* db, const std::string& sql, const char** tail = nullptr) noexcept {
        return prepare(db, sql.c_str(), int(sql.size() + 1), tail);
    }

    int step() const noexcept { return sqlite3_step(st_); }
    bool stepRow() const noexcept { return sqlite3_step(st_) == SQLITE_ROW; }
    // Back to before its first step, its values kept.
    void rewind() const noexcept { sqlite3_reset(st_); }

    // An empty view binds empty text, never NULL (its data may be null).
    int bindText(int i, std::string_view v, sqlite3_destructor_type how = SQLITE_TRANSIENT) const noexcept {
        return sqlite3_bind_text(st_, i, v.data() ? v.data() : "", int(v.size()), how);
    }
    int bindInt64(int i, int64_t v) const noexcept { return sqlite3_bind_int64(st_, i, v); }

    // The column's text (empty for NULL), valid until the next step, reset or read of the column
    // in another form.
    std::string_view text(int i) const noexcept {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(st_, i))) : std::string_view();
    }
    bool isNull(int i) const noexcept { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    int64_t int64(int i) const noexcept { return sqlite3_column_int64(st_, i); }

private:
    sqlite3_stmt* st_ = nullptr;
};

// A kept statement lent for one run: reset and its values cleared on every road out, so that it
// holds no read transaction and no caller's text afterwards.
class StatementRun {
public:
    explicit StatementRun(sqlite3_stmt* st) noexcept : st_(st) {}
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;
    ~StatementRun() {
        if (st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }

private:
    sqlite3_stmt* st_;
};

}  // namespace iiapi
