// The console layer: the full-screen player screen on the terminal's alternate
// screen, single keys without blocking, the break flag, and coloured text on
// standard output. Text from modules is 8-bit (code page 437) and becomes
// Unicode only here, through charTable; text from the system (file names) is
// UTF-8 and is drawn as such.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov {

// Key codes of readKey.
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_UP = 4096;
constexpr int KEY_DOWN = 4097;
constexpr int KEY_LEFT = 4098;
constexpr int KEY_RIGHT = 4099;
constexpr int KEY_PGUP = 4100;
constexpr int KEY_PGDN = 4101;
constexpr int KEY_HOME = 4102;
constexpr int KEY_END = 4103;
constexpr int KEY_F1 = 4352;  // Fn = KEY_F1 + n - 1
constexpr int KEY_F12 = 4363;
constexpr int KEY_SUSPEND = 26;  // Ctrl+Z, or a stop signal from outside

// Console colour attribute: background in the high nibble, foreground in the
// low nibble, colours in the order BLACK, BLUE, GREEN, CYAN, RED, MAGENTA,
// BROWN, LIGHTGRAY, DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED,
// LIGHTMAGENTA, YELLOW, WHITE.
struct Cell {
    uint16_t ch;   // Unicode code unit
    uint8_t attr;
};

struct CellFrame {
    int width = 0;
    int height = 0;
    Cell* cells = nullptr;  // row-major, width x height used
    int capacity = 0;       // cells allocated; only grows
    // What the terminal shows: the picture of the last flush, so that a flush
    // sends only what changed. A size of 0 x 0 means unknown (after open,
    // resume, a resize or a failed write): the next flush sends everything.
    Cell* shown = nullptr;  // same capacity as cells
    int shownWidth = 0;
    int shownHeight = 0;
};

// Code page 437 to Unicode, with 0 shown as a blank and 1..31 as the PC symbols.
extern const uint16_t charTable[256];

// In a frame, the right half of a wide character: the cell to its left holds
// the character itself.
constexpr uint16_t CELL_WIDE_TAIL = 0xFFFF;

// Whether the user's locale gives the terminal the UTF-8 character set. Read
// once; the one place that decides it.
bool consoleUtf8();

int consoleOpen(int lines);  // lines < 0: keyboard only; 0 or -1 on failure
// Gives the terminal back (termios, main screen, cursor, auto-wrap, title,
// palette, size). Safe to call at any time and more than once; it also runs
// from an exit hook, so an error path that calls exit() restores the terminal.
void consoleClose();
void consoleSuspend();
void consoleResume();
void setScreenLines(int lines);
int currentScreenLines();
bool screenIsActive();
bool consoleBreakRequested();
// The signal that set the break flag (SIGINT, SIGTERM or SIGHUP; on Windows
// SIGINT for Ctrl+C and Ctrl+Break, SIGTERM for a closed window, a logoff or
// a shutdown), or 0 when no signal did (Ctrl+C read as a key, or no break).
int consoleBreakSignal();
// SIGINT, SIGTERM and SIGHUP only set the break flag from then on. consoleOpen
// installs them; the WAV-writing path, which never opens the console, calls
// this so that Ctrl+C ends the run in order there too.
void consoleInstallBreakHandlers();
int readKey();  // never blocks; 0 when no key is waiting
// Stops the program as a terminal's Ctrl+Z does: the terminal is given back
// first, and when the shell continues the program (fg) its modes and the
// full screen are taken again. Returns once continued.
void consoleStop();
void idleWait(unsigned milliseconds);
void setWindowTitle(const char* text);
void setWindowTitleName(const char* text);  // text from the system, as putName shows it
struct PaletteColor;
void applyPalette(const int set[16], const PaletteColor colors[16]);

// The frame sized to the terminal and blanked; 0 x 0 (everything clipped,
// nothing flushed) when its storage cannot be allocated.
CellFrame* beginFrame();
void flushFrame();
void fillCells(CellFrame* frame, int column, int row, int width, int height, uint16_t ch, uint8_t attr);
void putCell(CellFrame* frame, int column, int row, uint8_t character, uint8_t attr);
int putText(CellFrame* frame, int column, int row, const char* text, uint8_t attr);
int putTextN(CellFrame* frame, int column, int row, const char* text, int maxCount, uint8_t attr);
// Text from the system (a file name): UTF-8, in at most maxColumns columns, a
// wide character taking two. Invalid bytes and control characters show as
// '?', and so does everything beyond ASCII unless the terminal is UTF-8.
// Returns the columns used.
int putName(CellFrame* frame, int column, int row, const char* text, int maxColumns, uint8_t attr);
// Module text (song and sample names) is 8-bit in the DOS code page, except
// where a modern tracker stored it as UTF-8: valid UTF-8 holding at least one
// multi-byte sequence. Pure ASCII reads the same either way.
bool textIsUtf8(const char* text);
// Module text in at most maxColumns columns, drawn by the rule above.
int putModuleText(CellFrame* frame, int column, int row, const char* text, int maxColumns, uint8_t attr);
// Module text as UTF-8 (through charTable unless it is UTF-8 already), cut
// to size bytes at a character boundary.
void moduleTextToUtf8(const char* text, char* out, size_t size);

uint16_t defaultTextAttribute();
bool stdoutIsConsole();
bool stderrIsConsole();
// False for a terminal without cursor addressing (TERM=dumb or unset): it
// gets no full screen and no colours.
bool terminalHasScreen();
// Diagnostics (the error log, a failure's last line) go to standard error, the
// text screens to standard output: on switches writeColored and the rest to
// standard error until it is switched back.
void useErrorStream(bool on);
void writeColored(const char* text, uint8_t attr);
// The same for text from the system (file names, option words, the error
// log), shown as putName shows it; line ends stay line ends.
void writeColoredName(const char* text, uint8_t attr);
void writeNewline();
void clearToLineEnd(uint8_t attr);
void endColoredOutput();

}  // namespace kov
