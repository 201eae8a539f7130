// The console layer on the Windows console: a private screen buffer for the
// player screen, written cell by cell in one call per frame; keyboard events
// from the input queue; the control handler that turns Ctrl+C, Ctrl+Break and
// a closing window into the break flag; title and palette through the
// console's own functions; and coloured text through the console's text
// attribute.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/frame_encode.h"
#include "console/key_event_win32.h"

namespace kov {

namespace {

constexpr int SCREEN_COLUMNS = 80;
// Extended flags plus window input: quick-edit, mouse, processed input, line
// input and echo off, so Ctrl+C arrives as an ordinary key.
constexpr DWORD KEYBOARD_MODE = ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;
constexpr DWORD FALLBACK_KEYBOARD_MODE = ENABLE_WINDOW_INPUT;
constexpr DWORD CLOSE_GRACE_MS = 2000;

std::atomic<int> breakFlag{0};

ConsoleState state;

struct Win32Console {
    HANDLE savedOutput = INVALID_HANDLE_VALUE;
    HANDLE input = INVALID_HANDLE_VALUE;
    bool outputOpenedHere = false;  // CONOUT$ / CONIN$, closed again at close
    bool inputOpenedHere = false;
    DWORD savedInputMode = 0;
    HANDLE screenBuffer = INVALID_HANDLE_VALUE;
    bool windowsTerminal = false;
    std::vector<wchar_t> savedTitle;
    std::vector<CHAR_INFO> cells;  // staging copy for WriteConsoleOutputW
};

Win32Console win;

std::atomic<int> breakSignal{0};

BOOL WINAPI consoleBreakHandler(DWORD event) {
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    breakSignal.exchange(closing ? SIGTERM : SIGINT);
    breakFlag.exchange(1);
    // The system ends the process when the handler returns after these: the
    // main loop gets the time to stop the sound and give the console back.
    if (closing) Sleep(CLOSE_GRACE_MS);
    return TRUE;
}

HANDLE openConsoleFile(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

bool valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

void setKeyboardMode() {
    if (!SetConsoleMode(win.input, KEYBOARD_MODE)) SetConsoleMode(win.input, FALLBACK_KEYBOARD_MODE);
    FlushConsoleInputBuffer(win.input);
}

void hideCursor(HANDLE buffer) {
    CONSOLE_CURSOR_INFO cursor{1, FALSE};
    SetConsoleCursorInfo(buffer, &cursor);
}

// Blanks the player's buffer before the user's comes back. Invisible on a
// real console; a console drawn on a terminal (Wine's) repaints only what
// the user's buffer holds, and would leave the player's cells around it.
void blankScreenBuffer(HANDLE buffer) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputAttribute(buffer, 7, cells, COORD{0, 0}, &done);
    FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &done);
}

void releaseHandles() {
    if (win.outputOpenedHere && valid(win.savedOutput)) CloseHandle(win.savedOutput);
    if (win.inputOpenedHere && valid(win.input)) CloseHandle(win.input);
    win.savedOutput = win.input = INVALID_HANDLE_VALUE;
    win.outputOpenedHere = win.inputOpenedHere = false;
}

void onExit() { consoleClose(); }

HANDLE standardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool handleIsConsole(HANDLE out, CONSOLE_SCREEN_BUFFER_INFO* info) {
    CONSOLE_SCREEN_BUFFER_INFO ignored;
    return valid(out) && GetConsoleScreenBufferInfo(out, info ? info : &ignored);
}

bool outputIsConsole(CONSOLE_SCREEN_BUFFER_INFO* info) { return handleIsConsole(standardOutput(), info); }

// Where the coloured text goes: standard output, or standard error for diagnostics.
HANDLE textHandle() { return GetStdHandle(state.text.toErrorStream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

std::FILE* textStream() { return state.text.toErrorStream ? stderr : stdout; }

// The title as UTF-16, set on the console at once.
void sendTitle(const wchar_t* title) {
    state.titleSet = true;
    SetConsoleTitleW(title);
}

}  // namespace

int consoleKeyFromEvent(int virtualKey, uint16_t character, bool* ctrlC) {
    *ctrlC = false;
    switch (virtualKey) {
        case VK_RETURN: return KEY_ENTER;
        case VK_ESCAPE: return KEY_ESCAPE;
        case VK_PRIOR: return KEY_PGUP;
        case VK_NEXT: return KEY_PGDN;
        case VK_END: return KEY_END;
        case VK_HOME: return KEY_HOME;
        case VK_LEFT: return KEY_LEFT;
        case VK_UP: return KEY_UP;
        case VK_RIGHT: return KEY_RIGHT;
        case VK_DOWN: return KEY_DOWN;
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL: return 0;
        default: break;
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return KEY_F1 + (virtualKey - VK_F1);
    if (character == 3) {
        *ctrlC = true;
        return KEY_ESCAPE;
    }
    if ((character >= 32 && character <= 126) || character == 8 || character == 9) return character;
    return 0;
}

// The console takes UTF-16 itself: every character of a name reaches it,
// whatever the code pages say.
bool consoleUtf8() {
    if (state.utf8 < 0) state.utf8 = 1;
    return state.utf8 == 1;
}

ConsoleState& consoleState() { return state; }

void consoleResetState() {
    consoleClose();
    frameRelease(&state.frame);
    const bool exitHookInstalled = state.exitHookInstalled;
    state = ConsoleState{};
    state.exitHookInstalled = exitHookInstalled;
    breakFlag.store(0);
    breakSignal.store(0);
}

void consoleInstallBreakHandlers() { SetConsoleCtrlHandler(consoleBreakHandler, TRUE); }

int consoleOpen(int lines) {
    if (state.opened) consoleClose();
    std::fflush(stdout);
    CONSOLE_SCREEN_BUFFER_INFO info;
    win.savedOutput = standardOutput();
    if (!valid(win.savedOutput) || !GetConsoleScreenBufferInfo(win.savedOutput, &info)) {
        win.savedOutput = openConsoleFile(L"CONOUT$");
        win.outputOpenedHere = valid(win.savedOutput);
        if (!win.outputOpenedHere || !GetConsoleScreenBufferInfo(win.savedOutput, &info)) {
            releaseHandles();
            return -1;
        }
    }
    win.input = GetStdHandle(STD_INPUT_HANDLE);
    if (!valid(win.input) || !GetConsoleMode(win.input, &win.savedInputMode)) {
        win.input = openConsoleFile(L"CONIN$");
        win.inputOpenedHere = valid(win.input);
        if (!win.inputOpenedHere || !GetConsoleMode(win.input, &win.savedInputMode)) {
            releaseHandles();
            return -1;
        }
    }
    win.windowsTerminal = GetEnvironmentVariableW(L"WT_SESSION", nullptr, 0) > 0;
    state.fullScreen = lines >= 0;
    if (state.fullScreen) {
        win.screenBuffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (!valid(win.screenBuffer)) {
            win.screenBuffer = INVALID_HANDLE_VALUE;
            state.fullScreen = false;
            releaseHandles();
            return -1;
        }
    }
    consoleInstallBreakHandlers();
    if (!state.exitHookInstalled) {
        std::atexit(onExit);
        state.exitHookInstalled = true;
    }
    // The user's title comes back at close.
    win.savedTitle.assign(1024, L'\0');
    if (GetConsoleTitleW(win.savedTitle.data(), DWORD(win.savedTitle.size())) == 0) win.savedTitle.clear();
    if (state.fullScreen) {
        SetConsoleActiveScreenBuffer(win.screenBuffer);
        hideCursor(win.screenBuffer);
    }
    setKeyboardMode();
    state.opened = true;
    state.suspended = false;
    state.paletteApplied = false;
    if (state.fullScreen) setScreenLines(lines);
    return 0;
}

void consoleClose() {
    if (!state.opened) return;
    std::fflush(stdout);
    SetConsoleMode(win.input, win.savedInputMode);
    if (valid(win.screenBuffer)) {
        blankScreenBuffer(win.screenBuffer);
        SetConsoleActiveScreenBuffer(win.savedOutput);
        CloseHandle(win.screenBuffer);
    }
    win.screenBuffer = INVALID_HANDLE_VALUE;
    if (state.titleSet && !win.savedTitle.empty()) SetConsoleTitleW(win.savedTitle.data());
    FlushConsoleInputBuffer(win.input);
    releaseHandles();
    state.opened = state.suspended = state.fullScreen = false;
    state.paletteApplied = false;
    frameForgetShown(&state.frame);
}

// Keyboard-only mode gives the input mode back too: a child program must not
// inherit a console without line input and echo.
void consoleSuspend() {
    if (!state.opened || state.suspended) return;
    std::fflush(stdout);
    if (valid(win.screenBuffer)) {
        blankScreenBuffer(win.screenBuffer);
        SetConsoleActiveScreenBuffer(win.savedOutput);
    }
    SetConsoleMode(win.input, win.savedInputMode);
    state.suspended = true;
}

void consoleResume() {
    if (!state.opened || !state.suspended) return;
    std::fflush(stdout);
    if (valid(win.screenBuffer)) {
        SetConsoleActiveScreenBuffer(win.screenBuffer);
        hideCursor(win.screenBuffer);
    }
    setKeyboardMode();
    state.suspended = false;
    frameForgetShown(&state.frame);
}

void setScreenLines(int lines) {
    if (!state.opened || !valid(win.screenBuffer)) return;
    if (lines < MIN_SCREEN_LINES) lines = MIN_SCREEN_LINES;
    state.requestedLines = lines;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(win.screenBuffer, &info)) return;
    const int windowColumns = info.srWindow.Right - info.srWindow.Left + 1;
    const int windowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (windowColumns == SCREEN_COLUMNS && windowRows == lines && info.dwSize.X == SCREEN_COLUMNS &&
        info.dwSize.Y == lines)
        return;
    // Windows Terminal sizes its own window: only requestedLines changes.
    if (win.windowsTerminal) return;
    const COORD largest = GetLargestConsoleWindowSize(win.screenBuffer);
    if (largest.Y != 0 && largest.Y < lines) lines = largest.Y;
    if (lines < MIN_SCREEN_LINES) lines = MIN_SCREEN_LINES;
    // The window first shrinks to one cell, so that the buffer may shrink
    // below the old window.
    SMALL_RECT tiny{0, 0, 0, 0};
    SetConsoleWindowInfo(win.screenBuffer, TRUE, &tiny);
    if (SetConsoleScreenBufferSize(win.screenBuffer, COORD{SHORT(SCREEN_COLUMNS), SHORT(lines)})) {
        SMALL_RECT window{0, 0, SHORT(SCREEN_COLUMNS - 1), SHORT(lines - 1)};
        if (!SetConsoleWindowInfo(win.screenBuffer, TRUE, &window) && largest.X != 0 && largest.Y != 0) {
            window.Right = SHORT(std::min(SCREEN_COLUMNS - 1, largest.X - 1));
            window.Bottom = SHORT(lines > largest.Y ? largest.Y - 1 : lines - 1);
            SetConsoleWindowInfo(win.screenBuffer, TRUE, &window);
        }
    } else {
        SMALL_RECT old{0, 0, SHORT(info.srWindow.Right - info.srWindow.Left),
                       SHORT(info.srWindow.Bottom - info.srWindow.Top)};
        SetConsoleWindowInfo(win.screenBuffer, TRUE, &old);
    }
}

int currentScreenLines() { return state.requestedLines; }

bool screenIsActive() { return state.opened && !state.suspended && valid(win.screenBuffer); }

bool consoleBreakRequested() { return breakFlag.load() != 0; }

int consoleBreakSignal() { return breakSignal.load(); }

// The console has no job control: Ctrl+Z is an ordinary key there, and
// nothing ever asks the program to stop.
void consoleStop() {}

// Every Windows console addresses its cells.
bool terminalHasScreen() { return true; }

int readKey() {
    if (!state.opened || state.suspended) return 0;
    DWORD pending = 0;
    while (GetNumberOfConsoleInputEvents(win.input, &pending) && pending > 0) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(win.input, &record, 1, &read) || read == 0) return 0;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        bool ctrlC = false;
        const int key = consoleKeyFromEvent(record.Event.KeyEvent.wVirtualKeyCode,
                                            record.Event.KeyEvent.uChar.UnicodeChar, &ctrlC);
        if (ctrlC) breakFlag.exchange(1);
        if (key != 0) return key;
    }
    return 0;
}

