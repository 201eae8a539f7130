// Modules inside archives: an external unpacker per archive extension
// ([Unpack] in the configuration file) unpacks into a private directory, and
// the files it made join the playlist right behind the archive.
#pragma once

#include <cstddef>

namespace kov {

struct Settings;

// The unpacker entry whose extension equals the text after the path's last
// '.' (case-insensitively), or -1.
int findUnpacker(const Settings* settings, const char* path);

// Unpacks playlist entry index with unpacker entry unpacker and inserts the
// new files behind it (extracted = 1), sorted case-insensitively. Reports
// "Nothing extracted from archive" with the archive's path when nothing new
// appeared. The console is suspended around the unpacker unless the screen is quiet.
void unpackArchive(const Settings* settings, int index, int unpacker);

// The unpacker's command: the first %s is the archive's full path, later %s
// the directory to unpack into, %a/%A the archive, %t/%T the directory; every
// substituted path is quoted so that the shell reads it as plain text. The
// result is cut at 1023 characters.
void expandUnpackCommand(const char* commandTemplate, const char* archivePath, const char* directory,
                         char* command, size_t commandSize);

// Deletes a file an unpacker produced, then its private directory once empty.
void deleteExtractedFile(const char* path);

}  // namespace kov
