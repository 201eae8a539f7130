// Child programs: the user's shell (key D), the -w command and the unpackers,
// and the private directories the unpackers write into.
#pragma once

#include <cstddef>

namespace kov {

// Runs command through the user's shell ($SHELL, else /bin/sh) as
// `shell -c command`, or starts the shell alone when command is null or
// empty. With showBanner, "Type exit to return to KOV" is printed first in
// bright white. The child gets the program's environment and current
// directory; SIGINT and SIGQUIT are ignored here while it runs, so Ctrl+C
// in the shell does not end the player. Returns the child's exit status,
// 128 + n when signal n ended it, or -1 when it could not be started, with
// the reason in errno.
//
// A shell that does not exist or cannot be executed always gives -1 (also a
// $SHELL too long for 259 characters, which is never cut); a command that
// the shell cannot find gives the shell's own 127.
int runShell(const char* command, bool showBanner);

// runShell with a shell of the caller's choosing (a name without `/` is
// looked up along PATH).
int runShellProgram(const char* shell, const char* command, bool showBanner);

// The system's directory for temporary files: $TMPDIR, else /tmp (Windows:
// the temporary path). False when it does not fit.
bool systemTemporaryDirectory(char* out, size_t size);

// Makes parent/kov-XXXXXX with mode 0700, a name nobody else can have, and
// writes its path to out. False when it cannot be made or does not fit.
bool makePrivateDirectory(const char* parent, char* out, size_t size);

// 0 on success, -1 otherwise.
int removeFile(const char* path);
int removeEmptyDirectory(const char* path);

// Removes every entry of dir except the names in keep: files, symbolic links
// (never followed) and subdirectories with everything inside them.
void removeDirectoryEntries(const char* dir, const char* const* keep, int keepCount);

}  // namespace kov
