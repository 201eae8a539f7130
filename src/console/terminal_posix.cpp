// The console layer on a POSIX terminal: raw input through termios, the
// alternate screen for the player, escape sequences for title, palette and
// size, and the signals that become the break flag. Everything that leaves
// the terminal changed is undone by giveTerminalBack, which suspend, close
// and the exit hook share. Only a job in the terminal's foreground touches
// it: in the background the run goes on unseen, and the terminal is taken
// once the job is brought to the foreground.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>

#include "base/files.h"
#include "base/text.h"
#include "console/console.h"
#include "console/console_state.h"
#include "console/frame_encode.h"

namespace kov {

namespace {

// Alternate screen, cursor hidden, auto-wrap off (a character in the last
// column of the last row must not scroll the screen).
constexpr const char* ENTER_SCREEN = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr const char* LEAVE_SCREEN = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr const char* PUSH_TITLE = "\x1b[22;0t";
constexpr const char* POP_TITLE = "\x1b[23;0t";
constexpr const char* RESET_PALETTE = "\x1b]104\x1b\\";

std::atomic<int> breakFlag{0};
static_assert(std::atomic<int>::is_always_lock_free);

ConsoleState state;
termios savedTermios;

std::atomic<int> breakSignal{0};

void onBreakSignal(int signalNumber) {
    breakSignal.store(signalNumber);
    breakFlag.store(1);
}

// A stop asked from outside (kill -TSTP) becomes a key, so the terminal is
// given back before the program stops; a continue after a stop nobody could
// catch (SIGSTOP) asks for the terminal's modes and the screen again.
std::atomic<int> stopRequested{0};
std::atomic<int> continued{0};
void onStopSignal(int) { stopRequested.store(1); }
void onContinueSignal(int) { continued.store(1); }
// What the stop and continue signals did before consoleOpen, given back by
// consoleClose: without the terminal a stop is the system's plain stop.
struct sigaction savedStopAction, savedContinueAction;

uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Whether the terminal on fd lets this process group change its modes and
// write to it without being stopped. A terminal that is not our controlling
// terminal (a new session, a terminal named by path) has no job control over
// us at all.
bool inForeground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

bool terminalInForeground() {
    return inForeground(state.inputFd) && (state.outputFd == state.inputFd || inForeground(state.outputFd));
}

// Held while the terminal is touched: a job moved to the background between
// the foreground check and the call is let through instead of being stopped
// half-way (a stop there would outlast every later SIGTERM, since the call
// would stop it again on each continue).
struct TerminalAccess {
    sigset_t saved;
    TerminalAccess() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTTOU);
        sigaddset(&held, SIGTTIN);
        pthread_sigmask(SIG_BLOCK, &held, &saved);
    }
    ~TerminalAccess() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    TerminalAccess(const TerminalAccess&) = delete;
    TerminalAccess& operator=(const TerminalAccess&) = delete;
};

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void sendToTerminal(const std::string& bytes) {
    if (state.outputFd < 0 || bytes.empty()) return;
    TerminalAccess access;
    writeAll(state.outputFd, bytes.data(), bytes.size());
}

bool readWindowSize(int fd, int* columns, int* rows) {
    winsize size{};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}

void appendNumber(std::string* out, int value) { out->append(std::to_string(value)); }

// "ESC[8;rows;columnst": the xterm request for a window size in characters.
void appendSizeRequest(std::string* out, int rows, int columns) {
    out->append("\x1b[8;");
    appendNumber(out, rows);
    out->push_back(';');
    appendNumber(out, columns);
    out->push_back('t');
}

void appendTitle(std::string* out) {
    if (!state.titlePushed) {
        out->append(PUSH_TITLE);
        state.titlePushed = true;
    }
    out->append("\x1b]2;");
    out->append(state.title);
    out->push_back('\x07');
}

// "ESC]4;index;rgb:RR/GG/BB ESC\" for every entry that was given.
void appendPalette(std::string* out) {
    static const char HEX[] = "0123456789abcdef";
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        if (!state.paletteSet[i]) continue;
        out->append("\x1b]4;");
        appendNumber(out, ansiColor(i));
        out->append(";rgb:");
        const int components[3] = {state.palette[i].red, state.palette[i].green, state.palette[i].blue};
        for (int c = 0; c < 3; ++c) {
            // 0..63 to 0..255, as the VGA's 6-bit DAC values scale.
            const int value = (components[c] * 255 / 63) & 0xFF;
            if (c > 0) out->push_back('/');
            out->push_back(HEX[value >> 4]);
            out->push_back(HEX[value & 15]);
        }
        out->append("\x1b\\");
    }
}

