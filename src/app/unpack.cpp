#include "app/unpack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_quoting.h"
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

// Every private directory this run made. Each normally goes once its last
// file is played; whatever is left when the run ends, in order or through
// exit(), is removed with everything in it.
std::vector<std::string>& privateDirectories() {
    static std::vector<std::string> made;
    return made;
}

void removeLeftPrivateDirectories() {
    for (const std::string& dir : privateDirectories()) {
        removeDirectoryEntries(dir.c_str(), nullptr, 0);
        removeEmptyDirectory(dir.c_str());
    }
    privateDirectories().clear();
}

bool makeRunPrivateDirectory(const char* parent, char* out, size_t size) {
    if (!makePrivateDirectory(parent, out, size)) return false;
    static bool hooked = false;
    if (!hooked) {
        privateDirectories();  // made before the hook, so it outlives it
        std::atexit(removeLeftPrivateDirectories);
        hooked = true;
    }
    privateDirectories().emplace_back(out);
    return true;
}
// The directory an archive's private directory is made in: tempDir, else the
// system's temporary directory, without a trailing separator (a root such as
// `/` or `C:\` keeps its own). False when it is too long.
bool temporaryDirectory(const Settings* settings, PathText* out) {
    if (!settings->tempDir.empty()) {
        if (settings->tempDir.size() >= out->capacity) return false;
        out->set(settings->tempDir.c_str());
    } else if (!systemTemporaryDirectory(out->data(), out->capacity)) {
        return false;
    }
    const size_t length = std::strlen(out->c_str());
    if (length > 1 && isPathSeparator(out->c_str()[length - 1]) && out->c_str()[length - 2] != ':')
        out->data()[length - 1] = '\0';
    return true;
}

bool isPrivateDirectoryName(const char* name) {
    return std::strncmp(name, PRIVATE_DIRECTORY_PREFIX, sizeof PRIVATE_DIRECTORY_PREFIX - 1) == 0 &&
           std::strlen(name) == PRIVATE_DIRECTORY_NAME_LENGTH;
}

