// The unpacker commands' quoting for /bin/sh.
#include <cstring>
#include <initializer_list>

#include "app/command_quoting.h"
#include "app/process.h"

namespace kov {

namespace {

// The shell whose quoting rules expandUnpackCommand writes for. The user's
// $SHELL may read quotes otherwise (fish takes \' inside single quotes),
// which would let a file name end our quoting.
constexpr char UNPACKER_SHELL[] = "/bin/sh";

bool endsWord(char c) { return c != '\0' && std::strchr(" \t\n;&|()<>", c) != nullptr; }

}  // namespace

// How the shell reads the template where a path goes in. The scan follows the
// template's quoting as far as a path's safety needs: plain text, single
// quotes, double quotes. Where the shell would read the text once more under
// other rules (a command or parameter substitution, arithmetic, backquotes,
// $'...', a comment, the character after a backslash) no quoting of ours is
// known to hold, and the whole command is refused.
void commandScanCharacter(CommandScan* scan, char c) {
    const char previous = scan->previous;
    scan->previous = c;
    if (scan->comment) {
        if (c == '\n') scan->comment = false;
        return;
    }
    if (scan->escaped) {
        scan->escaped = false;
        scan->previous = 'x';  // an ordinary character now: no `$'`, no `#`
        return;
    }
    if (scan->singleQuoted) {
        if (c == '\'') scan->singleQuoted = false;
        return;
    }
    if (c == '\\') {
        scan->escaped = true;
        return;
    }
    if (scan->dollarQuoted) {
        if (c == '\'') scan->dollarQuoted = false;
        return;
    }
    if (c == '`') {
        scan->backquoted = !scan->backquoted;
        return;
    }
    const bool opens = (c == '(' || c == '{') && (previous == '$' || scan->nesting > 0);
    const bool closes = (c == ')' || c == '}') && scan->nesting > 0;
    if (opens) ++scan->nesting;
    if (closes) --scan->nesting;
    if (scan->doubleQuoted) {
        if (c == '"') scan->doubleQuoted = false;
        return;
    }
    if (c == '\'') {
        if (previous == '$')
            scan->dollarQuoted = true;
        else
            scan->singleQuoted = true;
    } else if (c == '"') {
        scan->doubleQuoted = true;
    } else if (c == '#' && endsWord(previous)) {
        scan->comment = true;
    } else if (c == '(' && previous == '(' && !opens) {
        ++scan->nesting;  // (( arithmetic ))
    }
}

void commandScanAfterPath(CommandScan* scan) { scan->previous = 'x'; }

PathContext commandPathContext(const CommandScan& scan) {
    if (scan.escaped || scan.comment || scan.dollarQuoted || scan.backquoted || scan.nesting > 0)
        return PATH_UNSAFE;
    if (scan.singleQuoted) return PATH_IN_SINGLE_QUOTES;
    if (scan.doubleQuoted) return PATH_IN_DOUBLE_QUOTES;
    return PATH_PLAIN;
}

// Every byte can be carried in quotes: nothing is refused.
size_t commandQuotePath(const char* path, PathContext context, char* out) {
    size_t n = 0;
    auto put = [&](char c) {
        if (out) out[n] = c;
        ++n;
    };
    if (context == PATH_PLAIN) put('\'');
    for (const char* p = path; *p != '\0'; ++p) {
        if (context == PATH_IN_DOUBLE_QUOTES) {
            if (std::strchr("\\\"$`", *p)) put('\\');
            put(*p);
        } else if (*p == '\'') {
            for (char c : {'\'', '\\', '\'', '\''}) put(c);  // close, a quoted quote, reopen
        } else {
            put(*p);
        }
    }
    if (context == PATH_PLAIN) put('\'');
    return n;
}

int runUnpackerCommand(const char* command) { return runShellProgram(UNPACKER_SHELL, command, false); }

}  // namespace kov
