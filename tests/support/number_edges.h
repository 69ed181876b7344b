// Whole numbers at and just past the bounds of every integer type, for the tests that carry
// numbers across the data path (parameters in, columns out): one list, so a value added for one
// type's edge reaches every test that walks them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tvtest {

// Each exact in long double: the 8-, 16-, 32- and 64-bit bounds, signed and unsigned, one past
// each, decimal(5,2)'s three whole digits, and a few beyond 2^32 and 2^53 no narrower type holds.
inline constexpr long double kNumberEdges[] = {0,
                                               1,
                                               -1,
                                               2,
                                               127,
                                               128,
                                               -128,
                                               -129,
                                               255,
                                               256,
                                               999,
                                               1000,
                                               -1000,
                                               32767,
                                               32768,
                                               -32768,
                                               -32769,
                                               65535,
                                               65536,
                                               2147483647.0L,
                                               2147483648.0L,
                                               -2147483648.0L,
                                               -2147483649.0L,
                                               4294967295.0L,
                                               4294967296.0L,
                                               4294967297.0L,
                                               4294967301.0L,
                                               1099511627776.0L,
                                               1000000000000007.0L,
                                               -9007199254740993.0L,
                                               9223372036854775807.0L,
                                               -9223372036854775807.0L - 1,
                                               9223372036854775808.0L,
                                               18446744073709551615.0L};

// v as an application binds it in an integer C type of `bytes` octets (little-endian: the low
// bytes), signed or not; false, `out` untouched, where that type cannot hold v.
inline bool IntegerBytesOf(long double v, int bytes, bool isUnsigned, unsigned char* out) {
    const int bits = 8 * bytes;
    const long double lo = isUnsigned ? 0.0L : -std::ldexp(1.0L, bits - 1);
    const long double hi = std::ldexp(1.0L, isUnsigned ? bits : bits - 1) - 1;
    if (v < lo || v > hi) return false;
    if (isUnsigned) {
        const uint64_t x = static_cast<uint64_t>(v);
        std::memcpy(out, &x, size_t(bytes));
    } else {
        const int64_t x = static_cast<int64_t>(v);
        std::memcpy(out, &x, size_t(bytes));
    }
    return true;
}

}  // namespace tvtest
