// The unpacker commands' quoting for cmd.exe, and for the unpacker's own
// reading of its command line (the C runtime's rules). cmd.exe reads `"` as a
// quote toggle, `^` outside quotes as an escape, and `& | < > ( )` outside
// quotes as command syntax: a path is written in double quotes, where all of
// these are plain text. cmd.exe also replaces `%name%` everywhere, inside
// quotes too, and what it does with a name it does not know differs between
// versions; no quoting keeps a `%` plain, so a path holding one is refused,
// as is one holding a quote (no Windows name does) or a control character
// (a line end would end the command).
#include <cstring>

#include "app/command_quoting.h"
#include "app/process.h"

namespace kov {

void commandScanCharacter(CommandScan* scan, char c) {
    if (scan->escaped) {
        scan->escaped = false;
        return;
    }
    if (c == '"')
        scan->doubleQuoted = !scan->doubleQuoted;
    else if (c == '^' && !scan->doubleQuoted)
        scan->escaped = true;
}

void commandScanAfterPath(CommandScan* scan) { scan->escaped = false; }

PathContext commandPathContext(const CommandScan& scan) {
    // A caret before the path would turn its opening quote into text.
    if (scan.escaped) return PATH_UNSAFE;
    return scan.doubleQuoted ? PATH_IN_DOUBLE_QUOTES : PATH_PLAIN;
}

size_t commandQuotePath(const char* path, PathContext context, char* out) {
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '"' || *p == '%' || static_cast<unsigned char>(*p) < 32) return COMMAND_PATH_REFUSED;
    size_t n = 0;
    auto put = [&](char c) {
        if (out) out[n] = c;
        ++n;
    };
    if (context == PATH_PLAIN) put('"');
    const char* end = path + std::strlen(path);
    for (const char* p = path; p < end; ++p) put(*p);
    // Backslashes right before the closing quote would escape it for the
    // unpacker's reading: each is doubled there.
    for (const char* p = end; p > path && p[-1] == '\\'; --p) put('\\');
    if (context == PATH_PLAIN) put('"');
    return n;
}

int runUnpackerCommand(const char* command) { return runShell(command, false); }

}  // namespace kov
