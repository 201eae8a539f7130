// Coloured text on standard output for messages and the text screens. On a
// terminal colours are SGR sequences; redirected, or with NO_COLOR set, the
// same text comes out plain. Either way it is UTF-8 through charTable, with
// line ends kept as line ends.
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/console_state.h"
#include "console/frame_encode.h"

namespace kov {

namespace {

constexpr const char* RESET_COLOURS = "\x1b[0m";
constexpr const char* ERASE_TO_LINE_END = "\x1b[K";

TextOutputState& text() { return consoleState().text; }

std::FILE* stream() {
    if (text().stream) return text().stream;
    return text().toErrorStream ? stderr : stdout;
}

bool colourWanted() {
    TextOutputState& out = text();
    if (out.colour < 0) {
        const char* noColor = std::getenv("NO_COLOR");
        const bool console = out.toErrorStream && !out.stream ? stderrIsConsole() : stdoutIsConsole();
        const bool escapes = out.forcedTerminal >= 0 || terminalHasScreen();
        out.colour = console && escapes && !(noColor && noColor[0] != '\0') ? 1 : 0;
    }
    return out.colour == 1;
}

void put(const char* bytes, int count) { std::fwrite(bytes, 1, static_cast<size_t>(count), stream()); }

void setAttribute(uint8_t attr) {
    if (text().currentAttr == attr) return;
    char sgr[16];
    put(sgr, sgrForTextAttribute(attr, sgr));
    text().currentAttr = attr;
}

// The terminal's own colours back. Also done before every line end: a line
// that scrolls the screen is filled with the colour in force, which would
// leave bands of the last background on the user's screen.
void resetAttribute() {
    if (text().currentAttr < 0) return;
    std::fputs(RESET_COLOURS, stream());
    text().currentAttr = -1;
}

// Module text goes through charTable; system text is decoded as UTF-8.
void writeText(const char* characters, uint8_t attr, bool systemText) {
    if (!characters) return;
    const bool colour = colourWanted();
    if (colour) defaultTextAttribute();
    const bool utf8 = systemText && consoleUtf8();
    char bytes[4];
    for (const char* c = characters; *c != '\0';) {
        if (*c == '\n' || *c == '\r') {
            if (colour) resetAttribute();
            std::fputc(*c++, stream());
            continue;
        }
        int n = 0;
        if (systemText) {
            const uint16_t unit = nameNextUnit(&c, utf8);
            if (unitColumns(unit) == 0) continue;
            n = utf8Encode(unit, bytes);
        } else {
            n = encodeUnit(charTable[static_cast<uint8_t>(*c++)], consoleUtf8(), bytes);
        }
        if (colour) setAttribute(attr);
        put(bytes, n);
    }
}

}  // namespace

uint16_t defaultTextAttribute() {
    // A terminal cannot be asked for its colours; its own default is restored
    // with an SGR reset, and 7 stands for it.
    if (text().defaultAttr < 0) text().defaultAttr = 7;
    return static_cast<uint16_t>(text().defaultAttr);
}

void writeColored(const char* characters, uint8_t attr) { writeText(characters, attr, false); }

void writeColoredName(const char* characters, uint8_t attr) { writeText(characters, attr, true); }

void writeColoredUnits(const uint16_t* units, int count, uint8_t attr) {
    if (count <= 0) return;
    if (colourWanted()) {
        defaultTextAttribute();
        setAttribute(attr);
    }
    char bytes[4];
    const bool utf8 = consoleUtf8();
    for (int i = 0; i < count; ++i)
        if (units[i] != CELL_WIDE_TAIL) put(bytes, encodeUnit(units[i], utf8, bytes));
}

void writeNewline() {
    if (colourWanted()) resetAttribute();
    std::fputc('\n', stream());
}

void clearToLineEnd(uint8_t attr) {
    if (colourWanted()) {
        setAttribute(attr);
        std::fputs(ERASE_TO_LINE_END, stream());
    }
    writeNewline();
}

void endColoredOutput() {
    if (colourWanted()) resetAttribute();
    std::fflush(stream());
}

void useErrorStream(bool on) {
    TextOutputState& out = text();
    if (out.toErrorStream == on) return;
    endColoredOutput();
    // What went to the other stream comes first, also when both reach one file.
    std::fflush(stdout);
    out.toErrorStream = on;
    out.colour = -1;
}

}  // namespace kov
