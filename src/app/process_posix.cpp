// POSIX side of child programs: posix_spawn and waitpid with the signal
// handling of system(3), and the private directories of the unpackers. Each
// child runs in a process group of its own, which holds the terminal while it
// runs, as a shell runs a job: Ctrl+C and Ctrl+Z are its, and SIGTERM or
// SIGHUP to the player ends the whole group and the run.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/process.h"
#include "base/files.h"
#include "base/fixed_text.h"
#include "console/console.h"

extern char** environ;

namespace kov {

namespace {

constexpr int SHELL_NAME_SIZE = 260;  // at most 259 characters
constexpr uint8_t BANNER_ATTRIBUTE = 15;  // WHITE on BLACK
// Deeper trees are left behind rather than holding a descriptor per level
// without bound.
constexpr int MAX_REMOVAL_DEPTH = 64;

bool isIgnored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// How often a running child is looked at, and how long a child asked to end
// (SIGTERM, and SIGHUP for an interactive shell, which ignores SIGTERM) has
// before it is killed.
constexpr int CHILD_POLL_MS = 20;
constexpr int CHILD_GRACE_MS = 2000;

// Changes the terminal's foreground group; a process in the background may do
// so only while SIGTTOU is held.
void setForegroundGroup(int tty, pid_t group) {
    sigset_t held, saved;
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &held, &saved);
    tcsetpgrp(tty, group);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The terminal goes to the child's group when it is ours to give (our group
// in the foreground). A child that touched the terminal before it was its
// own stopped itself; it is continued.
bool handTerminalTo(int tty, pid_t group) {
    if (tty < 0 || tcgetpgrp(tty) != getpgrp()) return false;
    setForegroundGroup(tty, group);
    kill(-group, SIGCONT);
    return true;
}

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for the child, whose group is its own pid. A child stopped by Ctrl+Z
// stops the player too, as one job; when the job is continued, the child gets
// the terminal back and goes on. A break (SIGTERM, SIGHUP) ends the child's
// whole group: politely first, then for sure. The break handlers restart
// waitpid, so the flag is looked at on a short poll. False when the child
// cannot be waited for.
bool waitForChild(pid_t child, int tty, bool handedOver, int* status) {
    int64_t askedToEndAt = -1;
    for (;;) {
        const pid_t waited = waitpid(child, status, WNOHANG | WUNTRACED);
        if (waited < 0 && errno == EINTR) continue;
        if (waited == child && WIFSTOPPED(*status)) {
            if (handedOver) setForegroundGroup(tty, getpgrp());
            consoleStop();
            handedOver = handTerminalTo(tty, child);
            if (!handedOver) kill(-child, SIGCONT);
            continue;
        }
        if (waited != 0) {
            if (handedOver) setForegroundGroup(tty, getpgrp());
            return waited == child;
        }
        if (consoleBreakRequested()) {
            const int64_t now = nowMs();
            if (askedToEndAt < 0) {
                askedToEndAt = now;
                kill(-child, SIGTERM);
                kill(-child, SIGHUP);
                kill(-child, SIGCONT);
            } else if (now - askedToEndAt >= CHILD_GRACE_MS) {
                kill(-child, SIGKILL);
            }
        }
        poll(nullptr, 0, CHILD_POLL_MS);
    }
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool isKept(const char* name, const char* const* keep, int keepCount) {
    for (int i = 0; i < keepCount; ++i)
        if (std::strcmp(name, keep[i]) == 0) return true;
    return false;
}

void removeEntryAt(int parentFd, const char* name, int depth);

// Takes over dirFd. Names are read first and removed afterwards, since a
// directory read while it changes may skip or repeat entries.
void removeEntriesAt(int dirFd, const char* const* keep, int keepCount, int depth) {
    DIR* stream = fdopendir(dirFd);
    if (!stream) {
        close(dirFd);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(stream)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!isKept(name, keep, keepCount)) names.emplace_back(name);
    }
    for (const std::string& name : names) removeEntryAt(dirfd(stream), name.c_str(), depth);
    closedir(stream);
}

void removeEntryAt(int parentFd, const char* name, int depth) {
    // Files and symbolic links go at once; a link is never followed, so
    // nothing outside the directory can be reached through one.
    if (unlinkat(parentFd, name, 0) == 0 || depth >= MAX_REMOVAL_DEPTH) return;
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // An archive may hold read-only directories; their entries could not
    // be removed otherwise.
    fchmod(fd, S_IRWXU);
    removeEntriesAt(fd, nullptr, 0, depth + 1);
    unlinkat(parentFd, name, AT_REMOVEDIR);
}

}  // namespace

int runShellProgram(const char* shell, const char* command, bool showBanner) {
    if (showBanner) {
        writeColored("Type exit to return to KOV", BANNER_ATTRIBUTE);
        writeNewline();
        endColoredOutput();
    }
    if (!shell || shell[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    // What we printed comes before what the child prints.
    std::fflush(stdout);
    std::fflush(stderr);

    char dashC[] = "-c";
    char* argv[4] = {const_cast<char*>(shell), nullptr, nullptr, nullptr};
    if (command && command[0] != '\0') {
        argv[1] = dashC;
        argv[2] = const_cast<char*>(command);
    }

    // As system(3) does: Ctrl+C and Ctrl+\ are the child's while it runs. The
    // child gets the default actions back, unless they were ignored before
    // (then it keeps ignoring them, as it would have without us).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction savedInterrupt {}, savedQuit {};
    sigaction(SIGINT, &ignore, &savedInterrupt);
    sigaction(SIGQUIT, &ignore, &savedQuit);

    sigset_t defaults;
    sigemptyset(&defaults);
    if (!isIgnored(savedInterrupt)) sigaddset(&defaults, SIGINT);
    if (!isIgnored(savedQuit)) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // A shell of its own reads the user's typing: when our standard input is
    // a pipe (a list read with "@-"), the shell gets the terminal instead.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (!argv[1] && !isatty(STDIN_FILENO)) {
        const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
            close(tty);
            posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/tty", O_RDONLY, 0);
        }
    }

    int result = -1;
    pid_t child = 0;
    // posix_spawnp reports a shell that cannot be executed as an error of its
    // own, so a missing shell gives -1 rather than a child exiting with 127.
    // Nothing new starts once the run is ending.
    const int spawnError = consoleBreakRequested() ? EINTR : posix_spawnp(&child, shell, &files, &attributes, argv, environ);
    if (spawnError == 0) {
        // Also here, so that the group exists whichever side runs first.
        setpgid(child, child);
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        int status = 0;
        if (waitForChild(child, tty, handTerminalTo(tty, child), &status)) result = exitCodeOf(status);
        if (tty >= 0) close(tty);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);

    sigaction(SIGINT, &savedInterrupt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    if (spawnError != 0) errno = spawnError;
    return result;
}

int runShell(const char* command, bool showBanner) {
    std::string value;
    if (!environmentValue("SHELL", &value) || value.empty()) value = "/bin/sh";
    // A cut name would start some other program, or none.
    FixedText<SHELL_NAME_SIZE> shell;
    if (value.size() >= shell.capacity) {
        errno = ENAMETOOLONG;
        return -1;
    }
    shell.set(value.c_str());
    return runShellProgram(shell.c_str(), command, showBanner);
}

bool systemTemporaryDirectory(char* out, size_t size) {
    std::string dir;
    if (!environmentValue("TMPDIR", &dir) || dir.empty()) dir = "/tmp";
    return copyText(out, size, dir.c_str()) == dir.size();
}

bool makePrivateDirectory(const char* parent, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    const size_t length = std::strlen(parent);
    const char* separator = length > 0 && parent[length - 1] == '/' ? "" : "/";
    int n = std::snprintf(out, size, "%s%skov-XXXXXX", parent, separator);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        out[0] = '\0';
        return false;
    }
    // mkdtemp makes the directory with mode 0700.
    if (!mkdtemp(out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int removeFile(const char* path) { return unlink(path) == 0 ? 0 : -1; }

int removeEmptyDirectory(const char* path) { return rmdir(path) == 0 ? 0 : -1; }

void removeDirectoryEntries(const char* dir, const char* const* keep, int keepCount) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) removeEntriesAt(fd, keep, keepCount, 0);
}

}  // namespace kov