void setRawInput() {
    termios raw = savedTermios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(state.inputFd, TCSANOW, &raw);
    tcflush(state.inputFd, TCIFLUSH);
    keyDecoderReset(&state.keys);
}

void takeScreen() {
    std::string out = ENTER_SCREEN;
    if (state.paletteApplied) appendPalette(&out);
    if (state.titleSet) appendTitle(&out);
    if (state.sizeRequested) appendSizeRequest(&out, state.requestedLines, 80);
    sendToTerminal(out);
    frameForgetShown(&state.frame);
}

// The user's modes are read the first time the terminal is ours, not at
// open: a job started in the background would find the shell's line editor's
// modes there. A full redraw follows.
void takeTerminal() {
    if (!state.opened || state.suspended || state.owned || !terminalInForeground()) return;
    TerminalAccess access;
    const bool first = !state.everOwned;
    if (first) {
        if (tcgetattr(state.inputFd, &savedTermios) != 0) return;
        if (!readWindowSize(state.outputFd, &state.openColumns, &state.openRows))
            state.openColumns = state.openRows = 0;
    }
    setRawInput();
    state.owned = state.everOwned = true;
    if (state.fullScreen) {
        takeScreen();
        if (first) setScreenLines(state.requestedLines);
    }
}

// Colours, palette, title, size, wrap, cursor, main screen and the user's
// terminal modes, in one write; keys typed meanwhile are dropped so that
// they do not reach the shell. A terminal that another job holds by now is
// left as that job has it.
void giveTerminalBack() {
    std::fflush(stdout);
    if (!state.owned) return;
    state.owned = false;
    if (!terminalInForeground()) return;
    TerminalAccess access;
    if (state.fullScreen) {
        std::string out = "\x1b[0m";
        if (state.paletteApplied) out.append(RESET_PALETTE);
        if (state.titlePushed) out.append(POP_TITLE);
        state.titlePushed = false;
        if (state.sizeRequested && state.openRows > 0)
            appendSizeRequest(&out, state.openRows, state.openColumns);
        out.append(LEAVE_SCREEN);
        sendToTerminal(out);
    }
    tcflush(state.inputFd, TCIFLUSH);
    tcsetattr(state.inputFd, TCSANOW, &savedTermios);
}

void closeTty() {
    if (state.ttyFd >= 0) close(state.ttyFd);
    state.ttyFd = state.inputFd = state.outputFd = -1;
}

int openTty() {
    if (state.ttyFd < 0) state.ttyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return state.ttyFd;
}

void onExit() { consoleClose(); }

void installBreakHandlerFor(int signalNumber, void (*handler)(int)) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0) return;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

bool namesUtf8(const char* codeset) {
    return codeset && (equalsNoCase(codeset, "UTF-8") || equalsNoCase(codeset, "UTF8"));
}

// The locale as the environment names it, for a system where that locale is
// not installed: its name still says what the terminal speaks.
bool environmentSaysUtf8() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        std::string value;
        if (!environmentValue(variable, &value) || value.empty()) continue;
        const char* dot = std::strchr(value.c_str(), '.');
        if (!dot) return false;
        char codeset[32];
        copyText(codeset, sizeof codeset, dot + 1);
        codeset[std::strcspn(codeset, "@")] = '\0';
        return namesUtf8(codeset);
    }
    return false;
}

}  // namespace

