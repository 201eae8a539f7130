// Coloured text on standard output for messages and the text screens. On a
// terminal colours are SGR sequences; on the Windows console they are the
// console's own text attribute; redirected, or with NO_COLOR set, the same
// text comes out plain. It goes through charTable (UTF-8 on a terminal or in
// a file, UTF-16 to the Windows console), with line ends kept as line ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/files.h"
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
        std::string noColor;
        const bool noColorSet = environmentValue("NO_COLOR", &noColor) && !noColor.empty();
        const bool console = out.toErrorStream && !out.stream ? stderrIsConsole() : stdoutIsConsole();
        const bool escapes = out.forcedTerminal >= 0 || terminalHasScreen();
        out.colour = console && escapes && !noColorSet ? 1 : 0;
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

// The Windows console takes the units themselves, in pieces, with the
// attribute set once for the whole text.
constexpr int NATIVE_PIECE = 256;

void writeNativeText(const char* characters, uint8_t attr, bool systemText) {
    consoleTextSetAttribute(colourWanted() ? attr : static_cast<uint8_t>(defaultTextAttribute()));
    uint16_t piece[NATIVE_PIECE];
    int n = 0;
    for (const char* c = characters; *c != '\0';) {
        uint16_t unit = 0;
        if (*c == '\n' || *c == '\r') {
            unit = static_cast<uint16_t>(*c++);
        } else if (systemText) {
            unit = nameNextUnit(&c, true);
            if (unitColumns(unit) == 0) continue;
        } else {
            unit = charTable[static_cast<uint8_t>(*c++)];
        }
        piece[n++] = unit;
        if (n == NATIVE_PIECE) {
            consoleTextWrite(piece, n);
            n = 0;
        }
    }
    consoleTextWrite(piece, n);
}

// Module text goes through charTable; system text is decoded as UTF-8.
void writeText(const char* characters, uint8_t attr, bool systemText) {
    if (!characters) return;
    if (consoleTextIsNative()) {
        writeNativeText(characters, attr, systemText);
        return;
    }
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
    // A terminal cannot be asked for its colours (consoleTextDefaultAttribute
    // is 7 there); its own default is restored with an SGR reset.
    if (text().defaultAttr < 0) text().defaultAttr = consoleTextDefaultAttribute();
    return static_cast<uint16_t>(text().defaultAttr);
}

void writeColored(const char* characters, uint8_t attr) { writeText(characters, attr, false); }

void writeColoredName(const char* characters, uint8_t attr) { writeText(characters, attr, true); }

void writeColoredUnits(const uint16_t* units, int count, uint8_t attr) {
    if (count <= 0) return;
    if (consoleTextIsNative()) {
        consoleTextSetAttribute(colourWanted() ? attr : static_cast<uint8_t>(defaultTextAttribute()));
        uint16_t piece[NATIVE_PIECE];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            if (units[i] == CELL_WIDE_TAIL) continue;
            piece[n++] = units[i];
            if (n == NATIVE_PIECE) {
                consoleTextWrite(piece, n);
                n = 0;
            }
        }
        consoleTextWrite(piece, n);
        return;
    }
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
    if (consoleTextIsNative()) {
        const uint16_t newline = '\n';
        consoleTextSetAttribute(static_cast<uint8_t>(defaultTextAttribute()));
        consoleTextWrite(&newline, 1);
        return;
    }
    if (colourWanted()) resetAttribute();
    std::fputc('\n', stream());
}

void clearToLineEnd(uint8_t attr) {
    if (consoleTextIsNative()) {
        if (colourWanted()) consoleTextClearLine(attr);
        writeNewline();
        return;
    }
    if (colourWanted()) {
        setAttribute(attr);
        std::fputs(ERASE_TO_LINE_END, stream());
    }
    writeNewline();
}

void endColoredOutput() {
    if (consoleTextIsNative())
        consoleTextSetAttribute(static_cast<uint8_t>(defaultTextAttribute()));
    else if (colourWanted())
        resetAttribute();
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
