// Fixed-capacity, NUL-terminated text. Every text of the program lives in a
// fixed array and is cut silently to its capacity; this type makes the cut the
// only thing that can happen.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace kov {

// Copies at most size - 1 characters of src into dst and terminates it.
// Returns the number of characters copied.
inline size_t copyText(char* dst, size_t size, const char* src) {
    if (size == 0) return 0;
    size_t n = 0;
    if (src)
        while (n + 1 < size && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    dst[n] = '\0';
    return n;
}

// Bounded formatted write: the result is always terminated and cut to fit.
inline void formatText(char* dst, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
inline void formatText(char* dst, size_t size, const char* format, ...) {
    if (size == 0) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(dst, size, format, args);
    va_end(args);
    if (n < 0) dst[0] = '\0';
}

template <size_t Capacity>
struct FixedText {
    static_assert(Capacity >= 1);
    static constexpr size_t capacity = Capacity;  // including the terminator

    char text[Capacity] = {};

    const char* c_str() const { return text; }
    char* data() { return text; }
    size_t size() const { return std::strlen(text); }
    bool empty() const { return text[0] == '\0'; }
    void clear() { text[0] = '\0'; }
    char operator[](size_t i) const { return text[i]; }

    void set(const char* src) { copyText(text, Capacity, src); }
    // Copies at most count characters of src (stopping at a NUL).
    void setN(const char* src, size_t count) {
        size_t n = 0;
        while (n < count && n + 1 < Capacity && src[n] != '\0') {
            text[n] = src[n];
            ++n;
        }
        text[n] = '\0';
    }
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, fmt);
        int n = std::vsnprintf(text, Capacity, fmt, args);
        va_end(args);
        if (n < 0) text[0] = '\0';
    }
    void append(const char* src) {
        size_t n = size();
        copyText(text + n, Capacity - n, src);
    }
    bool operator==(const char* other) const { return std::strcmp(text, other) == 0; }
};

}  // namespace kov