void idleWait(unsigned milliseconds) {
    if (state.opened && !state.suspended && valid(win.input))
        WaitForSingleObject(win.input, milliseconds);
    else
        Sleep(milliseconds);
}

void setWindowTitle(const char* text) {
    wchar_t title[TITLE_CHARACTERS + 1];
    int n = 0;
    for (; text && text[n] != '\0' && n < TITLE_CHARACTERS; ++n)
        title[n] = wchar_t(charTable[static_cast<uint8_t>(text[n])]);
    title[n] = L'\0';
    sendTitle(title);
}

void setWindowTitleName(const char* text) {
    wchar_t title[TITLE_CHARACTERS + 1];
    int n = 0;
    const bool utf8 = consoleUtf8();
    for (uint16_t unit; text && n < TITLE_CHARACTERS && (unit = nameNextUnit(&text, utf8)) != 0;)
        if (unitColumns(unit) != 0) title[n++] = wchar_t(unit);
    title[n] = L'\0';
    sendTitle(title);
}

void applyPalette(const int set[16], const PaletteColor colors[16]) {
    using GetInfoEx = BOOL(WINAPI*)(HANDLE, PCONSOLE_SCREEN_BUFFER_INFOEX);
    using SetInfoEx = BOOL(WINAPI*)(HANDLE, PCONSOLE_SCREEN_BUFFER_INFOEX);
    // Looked up at run time: older systems lack them, and then the palette
    // simply stays.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    auto getInfo = reinterpret_cast<GetInfoEx>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetConsoleScreenBufferInfoEx")));
    auto setInfo = reinterpret_cast<SetInfoEx>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetConsoleScreenBufferInfoEx")));
    if (!getInfo || !setInfo || !state.opened || !valid(win.screenBuffer)) return;
    bool any = false;
    for (int i = 0; i < PALETTE_SIZE; ++i) any = any || set[i] != 0;
    if (!any) return;
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (!getInfo(win.screenBuffer, &info)) return;
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        if (!set[i]) continue;
        // 0..63 to 0..255, as the VGA's 6-bit DAC values scale.
        const DWORD red = DWORD(colors[i].red * 255 / 63) & 0xFF;
        const DWORD green = DWORD(colors[i].green * 255 / 63) & 0xFF;
        const DWORD blue = DWORD(colors[i].blue * 255 / 63) & 0xFF;
        info.ColorTable[i] = red | green << 8 | blue << 16;
    }
    // The read reports the window's edges inclusive, the write takes them
    // exclusive: without this the window shrinks by a row and a column.
    ++info.srWindow.Right;
    ++info.srWindow.Bottom;
    setInfo(win.screenBuffer, &info);
    state.paletteApplied = true;
}

