// The off-screen frame and its drawing primitives. Every primitive clips at
// all four edges, so the player screen can draw its fixed 80-column layout
// into any window size.
#include <new>

#include "console/console.h"
#include "console/frame_encode.h"

namespace kov {

// The cells and shown arrays share one capacity and grow together. Nothing is cleared or
// rearranged: kept storage is simply read with the new width as row stride, so the old picture is
// scrambled when the width changes and the caller has to redraw. shownWidth and shownHeight stay
// as they were, which is how frameEncode notices the new size and sends everything.
bool frameResize(CellFrame* frame, int columns, int rows) {
    if (columns <= 0 || rows <= 0) {
        frame->width = frame->height = 0;
        return false;
    }
    // Multiplied in 64 bits so that the comparison with capacity does not see a wrapped product.
    // At FRAME_MAX_COLUMNS by FRAME_MAX_ROWS it is 512 * 256 = 131072, which fits the int
    // capacity.
    const long long needed = static_cast<long long>(columns) * rows;
    if (!frame->cells || !frame->shown || frame->capacity < needed) {
        // Also zeroes the shown size: the new shown array holds no picture yet, and the next
        // encoding must not compare against it.
        frameRelease(frame);
        frame->cells = new (std::nothrow) Cell[needed];
        frame->shown = new (std::nothrow) Cell[needed];
        if (!frame->cells || !frame->shown) {
            frameRelease(frame);
            return false;
        }
        frame->capacity = static_cast<int>(needed);
    }
    frame->width = columns;
    frame->height = rows;
    return true;
}

// Leaves an empty frame that can be released again or resized; deleting a null array does nothing,
// so a half-failed allocation can come here too.
void frameRelease(CellFrame* frame) {
    delete[] frame->cells;
    delete[] frame->shown;
    frame->cells = nullptr;
    frame->shown = nullptr;
    frame->capacity = 0;
    frame->width = frame->height = 0;
    frame->shownWidth = frame->shownHeight = 0;
}

void frameClear(CellFrame* frame) {
    const int count = frame->width * frame->height;
    for (int i = 0; i < count; ++i) frame->cells[i] = Cell{0x20, 7};
}

// ch is stored as a 16-bit unit, without the charTable lookup of putCell and putTextN. The
// rectangle is cut to the frame: column -3 with width 10 gives left 0 and right 7, so columns 0 to
// 6 are filled.
void fillCells(CellFrame* frame, int column, int row, int width, int height, uint16_t ch, uint8_t attr) {
    if (!frame || !frame->cells || width <= 0 || height <= 0) return;
    // 64-bit edges: a caller's column + width must not wrap around.
    const long long left = column < 0 ? 0 : column;
    const long long top = row < 0 ? 0 : row;
    long long right = static_cast<long long>(column) + width;
    long long bottom = static_cast<long long>(row) + height;
    if (right > frame->width) right = frame->width;
    if (bottom > frame->height) bottom = frame->height;
    for (long long y = top; y < bottom; ++y) {
        Cell* line = frame->cells + y * frame->width;
        for (long long x = left; x < right; ++x) line[x] = Cell{ch, attr};
    }
}

void putCell(CellFrame* frame, int column, int row, uint8_t character, uint8_t attr) {
    if (!frame || !frame->cells) return;
    if (column < 0 || column >= frame->width || row < 0 || row >= frame->height) return;
    frame->cells[row * frame->width + column] = Cell{charTable[character], attr};
}

int putTextN(CellFrame* frame, int column, int row, const char* text, int maxCount, uint8_t attr) {
    if (!frame || !frame->cells || !text || maxCount <= 0) return 0;
    if (row < 0 || row >= frame->height) return 0;
    Cell* line = frame->cells + row * frame->width;
    int written = 0;
    long long x = column;
    for (int i = 0; i < maxCount && text[i] != '\0' && x < frame->width; ++i, ++x) {
        // Characters left of the frame use up text and maxCount but are not counted as written:
        // "ABCD" at column -2 puts C and D in columns 0 and 1 and returns 2.
        if (x < 0) continue;
        line[x] = Cell{charTable[static_cast<uint8_t>(text[i])], attr};
        ++written;
    }
    return written;
}

int putModuleText(CellFrame* frame, int column, int row, const char* text, int maxColumns, uint8_t attr) {
    if (text && textIsUtf8(text)) return putName(frame, column, row, text, maxColumns, attr);
    return putTextN(frame, column, row, text, maxColumns, attr);
}

// Returns the columns the text took from its start, those clipped at the left edge included,
// unlike putTextN.
int putName(CellFrame* frame, int column, int row, const char* text, int maxColumns, uint8_t attr) {
    if (!frame || !frame->cells || !text || maxColumns <= 0) return 0;
    if (row < 0 || row >= frame->height) return 0;
    const bool utf8 = consoleUtf8();
    Cell* line = frame->cells + row * frame->width;
    int used = 0;
    for (uint16_t unit; used < maxColumns && (unit = nameNextUnit(&text, utf8)) != 0;) {
        const int columns = unitColumns(unit);
        if (columns == 0) continue;
        // A wide character is not split at the limit: with maxColumns 5 and 4 used, it ends the
        // text and 4 is returned.
        if (used + columns > maxColumns) break;
        const long long x = static_cast<long long>(column) + used;
        if (x >= frame->width) break;
        used += columns;
        if (columns == 1) {
            if (x >= 0) line[x] = Cell{unit, attr};
            continue;
        }
        // Half a wide character cannot be shown: a blank stands for it.
        const bool whole = x >= 0 && x + 1 < frame->width;
        if (whole) {
            line[x] = Cell{unit, attr};
            line[x + 1] = Cell{CELL_WIDE_TAIL, attr};
        } else if (x >= 0) {
            // Only the left half fits, in the frame's last column.
            line[x] = Cell{0x20, attr};
        } else if (x + 1 == 0) {
            // The character began at column -1, so only its right half falls inside, in column 0.
            line[0] = Cell{0x20, attr};
        }
    }
    return used;
}

int putText(CellFrame* frame, int column, int row, const char* text, uint8_t attr) {
    constexpr int NO_LIMIT = 0x7FFFFFFF;
    return putTextN(frame, column, row, text, NO_LIMIT, attr);
}

}  // namespace kov
