#pragma once
// Allocation that never returns null: running out of memory logs a message and throws
// std::bad_alloc, which the driver's entry points answer as HY001 (a driver must not end its
// application's process). Blocks are released with free.
#include <cstddef>

// Zeroed block of count * size bytes (1 byte when either is 0).
void* s_alloc(size_t count, size_t size);
// Resizes block (a size of 0 keeps a 1-byte block).
void* s_realloc(void* block, size_t size);
// Copy of a NUL-terminated text; a null text gives "".
char* s_strdup(const char* text);

// Makes every allocation of s_alloc, s_realloc and the memory pools fail (tests of the
// out-of-memory answer). They also fail where the Try* hook (util/trymem.h) says so.
void s_alloc_fail_for_testing(bool fail);
// Whether the allocation being made is to fail (counted as one of the Try* hook's calls).
bool s_alloc_failing();
