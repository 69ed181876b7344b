// Result writing shared by the conversion family's source files.
#pragma once

#include "odbc/convert.h"

#include <cstring>

// Writes a fixed-size result (the application's buffer length does not limit it) and returns
// `result`; a null target is an invalid argument.
inline int FixedOut(const void* value, size_t size, void* target, SQLLEN* lenPtr, uint32_t* err, int result = 0) {
    if (!target) {
        *err = kErrBadArg;
        return -1;
    }
    std::memcpy(target, value, size);
    if (lenPtr) *lenPtr = static_cast<SQLLEN>(size);
    return result;
}

// A structure that holds less of the value than there is: written, with 01S07 when what it leaves
// out is not zero.
inline int CutOut(const void* value, size_t size, bool cut, void* target, SQLLEN* lenPtr, uint32_t* err) {
    if (FixedOut(value, size, target, lenPtr, err) < 0) return -1;
    if (!cut) return 0;
    *err = kErrFractionalTruncation;
    return 1;
}

// The field of an interval structure named by its letter: Y year, M month, D day, H hour,
// I minute, S second.
inline SQLUINTEGER& IntervalField(SQL_INTERVAL_STRUCT& iv, char field) {
    switch (field) {
        case 'Y':
            return iv.intval.year_month.year;
        case 'M':
            return iv.intval.year_month.month;
        case 'D':
            return iv.intval.day_second.day;
        case 'H':
            return iv.intval.day_second.hour;
        case 'I':
            return iv.intval.day_second.minute;
        default:
            return iv.intval.day_second.second;
    }
}
