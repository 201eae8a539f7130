// Inside the Windows boundary: the program's text is UTF-8 (file names as the
// user gave them, messages in code page 437 bytes), the system's is UTF-16.
// Every wide system call goes through these two conversions.
#pragma once

#include <cstddef>
#include <string>

namespace kov {

// UTF-8 to UTF-16. Bytes that are not valid UTF-8 become U+FFFD, so a name
// that cannot be converted names no file rather than another one.
std::wstring widen(const char* text);
// UTF-16 to UTF-8.
std::string narrow(const wchar_t* text);
// narrow into a fixed buffer; false (and an empty text) when it does not fit.
bool narrowInto(const wchar_t* text, char* out, size_t size);

}  // namespace kov
