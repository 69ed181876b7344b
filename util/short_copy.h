#pragma once
// Copies of short values without a call: the values a fetch moves, value by value, are a few
// bytes (a number, a timestamp) or a few dozen (a text), which the library's copy reaches through
// its call and its size dispatch.
#include <cstddef>
#include <cstring>

// 1 to 16 bytes from src to dst (not overlapping), as two fixed moves that may overlap each other.
[[gnu::always_inline]] inline void CopyUpTo16(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + n - 2, s + n - 2, 2);
    } else {
        d[0] = s[0];
    }
}

// n bytes (any n) from src to dst (not overlapping): up to 32 without a call, longer by memcpy.
[[gnu::always_inline]] inline void CopyShort(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (n > 32) {
        std::memcpy(d, s, n);
    } else if (n > 16) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n != 0) {
        CopyUpTo16(d, s, n);
    }
}
