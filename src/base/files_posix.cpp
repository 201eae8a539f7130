// POSIX side of the file-system boundary: stat, directory reading, fnmatch,
// the current directory and the program's own path.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/fixed_text.h"

namespace kov {

bool pathIsFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool pathIsDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int readDirectory(const char* dir, DirectoryVisitor visit, void* user) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    DIR* stream = fdopendir(fd);
    if (!stream) {
        close(fd);
        return -1;
    }
    while (struct dirent* entry = readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Links and file systems that do not report the type need a stat of
        // their own; a link to a directory counts as a directory, and a link
        // to nothing is left out.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            if (fstatat(dirfd(stream), name, &info, 0) != 0) continue;
            isDirectory = S_ISDIR(info.st_mode);
        }
        visit(name, isDirectory, user);
    }
    closedir(stream);
    return 0;
}

bool matchWildcard(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;  // every name, dot or not
    // Only `*` and `?` are wildcards here: a `[` stands for itself, and
    // FNM_NOESCAPE keeps `\` an ordinary character.
    char escaped[3 * 1024];
    size_t n = 0;
    for (const char* p = pattern; *p; ++p) {
        if (n + 4 > sizeof escaped) return false;
        if (*p == '[') {
            escaped[n++] = '[';
            escaped[n++] = '[';
            escaped[n++] = ']';
        } else {
            escaped[n++] = *p;
        }
    }
    escaped[n] = '\0';
    return fnmatch(escaped, name, FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

int changeDirectory(const char* path) { return chdir(path) == 0 ? 0 : -1; }

void currentDirectory(char* out, size_t size) {
    if (size == 0) return;
    if (!getcwd(out, size)) out[0] = '\0';
}

bool executablePath(char* out, size_t size) {
    if (size < 2) return false;
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) {
        out[0] = '\0';
        return false;
    }
    out[n] = '\0';
    return true;
}

bool makeAbsolutePath(const char* path, char* out, size_t size) {
    if (path[0] == '/') return copyText(out, size, path) == std::strlen(path);
    char cwd[4096];
    currentDirectory(cwd, sizeof cwd);
    if (cwd[0] == '\0') return false;
    int n = std::snprintf(out, size, "%s/%s", cwd, path);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool locateProgram(const char* argv0, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    if (!argv0 || argv0[0] == '\0') return false;
    if (std::strchr(argv0, '/')) return makeAbsolutePath(argv0, out, size);
    const char* path = std::getenv("PATH");
    if (!path) return false;
    while (true) {
        const char* end = std::strchr(path, ':');
        size_t length = end ? static_cast<size_t>(end - path) : std::strlen(path);
        char candidate[4096];
        // An empty PATH entry means the current directory.
        int n = length == 0 ? std::snprintf(candidate, sizeof candidate, "./%s", argv0)
                            : std::snprintf(candidate, sizeof candidate, "%.*s/%s",
                                            static_cast<int>(length), path, argv0);
        if (n > 0 && static_cast<size_t>(n) < sizeof candidate && pathIsFile(candidate) &&
            access(candidate, X_OK) == 0)
            return makeAbsolutePath(candidate, out, size);
        if (!end) return false;
        path = end + 1;
    }
}

FILE* openFileForReading(const char* path) { return std::fopen(path, "re"); }

}  // namespace kov