CellFrame* beginFrame() {
    int columns = 80, rows = 25;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (state.opened && valid(win.screenBuffer) && GetConsoleScreenBufferInfo(win.screenBuffer, &info)) {
        columns = clampValue(info.srWindow.Right - info.srWindow.Left + 1, FRAME_MIN_COLUMNS, FRAME_MAX_COLUMNS);
        rows = clampValue(info.srWindow.Bottom - info.srWindow.Top + 1, FRAME_MIN_ROWS, FRAME_MAX_ROWS);
    }
    if (frameResize(&state.frame, columns, rows)) frameClear(&state.frame);
    return &state.frame;
}

void flushFrame() {
    CellFrame& frame = state.frame;
    if (!screenIsActive() || !frame.cells || frame.width <= 0 || frame.height <= 0) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(win.screenBuffer, &info)) return;
    const size_t count = size_t(frame.width) * size_t(frame.height);
    if (win.cells.size() < count) win.cells.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // A wide character fills its two cells: the console wants the
        // character in both, marked as leading and trailing half.
        const bool tail = frame.cells[i].ch == CELL_WIDE_TAIL && i > 0;
        const bool lead = i + 1 < count && frame.cells[i + 1].ch == CELL_WIDE_TAIL;
        win.cells[i].Char.UnicodeChar = wchar_t(tail ? frame.cells[i - 1].ch : frame.cells[i].ch);
        win.cells[i].Attributes = WORD(frame.cells[i].attr | (lead ? COMMON_LVB_LEADING_BYTE : 0) |
                                       (tail ? COMMON_LVB_TRAILING_BYTE : 0));
    }
    SMALL_RECT target{info.srWindow.Left, info.srWindow.Top, SHORT(info.srWindow.Left + frame.width - 1),
                      SHORT(info.srWindow.Top + frame.height - 1)};
    WriteConsoleOutputW(win.screenBuffer, win.cells.data(), COORD{SHORT(frame.width), SHORT(frame.height)},
                        COORD{0, 0}, &target);
}

