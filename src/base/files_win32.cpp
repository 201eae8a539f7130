// Windows side of the file-system boundary: the wide (UTF-16) file functions,
// so that names outside the system's ANSI code page work, with the program's
// own texts in UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/fixed_text.h"
#include "base/text.h"
#include "base/utf16_win32.h"

namespace kov {

std::wstring widen(const char* text) {
    if (!text || text[0] == '\0') return std::wstring();
    const int length = static_cast<int>(std::strlen(text));
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), units);
    return wide;
}

std::string narrow(const wchar_t* text) {
    if (!text || text[0] == L'\0') return std::string();
    const int length = static_cast<int>(std::wcslen(text));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

bool narrowInto(const wchar_t* text, char* out, size_t size) {
    if (size == 0) return false;
    const std::string utf8 = narrow(text);
    if (utf8.size() >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}

namespace {

DWORD attributesOf(const char* path) {
    if (!path || path[0] == '\0') return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(widen(path).c_str());
}

// The C library's error number for a system error code, so that one text
// table (systemErrorText) serves both.
int errnoOfSystemError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EIO;
    }
}

bool lowerEqual(char a, char b) { return lowerAscii(static_cast<unsigned char>(a)) == lowerAscii(static_cast<unsigned char>(b)); }

bool matchFrom(const char* pattern, const char* name) {
    // Backtracking over the last `*` only: linear enough for file names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern != '\0' && lowerEqual(*pattern, *name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

bool isDirectoryDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

bool isOptionIntroducer(char c) { return c == '-' || c == '/'; }

bool pathIsAbsolute(const char* path) {
    if (!path) return false;
    if (isPathSeparator(path[0])) return true;  // \dir or \\server\share
    return path[0] != '\0' && path[1] == ':' && isPathSeparator(path[2]);
}

const char PREFERRED_SEPARATOR = '\\';

bool pathIsFile(const char* path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool pathIsDirectory(const char* path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int readDirectory(const char* dir, DirectoryVisitor visit, void* user) {
    std::wstring pattern = widen(dir && dir[0] ? dir : ".");
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : errnoOfSystemError(error);  // an empty drive root
    }
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
        const std::string name = narrow(found.cFileName);
        visit(name.c_str(), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, user);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

bool matchWildcard(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;  // every name, dot or not
    return matchFrom(pattern, name);
}

int changeDirectory(const char* path) { return SetCurrentDirectoryW(widen(path).c_str()) ? 0 : -1; }

void currentDirectory(char* out, size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    wchar_t wide[4096];
    const DWORD n = GetCurrentDirectoryW(4096, wide);
    if (n == 0 || n >= 4096) return;
    narrowInto(wide, out, size);
}

bool executablePath(char* out, size_t size) {
    if (size < 2) return false;
    out[0] = '\0';
    wchar_t wide[4096];
    const DWORD n = GetModuleFileNameW(nullptr, wide, 4096);
    if (n == 0 || n >= 4096) return false;
    return narrowInto(wide, out, size);
}

bool makeAbsolutePath(const char* path, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    wchar_t wide[4096];
    const DWORD n = GetFullPathNameW(widen(path).c_str(), 4096, wide, nullptr);
    if (n == 0 || n >= 4096) return false;
    return narrowInto(wide, out, size);
}

bool locateProgram(const char* argv0, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    if (!argv0 || argv0[0] == '\0') return false;
    wchar_t wide[4096];
    const DWORD n = SearchPathW(nullptr, widen(argv0).c_str(), L".exe", 4096, wide, nullptr);
    if (n == 0 || n >= 4096) return false;
    return narrowInto(wide, out, size);
}

FILE* openBinaryFileForWriting(const char* path) { return _wfopen(widen(path).c_str(), L"wbN"); }

namespace {

// Opened only to be looked at: no access asked for, every sharing allowed,
// and a directory opens too.
HANDLE openToLookAt(const char* path) {
    return CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// Windows has no folders of kernel state on its drives.
bool folderIsKernelView(const char*) { return false; }

bool fileIdentity(const char* path, FileIdentity* out) {
    if (!path || path[0] == '\0') return false;
    HANDLE file = openToLookAt(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known) return false;
    // The volume's serial number and the file's index name a file as device
    // and inode do.
    out->device = info.dwVolumeSerialNumber;
    out->inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

PathKind pathKind(const char* path) {
    if (!path || path[0] == '\0') return PATH_MISSING;
    HANDLE file = openToLookAt(path);
    if (file == INVALID_HANDLE_VALUE) return PATH_MISSING;
    PathKind kind = PATH_OTHER;  // NUL, CON, a pipe
    if (GetFileType(file) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file, &info))
            kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PATH_DIRECTORY : PATH_REGULAR;
    }
    CloseHandle(file);
    return kind;
}

namespace {

FILE* openRegularFile(const char* path, const wchar_t* mode, int* error) {
    int unused;
    int& reason = error ? *error : unused;
    FILE* file = _wfopen(widen(path).c_str(), mode);
    if (!file) {
        reason = errno;
        return nullptr;
    }
    // A named pipe or a device (CON, NUL) is no module and no list.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        reason = NOT_REGULAR_FILE;
        return nullptr;
    }
    return file;
}

}  // namespace

FILE* openFileForReading(const char* path, int* error) { return openRegularFile(path, L"rN", error); }

FILE* openBinaryFileForReading(const char* path, int* error) { return openRegularFile(path, L"rbN", error); }

int pathLookupError(const char* path) {
    // The system calls an empty name an error of its own; to the user it is a name that is not there.
    if (!path || path[0] == '\0') return ENOENT;
    if (attributesOf(path) != INVALID_FILE_ATTRIBUTES) return 0;
    return errnoOfSystemError(GetLastError());
}

// Windows has no name for standard input that a list could give.
bool namesStandardInput(const char*) { return false; }

const char* systemErrorText(int errorNumber) { return std::strerror(errorNumber); }

namespace {

int setAsideOutput = -1;  // standard output's descriptor once set aside

}  // namespace

bool namesStandardOutput(const char* path) { return path && std::strcmp(path, STANDARD_OUTPUT_NAME) == 0; }

int standardOutputSetAside() {
    if (setAsideOutput >= 0) return 0;
    std::fflush(stdout);
    const int kept = _dup(_fileno(stdout));
    if (kept < 0) return errno;
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        const int error = errno;
        _close(kept);
        return error;
    }
    // Child programs and the console functions take the handle, not the descriptor.
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    setAsideOutput = kept;
    return 0;
}

int replacementOpen(FileReplacement* replacement, const char* path) {
    *replacement = FileReplacement{};
    if (namesStandardOutput(path)) {
        // A descriptor of its own, in binary mode (a WAV file is no text), so
        // that closing the file leaves standard output open.
        std::fflush(stdout);
        const int fd = _dup(setAsideOutput >= 0 ? setAsideOutput : _fileno(stdout));
        if (fd < 0) return errno;
        _setmode(fd, _O_BINARY);
        replacement->file = _fdopen(fd, "wb");
        if (!replacement->file) {
            const int error = errno;
            _close(fd);
            return error;
        }
        replacement->target.set(path);
        return 0;
    }
    // Links are not followed here: the replacement takes the place of the
    // name given, and ReplaceFileW keeps that file's attributes and rights.
    if (std::strlen(path) >= replacement->target.capacity) return ENAMETOOLONG;
    replacement->target.set(path);
    const PathKind kind = pathKind(path);
    if (kind == PATH_DIRECTORY) return EISDIR;
    if (kind == PATH_OTHER) {
        replacement->file = _wfopen(widen(path).c_str(), L"wbN");
        return replacement->file ? 0 : errno;
    }
    // A write-protected file stays protected, as it would against writing it in place.
    if (kind == PATH_REGULAR && (attributesOf(path) & FILE_ATTRIBUTE_READONLY)) return EACCES;
    // Beside the target, so that the rename stays on one volume.
    static unsigned counter = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        const unsigned suffix = (GetCurrentProcessId() * 7919u + GetTickCount() + ++counter) % 1000000u;
        // A short name of its own, so that a target whose name is as long as
        // the system allows can still be written.
        const int directoryLength = static_cast<int>(directoryPartLength(path));
        replacement->temporary.format("%.*s.kov-%06u", directoryLength, path, suffix);
        if (replacement->temporary.size() != static_cast<size_t>(directoryLength) + 11) return ENAMETOOLONG;
        file = CreateFileW(widen(replacement->temporary.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        const int error = errnoOfSystemError(GetLastError());
        replacement->temporary.clear();
        return error;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    replacement->file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!replacement->file) {
        const int error = errno != 0 ? errno : EIO;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        DeleteFileW(widen(replacement->temporary.c_str()).c_str());
        replacement->temporary.clear();
        return error;
    }
    return 0;
}

int replacementCommit(FileReplacement* replacement) {
    int error = 0;
    if (replacement->file && std::fclose(replacement->file) != 0) error = errno != 0 ? errno : EIO;
    replacement->file = nullptr;
    if (replacement->temporary.empty()) return error;
    const std::wstring temporary = widen(replacement->temporary.c_str());
    const std::wstring target = widen(replacement->target.c_str());
    if (error == 0) {
        // ReplaceFileW keeps the old file's attributes and rights; a new name
        // is simply moved into place.
        const bool done = pathIsFile(replacement->target.c_str())
                              ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
                                    MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)
                              : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!done) error = errnoOfSystemError(GetLastError());
    }
    if (error != 0) DeleteFileW(temporary.c_str());
    replacement->temporary.clear();
    return error;
}

void replacementAbandon(FileReplacement* replacement) {
    if (replacement->file) std::fclose(replacement->file);
    replacement->file = nullptr;
    if (!replacement->temporary.empty()) DeleteFileW(widen(replacement->temporary.c_str()).c_str());
    replacement->temporary.clear();
}

bool environmentValue(const char* name, std::string* value) {
    const std::wstring wideName = widen(name);
    const DWORD units = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (units == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND && (value->clear(), true);
    std::vector<wchar_t> wide(units + 1);
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), wide.data(), units + 1);
    if (got > units) return false;
    wide[got] = L'\0';
    *value = narrow(wide.data());
    return true;
}

bool userConfigDirectory(std::string* dir) {
    std::string base;
    if (!environmentValue("APPDATA", &base) || base.empty()) return false;
    const char last = base.back();
    *dir = base + (last == '\\' || last == '/' ? "" : "\\") + "KOV\\";
    return true;
}

const char* const SYSTEM_CONFIG_DIRECTORY = "";

std::vector<std::string> systemArguments(int argc, char** argv) {
    // The C runtime's argv is in the ANSI code page and loses every other
    // character; the wide command line keeps them.
    std::vector<std::string> words;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
        return words;
    }
    for (int i = 0; i < count; ++i) words.push_back(narrow(wide[i]));
    LocalFree(wide);
    return words;
}

}  // namespace kov
