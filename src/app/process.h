// Child programs: the user's shell (key D), the -w command and the unpackers.
#pragma once

namespace kov {

// Runs command through the user's shell ($SHELL, else /bin/sh) as
// `shell -c command`, or starts the shell alone when command is null or
// empty. With showBanner, "Type exit to return to KOV" is printed first in
// bright white. The child gets the program's environment and current
// directory; SIGINT and SIGQUIT are ignored here while it runs, so Ctrl+C
// in the shell does not end the player. Returns the child's exit status,
// 128 + n when signal n ended it, or -1 when it could not be started.
int runShell(const char* command, bool showBanner);

}  // namespace kov
