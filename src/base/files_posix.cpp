// POSIX side of the file-system boundary: stat, directory reading, fnmatch,
// the current directory, the program's own path and replacing a file safely.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    if (fd < 0) return errno;
    DIR* stream = fdopendir(fd);
    if (!stream) {
        const int error = errno;
        close(fd);
        return error;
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

namespace {

FILE* openRegularFile(const char* path, const char* mode, int* error) {
    int unused;
    int& reason = error ? *error : unused;
    // O_NONBLOCK so that a FIFO without a writer (or a device) cannot hold the
    // open itself; O_NOCTTY so that a terminal never becomes ours by it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = errno;
        return nullptr;
    }
    struct stat info;
    const int refused = fstat(fd, &info) != 0 ? errno
                        : S_ISREG(info.st_mode) ? 0
                        : S_ISDIR(info.st_mode) ? EISDIR
                                                : NOT_REGULAR_FILE;
    if (refused != 0) {
        reason = refused;
        close(fd);
        return nullptr;
    }
    // Reading a regular file never waits anyway; plain blocking reads.
    const int flags = fcntl(fd, F_GETFL);
    FILE* file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, mode) : nullptr;
    if (!file) {
        reason = errno;
        close(fd);
    }
    return file;
}

}  // namespace

FILE* openFileForReading(const char* path, int* error) { return openRegularFile(path, "r", error); }

int pathLookupError(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 ? 0 : errno;
}

bool fileIdentity(const char* path, FileIdentity* out) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    out->device = static_cast<unsigned long long>(info.st_dev);
    out->inode = static_cast<unsigned long long>(info.st_ino);
    return true;
}

bool folderIsKernelView(const char* path) {
#ifdef __linux__
    struct statfs info;
    if (statfs(path, &info) != 0) return false;
    // The magic numbers of the file systems that only show the kernel's
    // state; tmpfs and the rest may hold songs and are walked.
    static const unsigned long long KERNEL_VIEWS[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x1cd1,      // devpts
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x73636673,  // securityfs
        0xcafe4a11,  // bpf
        0x6165676c,  // pstore
        0x62656570,  // configfs
        0x65735543,  // fusectl
        0xde5e81e4,  // efivarfs
        0x42494e4d,  // binfmt_misc
    };
    const unsigned long long type = static_cast<unsigned long long>(info.f_type) & 0xffffffffULL;
    for (unsigned long long view : KERNEL_VIEWS)
        if (type == view) return true;
#else
    (void)path;
#endif
    return false;
}

PathKind pathKind(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return PATH_MISSING;
    if (S_ISREG(info.st_mode)) return PATH_REGULAR;
    return S_ISDIR(info.st_mode) ? PATH_DIRECTORY : PATH_OTHER;
}

const char* systemErrorText(int errorNumber) { return std::strerror(errorNumber); }