bool stdoutIsConsole() {
    if (state.text.forcedTerminal >= 0) return state.text.forcedTerminal != 0;
    return outputIsConsole(nullptr);
}

bool stderrIsConsole() {
    if (state.text.forcedTerminal >= 0) return state.text.forcedTerminal != 0;
    return handleIsConsole(GetStdHandle(STD_ERROR_HANDLE), nullptr);
}

int stdoutColumns() {
    if (state.text.forcedTerminal >= 0) return state.text.forcedTerminal ? state.text.forcedColumns : 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!outputIsConsole(&info)) return 0;
    return info.dwSize.X;
}

// --- Coloured text through the console's text attribute ---

bool consoleTextIsNative() {
    return state.text.stream == nullptr && state.text.forcedTerminal < 0 && handleIsConsole(textHandle(), nullptr);
}

int consoleTextDefaultAttribute() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    return handleIsConsole(textHandle(), &info) ? (info.wAttributes & 0xFF) : 7;
}

void consoleTextSetAttribute(uint8_t attr) {
    std::fflush(textStream());
    SetConsoleTextAttribute(textHandle(), attr);
}

void consoleTextWrite(const uint16_t* units, int count) {
    if (count <= 0) return;
    std::fflush(textStream());
    static_assert(sizeof(wchar_t) == sizeof(uint16_t));
    DWORD written = 0;
    WriteConsoleW(textHandle(), reinterpret_cast<const wchar_t*>(units), DWORD(count), &written, nullptr);
}

void consoleTextClearLine(uint8_t attr) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE out = textHandle();
    std::fflush(textStream());
    if (!GetConsoleScreenBufferInfo(out, &info)) return;
    const DWORD cells = DWORD(info.dwSize.X - info.dwCursorPosition.X);
    DWORD done = 0;
    FillConsoleOutputAttribute(out, attr, cells, info.dwCursorPosition, &done);
    FillConsoleOutputCharacterW(out, L' ', cells, info.dwCursorPosition, &done);
}

}  // namespace kov
