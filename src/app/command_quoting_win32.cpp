// The unpacker commands' quoting for cmd.exe, and for the unpacker's own
// reading of its command line (the C runtime's rules). cmd.exe reads `"` as a
// quote toggle, `^` outside quotes as an escape, `& | < > ( )` outside quotes
// as command syntax, and `%name%` everywhere (also inside quotes) as a
// variable. A path is therefore written in double quotes, and each `%` in it
// stands outside the quotes as `^%`: the name between two of them then starts
// with a quote and is never a defined variable, so the text stays as it is and
// the caret goes. The unpacker sees "a"%"b" and reads the single word a%b.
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
    // No Windows name holds a quote, and a control character (a line end
    // above all) would end cmd.exe's command; such a path is refused.
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '"' || static_cast<unsigned char>(*p) < 32) return COMMAND_PATH_REFUSED;
    size_t n = 0;
    auto put = [&](char c) {
        if (out) out[n] = c;
        ++n;
    };
    // Backslashes right before a quote would escape it for the unpacker's
    // reading: each is doubled there.
    auto putRun = [&](const char* begin, const char* end) {
        const char* trailing = end;
        while (trailing > begin && trailing[-1] == '\\') --trailing;
        for (const char* p = begin; p < end; ++p) put(*p);
        for (const char* p = trailing; p < end; ++p) put('\\');
    };
    if (context == PATH_PLAIN) put('"');
    const char* run = path;
    for (const char* p = path;; ++p) {
        if (*p != '%' && *p != '\0') continue;
        putRun(run, p);
        if (*p == '\0') break;
        put('"');
        put('^');
        put('%');
        put('"');
        run = p + 1;
    }
    if (context == PATH_PLAIN) put('"');
    return n;
}

int runUnpackerCommand(const char* command) { return runShell(command, false); }

}  // namespace kov
