// Modules inside archives: an external unpacker per archive extension
// ([Unpack] in the configuration file) unpacks into a private directory, and
// the files it made join the playlist right behind the archive.
#pragma once

#include <cstddef>

namespace kov {

struct AppState;
struct Settings;

constexpr int UNPACK_COMMAND_SIZE = 1024;  // at most 1023 characters
// An archive that came out of this many archives is not unpacked: two rules
// that make each other's files would otherwise unpack for ever.
constexpr int MAX_ARCHIVE_NESTING = 4;

// The unpacker entry whose extension equals the text after the path's last
// '.' (case-insensitively), or -1.
int findUnpacker(const Settings* settings, const char* path);
// The unpacker for the app's playlist entry index: findUnpacker's, except
// that a file an unpacker made as a copy of its own archive is never
// unpacked by that unpacker again (-1 then, and the file is played). Other
// files may be archives again (a zip inside a zip), as deep as
// MAX_ARCHIVE_NESTING.
int entryUnpacker(const AppState* app, int index);

// Unpacks the app's playlist entry index with unpacker entry unpacker of its
// settings: the command runs
// through /bin/sh (whose quoting expandUnpackCommand writes, whatever $SHELL
// is) with %t naming a new private directory inside tempDir, else $TMPDIR,
// else /tmp. The plain files it made there are inserted behind the entry
// (extracted = 1), sorted case-insensitively, at most 512; anything else it
// left (subdirectories, further files) is removed at once. Reports "Nothing
// extracted from archive" with the entry's path, and removes the private
// directory, when no file came out (also when the command cannot be built).
// The console is suspended around the unpacker unless the screen is quiet.
// An entry that an unpacker made is deleted once unpacked in turn; one nested
// MAX_ARCHIVE_NESTING deep is reported and deleted without being unpacked.
// A SIGTERM or SIGHUP while the unpacker runs ends it, and nothing it made is
// taken. The main loop goes on with index + 1.
void unpackArchive(AppState* app, int index, int unpacker);

// Removes every private directory the run made, with whatever is still in
// it; the run's end does this, and so does exit().
void removeUnpackDirectories();

// The unpacker's command: the first %s is the archive's full path, later %s
// the directory to unpack into, %a/%A the archive, %t/%T the directory; a %
// before anything else stays itself. Every substituted path is quoted for
// where it lands in the template (single quotes outside quotes, backslashes
// inside double quotes, '\'' for a quote inside single quotes), so that the
// shell reads it as plain text. The template's own text is cut at
// commandSize - 1 characters (UNPACK_COMMAND_SIZE - 1); a path is never cut.
// The result is empty, a command refused, when a path does not fit whole or
// stands where quoting cannot protect it: inside $( ), ${ }, (( )), back
// quotes, $' ', a comment, or right after a backslash.
void expandUnpackCommand(const char* commandTemplate, const char* archivePath, const char* directory,
                         char* command, size_t commandSize);

// For a file that did not load: when its extension is a usual archive's and
// no [Unpack] rule names it, the message that says which rule is missing
// ("No unpacker for .zip files (add one under [Unpack] in KOV.INI)"), and
// true; else false.
bool missingUnpackerMessage(const Settings* settings, const char* path, char* message, size_t size);

// Deletes a file an unpacker produced, then its private directory once empty.
void deleteExtractedFile(const char* path);

}  // namespace kov
