// The engine's SQL functions are called from inside SQLite's C code, which an exception must not
// cross (its statement would be left half run): each is registered through this guard, so that
// running out of memory fails the statement as SQLite's own functions do.
#pragma once

#include <sqlite3.h>

#include <new>

namespace iiapi {

template <auto F>
void guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    try {
        F(ctx, argc, argv);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (...) {
        sqlite3_result_error(ctx, "internal error in an SQL function", -1);
    }
}

}  // namespace iiapi