// The program's own locale stays "C" (numbers in the configuration file must
// not depend on it): the user's is only looked at.
bool consoleUtf8() {
    if (state.utf8 < 0) {
        bool utf8 = false;
        const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (user) {
            utf8 = namesUtf8(nl_langinfo_l(CODESET, user));
            freelocale(user);
        } else {
            utf8 = environmentSaysUtf8();
        }
        state.utf8 = utf8 ? 1 : 0;
    }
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

void consoleInstallBreakHandlers() {
    installBreakHandlerFor(SIGINT, onBreakSignal);
    installBreakHandlerFor(SIGTERM, onBreakSignal);
    installBreakHandlerFor(SIGHUP, onBreakSignal);
    // A file size limit then fails a write as a full disk does, and the run
    // ends in order with its message instead of dying half-way through a file.
    signal(SIGXFSZ, SIG_IGN);
}

int consoleOpen(int lines) {
    if (state.opened) consoleClose();
    std::fflush(stdout);
    state.inputFd = isatty(STDIN_FILENO) ? STDIN_FILENO : openTty();
    state.outputFd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : openTty();
    termios modes;
    if (state.inputFd < 0 || state.outputFd < 0 || tcgetattr(state.inputFd, &modes) != 0) {
        closeTty();
        return -1;
    }
    consoleInstallBreakHandlers();
    sigaction(SIGTSTP, nullptr, &savedStopAction);
    sigaction(SIGCONT, nullptr, &savedContinueAction);
    installBreakHandlerFor(SIGTSTP, onStopSignal);
    installBreakHandlerFor(SIGCONT, onContinueSignal);
    if (!state.exitHookInstalled) {
        std::atexit(onExit);
        state.exitHookInstalled = true;
    }
    state.opened = true;
    state.suspended = false;
    state.owned = state.everOwned = false;
    state.fullScreen = lines >= 0;
    state.sizeRequested = false;
    state.titlePushed = false;
    state.paletteApplied = false;
    continued.store(0);
    if (state.fullScreen) setScreenLines(lines);  // only noted until the terminal is ours
    takeTerminal();
    return 0;
}

void consoleClose() {
    if (!state.opened) return;
    if (!state.suspended) giveTerminalBack();
    closeTty();
    sigaction(SIGTSTP, &savedStopAction, nullptr);
    sigaction(SIGCONT, &savedContinueAction, nullptr);
    stopRequested.store(0);
    state.opened = state.suspended = state.fullScreen = state.owned = state.everOwned = false;
    state.sizeRequested = state.titlePushed = state.paletteApplied = false;
    keyDecoderReset(&state.keys);
    frameForgetShown(&state.frame);
}

// Keyboard-only mode gives its terminal modes back too: a child program must
// not inherit raw input.
void consoleSuspend() {
    if (!state.opened || state.suspended) return;
    giveTerminalBack();
    state.suspended = true;
}

void consoleResume() {
    if (!state.opened || !state.suspended) return;
    std::fflush(stdout);
    state.suspended = false;
    takeTerminal();
}

void setScreenLines(int lines) {
    if (!state.opened || !state.fullScreen) return;
    if (lines < MIN_SCREEN_LINES) lines = MIN_SCREEN_LINES;
    state.requestedLines = lines;
    if (!state.owned) return;  // asked for when the terminal is taken
    int columns = 0, rows = 0;
    if (readWindowSize(state.outputFd, &columns, &rows) && columns == 80 && rows == lines) return;
    // Terminals that do not resize ignore the request; the frame follows
    // whatever size the terminal has.
    std::string out;
    appendSizeRequest(&out, lines, 80);
    sendToTerminal(out);
    state.sizeRequested = true;
}

int currentScreenLines() { return state.requestedLines; }

bool screenIsActive() { return state.opened && !state.suspended && state.fullScreen && state.owned; }

bool consoleBreakRequested() { return breakFlag.load() != 0; }

int consoleBreakSignal() { return breakSignal.load(); }

void consoleStop() {
    const bool taken = state.opened && !state.suspended;
    if (taken) consoleSuspend();
    std::fflush(stdout);
    // The default action, for the whole job, as the terminal itself would do.
    struct sigaction stop {}, saved {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &saved);
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &saved, nullptr);
    continued.store(0);
    stopRequested.store(0);
    if (taken) consoleResume();
}

namespace {

// Asked on every pass of the main loop, which reads keys on each: the job may
// have been brought to the foreground (fg, or the end of a stop) or sent to
// the background (bg after a stop nobody could catch).
void followForeground() {
    const bool resumed = continued.exchange(0) != 0;
    if (!state.owned) {
        takeTerminal();
        return;
    }
    if (!terminalInForeground()) {
        // The terminal is its new foreground job's now, modes and all.
        state.owned = false;
        return;
    }
    if (resumed) {
        // Stopped from outside: the shell may have changed the modes and the screen.
        TerminalAccess access;
        setRawInput();
        if (state.fullScreen) takeScreen();
    }
}

}  // namespace

int readKey() {
    if (!state.opened || state.suspended) return 0;
    followForeground();
    if (stopRequested.exchange(0)) return KEY_SUSPEND;
    if (!state.owned) return 0;
    TerminalAccess access;
    for (;;) {
        bool ctrlC = false;
        const int key = keyDecoderNext(&state.keys, nowMs(), &ctrlC);
        if (key != 0) {
            if (ctrlC) breakFlag.store(1);
            return key;
        }
        unsigned char bytes[KEY_DECODER_CAPACITY];
        const int room = keyDecoderRoom(&state.keys);
        // Raw input with VMIN and VTIME 0: read returns at once, 0 when nothing waits.
        const ssize_t n = room > 0 ? read(state.inputFd, bytes, static_cast<size_t>(room)) : 0;
        if (n <= 0) return 0;
        keyDecoderFeed(&state.keys, bytes, static_cast<int>(n), nowMs());
    }
}

