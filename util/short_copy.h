#pragma once
// A copy of a short value without a call: most of the texts a fetch moves, value by value, are a
// few dozen bytes, which the library's copy reaches through its call and its size dispatch.
#include <cstddef>
#include <cstring>

// n bytes from src to dst (not overlapping): up to 32 as two fixed moves, which may overlap each
// other, longer by memcpy.
[[gnu::always_inline]] inline void CopyShort(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (n > 32) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + n - 2, s + n - 2, 2);
    } else if (n == 1) {
        d[0] = s[0];
    }
}
