// The console layer's state: one record for the process, so that tests can
// put it back to what a fresh program has.
#pragma once

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "console/console.h"
#include "console/key_decode.h"

namespace kov {

constexpr int TITLE_CHARACTERS = 255;

// The frame has the window's real size, however small (the player screen
// decides what fits), up to these bounds; a screen asked for has at least 25
// lines.
constexpr int FRAME_MIN_COLUMNS = 1;
constexpr int FRAME_MAX_COLUMNS = 512;
constexpr int FRAME_MIN_ROWS = 1;
constexpr int FRAME_MAX_ROWS = 256;
constexpr int MIN_SCREEN_LINES = 25;

// Where the text screens and messages go, and how.
struct TextOutputState {
    std::FILE* stream = nullptr;  // null: the standard output stream, or standard error
    bool toErrorStream = false;   // standard error instead of standard output
    int forcedTerminal = -1;      // tests: 1 or 0 replaces the check of standard output
    int forcedColumns = 0;        // tests: the width of that pretended terminal
    int colour = -1;              // -1 not decided yet, 0 plain text, 1 SGR colours
    int currentAttr = -1;         // attribute in force on the terminal; -1 its own colours
    int defaultAttr = -1;         // -1 not read yet
};

struct ConsoleState {
    bool opened = false;
    bool suspended = false;
    bool fullScreen = false;  // false in keyboard-only mode
    // The terminal's modes and screen are ours (raw input set, the player's
    // screen shown). Only a job in the foreground takes them: in the
    // background the run goes on without touching the terminal.
    bool owned = false;
    bool everOwned = false;  // the user's modes are saved and the open size is read
    int requestedLines = 25;
    int inputFd = -1;
    int outputFd = -1;
    int ttyFd = -1;  // /dev/tty when we opened it, closed at close
    int openColumns = 0;  // the size found at open, asked back when we resized
    int openRows = 0;
    bool sizeRequested = false;
    char title[TITLE_CHARACTERS * 3 + 1] = {};  // UTF-8
    bool titleSet = false;
    bool titlePushed = false;  // the user's title is on the terminal's title stack
    int paletteSet[PALETTE_SIZE] = {};
    PaletteColor palette[PALETTE_SIZE] = {};
    bool paletteApplied = false;
    bool exitHookInstalled = false;
    int utf8 = -1;  // consoleUtf8: -1 not read yet; tests set 0 or 1
    KeyDecoder keys;
    CellFrame frame;
    std::string frameBytes;  // reused for every flush
    TextOutputState text;
};

ConsoleState& consoleState();
// Closes the layer, frees the frame and forgets everything, the break flag
// included: a test starts from the state of a new program.
void consoleResetState();

// Columns of the terminal on standard output; 0 when unknown or not a terminal.
int stdoutColumns();

// Coloured text already made of the units a terminal shows (charTable's, or
// system text decoded by nameNextUnit); CELL_WIDE_TAIL units are left out.
void writeColoredUnits(const uint16_t* units, int count, uint8_t attr);

// Coloured text on a console that keeps a text attribute of its own (the
// Windows console) instead of reading SGR sequences, on the stream that text
// goes to (standard output or standard error). consoleTextIsNative is false on
// a terminal, when that stream goes elsewhere, and for a stream or a pretended
// terminal set by tests; the other four are used only when it is true.
bool consoleTextIsNative();
int consoleTextDefaultAttribute();  // the stream's attribute; 7 when unknown
void consoleTextSetAttribute(uint8_t attr);
void consoleTextWrite(const uint16_t* units, int count);  // line ends as 10 and 13
void consoleTextClearLine(uint8_t attr);  // from the cursor to the line's end, cursor kept

}  // namespace kov