// Whether the two files hold the same bytes.
bool sameContent(const char* a, const char* b) {
    FILE* first = openBinaryFileForReading(a);
    FILE* second = first ? openBinaryFileForReading(b) : nullptr;
    bool same = second != nullptr;
    while (same) {
        char x[4096], y[4096];
        const size_t n = std::fread(x, 1, sizeof x, first);
        same = std::fread(y, 1, sizeof y, second) == n && std::memcmp(x, y, n) == 0;
        if (n < sizeof x) break;
    }
    if (second) std::fclose(second);
    if (first) std::fclose(first);
    return same;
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
// The files remember how deep they lie, and a copy of the archive itself
// that it would be unpacked for ever by the same unpacker. Nothing is taken
// from an unpacker the run's end (a SIGTERM or SIGHUP) interrupted. Returns
// the number of files inserted.
int unpackInto(AppState* app, int index, int unpacker, const char* archive, const char* command, const char* dir) {
    int beforeCount = 0;
    char** before = listDirectoryFiles(dir, &beforeCount);
    const bool screen = !app->settings.quietScreen;
    if (screen) consoleSuspend();
    runUnpackerCommand(command);
    if (screen) consoleResume();
    int afterCount = 0;
    char** after = consoleBreakRequested() ? nullptr : listDirectoryFiles(dir, &afterCount);
    const int nesting = app->playlist.entries[index].nesting + 1;

    const char* taken[MAX_EXTRACTED_FILES];
    int takenCount = 0;
    const size_t dirLength = std::strlen(dir);
    for (int i = 0; i < afterCount && takenCount < MAX_EXTRACTED_FILES; ++i) {
        const char* name = after[i];
        if (isListed(name, before, beforeCount)) continue;
        if (dirLength + 1 + std::strlen(name) >= PLAYLIST_PATH_SIZE) {
            FixedText<1024> whole;
            whole.format("%s%c%s", dir, PREFERRED_SEPARATOR, name);
            appendError(app, whole.c_str(), "Name too long");
            continue;
        }
        taken[takenCount++] = name;
    }
    std::sort(taken, taken + takenCount, nameComesFirst);
    for (int i = 0; i < takenCount; ++i) {
        PathText path;
        path.format("%s%c%s", dir, PREFERRED_SEPARATOR, taken[i]);
        insertPlaylistEntry(&app->playlist, index + 1 + i, path.c_str(), 1);
        PlaylistEntry& entry = app->playlist.entries[index + 1 + i];
        entry.nesting = nesting;
        if (findUnpacker(&app->settings, path.c_str()) == unpacker && sameContent(path.c_str(), archive))
            entry.notUnpackedBy = unpacker;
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

int entryUnpacker(const AppState* app, int index) {
    const PlaylistEntry& entry = app->playlist.entries[index];
    const int unpacker = findUnpacker(&app->settings, entry.path.c_str());
    // A rule that only copies would otherwise take its own output for a new
    // archive for ever.
    return unpacker == entry.notUnpackedBy ? -1 : unpacker;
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
    CommandScan scan;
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
            commandScanCharacter(&scan, *p);
            continue;
        }
        ++p;
        // A path goes in whole or not at all: a cut one would name another
        // file, and a command missing its directory unpacks somewhere else.
        const PathContext context = commandPathContext(scan);
        const size_t quoted = context == PATH_UNSAFE ? COMMAND_PATH_REFUSED
                                                     : commandQuotePath(path, context, nullptr);
        if (quoted == COMMAND_PATH_REFUSED || length + quoted > limit) {
            command[0] = '\0';
            return;
        }
        length += commandQuotePath(path, context, command + length);
        commandScanAfterPath(&scan);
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
    const bool entryExtracted = app->playlist.entries[index].extracted != 0;
    if (app->playlist.entries[index].nesting >= MAX_ARCHIVE_NESTING) {
        FixedText<64> text;
        text.format("Archive nested more than %d deep, not unpacked", MAX_ARCHIVE_NESTING);
        appendError(app, entryPath.c_str(), text.c_str());
        if (entryExtracted) deleteExtractedFile(entryPath.c_str());
        return;
    }
    PathText baseDir, archivePath, privateDir;
    char command[UNPACK_COMMAND_SIZE];
    int extracted = 0;
    if (temporaryDirectory(settings, &baseDir) &&
        makeAbsolutePath(entryPath.c_str(), archivePath.data(), archivePath.capacity) &&
        makeRunPrivateDirectory(baseDir.c_str(), privateDir.data(), privateDir.capacity)) {
        expandUnpackCommand(settings->unpackerCommand[unpacker].c_str(), archivePath.c_str(),
                            privateDir.c_str(), command, sizeof command);
        // An empty command would start an interactive shell.
        if (command[0] != '\0') extracted = unpackInto(app, index, unpacker, archivePath.c_str(), command, privateDir.c_str());
        if (extracted == 0) removeEmptyDirectory(privateDir.c_str());
    }
    // An archive that came out of another one has given what it holds.
    if (entryExtracted) deleteExtractedFile(entryPath.c_str());
    if (extracted == 0 && !consoleBreakRequested())
        appendError(app, entryPath.c_str(), "Nothing extracted from archive");
}

void removeUnpackDirectories() { removeLeftPrivateDirectories(); }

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

bool missingUnpackerMessage(const Settings* settings, const char* path, char* message, size_t size) {
    static const char* const ARCHIVE_EXTENSIONS[] = {"zip", "7z", "lha", "lzh", "rar", "tgz", "arj", "gz", "bz2", "xz"};
    const char* name = path + directoryPartLength(path);
    const char* dot = std::strrchr(name, '.');
    if (!dot || findUnpacker(settings, path) >= 0) return false;
    for (const char* extension : ARCHIVE_EXTENSIONS) {
        if (!equalsNoCase(dot + 1, extension)) continue;
        formatText(message, size, "No unpacker for .%s files (add one under [Unpack] in KOV.INI)", dot + 1);
        return true;
    }
    return false;
}

}  // namespace kov