void idleWait(unsigned milliseconds) {
    int timeout = milliseconds > 60000u ? 60000 : static_cast<int>(milliseconds);
    if (state.opened && !state.suspended && state.owned && state.inputFd >= 0) {
        // A half-received sequence is decided after its own short wait.
        const int sequenceWait = keyDecoderWaitMs(&state.keys, nowMs());
        if (sequenceWait >= 0 && sequenceWait < timeout) timeout = sequenceWait;
        pollfd input{state.inputFd, POLLIN, 0};
        const uint64_t start = nowMs();
        const int ready = poll(&input, 1, timeout);
        // A hung-up terminal is always "ready": sleep out the rest instead of spinning.
        if (ready <= 0 || !(input.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
        const uint64_t spent = nowMs() - start;
        if (spent >= static_cast<uint64_t>(timeout)) return;
        timeout -= static_cast<int>(spent);
    }
    poll(nullptr, 0, timeout);
}

namespace {

void sendTitle() {
    state.titleSet = true;
    if (!screenIsActive()) return;
    std::string out;
    appendTitle(&out);
    sendToTerminal(out);
}

}  // namespace

void setWindowTitle(const char* text) {
    size_t n = 0;
    for (int i = 0; text && text[i] != '\0' && i < TITLE_CHARACTERS; ++i)
        n += static_cast<size_t>(cp437ToUtf8(static_cast<uint8_t>(text[i]), state.title + n));
    state.title[n] = '\0';
    sendTitle();
}

void setWindowTitleName(const char* text) {
    size_t n = 0;
    const bool utf8 = consoleUtf8();
    int count = 0;
    for (uint16_t unit; text && count < TITLE_CHARACTERS && (unit = nameNextUnit(&text, utf8)) != 0;) {
        if (unitColumns(unit) == 0) continue;
        n += static_cast<size_t>(utf8Encode(unit, state.title + n));
        ++count;
    }
    state.title[n] = '\0';
    sendTitle();
}

void applyPalette(const int set[16], const PaletteColor colors[16]) {
    if (!state.opened || !state.fullScreen) return;
    bool any = false;
    for (int i = 0; i < PALETTE_SIZE; ++i) any = any || set[i] != 0;
    if (!any) return;
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        state.paletteSet[i] = set[i];
        state.palette[i] = colors[i];
    }
    state.paletteApplied = true;
    if (!state.owned) return;
    std::string out;
    appendPalette(&out);
    sendToTerminal(out);
}

CellFrame* beginFrame() {
    int columns = 80, rows = 25;
    if (state.opened && state.fullScreen && readWindowSize(state.outputFd, &columns, &rows)) {
        columns = clampValue(columns, FRAME_MIN_COLUMNS, FRAME_MAX_COLUMNS);
        rows = clampValue(rows, FRAME_MIN_ROWS, FRAME_MAX_ROWS);
    }
    if (frameResize(&state.frame, columns, rows)) frameClear(&state.frame);
    return &state.frame;
}

void flushFrame() {
    CellFrame& frame = state.frame;
    if (!screenIsActive() || !frame.cells || frame.width <= 0 || frame.height <= 0) return;
    int columns = 0, rows = 0;
    readWindowSize(state.outputFd, &columns, &rows);
    state.frameBytes.clear();
    frameEncode(frame, columns, rows, &state.frameBytes, consoleUtf8());
    if (state.frameBytes.empty()) return;
    TerminalAccess access;
    if (writeAll(state.outputFd, state.frameBytes.data(), state.frameBytes.size()))
        frameMarkShown(&frame);
    else
        frameForgetShown(&frame);
}

bool stdoutIsConsole() {
    if (state.text.forcedTerminal >= 0) return state.text.forcedTerminal != 0;
    return isatty(STDOUT_FILENO) != 0;
}

bool terminalHasScreen() {
    // A terminal that cannot move its cursor (TERM=dumb, an editor's shell
    // buffer, or no TERM at all) shows escape sequences as garbage.
    std::string term;
    return environmentValue("TERM", &term) && !term.empty() && term != "dumb";
}

bool stderrIsConsole() {
    if (state.text.forcedTerminal >= 0) return state.text.forcedTerminal != 0;
    return isatty(STDERR_FILENO) != 0;
}

int stdoutColumns() {
    if (state.text.forcedTerminal >= 0) return state.text.forcedTerminal ? state.text.forcedColumns : 0;
    int columns = 0, rows = 0;
    if (!isatty(STDOUT_FILENO) || !readWindowSize(STDOUT_FILENO, &columns, &rows)) return 0;
    return columns;
}

// A terminal takes colours as SGR sequences in the text itself, and cannot be
// asked for its own: the SGR reset restores them, and 7 stands for them.
bool consoleTextIsNative() { return false; }
int consoleTextDefaultAttribute() { return 7; }
void consoleTextSetAttribute(uint8_t) {}
void consoleTextWrite(const uint16_t*, int) {}
void consoleTextClearLine(uint8_t) {}

}  // namespace kov
