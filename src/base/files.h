// The file system as start-up and the configuration reader see it. Paths use
// `/` only. Names are looked up the way users of case-insensitive systems
// expect: the exact name first, then any name that differs only in case.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fixed_text.h"

namespace kov {

// --- The operating-system boundary (files_posix.cpp, files_win32.cpp) ---

// The system's conventions for paths and command-line words. POSIX: `/` is
// the only separator and only `-` starts an option. Windows: `\` and `/`
// separate, a drive's `:` ends a directory part too, and options start with
// `-` or `/`.
bool isPathSeparator(char c);
bool isDirectoryDelimiter(char c);
bool isOptionIntroducer(char c);
bool pathIsAbsolute(const char* path);
// The separator used when the program joins a directory and a name.
extern const char PREFERRED_SEPARATOR;

// The program's arguments as UTF-8 words (on Windows from the wide command
// line, so that names outside the ANSI code page survive), argv[0] first.
std::vector<std::string> systemArguments(int argc, char** argv);

// An environment variable's value, in UTF-8; false when it is not set.
bool environmentValue(const char* name, std::string* value);

// Where the user's own configuration of the program is kept, ending in a
// separator. POSIX: $XDG_CONFIG_HOME/kov/ (an absolute XDG_CONFIG_HOME only),
// else $HOME/.config/kov/. Windows: %APPDATA%\KOV\. False when the
// environment names no such place.
bool userConfigDirectory(std::string* dir);
// The system-wide configuration directory ("/etc/kov/"); empty where the
// system has none.
extern const char* const SYSTEM_CONFIG_DIRECTORY;

// True when path exists and is not a directory (symbolic links followed).
bool pathIsFile(const char* path);
bool pathIsDirectory(const char* path);

// Calls visit for every entry of dir except "." and ".." and links to nothing,
// in the order the system returns them. isDirectory follows symbolic links.
// Returns 0, or the system's error number when the directory cannot be read
// (nothing is visited then).
using DirectoryVisitor = void (*)(const char* name, bool isDirectory, void* user);
int readDirectory(const char* dir, DirectoryVisitor visit, void* user);

// Matches one file name against a pattern where only `*` and `?` are special,
// without regard to case.
bool matchWildcard(const char* pattern, const char* name);

int changeDirectory(const char* path);
// The current directory; an empty text when it cannot be found or does not fit.
void currentDirectory(char* out, size_t size);
// Full path of the running program from the system; false when unknown or too
// long for out.
bool executablePath(char* out, size_t size);
// path made absolute against the current directory (symbolic links are not
// resolved). False when the current directory is unknown or the result does
// not fit out, which is never cut.
bool makeAbsolutePath(const char* path, char* out, size_t size);
// The program named argv0 located as the shell would have found it: made
// absolute against the current directory when it holds a `/`, else searched
// along PATH. False when it cannot be found or does not fit.
bool locateProgram(const char* argv0, char* out, size_t size);

// Opens a regular file for reading as text; the descriptor is close-on-exec
// (not inherited by child programs). Only a regular file is opened, and the
// open never waits: a FIFO without a writer or a device would block it for
// ever. Null when it cannot be opened, with the system's error number in
// *error when given: NOT_REGULAR_FILE for a FIFO, a device or a socket,
// EISDIR for a directory.
FILE* openFileForReading(const char* path, int* error = nullptr);
constexpr int NOT_REGULAR_FILE = -1;
// The same for binary reading; and for binary writing (created or truncated).
FILE* openBinaryFileForReading(const char* path, int* error = nullptr);
FILE* openBinaryFileForWriting(const char* path);

// 0 when something exists at path (links followed), else the system's error
// number for looking at it: ENOENT, or EACCES for a directory on the way
// that cannot be searched, ...
int pathLookupError(const char* path);

// The file a path names, links followed; two names with the same identity
// (a hard link, a symbolic link) are one file.
struct FileIdentity {
    unsigned long long device;
    unsigned long long inode;
};
// False when nothing exists at path (or it cannot be looked at).
bool fileIdentity(const char* path, FileIdentity* out);

// True for a folder of the kernel's own views (/proc, /sys, cgroups and
// the like): a folder walk never goes into them, since they hold no songs
// and walking them can take minutes or never end.
bool folderIsKernelView(const char* path);

enum PathKind { PATH_MISSING, PATH_REGULAR, PATH_DIRECTORY, PATH_OTHER };
// What path names, links followed: PATH_OTHER is a device, a pipe or a socket.
PathKind pathKind(const char* path);

// The system's words for an error number of the file functions.
const char* systemErrorText(int errorNumber);

// A file written under a temporary name beside its target and renamed over
// the target only once it is complete, so the old file stays whole until then
// and a failed or refused run never leaves a half-replaced one. A symbolic
// link is followed first: the file it points to is what gets replaced. A
// target that exists and is not a regular file (/dev/null, a pipe) cannot be
// replaced and is written directly.
struct FileReplacement {
    FILE* file = nullptr;
    FixedText<4096> target;     // the links resolved
    FixedText<4096> temporary;  // empty when the target itself is written
};
// Opens the file for binary writing. 0, or the system's error number.
// STANDARD_OUTPUT_NAME is the program's standard output as it was before
// standardOutputSetAside.
int replacementOpen(FileReplacement* replacement, const char* path);

// "-": standard output as a file name, as command-line programs read it.
constexpr const char* STANDARD_OUTPUT_NAME = "-";
// Whether path is "-" or names what standard output is open on when that is
// not a regular file (/dev/stdout, /proc/self/fd/1, the pipe itself): a
// stream that only this program's own writes may reach.
bool namesStandardOutput(const char* path);
// Whether path names what standard input is open on (/dev/stdin,
// /proc/self/fd/0, the pipe itself), read through standard input then.
bool namesStandardInput(const char* path);
// Keeps standard output for the data written to STANDARD_OUTPUT_NAME and
// points descriptor 1 at standard error, so that no text of ours, of a
// library or of a child process can reach the stream. 0, or the system's
// error number.
int standardOutputSetAside();
// Closes the file and puts it in place of the target. 0, or the system's
// error number: the temporary file is then deleted and the target unchanged.
int replacementCommit(FileReplacement* replacement);
// Closes and deletes the temporary file; the target stays as it was.
void replacementAbandon(FileReplacement* replacement);

// --- Built on the boundary (files.cpp) ---

// Length of the directory part of path, up to and including its last
// separator (on Windows also a drive's `:`); 0 when there is none.
size_t directoryPartLength(const char* path);

// The order in which names are listed and the first of several names equal
// without case is chosen: case-insensitive, ties broken by the plain bytes.
bool nameComesFirst(const char* a, const char* b);

struct DirectoryName {
    FixedText<256> name;
    bool isDirectory;
};

// The names of one directory, read once for many look-ups in a row (the lines
// of a list file), sorted without regard to case. It answers as the directory
// was when it was read; a cache that could not read its directory is unused.
struct DirectoryCache {
    FixedText<4096> dir;
    bool loaded = false;
    bool readable = false;
    std::vector<DirectoryName> names;
};

// Resolves the name of a file that is not a directory: path itself when it
// exists, else the first name of its directory (in case-insensitive order)
// that equals the last component without regard to case. The result keeps the
// directory part of path as given. False when nothing fits or exists. With a
// cache, the directory is read once for all look-ups in it.
bool resolveFileName(const char* path, char* out, size_t size, DirectoryCache* cache = nullptr);

}  // namespace kov
