// The byte forms the terminal receives: UTF-8 of charTable, SGR colours of
// console attributes, and a whole frame turned into the one string a flush
// writes. Pure: nothing here touches the terminal.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace kov {

// ANSI colour number (0..15) of a console colour (0..15): the console orders
// the base colours blue-green-red, ANSI red-green-blue.
int ansiColor(int consoleColor);
// "ESC[fg;bgm" for a console attribute; returns its length (at most 12).
int sgrForAttribute(uint8_t attr, char* out);
// The same for text on the user's own screen, where BLACK behind the text is
// the terminal's own background and LIGHTGRAY on BLACK its own colours.
int sgrForTextAttribute(uint8_t attr, char* out);
// UTF-8 of a 16-bit code unit (1..3 bytes); a lone surrogate gives U+FFFD.
int utf8Encode(uint16_t unit, char* out);
// UTF-8 of an 8-bit program character through charTable.
int cp437ToUtf8(uint8_t character, char* out);
// An ASCII character that looks like unit, for a terminal whose character set
// is not UTF-8: lines and corners of boxes become - | + =, blocks and shades
// # and : . , arrows and pointers > < ^ v; other characters '?'.
char asciiStandIn(uint16_t unit);
// utf8Encode, or the one byte of asciiStandIn when utf8 is false.
int encodeUnit(uint16_t unit, bool utf8, char* out);

// The next character of system text (UTF-8) as the unit a cell or the
// terminal receives, moving text past it; 0 at the end of the text. Control
// characters, bytes that are not UTF-8, characters beyond 16 bits and,
// unless utf8, every character beyond ASCII come back as '?'.
uint16_t nameNextUnit(const char** text, bool utf8);
// Columns a unit takes on a terminal: 0 (combining and format characters,
// which are left out), 1, or 2 (wide characters).
int unitColumns(uint16_t unit);

// Allocates storage for columns x rows and sets the frame's size; false (and
// a 0 x 0 frame) when it cannot be allocated. Storage only grows.
bool frameResize(CellFrame* frame, int columns, int rows);
void frameRelease(CellFrame* frame);
// Every cell a blank in attribute 7.
void frameClear(CellFrame* frame);

// Appends the bytes that turn what the terminal shows (frame.shown, when its
// size matches) into frame.cells. Rows that did not change are left out; when
// the shown picture is unknown the screen is cleared and every row is sent.
// Cells beyond the terminal's real size are not sent: with auto-wrap off a
// terminal piles them up in its last column or row.
// Without utf8 every cell is one ASCII byte (asciiStandIn).
void frameEncode(const CellFrame& frame, int visibleColumns, int visibleRows, std::string* out,
                 bool utf8 = true);
// After a complete write: the terminal now shows frame.cells.
void frameMarkShown(CellFrame* frame);
// After open, resume or a failed write: the next encoding sends everything.
void frameForgetShown(CellFrame* frame);

}  // namespace kov
