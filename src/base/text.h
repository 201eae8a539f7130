// Small text helpers shared by every subsystem. File names, extensions, option
// letters, configuration sections and keys are all compared without regard to
// case, in the C locale.
#pragma once

#include <cstddef>

namespace kov {

inline int lowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline int upperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// Case-insensitive comparison with the sign convention of strcmp.
inline int compareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = lowerAscii(static_cast<unsigned char>(*a));
        int cb = lowerAscii(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

inline int compareNoCaseN(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i, ++a, ++b) {
        int ca = lowerAscii(static_cast<unsigned char>(*a));
        int cb = lowerAscii(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

inline bool equalsNoCase(const char* a, const char* b) { return compareNoCase(a, b) == 0; }

template <typename T>
constexpr T clampValue(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace kov
