#include "app/playlist.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "base/files.h"
#include "base/text.h"
#include "config/config_file.h"
#include "config/settings.h"

namespace kov {

namespace {

// The one failure that ends the program on the spot: the playlist (or a list
// of names on its way into it) cannot grow.
[[noreturn]] void outOfMemory() {
    std::fputs("Not enough memory\n", stderr);
    std::exit(1);
}

// Capacity after growing a full array of count items: first, then doubling.
int grownCapacity(int count, int first, size_t itemSize) {
    long long capacity = count == 0 ? first : 2LL * count;
    if (capacity > INT_MAX || static_cast<unsigned long long>(capacity) > SIZE_MAX / itemSize)
        outOfMemory();
    return static_cast<int>(capacity);
}

template <typename T>
T* growArray(T* items, int* capacity, int count, int first) {
    int newCapacity = grownCapacity(count, first, sizeof(T));
    void* grown = std::realloc(items, static_cast<size_t>(newCapacity) * sizeof(T));
    if (!grown) outOfMemory();
    *capacity = newCapacity;
    return static_cast<T*>(grown);
}

using PathText = FixedText<PLAYLIST_PATH_SIZE>;

struct WildcardMatches {
    AppState* app;
    const char* prefix;
    size_t prefixLength;
    const char* pattern;
    bool playableOnly;  // only names whose extension is a module's or an archive's
    PathText* names;
    int count;
    int capacity;
};

bool isExtensionSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// message, followed by what the system said when that adds anything: a name
// that simply is not there needs no "(No such file or directory)".
void appendErrorWithReason(AppState* app, const char* subject, const char* message, int error) {
    if (error == 0 || error == ENOENT) {
        appendError(app, subject, message);
        return;
    }
    FixedText<256> text;
    text.format("%s (%s)", message, systemErrorText(error));
    appendError(app, subject, text.c_str());
}

// Only regular files are played: a FIFO, a device or a socket would be waited
// on for ever (or read without end).
void addFoundFile(AppState* app, const char* path) {
    if (pathKind(path) == PATH_OTHER) {
        appendError(app, path, "Not a regular file");
        return;
    }
    insertPlaylistEntry(&app->playlist, app->playlist.count, path, 0);
}

// Whether name ends in one of the default extensions or an unpacker's.
bool hasPlayableExtension(const Settings& settings, const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    const char* extension = dot + 1;
    const size_t length = std::strlen(extension);
    for (const char* p = settings.defaultExt.c_str(); *p;) {
        while (isExtensionSeparator(*p)) ++p;
        const char* start = p;
        while (*p && !isExtensionSeparator(*p)) ++p;
        if (size_t(p - start) == length && length > 0 && compareNoCaseN(start, extension, length) == 0)
            return true;
    }
    for (int i = 0; i < settings.unpackerCount; ++i)
        if (equalsNoCase(settings.unpackerExt[i].c_str(), extension)) return true;
    return false;
}

void collectMatch(const char* name, bool isDirectory, void* user) {
    WildcardMatches* matches = static_cast<WildcardMatches*>(user);
    if (isDirectory || !matchWildcard(matches->pattern, name)) return;
    if (matches->playableOnly && !hasPlayableExtension(matches->app->settings, name)) return;
    if (matches->prefixLength + std::strlen(name) >= PLAYLIST_PATH_SIZE) {
        FixedText<1024> whole;
        whole.format("%.*s%s", static_cast<int>(matches->prefixLength), matches->prefix, name);
        appendError(matches->app, whole.c_str(), "Name too long");
        return;
    }
    if (matches->count == matches->capacity)
        matches->names = growArray(matches->names, &matches->capacity, matches->count,
                                   PLAYLIST_FIRST_CAPACITY);
    PathText* entry = &matches->names[matches->count++];
    entry->setN(matches->prefix, matches->prefixLength);
    entry->append(name);
}

// Patterns match in the last path component only; what comes before it is
// kept on every name found. playableOnly keeps the files that look like
// modules or archives. Returns how many names matched; *readError is the
// system's error number when the directory could not be read, else 0.
int addWildcardMatches(AppState* app, const char* text, int* readError, bool playableOnly = false) {
    WildcardMatches matches = {};
    matches.app = app;
    matches.prefix = text;
    matches.prefixLength = directoryPartLength(text);
    matches.pattern = text + matches.prefixLength;
    matches.playableOnly = playableOnly;
    PathText dir;
    if (matches.prefixLength == 0)
        dir.set(".");
    else
        dir.setN(text, matches.prefixLength);
    *readError = readDirectory(dir.c_str(), collectMatch, &matches);
    std::sort(matches.names, matches.names + matches.count,
              [](const PathText& a, const PathText& b) { return nameComesFirst(a.c_str(), b.c_str()); });
    for (int i = 0; i < matches.count; ++i) addFoundFile(app, matches.names[i].c_str());
    std::free(matches.names);
    return matches.count;
}

void collectSubdirectory(const char* name, bool isDirectory, void* user) {
    if (isDirectory) static_cast<std::vector<std::string>*>(user)->push_back(name);
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

// The modules and archives of dir in name order, then those of each
// subdirectory in name order, depth first. A directory already entered
// (reached again through a link) is passed over, so a link back up the tree
// cannot make the walk endless; folders of kernel state (/proc, /sys) are
// never entered, so `kov /` walks the user's files and not the kernel's. Returns how many files were added; *readError
// is the system's error number when dir itself could not be read.
int addDirectoryTree(AppState* app, const char* dir, std::vector<FileIdentity>* entered, int* readError) {
    FileIdentity identity;
    if (fileIdentity(dir, &identity)) {
        for (const FileIdentity& seen : *entered)
            if (sameFile(seen, identity)) return 0;
        entered->push_back(identity);
    }
    const size_t length = std::strlen(dir);
    const char* separator = length > 0 && isPathSeparator(dir[length - 1]) ? "" : "/";
    FixedText<PLAYLIST_PATH_SIZE + 2> pattern;
    pattern.format("%s%s*", dir, separator);
    int found = addWildcardMatches(app, pattern.c_str(), readError, true);
    std::vector<std::string> subdirectories;
    readDirectory(dir, collectSubdirectory, &subdirectories);
    std::sort(subdirectories.begin(), subdirectories.end(),
              [](const std::string& a, const std::string& b) { return nameComesFirst(a.c_str(), b.c_str()); });
    for (const std::string& name : subdirectories) {
        FixedText<1024> path;
        path.format("%s%s%s", dir, separator, name.c_str());
        if (path.size() + 2 >= PLAYLIST_PATH_SIZE) {
            appendError(app, path.c_str(), "Name too long");
            continue;
        }
        if (folderIsKernelView(path.c_str())) continue;
        int ignored = 0;
        found += addDirectoryTree(app, path.c_str(), entered, &ignored);
    }
    return found;
}

// A directory plays the modules and archives in it and in its
// subdirectories; its other files are no one's songs.
void addDirectory(AppState* app, const char* text) {
    std::vector<FileIdentity> entered;
    int readError = 0;
    if (addDirectoryTree(app, text, &entered, &readError) == 0)
        appendErrorWithReason(app, text, "No modules in this directory", readError);
}

// A name given without extension is tried with each default extension in
// turn; the first one naming a file wins.
bool addWithDefaultExtension(AppState* app, const char* text, DirectoryCache* cache) {
    const char* p = app->settings.defaultExt.c_str();
    while (*p) {
        while (isExtensionSeparator(*p)) ++p;
        const char* start = p;
        while (*p && !isExtensionSeparator(*p)) ++p;
        if (p == start) continue;
        FixedText<1024> candidate;
        candidate.format("%s.%.*s", text, static_cast<int>(p - start), start);
        PathText found;
        if (resolveFileName(candidate.c_str(), found.data(), found.capacity, cache)) {
            addFoundFile(app, found.c_str());
            return true;
        }
    }
    return false;
}

void addArgument(AppState* app, const char* text, DirectoryCache* cache) {
    // A cut name would name some other file, or none.
    if (std::strlen(text) >= PLAYLIST_PATH_SIZE) {
        appendError(app, text, "Name too long");
        return;
    }
    if (std::strpbrk(text, "*?")) {
        // A quoted pattern reaches us unexpanded; so does one the shell found
        // no match for. Either way the user meant files, and none are there.
        int readError = 0;
        if (addWildcardMatches(app, text, &readError) == 0) appendErrorWithReason(app, text, "No files match", readError);
        return;
    }
    PathText found;
    if (resolveFileName(text, found.data(), found.capacity, cache)) {
        addFoundFile(app, found.c_str());
        return;
    }
    if (pathIsDirectory(text)) {
        addDirectory(app, text);
        return;
    }
    const char* lastComponent = text + directoryPartLength(text);
    if (*lastComponent != '\0' && !std::strchr(lastComponent, '.') &&
        addWithDefaultExtension(app, text, cache))
        return;
    // A directory on the way that may not be searched, say.
    appendErrorWithReason(app, text, "File not found", pathLookupError(text));
}

}  // namespace

void insertPlaylistEntry(Playlist* playlist, int index, const char* path, int extracted) {
    if (playlist->count == playlist->capacity)
        playlist->entries =
            growArray(playlist->entries, &playlist->capacity, playlist->count, PLAYLIST_FIRST_CAPACITY);
    index = clampValue(index, 0, playlist->count);
    std::memmove(&playlist->entries[index + 1], &playlist->entries[index],
                 static_cast<size_t>(playlist->count - index) * sizeof(PlaylistEntry));
    PlaylistEntry* entry = &playlist->entries[index];
    entry->path.set(path);
    entry->extracted = extracted;
    entry->notUnpackedBy = -1;
    entry->nesting = 0;
    entry->song = 0;
    ++playlist->count;
}

void removePlaylistEntries(Playlist* playlist, int index, int count) {
    if (index < 0 || index >= playlist->count || count <= 0) return;
    count = std::min(count, playlist->count - index);
    std::memmove(&playlist->entries[index], &playlist->entries[index + count],
                 static_cast<size_t>(playlist->count - index - count) * sizeof(PlaylistEntry));
    playlist->count -= count;
}

void clearPlaylist(Playlist* playlist) {
    std::free(playlist->entries);
    *playlist = Playlist{};
}

void addModuleArgument(AppState* app, const char* text) { addArgument(app, text, nullptr); }

void readListFile(AppState* app, const char* path) {
    // "@-" reads the list from a pipe (find ... | kov @-); the keys then come
    // from the terminal itself, which the console opens when standard input
    // is not one.
    // Only a regular file is read as a list, or standard input named so.
    if (std::strcmp(path, "-") == 0 || namesStandardInput(path)) {
        readListLines(app, stdin);
        return;
    }
    FixedText<4096> resolved;
    if (!resolveFileName(path, resolved.data(), resolved.capacity)) resolved.set(path);
    int error = 0;
    FILE* file = openFileForReading(resolved.c_str(), &error);
    if (!file) {
        if (error == NOT_REGULAR_FILE)
            appendError(app, path, "Not a regular file");
        else
            appendErrorWithReason(app, path, "List file not found", error);
        return;
    }
    readListLines(app, file);
    std::fclose(file);
}

void readListLines(AppState* app, FILE* file) {
    // Lists name many files of few directories: each is read once.
    DirectoryCache cache;
    // A longer line arrives in pieces, each taken as a line of its own.
    char line[PLAYLIST_PATH_SIZE];
    while (std::fgets(line, sizeof line, file)) {
        char* name = trimBlanks(line);
        if (name[0] == '\0' || name[0] == ';') continue;
        addArgument(app, name, &cache);
    }
}

namespace {

struct NameList {
    char** names;
    int count;
    int capacity;
};

void collectFileName(const char* name, bool isDirectory, void* user) {
    if (isDirectory) return;
    NameList* list = static_cast<NameList*>(user);
    if (list->count == list->capacity)
        list->names = growArray(list->names, &list->capacity, list->count, 16);
    char* copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    if (!copy) outOfMemory();
    std::strcpy(copy, name);
    list->names[list->count++] = copy;
}

}  // namespace

char** listDirectoryFiles(const char* dir, int* count) {
    NameList list = {};
    readDirectory(dir, collectFileName, &list);
    *count = list.count;
    return list.names;
}

void freeNameList(char** names, int count) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

void shufflePlaylist(Playlist* playlist) {
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^
               static_cast<unsigned>(milliseconds.count()));
    for (int i = playlist->count - 1; i > 0; --i) {
        int j = std::rand() % (i + 1);
        std::swap(playlist->entries[i], playlist->entries[j]);
    }
}

}  // namespace kov
