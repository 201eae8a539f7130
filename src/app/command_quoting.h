// How the command processor that runs unpacker commands reads a command
// template, so that a file name put into it is read as plain text and can
// never start a command of its own. POSIX: /bin/sh (command_quoting_posix.cpp);
// Windows: cmd.exe (command_quoting_win32.cpp).
#pragma once

#include <cstddef>

namespace kov {

// Where a path lands in the template. PATH_UNSAFE: where no quoting of ours
// is known to hold, and the whole command is refused.
enum PathContext { PATH_PLAIN, PATH_IN_SINGLE_QUOTES, PATH_IN_DOUBLE_QUOTES, PATH_UNSAFE };

// The state of the scan over the template's own text so far; each system
// uses the fields its command processor needs.
struct CommandScan {
    bool singleQuoted = false;
    bool doubleQuoted = false;
    bool dollarQuoted = false;  // $'...', where a backslash escapes a quote
    bool backquoted = false;
    bool escaped = false;       // an escape character waits for the character it quotes
    bool comment = false;
    int nesting = 0;            // open $( ${ (( and the brackets inside them
    char previous = ' ';
};

void commandScanCharacter(CommandScan* scan, char c);
// A substituted path counts as an ordinary word character.
void commandScanAfterPath(CommandScan* scan);
PathContext commandPathContext(const CommandScan& scan);

// Writes path as the command processor must read it in context; with out null
// it only counts. Returns the length of the quoted form, or COMMAND_PATH_REFUSED
// when the path holds something no quoting can carry.
constexpr size_t COMMAND_PATH_REFUSED = static_cast<size_t>(-1);
size_t commandQuotePath(const char* path, PathContext context, char* out);

// Runs an expanded unpacker command through the command processor whose
// rules the quoting follows; returns its exit code, or -1.
int runUnpackerCommand(const char* command);

}  // namespace kov
