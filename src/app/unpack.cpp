#include "app/unpack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "app/playlist.h"
#include "app/process.h"
#include "base/files.h"
#include "base/fixed_text.h"
#include "base/text.h"
#include "config/settings.h"
#include "console/console.h"

namespace kov {

namespace {

using PathText = FixedText<PLAYLIST_PATH_SIZE>;

constexpr int MAX_EXTRACTED_FILES = 512;
constexpr char PRIVATE_DIRECTORY_PREFIX[] = "kov-";
constexpr size_t PRIVATE_DIRECTORY_NAME_LENGTH = 10;  // kov-XXXXXX
// The shell whose quoting rules expandUnpackCommand writes for. The user's
// $SHELL may read quotes otherwise (fish takes \' inside single quotes),
// which would let a file name end our quoting.
constexpr char UNPACKER_SHELL[] = "/bin/sh";

// How the shell reads the template where a path goes in. The scan follows the
// template's quoting as far as a path's safety needs: plain text, single
// quotes, double quotes. Where the shell would read the text once more under
// other rules (a command or parameter substitution, arithmetic, backquotes,
// $'...', a comment, the character after a backslash) no quoting of ours is
// known to hold, and the whole command is refused.
enum PathContext { PATH_PLAIN, PATH_IN_SINGLE_QUOTES, PATH_IN_DOUBLE_QUOTES, PATH_UNSAFE };

struct TemplateScan {
    bool singleQuoted = false;
    bool doubleQuoted = false;
    bool dollarQuoted = false;  // $'...', where a backslash escapes a quote
    bool backquoted = false;
    bool escaped = false;       // a backslash waits for the character it quotes
    bool comment = false;
    int nesting = 0;            // open $( ${ (( and the brackets inside them
    char previous = ' ';
};

bool endsWord(char c) { return c != '\0' && std::strchr(" \t\n;&|()<>", c) != nullptr; }

void scanTemplateCharacter(TemplateScan* scan, char c) {
    const char previous = scan->previous;
    scan->previous = c;
    if (scan->comment) {
        if (c == '\n') scan->comment = false;
        return;
    }
    if (scan->escaped) {
        scan->escaped = false;
        scan->previous = 'x';  // an ordinary character now: no `$'`, no `#`
        return;
    }
    if (scan->singleQuoted) {
        if (c == '\'') scan->singleQuoted = false;
        return;
    }
    if (c == '\\') {
        scan->escaped = true;
        return;
    }
    if (scan->dollarQuoted) {
        if (c == '\'') scan->dollarQuoted = false;
        return;
    }
    if (c == '`') {
        scan->backquoted = !scan->backquoted;
        return;
    }
    const bool opens = (c == '(' || c == '{') && (previous == '$' || scan->nesting > 0);
    const bool closes = (c == ')' || c == '}') && scan->nesting > 0;
    if (opens) ++scan->nesting;
    if (closes) --scan->nesting;
    if (scan->doubleQuoted) {
        if (c == '"') scan->doubleQuoted = false;
        return;
    }
    if (c == '\'') {
        if (previous == '$')
            scan->dollarQuoted = true;
        else
            scan->singleQuoted = true;
    } else if (c == '"') {
        scan->doubleQuoted = true;
    } else if (c == '#' && endsWord(previous)) {
        scan->comment = true;
    } else if (c == '(' && previous == '(' && !opens) {
        ++scan->nesting;  // (( arithmetic ))
    }
}

PathContext pathContext(const TemplateScan& scan) {
    if (scan.escaped || scan.comment || scan.dollarQuoted || scan.backquoted || scan.nesting > 0)
        return PATH_UNSAFE;
    if (scan.singleQuoted) return PATH_IN_SINGLE_QUOTES;
    if (scan.doubleQuoted) return PATH_IN_DOUBLE_QUOTES;
    return PATH_PLAIN;
}

// Writes path as the shell must read it in context; with out null it only
// counts. Returns the length of the quoted form.
size_t quotePath(const char* path, PathContext context, char* out) {
    size_t n = 0;
    auto put = [&](char c) {
        if (out) out[n] = c;
        ++n;
    };
    if (context == PATH_PLAIN) put('\'');
    for (const char* p = path; *p != '\0'; ++p) {
        if (context == PATH_IN_DOUBLE_QUOTES) {
            if (std::strchr("\\\"$`", *p)) put('\\');
            put(*p);
        } else if (*p == '\'') {
            for (char c : {'\'', '\\', '\'', '\''}) put(c);  // close, a quoted quote, reopen
        } else {
            put(*p);
        }
    }
    if (context == PATH_PLAIN) put('\'');
    return n;
}

// The directory an archive's private directory is made in: tempDir, else
// $TMPDIR, else /tmp, without a trailing `/`. False when it is too long.
bool temporaryDirectory(const Settings* settings, PathText* out) {
    const char* dir = settings->tempDir.c_str();
    if (dir[0] == '\0') dir = std::getenv("TMPDIR");
    if (!dir || dir[0] == '\0') dir = "/tmp";
    size_t length = std::strlen(dir);
    if (length >= out->capacity) return false;
    out->set(dir);
    if (length > 1 && dir[length - 1] == '/') out->data()[length - 1] = '\0';
    return true;
}

bool isPrivateDirectoryName(const char* name) {
    return std::strncmp(name, PRIVATE_DIRECTORY_PREFIX, sizeof PRIVATE_DIRECTORY_PREFIX - 1) == 0 &&
           std::strlen(name) == PRIVATE_DIRECTORY_NAME_LENGTH;
}

bool isListed(const char* name, char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (equalsNoCase(name, names[i])) return true;
    return false;
}

// Runs the unpacker in the private directory dir and inserts what it made
// behind entry index. Everything else it left there (subdirectories, files
// past the 512th, names too long for the playlist) is removed at once: it
// would never be played, and the directory goes once its files are played.
// Returns the number of files inserted.
int unpackInto(AppState* app, int index, const char* command, const char* dir) {
    int beforeCount = 0;
    char** before = listDirectoryFiles(dir, &beforeCount);
    const bool screen = !app->settings.quietScreen;
    if (screen) consoleSuspend();
    runShellProgram(UNPACKER_SHELL, command, false);
    if (screen) consoleResume();
    int afterCount = 0;
    char** after = listDirectoryFiles(dir, &afterCount);

    const char* taken[MAX_EXTRACTED_FILES];
    int takenCount = 0;
    const size_t dirLength = std::strlen(dir);
    for (int i = 0; i < afterCount && takenCount < MAX_EXTRACTED_FILES; ++i) {
        const char* name = after[i];
        if (isListed(name, before, beforeCount)) continue;
        if (dirLength + 1 + std::strlen(name) >= PLAYLIST_PATH_SIZE) {
            FixedText<1024> whole;
            whole.format("%s/%s", dir, name);
            appendError(app, whole.c_str(), "Name too long");
            continue;
        }
        taken[takenCount++] = name;
    }
    std::sort(taken, taken + takenCount, nameComesFirst);
    for (int i = 0; i < takenCount; ++i) {
        PathText path;
        path.format("%s/%s", dir, taken[i]);
        insertPlaylistEntry(&app->playlist, index + 1 + i, path.c_str(), 1);
    }

    // What was there before is not the unpacker's and stays.
    std::vector<const char*> keep(taken, taken + takenCount);
    keep.insert(keep.end(), before, before + beforeCount);
    removeDirectoryEntries(dir, keep.data(), static_cast<int>(keep.size()));
    freeNameList(before, beforeCount);
    freeNameList(after, afterCount);
    return takenCount;
}

}  // namespace

int findUnpacker(const Settings* settings, const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return -1;
    for (int i = 0; i < settings->unpackerCount && i < MAX_UNPACKERS; ++i)
        if (equalsNoCase(dot + 1, settings->unpackerExt[i].c_str())) return i;
    return -1;
}

void expandUnpackCommand(const char* commandTemplate, const char* archivePath, const char* directory,
                         char* command, size_t commandSize) {
    if (commandSize == 0) return;
    command[0] = '\0';
    if (!commandTemplate) return;
    if (!archivePath) archivePath = "";
    if (!directory) directory = "";
    const size_t limit = commandSize - 1;
    size_t length = 0;
    bool archiveGiven = false;  // the first %s has been used
    TemplateScan scan;
    for (const char* p = commandTemplate; *p != '\0'; ++p) {
        const char* path = nullptr;
        if (*p == '%') {
            const char next = p[1];
            if (next == 's') {
                path = archiveGiven ? directory : archivePath;
                archiveGiven = true;
            } else if (next == 'a' || next == 'A') {
                path = archivePath;
            } else if (next == 't' || next == 'T') {
                path = directory;
            }
        }
        if (!path) {
            // The cut: only the template's own text is ever cut.
            if (length == limit) break;
            command[length++] = *p;
            scanTemplateCharacter(&scan, *p);
            continue;
        }
        ++p;
        // A path goes in whole or not at all: a cut one would name another
        // file, and a command missing its directory unpacks somewhere else.
        const PathContext context = pathContext(scan);
        if (context == PATH_UNSAFE || length + quotePath(path, context, nullptr) > limit) {
            command[0] = '\0';
            return;
        }
        length += quotePath(path, context, command + length);
        scan.previous = 'x';
    }
    command[length] = '\0';
}

void unpackArchive(AppState* app, int index, int unpacker) {
    const Settings* settings = &app->settings;
    if (index < 0 || index >= app->playlist.count || unpacker < 0 || unpacker >= settings->unpackerCount ||
        unpacker >= MAX_UNPACKERS)
        return;
    // The entry moves when the playlist grows.
    const PathText entryPath = app->playlist.entries[index].path;
    PathText baseDir, archivePath, privateDir;
    char command[UNPACK_COMMAND_SIZE];
    int extracted = 0;
    if (temporaryDirectory(settings, &baseDir) &&
        makeAbsolutePath(entryPath.c_str(), archivePath.data(), archivePath.capacity) &&
        makePrivateDirectory(baseDir.c_str(), privateDir.data(), privateDir.capacity)) {
        expandUnpackCommand(settings->unpackerCommand[unpacker].c_str(), archivePath.c_str(),
                            privateDir.c_str(), command, sizeof command);
        // An empty command would start an interactive shell.
        if (command[0] != '\0') extracted = unpackInto(app, index, command, privateDir.c_str());
        if (extracted == 0) removeEmptyDirectory(privateDir.c_str());
    }
    if (extracted == 0) appendError(app, entryPath.c_str(), "Nothing extracted from archive");
}

void deleteExtractedFile(const char* path) {
    removeFile(path);
    const size_t dirLength = directoryPartLength(path);
    if (dirLength < 2) return;
    PathText dir;
    dir.setN(path, dirLength - 1);
    // Only a directory of our own making is taken away, and only when empty.
    if (isPrivateDirectoryName(dir.c_str() + directoryPartLength(dir.c_str())))
        removeEmptyDirectory(dir.c_str());
}

}  // namespace kov
