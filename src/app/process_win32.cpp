// Windows side of child programs: the command processor named by COMSPEC
// started with CreateProcessW, and the private directories of the unpackers.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/process.h"
#include "base/files.h"
#include "base/fixed_text.h"
#include "base/utf16_win32.h"
#include "console/console.h"

namespace kov {

namespace {

constexpr int SHELL_NAME_SIZE = 260;  // at most 259 characters
// The command (at most 1023 characters), the shell name and our switches.
constexpr int COMMAND_LINE_SIZE = 2048;
constexpr uint8_t BANNER_ATTRIBUTE = 15;  // WHITE on BLACK
constexpr int MAX_REMOVAL_DEPTH = 64;
constexpr int PRIVATE_NAME_ATTEMPTS = 100;

bool isKept(const char* name, const char* const* keep, int keepCount) {
    for (int i = 0; i < keepCount; ++i)
        if (std::strcmp(name, keep[i]) == 0) return true;
    return false;
}

void removeEntries(const std::wstring& dir, const char* const* keep, int keepCount, int depth);

void removeEntry(const std::wstring& path, DWORD attributes, int depth) {
    // A read-only file or directory from an archive could not be removed otherwise.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    // A junction or directory link is removed itself, never followed.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < MAX_REMOVAL_DEPTH)
        removeEntries(path, nullptr, 0, depth + 1);
    RemoveDirectoryW(path.c_str());
}

// Names are read first and removed afterwards: a directory read while it
// changes may skip or repeat entries.
void removeEntries(const std::wstring& dir, const char* const* keep, int keepCount, int depth) {
    struct Found {
        std::wstring name;
        DWORD attributes;
    };
    std::vector<Found> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
        if (isKept(narrow(data.cFileName).c_str(), keep, keepCount)) continue;
        found.push_back({data.cFileName, data.dwFileAttributes});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    for (const Found& entry : found) removeEntry(dir + L"\\" + entry.name, entry.attributes, depth);
}

}  // namespace

int runShellProgram(const char* shell, const char* command, bool showBanner) {
    if (showBanner) {
        writeColored("Type EXIT to return to KOV", BANNER_ATTRIBUTE);
        writeNewline();
        endColoredOutput();
    }
    if (!shell || shell[0] == '\0') return -1;
    std::fflush(stdout);
    std::fflush(stderr);

    // /S with the command in quotes of our own: cmd.exe then takes off
    // exactly those two quotes, whatever the command holds. Without it, a
    // command that starts with a quote loses its first and last quote, and a
    // quoted name in it could come out of its quotes. /V:OFF keeps `!` plain.
    char line[COMMAND_LINE_SIZE];
    const int n = command && command[0] != '\0'
                      ? std::snprintf(line, sizeof line, "\"%s\" /v:off /s /c \"%s\"", shell, command)
                      : std::snprintf(line, sizeof line, "\"%s\"", shell);
    // A cut command line would run some other command.
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) return -1;

    std::wstring wideLine = widen(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &code) != 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(code) : -1;
}

int runShell(const char* command, bool showBanner) {
    std::string value;
    if (!environmentValue("COMSPEC", &value) || value.empty()) value = "cmd.exe";
    // A cut name would start some other program, or none.
    if (value.size() >= SHELL_NAME_SIZE) value.clear();
    return runShellProgram(value.c_str(), command, showBanner);
}

bool systemTemporaryDirectory(char* out, size_t size) {
    wchar_t wide[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, wide);
    if (n == 0 || n > MAX_PATH + 1) return false;
    return narrowInto(wide, out, size);
}

bool makePrivateDirectory(const char* parent, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    const size_t length = std::strlen(parent);
    const bool separated = length > 0 && isDirectoryDelimiter(parent[length - 1]);
    // A name nobody else has: CreateDirectory fails when it exists, and a
    // new name is tried.
    unsigned seed = GetCurrentProcessId() * 2654435761u ^ static_cast<unsigned>(GetTickCount64());
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < PRIVATE_NAME_ATTEMPTS; ++attempt) {
        char name[7];
        for (int i = 0; i < 6; ++i) {
            seed = seed * 1103515245u + 12345u;
            name[i] = LETTERS[(seed >> 16) % (sizeof LETTERS - 1)];
        }
        name[6] = '\0';
        const int n = std::snprintf(out, size, "%s%skov-%s", parent, separated ? "" : "\\", name);
        if (n < 0 || static_cast<size_t>(n) >= size) break;
        if (CreateDirectoryW(widen(out).c_str(), nullptr)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    out[0] = '\0';
    return false;
}

int removeFile(const char* path) { return DeleteFileW(widen(path).c_str()) ? 0 : -1; }

int removeEmptyDirectory(const char* path) { return RemoveDirectoryW(widen(path).c_str()) ? 0 : -1; }

void removeDirectoryEntries(const char* dir, const char* const* keep, int keepCount) {
    std::wstring wide = widen(dir);
    while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    removeEntries(wide, keep, keepCount, 0);
}

}  // namespace kov