namespace {

constexpr int LINKS_FOLLOWED_AT_MOST = 40;  // as the system itself allows

// path with its symbolic links followed, also a link to a file that does not
// exist yet. 0, or the system's error number.
int followLinks(const char* path, char* out, size_t size) {
    if (copyText(out, size, path) != std::strlen(path)) return ENAMETOOLONG;
    for (int i = 0; i < LINKS_FOLLOWED_AT_MOST; ++i) {
        struct stat info;
        if (lstat(out, &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
        char link[4096];
        const ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0) return errno;
        if (static_cast<size_t>(n) >= sizeof link - 1) return ENAMETOOLONG;
        link[n] = '\0';
        char next[4096];
        // A relative link is relative to the directory that holds the link.
        const int length = link[0] == '/'
                               ? std::snprintf(next, sizeof next, "%s", link)
                               : std::snprintf(next, sizeof next, "%.*s%s",
                                               static_cast<int>(directoryPartLength(out)), out, link);
        if (length < 0 || static_cast<size_t>(length) >= sizeof next || static_cast<size_t>(length) >= size)
            return ENAMETOOLONG;
        copyText(out, size, next);
    }
    return ELOOP;
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

namespace {

// Standard output as it was before standardOutputSetAside; -1 while it is
// still descriptor 1.
int setAsideOutput = -1;

}  // namespace

bool namesStandardOutput(const char* path) {
    if (std::strcmp(path, STANDARD_OUTPUT_NAME) == 0) return true;
    struct stat named, output;
    const int fd = setAsideOutput >= 0 ? setAsideOutput : STDOUT_FILENO;
    return stat(path, &named) == 0 && fstat(fd, &output) == 0 && !S_ISREG(output.st_mode) &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

bool namesStandardInput(const char* path) {
    struct stat named, input;
    // A regular file is opened as any other: its own descriptor starts at its beginning.
    return stat(path, &named) == 0 && fstat(STDIN_FILENO, &input) == 0 && !S_ISREG(input.st_mode) &&
           named.st_dev == input.st_dev && named.st_ino == input.st_ino;
}

int standardOutputSetAside() {
    if (setAsideOutput >= 0) return 0;
    std::fflush(stdout);
    const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) return errno;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        const int error = errno;
        close(kept);
        return error;
    }
    setAsideOutput = kept;
    return 0;
}

int replacementOpen(FileReplacement* replacement, const char* path) {
    *replacement = FileReplacement{};
    if (std::strcmp(path, STANDARD_OUTPUT_NAME) == 0) {
        // A descriptor of its own, so that closing the file leaves standard
        // output (or what was set aside of it) open.
        const int fd = fcntl(setAsideOutput >= 0 ? setAsideOutput : STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return errno;
        replacement->file = fdopen(fd, "wb");
        if (!replacement->file) {
            const int error = errno;
            close(fd);
            return error;
        }
        replacement->target.set(path);
        return 0;
    }
    struct stat info;
    // A pipe or a device (/dev/stdout, /dev/null) is written where it is: the
    // kernel follows its links, some of which (/proc/self/fd/N) name no path
    // that a directory could hold a temporary file beside.
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) return EISDIR;
        replacement->target.set(path);
        replacement->file = std::fopen(path, "wbe");
        return replacement->file ? 0 : errno;
    }
    if (const int error = followLinks(path, replacement->target.data(), replacement->target.capacity))
        return error;
    const char* target = replacement->target.c_str();
    const bool exists = stat(target, &info) == 0;
    // A name the system can never hold (too long) is refused now, not when
    // the finished file would be put in its place.
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISDIR(info.st_mode)) return EISDIR;
    if (exists && !S_ISREG(info.st_mode)) {
        replacement->file = std::fopen(target, "wbe");
        return replacement->file ? 0 : errno;
    }
    // A write-protected file stays protected, as it would against writing it in place.
    if (exists && access(target, W_OK) != 0) return errno;
    // Beside the target, so the rename stays on one file system and is atomic;
    // a short name of its own, so that a target whose name is as long as the
    // system allows can still be written.
    const int directoryLength = static_cast<int>(directoryPartLength(target));
    replacement->temporary.format("%.*s.kov-XXXXXX", directoryLength, target);
    if (replacement->temporary.size() != static_cast<size_t>(directoryLength) + 11) return ENAMETOOLONG;
    const int fd = mkostemp(replacement->temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        replacement->temporary.clear();
        return error;
    }
    // The new file gets the permissions (and, where allowed, the owner) of the
    // one it replaces; a new name gets what creating the file would give it.
    if (exists) {
        fchmod(fd, info.st_mode & 07777);
        const int ownerKept = fchown(fd, info.st_uid, info.st_gid);
        (void)ownerKept;  // without the right to, the file is the writer's own anyway
    } else {
        fchmod(fd, 0666 & ~currentUmask());
    }
    replacement->file = fdopen(fd, "wb");
    if (!replacement->file) {
        const int error = errno;
        close(fd);
        unlink(replacement->temporary.c_str());
        replacement->temporary.clear();
        return error;
    }
    return 0;
}

int replacementCommit(FileReplacement* replacement) {
    int error = 0;
    if (replacement->file && std::fclose(replacement->file) != 0) error = errno;
    replacement->file = nullptr;
    if (replacement->temporary.empty()) return error;
    if (error == 0 && rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0)
        error = errno;
    if (error != 0) unlink(replacement->temporary.c_str());
    replacement->temporary.clear();
    return error;
}

void replacementAbandon(FileReplacement* replacement) {
    if (replacement->file) std::fclose(replacement->file);
    replacement->file = nullptr;
    if (!replacement->temporary.empty()) unlink(replacement->temporary.c_str());
    replacement->temporary.clear();
}

FILE* openBinaryFileForReading(const char* path, int* error) { return openRegularFile(path, "rb", error); }

FILE* openBinaryFileForWriting(const char* path) { return std::fopen(path, "wbe"); }

bool isPathSeparator(char c) { return c == '/'; }

bool isDirectoryDelimiter(char c) { return c == '/'; }

bool isOptionIntroducer(char c) { return c == '-'; }

bool pathIsAbsolute(const char* path) { return path && path[0] == '/'; }

const char PREFERRED_SEPARATOR = '/';

std::vector<std::string> systemArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool environmentValue(const char* name, std::string* value) {
    const char* found = std::getenv(name);
    if (!found) return false;
    *value = found;
    return true;
}

bool userConfigDirectory(std::string* dir) {
    std::string base;
    // A relative XDG_CONFIG_HOME is not valid and is skipped.
    if (environmentValue("XDG_CONFIG_HOME", &base) && pathIsAbsolute(base.c_str())) {
        *dir = base + "/kov/";
        return true;
    }
    if (environmentValue("HOME", &base) && !base.empty()) {
        *dir = base + "/.config/kov/";
        return true;
    }
    return false;
}

#ifndef KOV_SYSTEM_CONFIG_DIRECTORY
#define KOV_SYSTEM_CONFIG_DIRECTORY "/etc/kov/"
#endif
const char* const SYSTEM_CONFIG_DIRECTORY = KOV_SYSTEM_CONFIG_DIRECTORY;

}  // namespace kov
