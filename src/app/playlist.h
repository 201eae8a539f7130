// The ordered files of the run: filled at start-up from file arguments,
// wildcards and list files, shuffled once when asked, and extended behind the
// playing entry by archive unpacking.
#pragma once

#include <cstdio>

#include "base/fixed_text.h"

namespace kov {

struct AppState;

constexpr int PLAYLIST_PATH_SIZE = 260;  // at most 259 characters
constexpr int PLAYLIST_FIRST_CAPACITY = 64;

struct PlaylistEntry {
    FixedText<PLAYLIST_PATH_SIZE> path;
    int extracted;  // 1 = made by an unpacker; deleted once played or failed
    int notUnpackedBy;  // an unpacker that made this file as a copy of its own archive, else -1
    int nesting;     // how many unpackings it came out of
    // Which song of a file that holds several (0 = the first). The main loop
    // adds an entry for each further song right behind the first; only the
    // last of them carries `extracted`.
    int song;
};

struct Playlist {
    PlaylistEntry* entries;
    int count;
    int capacity;
};

// Inserts at index (0..count; count appends). Running out of memory ends the
// program at once with exit code 1.
void insertPlaylistEntry(Playlist* playlist, int index, const char* path, int extracted);
// Removes count entries from index on (cut to the entries there are).
void removePlaylistEntries(Playlist* playlist, int index, int count);
// Releases the entries; the playlist is empty afterwards.
void clearPlaylist(Playlist* playlist);

// Expands one file argument (a name, a wildcard pattern, or a name without
// extension that the settings' default extensions complete) and appends what
// it finds to the app's playlist; what it cannot find goes to the error log.
void addModuleArgument(AppState* app, const char* text);
// Adds every name or pattern listed in a list file, one per line; the path
// "-" is standard input.
void readListFile(AppState* app, const char* path);
// The same for the lines of a list already open; the caller closes it.
void readListLines(AppState* app, FILE* file);

// Names (without directory) of the files in dir that are not directories, in
// the order the system returns them. Each name and the array are allocated;
// release them with freeNameList. An unreadable directory gives 0 names.
char** listDirectoryFiles(const char* dir, int* count);
void freeNameList(char** names, int count);

// Reorders all entries once.
void shufflePlaylist(Playlist* playlist);

}  // namespace kov
