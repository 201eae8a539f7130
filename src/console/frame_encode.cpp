#include "console/frame_encode.h"

namespace kov {

namespace {

// Console order BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY to
// the ANSI numbers of the same colours.
constexpr int ANSI_OF_BASE_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int appendNumber(char* out, int value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

// "ESC[row;columnH", 1-based.
int appendCursorTo(char* out, int row, int column) {
    int n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    n += appendNumber(out + n, row + 1);
    out[n++] = ';';
    n += appendNumber(out + n, column + 1);
    out[n++] = 'H';
    return n;
}

// Control characters would move the cursor or start a sequence: a code unit
// stored with fillCells must never reach the terminal as one.
// A lone half of a wide character, or a character without a column of its
// own, would shift the rest of the row.
int appendCellText(char* out, uint16_t unit, bool utf8) {
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == CELL_WIDE_TAIL || unitColumns(unit) != 1)
        unit = 0x20;
    return encodeUnit(unit, utf8, out);
}

// Box drawing, U+2500..U+257F: which of its characters are plain lines.
bool isHorizontalLine(uint16_t unit) {
    switch (unit) {
    case 0x2500: case 0x2501: case 0x2504: case 0x2505: case 0x2508: case 0x2509: case 0x254C:
    case 0x254D: case 0x2574: case 0x2576: case 0x2578: case 0x257A: case 0x257C: case 0x257E: return true;
    default: return false;
    }
}

bool isVerticalLine(uint16_t unit) {
    switch (unit) {
    case 0x2502: case 0x2503: case 0x2506: case 0x2507: case 0x250A: case 0x250B: case 0x254E:
    case 0x254F: case 0x2551: case 0x2575: case 0x2577: case 0x2579: case 0x257B: case 0x257D: case 0x257F: return true;
    default: return false;
    }
}

bool sameCell(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

bool isWide(const Cell& cell) { return cell.ch != CELL_WIDE_TAIL && unitColumns(cell.ch) == 2; }

}  // namespace

int ansiColor(int consoleColor) {
    const int base = ANSI_OF_BASE_COLOR[consoleColor & 7];
    return (consoleColor & 8) ? base + 8 : base;
}

int sgrForAttribute(uint8_t attr, char* out) {
    const int fg = ansiColor(attr & 15);
    const int bg = ansiColor(attr >> 4);
    int n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    n += appendNumber(out + n, fg < 8 ? 30 + fg : 90 + fg - 8);
    out[n++] = ';';
    n += appendNumber(out + n, bg < 8 ? 40 + bg : 100 + bg - 8);
    out[n++] = 'm';
    return n;
}

int sgrForTextAttribute(uint8_t attr, char* out) {
    if ((attr >> 4) != 0) return sgrForAttribute(attr, out);
    // Lines printed into the scroll-back must not paint bands of black on a
    // terminal that has another background; 7, the console's default
    // attribute, stands for the terminal's own colours.
    const int fg = ansiColor(attr & 15);
    int n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    n += appendNumber(out + n, (attr & 15) == 7 ? 39 : fg < 8 ? 30 + fg : 90 + fg - 8);
    out[n++] = ';';
    n += appendNumber(out + n, 49);
    out[n++] = 'm';
    return n;
}

int utf8Encode(uint16_t unit, char* out) {
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    if (unit < 0x80) {
        out[0] = static_cast<char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<char>(0xC0 | (unit >> 6));
        out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (unit >> 12));
    out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
}

int cp437ToUtf8(uint8_t character, char* out) { return utf8Encode(charTable[character], out); }

char asciiStandIn(uint16_t unit) {
    if (unit < 0x80) return static_cast<char>(unit);
    if (unit == 0x2550) return '=';
    if (isHorizontalLine(unit)) return '-';
    if (isVerticalLine(unit)) return '|';
    if (unit >= 0x2500 && unit <= 0x257F) return '+';  // corners, tees and crossings
    switch (unit) {
    case 0x2591: return '.';  // light shade
    case 0x2592: return ':';  // medium shade
    case 0x258C:              // left and right half blocks stand as edges
    case 0x2590: return '|';
    case 0x2580: return '"';  // upper half block
    case 0x2584: return '_';  // lower half block
    case 0x00A0: return ' ';
    case 0x00B7:
    case 0x2219: return '.';
    case 0x2022: return '*';
    case 0x00B0: return 'o';
    case 0x25AC: return '-';
    case 0x00BB:
    case 0x25BA:
    case 0x2192: return '>';
    case 0x00AB:
    case 0x25C4:
    case 0x2190: return '<';
    case 0x25B2:
    case 0x2191: return '^';
    case 0x25BC:
    case 0x2193: return 'v';
    default: break;
    }
    // The other blocks and shades, and the square: solid marks.
    if ((unit >= 0x2580 && unit <= 0x259F) || unit == 0x25A0) return '#';
    return '?';
}

int encodeUnit(uint16_t unit, bool utf8, char* out) {
    if (utf8) return utf8Encode(unit, out);
    out[0] = asciiStandIn(unit);
    return 1;
}

void frameEncode(const CellFrame& frame, int visibleColumns, int visibleRows, std::string* out, bool utf8) {
    if (!frame.cells || frame.width <= 0 || frame.height <= 0) return;
    const bool everything =
        !frame.shown || frame.shownWidth != frame.width || frame.shownHeight != frame.height;
    const int columns = (visibleColumns > 0 && visibleColumns < frame.width) ? visibleColumns : frame.width;
    const int rows = (visibleRows > 0 && visibleRows < frame.height) ? visibleRows : frame.height;

    // Bytes gather in a stack buffer, passed on once per row or when full; a
    // cell costs at most a colour change (12 bytes) and 3 bytes of text.
    constexpr int BUFFER_BYTES = 8192;
    constexpr int MAX_CELL_BYTES = 16;
    char buffer[BUFFER_BYTES];
    if (everything) out->append("\x1b[0m\x1b[2J");
    int current = -1;  // the terminal's colour is unknown until the first change
    for (int row = 0; row < rows; ++row) {
        const Cell* cells = frame.cells + row * frame.width;
        int first = 0;
        int last = columns - 1;
        if (!everything) {
            const Cell* shown = frame.shown + row * frame.width;
            while (first < columns && sameCell(cells[first], shown[first])) ++first;
            if (first == columns) continue;
            while (sameCell(cells[last], shown[last])) --last;
            // A wide character and its right half are written together.
            if (first > 0 && (isWide(cells[first - 1]) || isWide(shown[first - 1]))) --first;
            if (last + 1 < columns && (isWide(cells[last]) || isWide(shown[last]))) ++last;
        }
        int n = appendCursorTo(buffer, row, first);
        for (int x = first; x <= last; ++x) {
            if (n > BUFFER_BYTES - MAX_CELL_BYTES) {
                out->append(buffer, n);
                n = 0;
            }
            if (cells[x].attr != current) {
                current = cells[x].attr;
                n += sgrForAttribute(cells[x].attr, buffer + n);
            }
            if (utf8 && isWide(cells[x]) && x + 1 < columns && cells[x + 1].ch == CELL_WIDE_TAIL) {
                n += utf8Encode(cells[x].ch, buffer + n);
                ++x;  // the terminal has moved past the right half already
                continue;
            }
            n += appendCellText(buffer + n, cells[x].ch, utf8);
        }
        out->append(buffer, n);
    }
}

void frameMarkShown(CellFrame* frame) {
    if (!frame->cells || !frame->shown) return;
    const int count = frame->width * frame->height;
    for (int i = 0; i < count; ++i) frame->shown[i] = frame->cells[i];
    frame->shownWidth = frame->width;
    frame->shownHeight = frame->height;
}

void frameForgetShown(CellFrame* frame) { frame->shownWidth = frame->shownHeight = 0; }

}  // namespace kov
