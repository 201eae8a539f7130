// The program on a real terminal: each test runs it in a detached tmux
// session of its own (a private server, removed afterwards), on the silent
// device whatever the machine has, and reads the screen tmux shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/tmux.h"
#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "run_kov.h"

namespace kov::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> song(const char* title, int rows, int speed) {
    ModSong mod;
    mod.title = title;
    mod.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8), .loopLength = 256});
    mod.samples.push_back({.name = "square", .data = repeatWave(squareWave8(32), 8), .loopLength = 256});
    mod.orders = {0};
    mod.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1},
                 {.row = 0, .channel = 1, .note = 37, .instrument = 2},
                 {.row = 0, .channel = 2, .note = 44, .instrument = 1},
                 {.row = 0, .channel = 3, .note = 53, .instrument = 2, .command = 0xF, .param = speed},
                 {.row = rows - 1, .channel = 3, .command = 0xD, .param = 0}};
    return modBuild(mod);
}

class TmuxPlay : public TmuxTest {
protected:
    TmuxPlay() : TmuxTest("kov-play") {}

    void SetUp() override {
        TmuxTest::SetUp();
        raw = dir / "terminal.raw";
    }

    void writeSong(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The pane prints BEFORE, runs the program, then prints its exit code,
    // runs `after` and stays.
    void start(const std::string& arguments, const std::string& after = "", const std::string& size = "-x 80 -y 25") {
        startCommand(kovCommand(dir, arguments), after, size);
    }
    void startCommand(const std::string& command, const std::string& after = "",
                      const std::string& size = "-x 80 -y 25") {
        const std::string script = "printf 'BEFORE\\n'; " + command + "; echo \"EXIT $?\"; " + after +
                                   (after.empty() ? "" : "; ") + "sleep 600";
        tmux("new-session -d " + size + " " + shellQuoted("sh -c " + shellQuoted(script)));
        tmux("pipe-pane -o " + shellQuoted("cat >> " + shellQuoted(raw)));
    }

    std::string screen() { return plain(); }
    std::string line(int row) {
        const std::vector<std::string> lines = splitLines(screen());
        return row < int(lines.size()) ? lines[size_t(row)] : "";
    }
    // Background colour of every character of a row.
    std::vector<int> lineBackgrounds(int row) {
        const std::vector<std::vector<ScreenCell>> rows = parseCapture(coloured());
        std::vector<int> colours;
        if (row < int(rows.size()))
            for (const ScreenCell& cell : rows[size_t(row)]) colours.push_back(cell.bg);
        return colours;
    }
    void keys(const std::string& names) { tmux("send-keys " + names); }

    bool shows(const std::string& text) {
        return waitFor([&] { return contains(screen(), text); });
    }
    // Whether each of the four track lines shows " MUTE ".
    std::string mutedTracks() {
        std::string marks;
        for (int row = 3; row <= 6; ++row) marks += contains(line(row), " MUTE ") ? 'M' : '-';
        return marks;
    }
    bool tracksAre(const std::string& marks) {
        return waitFor([&] { return mutedTracks() == marks; });
    }

    // After the program: the user's screen again, the closing text and the exit code.
    // The screen starts with BEFORE unless something else wrote to it meanwhile.
    void expectEndedWith(const std::string& exitLine, bool untouchedBefore = true) {
        ASSERT_TRUE(shows(exitLine)) << screen();
        EXPECT_EQ(flag("alternate_on"), "0");
        EXPECT_EQ(flag("cursor_flag"), "1");
        const std::string text = screen();
        if (untouchedBefore) {
            EXPECT_EQ(text.rfind("BEFORE", 0), 0u) << text;
        }
        EXPECT_TRUE(contains(text, "Thank you for using")) << text;
        EXPECT_TRUE(contains(text, "Sound: No wave output device available")) << text;
    }

    std::string readRaw() { return readFile(raw); }

    ScratchDir dir;
    std::string raw;
};

TEST_F(TmuxPlay, TheScreenFollowsTheSongAndTheKeys) {
    start("'" KOV_SOURCE_DIR "/examples/demo.mod'");
    ASSERT_TRUE(shows("Song: KOV demo")) << screen();
    EXPECT_TRUE(contains(line(1), "File size: 12K")) << line(1);
    EXPECT_TRUE(contains(line(1), "Mode: No sound")) << line(1);
    EXPECT_TRUE(waitFor([&] { return flag("pane_title") == "KOV - KOV demo (1/1 demo.mod)"; }));
    EXPECT_TRUE(contains(line(0), "1/1 demo.mod")) << line(0);
    EXPECT_EQ(flag("alternate_on"), "1");

    // The position heard moves on: row first, then the time.
    const std::string header = line(2);
    EXPECT_TRUE(waitFor([&] { return line(2) != header && contains(line(2), "Row:"); })) << header;
    EXPECT_TRUE(shows("Time: 0:01")) << line(2);
    EXPECT_TRUE(contains(line(3), "\u00bb")) << line(3);

    keys("h");
    ASSERT_TRUE(shows("Keys :")) << screen();
    EXPECT_TRUE(contains(line(14), "PgUp/PgDn   Scroll instrument list")) << line(14);
    EXPECT_TRUE(contains(line(20), "ESC         Exit")) << line(20);
    keys("x");
    EXPECT_TRUE(waitFor([&] { return !contains(screen(), "Keys :") && contains(line(1), "Song:"); }));

    keys("p");
    ASSERT_TRUE(shows("Time: PAUSED")) << line(2);
    EXPECT_TRUE(tracksAre("MMMM")) << screen();
    const std::string paused = line(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(line(2), paused) << "the position stands still while paused";
    keys("x");
    EXPECT_TRUE(waitFor([&] { return !contains(line(2), "PAUSED"); }));
    EXPECT_TRUE(tracksAre("----")) << screen();

    keys("2");
    EXPECT_TRUE(tracksAre("-M--")) << screen();
    keys("2");
    EXPECT_TRUE(tracksAre("----")) << screen();

    keys("Down Down s");
    EXPECT_TRUE(tracksAre("MM-M")) << screen();
    EXPECT_TRUE(contains(line(5), "\u00bb")) << line(5);
    keys("s");
    EXPECT_TRUE(tracksAre("----")) << screen();

    keys("e");
    ASSERT_TRUE(shows("Select Digital Effect to use")) << screen();
    EXPECT_TRUE(contains(line(6), " X. No effect")) << line(6);
    keys("1");
    EXPECT_TRUE(waitFor([&] { return !contains(screen(), "Select Digital Effect"); }));
    // Opened again, the selector highlights the effect now in use: entry 1.
    keys("e");
    ASSERT_TRUE(shows("Select Digital Effect to use"));
    const std::vector<int> chosen = lineBackgrounds(7);
    const std::vector<int> other = lineBackgrounds(8);
    ASSERT_GT(chosen.size(), 40u);
    EXPECT_EQ(chosen[30], 4) << "LIGHTGRAY on BLUE marks the entry in use";
    EXPECT_NE(other[30], 4);
    keys("Escape");
    EXPECT_TRUE(waitFor([&] { return !contains(screen(), "Select Digital Effect"); }));
    EXPECT_TRUE(contains(line(1), "Song: KOV demo")) << "Escape in the selector does not quit";

    // Z asks the terminal for 50 lines, the next Z for 25 (tmux keeps its
    // size, so nothing needs to be asked) and the third for 50 again; the
    // screen follows whatever size the terminal really has.
    const auto requestsFor50 = [&] {
        const std::string bytes = readRaw();
        int count = 0;
        for (size_t at = bytes.find("\x1b[8;50;80t"); at != std::string::npos; at = bytes.find("\x1b[8;50;80t", at + 1))
            ++count;
        return count;
    };
    keys("z");
    EXPECT_TRUE(waitFor([&] { return requestsFor50() == 1; }));
    keys("z");
    keys("z");
    EXPECT_TRUE(waitFor([&] { return requestsFor50() == 2; }));
    tmux("resize-window -x 100 -y 50");
    EXPECT_TRUE(waitFor([&] {
        const std::vector<int> top = lineBackgrounds(0);
        return splitLines(screen()).size() == 50 && top.size() == 100 && top[99] == top[0];
    })) << screen();
    const std::vector<int> bottom = lineBackgrounds(49);
    ASSERT_EQ(bottom.size(), 100u);
    EXPECT_EQ(bottom[99], lineBackgrounds(30)[0]) << "the instrument area reaches the last row";
    // tmux puts rows of a taller alternate screen onto the user's screen when
    // that is given back: the window gets its first size again before the end.
    tmux("resize-window -x 80 -y 25");
    EXPECT_TRUE(waitFor([&] { return lineBackgrounds(0).size() == 80; }));

    keys("Escape");
    expectEndedWith("EXIT 0");
    EXPECT_TRUE(contains(readRaw(), "\x1b[?1049l"));
}

TEST_F(TmuxPlay, NextGoesOnToTheSecondModuleAndAfterTheLastTheRunEnds) {
    writeSong("a.mod", song("First song", 64, 6));
    writeSong("b.mod", song("Second song", 64, 6));
    start("a.mod b.mod");
    ASSERT_TRUE(shows("Song: First song")) << screen();
    EXPECT_TRUE(contains(line(0), "1/2 a.mod")) << line(0);
    keys("n");
    ASSERT_TRUE(shows("Song: Second song")) << screen();
    EXPECT_TRUE(contains(line(0), "2/2 b.mod")) << line(0);
    EXPECT_TRUE(waitFor([&] { return flag("pane_title") == "KOV - Second song (2/2 b.mod)"; }));
    keys("n");
    expectEndedWith("EXIT 0");
}

// B goes back one entry at a time, and from the first song plays it again.
TEST_F(TmuxPlay, BackGoesToThePreviousEntriesAndReplaysThem) {
    writeSong("a.mod", song("First song", 64, 6));
    writeSong("b.mod", song("Second song", 64, 6));
    writeSong("c.mod", song("Third song", 64, 6));
    start("a.mod b.mod c.mod");
    ASSERT_TRUE(shows("Song: First song")) << screen();
    keys("n");
    ASSERT_TRUE(shows("Song: Second song")) << screen();
    keys("n");
    ASSERT_TRUE(shows("Song: Third song")) << screen();
    keys("b");
    ASSERT_TRUE(shows("Song: Second song")) << screen();
    EXPECT_TRUE(contains(line(0), "2/3 b.mod")) << line(0);
    keys("b");
    ASSERT_TRUE(shows("Song: First song")) << screen();
    EXPECT_TRUE(contains(line(0), "1/3 a.mod")) << line(0);
    keys("n");
    ASSERT_TRUE(shows("Song: Second song")) << screen();
    keys("n");
    ASSERT_TRUE(shows("Song: Third song")) << screen();
    keys("n");
    expectEndedWith("EXIT 0");
}

// A folder plays its own songs, then its subfolders' in name order.
TEST_F(TmuxPlay, AFolderTreePlaysInOrder) {
    std::filesystem::create_directories(dir / "music/b-sub");
    std::filesystem::create_directories(dir / "music/a-sub");
    writeSong("music/z.mod", song("Top song", 64, 6));
    writeSong("music/a-sub/x.mod", song("Song in a", 64, 6));
    writeSong("music/b-sub/w.mod", song("Song in b", 64, 6));
    start("music");
    ASSERT_TRUE(shows("Song: Top song")) << screen();
    EXPECT_TRUE(contains(line(0), "1/3 z.mod")) << line(0);
    keys("n");
    ASSERT_TRUE(shows("Song: Song in a")) << screen();
    EXPECT_TRUE(contains(line(0), "2/3 x.mod")) << line(0);
    keys("n");
    ASSERT_TRUE(shows("Song: Song in b")) << screen();
    keys("n");
    expectEndedWith("EXIT 0");
}

// "find ... | kov @-": the list comes through the pipe, the keys from the
// terminal, which stays the program's controlling terminal here.
TEST_F(TmuxPlay, AListFromAPipeLeavesTheKeysToTheTerminal) {
    writeSong("piped.mod", song("Piped song", 64, 6));
    std::string command = kovCommand(dir, "@-");
    const std::string detach = "setsid -w ";
    ASSERT_NE(command.find(detach), std::string::npos);
    command.erase(command.find(detach), detach.size());
    const std::string change = "' && ";
    command.insert(command.find(change) + change.size(), "printf 'piped.mod\\n' | ");
    startCommand(command);
    ASSERT_TRUE(shows("Song: Piped song")) << screen();
    keys("p");
    ASSERT_TRUE(shows("Time: PAUSED")) << line(2);
    keys("x");
    ASSERT_TRUE(waitFor([&] { return !contains(line(2), "PAUSED"); })) << line(2);
    // The shell of D reads the terminal too, not the pipe's end.
    keys("d");
    ASSERT_TRUE(shows("Type exit to return to KOV")) << screen();
    keys("'echo typed-in-the-shell' Enter");
    ASSERT_TRUE(shows("typed-in-the-shell")) << screen();
    keys("exit Enter");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "1" && contains(line(1), "Song: Piped song"); }))
        << screen();
    keys("Escape");
    expectEndedWith("EXIT 0", false);
}

// Too small for the screen, the music plays on; given room, the screen comes
// back and uses every row. The closing text keeps the terminal's background.
TEST_F(TmuxPlay, ASmallTerminalKeepsPlayingAndUsesTheRowsThereAre) {
    writeSong("small.mod", song("Small", 64, 6));
    start("small.mod", "", "-x 20 -y 5");
    ASSERT_TRUE(shows("Terminal too small")) << screen();
    EXPECT_EQ(line(2), " Terminal too small");
    tmux("resize-window -x 40 -y 10");
    ASSERT_TRUE(shows("Song: Small")) << screen();
    // The fourth track is there, and the instruments right below it.
    EXPECT_TRUE(waitFor([&] { return contains(line(6), "square") && contains(line(7), "\u2502"); })) << screen();
    tmux("resize-window -x 80 -y 25");
    EXPECT_TRUE(waitFor([&] { return lineBackgrounds(0).size() == 80; }));
    keys("Escape");
    expectEndedWith("EXIT 0", false);  // resizing has moved the user's screen
    const std::vector<std::string> lines = splitLines(screen());
    for (size_t row = 0; row < lines.size(); ++row) {
        if (!contains(lines[row], "Thank you for using")) continue;
        for (int background : lineBackgrounds(int(row))) EXPECT_EQ(background, -1) << row;
    }
}

TEST_F(TmuxPlay, ControlCEndsTheRunInOrder) {
    writeSong("a.mod", song("Interrupted", 64, 6));
    start("a.mod");
    ASSERT_TRUE(shows("Song: Interrupted")) << screen();
    keys("C-c");
    expectEndedWith("EXIT 0");
}

TEST_F(TmuxPlay, AfterTheLastSongEndsTheClosingTextAppears) {
    writeSong("short.mod", song("Short", 8, 3));  // 24 ticks: half a second
    start("-l short.mod");
    expectEndedWith("EXIT 0");
}

// Seconds shown after "Time:" on the header, -1 when there is no time.
int shownSeconds(const std::string& header) {
    const size_t at = header.find("Time: ");
    int minutes = 0, seconds = 0;
    if (at == std::string::npos || std::sscanf(header.c_str() + at + 6, "%d:%d", &minutes, &seconds) != 2) return -1;
    return minutes * 60 + seconds;
}

TEST_F(TmuxPlay, DOpensAShellAndTheMusicPlaysOnMeanwhile) {
    start("'" KOV_SOURCE_DIR "/examples/demo.mod'");
    ASSERT_TRUE(shows("Time: 0:01")) << screen();
    keys("d");
    ASSERT_TRUE(shows("Type exit to return to KOV")) << screen();
    EXPECT_EQ(flag("alternate_on"), "0");
    keys("'echo inside-the-shell' Enter");
    ASSERT_TRUE(shows("inside-the-shell")) << screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    keys("exit Enter");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "1" && contains(line(1), "Song: KOV demo"); }))
        << screen();
    EXPECT_TRUE(waitFor([&] { return shownSeconds(line(2)) >= 3; })) << line(2);
    keys("Escape");
    expectEndedWith("EXIT 0", false);
}

// Ctrl+Z stops the program as any terminal program: the user's screen and
// modes come back, the music stands and the shell has the terminal; fg
// takes the full screen and the modes again, and the music goes on from
// where it stood.
TEST_F(TmuxPlay, ControlZStopsTheProgramAndFgBringsTheScreenBack) {
    // An interactive shell with job control, running the program itself.
    tmux("new-session -d -x 80 -y 25 " + shellQuoted("env PS1='$ ' sh -i"));
    const std::string alsa = dir / ".kov-test-asound.conf";
    std::ofstream(alsa).flush();
    const std::string command = "cd " + shellQuoted(dir.path()) + " && env -u KOV HOME=" + shellQuoted(dir.path()) +
                                " ALSA_CONFIG_PATH=" + shellQuoted(alsa) + " " KOV_BINARY_DIR "/kov " +
                                shellQuoted(KOV_SOURCE_DIR "/examples/demo.mod");
    keys(shellQuoted(command) + " Enter");
    ASSERT_TRUE(shows("Time: 0:01")) << screen();
    const int stoppedAt = shownSeconds(line(2));
    keys("C-z");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "0"; })) << screen();
    EXPECT_EQ(flag("cursor_flag"), "1");
    // The shell reads lines again: what is typed is echoed.
    keys("'echo typed-while-stopped' Enter");
    ASSERT_TRUE(shows("typed-while-stopped")) << screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    keys("fg Enter");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "1" && contains(line(1), "Song: KOV demo"); }))
        << screen();
    const int resumedAt = shownSeconds(line(2));
    EXPECT_GE(resumedAt, stoppedAt);
    EXPECT_LE(resumedAt, stoppedAt + 1) << "the music stood while the program was stopped";
    EXPECT_TRUE(waitFor([&] { return shownSeconds(line(2)) > resumedAt; })) << line(2);
    // The keys work again: raw input is back.
    keys("p");
    ASSERT_TRUE(shows("Time: PAUSED")) << line(2);
    keys("x Escape");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "0"; })) << screen();
    keys("'echo EXIT $?' Enter");
    ASSERT_TRUE(shows("EXIT 0")) << screen();
}

// A terminal that cannot move its cursor gets plain lines: no full screen,
// no escape sequences, a line per module, the error log and the closing text.
TEST_F(TmuxPlay, ADumbTerminalGetsPlainLines) {
    writeSong("short.mod", song("Short", 8, 3));
    startCommand("export TERM=dumb; " + kovCommand(dir, "-l short.mod missing.mod"));
    ASSERT_TRUE(shows("EXIT 0")) << screen();
    const std::string text = screen();
    EXPECT_TRUE(contains(text, "Playing short.mod ...")) << text;
    EXPECT_TRUE(contains(text, "missing.mod: File not found")) << text;
    EXPECT_TRUE(contains(text, "Thank you for using")) << text;
    EXPECT_EQ(readRaw().find('\x1b'), std::string::npos) << readRaw();
}

// D with a shell that cannot be started comes straight back and says why.
TEST_F(TmuxPlay, DWithAShellThatCannotStartSaysSo) {
    std::string command = kovCommand(dir, "'" KOV_SOURCE_DIR "/examples/demo.mod'");
    const std::string shell = "SHELL=/bin/sh";
    ASSERT_NE(command.find(shell), std::string::npos);
    command.replace(command.find(shell), shell.size(), "SHELL=/no/such/shell");
    startCommand(command);
    ASSERT_TRUE(shows("Song: KOV demo")) << screen();
    keys("d");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "1" && contains(line(1), "Song: KOV demo"); }))
        << screen();
    keys("Escape");
    ASSERT_TRUE(shows("EXIT 0")) << screen();
    EXPECT_TRUE(contains(screen(), "Shell: cannot start /no/such/shell (No such file or directory)")) << screen();
}

// A signal from outside (the terminal closing, a system shutting down) ends
// the run in order: the user's screen and the terminal's modes come back.
class TmuxSignal : public TmuxPlay, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Signals, TmuxSignal, ::testing::Values("HUP", "TERM"));

TEST_P(TmuxSignal, EndsTheRunAndGivesTheTerminalBack) {
    const std::string song = std::string("signalled-") + GetParam() + "-" + std::to_string(getpid()) + ".mod";
    writeSong(song, ::kov::test::song("Signalled", 64, 6));
    // After the program the pane shows the line-input and echo modes.
    start(song, "stty -a | tr ' ' '\\n' | grep -x -e '-*icanon' -e '-*echo' | tr '\\n' ' '; echo");
    ASSERT_TRUE(shows("Song: Signalled")) << screen();
    run(std::string("pkill -") + GetParam() + " -f '^" KOV_BINARY_DIR "/kov " + song + "'");
    expectEndedWith("EXIT 0");
    EXPECT_TRUE(shows("icanon echo")) << screen();
}

// --- Job control: the program as a job of a shell on its controlling terminal ---

// Watchdog for runs that end on their own or on a signal: far above what they
// take, so a loaded machine never fails them.
constexpr int JOB_WATCHDOG_SECONDS = 60;

class TmuxJobs : public TmuxPlay {
protected:
    // The program's command without the new session the other tests give it:
    // the pane's terminal is its controlling terminal, so it is a job there.
    std::string jobCommand(const std::string& arguments, const std::string& wrapper = "") {
        std::string command = kovCommand(dir, arguments, wrapper);
        const std::string detach = "setsid -w ";
        command.erase(command.find(detach), detach.size());
        return command;
    }
    // The same without the leading `cd dir &&`, for a shell already there:
    // the shell then runs the program itself, not a subshell around it.
    std::string jobCommandHere(const std::string& arguments) {
        const std::string command = jobCommand(arguments);
        return command.substr(command.find(" && ") + 4);
    }
    // An interactive shell with job control in the pane, inside dir.
    void startShell(const std::string& shell) {
        tmux("new-session -d -x 80 -y 25 " + shellQuoted("env PS1='$ ' " + shell));
        tmux("pipe-pane -o " + shellQuoted("cat >> " + shellQuoted(raw)));
        typeLine("cd " + shellQuoted(dir.path()));
    }
    void typeLine(const std::string& line) { keys(shellQuoted(line) + " Enter"); }

    // Whether the program playing song (a name unique to the test) runs.
    bool running(const std::string& song) {
        const std::string pattern = "^" KOV_BINARY_DIR "/kov .*" + song;
        return std::system(("pgrep -f " + shellQuoted(pattern) + " >/dev/null").c_str()) == 0;
    }
    bool goneWithinWatchdog(const std::string& song) {
        return waitFor([&] { return !running(song); }, JOB_WATCHDOG_SECONDS);
    }
    // A -w command that writes its process id down, then waits for ever.
    std::string startCommandScript(const std::string& label) {
        pidFile = dir / (label + ".pid");
        return dir.write(label + ".sh", "echo $$ > '" + pidFile + "'\nexec sleep 600\n");
    }
    bool commandRunning() {
        const std::string text = readFile(pidFile);
        return !text.empty() && kill(std::stoi(text), 0) == 0;
    }
    std::string pidFile;
    std::string uniqueSong(const std::string& label, int speed = 31) {
        const std::string name = label + "-" + std::to_string(getpid()) + ".mod";
        writeSong(name, song("Job", 64, speed));
        return name;
    }
    // What `stty -a` says of line input and echo, on the pane.
    static constexpr const char* SHOW_MODES = "stty -a | tr ' ' '\\n' | grep -x -e '-*icanon' -e '-*echo' | tr '\\n' ' '; echo";
};

// `timeout` runs the program in a process group of its own, in the
// background of the terminal: the program must neither stop there (changing
// the terminal's modes would stop it) nor miss timeout's SIGTERM.
TEST_F(TmuxJobs, InABackgroundGroupItPlaysWithoutTheTerminalAndEndsOnTheSignal) {
    const std::string name = uniqueSong("timeout");  // 40 seconds
    startCommand(jobCommand("-l " + name, "timeout 3"), SHOW_MODES);
    ASSERT_TRUE(waitFor([&] { return contains(screen(), "EXIT 124"); }, JOB_WATCHDOG_SECONDS)) << screen();
    EXPECT_TRUE(contains(screen(), "BEFORE")) << screen();
    EXPECT_EQ(flag("alternate_on"), "0");
    EXPECT_TRUE(shows("icanon echo")) << screen();
    EXPECT_EQ(readRaw().find("\x1b[?1049h"), std::string::npos) << "the background job drew nothing";
    EXPECT_FALSE(running(name));
}

// Keyboard-only mode reads keys from /dev/tty: started with `&`, nothing of
// that may stop the job ("tty output").
TEST_F(TmuxJobs, AKeyboardOnlyJobStartedInTheBackgroundRunsToItsEnd) {
    const std::string name = uniqueSong("keyboard", 3);  // a second or two
    startCommand("set -m; " + jobCommand("-x -l " + name) + " </dev/null >/dev/null 2>&1 & wait $!", SHOW_MODES);
    ASSERT_TRUE(waitFor([&] { return contains(screen(), "EXIT 0"); }, JOB_WATCHDOG_SECONDS)) << screen();
    EXPECT_TRUE(shows("icanon echo")) << screen();
    EXPECT_FALSE(running(name));
}

// Started with `&` the program plays unseen; `fg` gives it the terminal, and
// it takes the full screen and the keys.
TEST_F(TmuxJobs, StartedInTheBackgroundItTakesTheScreenWhenBroughtToTheForeground) {
    const std::string name = uniqueSong("fg");
    startShell("sh -i");
    typeLine(jobCommandHere(name) + " &");
    // A job stopped on the terminal would show as such here.
    typeLine("sleep 2; jobs");
    ASSERT_TRUE(shows("Running")) << screen();
    EXPECT_FALSE(contains(screen(), "Stopped")) << screen();
    EXPECT_EQ(flag("alternate_on"), "0");
    typeLine("fg");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "1" && contains(line(1), "Song: Job"); })) << screen();
    keys("p");
    ASSERT_TRUE(shows("Time: PAUSED")) << line(2);
    keys("x Escape");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "0"; })) << screen();
    typeLine("echo EXIT $?");
    ASSERT_TRUE(shows("EXIT 0")) << screen();
    EXPECT_FALSE(running(name));
}

// Ctrl+Z, then `kill %1`: the shell sends SIGTERM and SIGCONT to the stopped
// job, which must end instead of stopping again on the terminal it no longer
// holds.
TEST_F(TmuxJobs, AStoppedJobEndsOnKill) {
    ASSERT_EQ(std::system("command -v bash >/dev/null 2>&1"), 0) << "bash's kill continues a stopped job";
    const std::string name = uniqueSong("stopped");
    startShell("bash --norc --noprofile -i");
    typeLine(jobCommandHere(name));
    ASSERT_TRUE(shows("Song: Job")) << screen();
    keys("C-z");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "0"; })) << screen();
    typeLine("kill %1");
    EXPECT_TRUE(goneWithinWatchdog(name)) << screen();
    typeLine(SHOW_MODES);
    EXPECT_TRUE(shows("icanon echo")) << screen();
    EXPECT_EQ(flag("alternate_on"), "0");
}

// SIGTERM or SIGHUP while the -w command runs ends the command and the run at
// once; the terminal, which the command held, comes back whole.
class TmuxSignalDuringCommand : public TmuxJobs, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Signals, TmuxSignalDuringCommand, ::testing::Values("TERM", "HUP"));

TEST_P(TmuxSignalDuringCommand, EndsTheCommandAndTheRun) {
    const std::string name = uniqueSong(std::string("command-") + GetParam());
    const std::string script = startCommandScript("start");
    startCommand(jobCommand("'-wsh " + script + "' " + name), SHOW_MODES);
    ASSERT_TRUE(waitFor([&] { return commandRunning(); })) << screen();
    run(std::string("pkill -") + GetParam() + " -f " + shellQuoted("^" KOV_BINARY_DIR "/kov .*" + name));
    ASSERT_TRUE(waitFor([&] { return contains(screen(), "EXIT 0"); }, JOB_WATCHDOG_SECONDS)) << screen();
    EXPECT_TRUE(waitFor([&] { return !commandRunning(); }, JOB_WATCHDOG_SECONDS));
    EXPECT_TRUE(shows("icanon echo")) << screen();
    EXPECT_EQ(flag("alternate_on"), "0");
}

// Ctrl+C while the -w command runs is the command's: it ends, the music and
// the screen go on.
TEST_F(TmuxJobs, ControlCDuringTheStartCommandEndsOnlyTheCommand) {
    const std::string name = uniqueSong("interrupt");
    const std::string script = startCommandScript("start");
    startCommand(jobCommand("'-wsh " + script + "' " + name));
    ASSERT_TRUE(waitFor([&] { return commandRunning(); })) << screen();
    keys("C-c");
    ASSERT_TRUE(waitFor([&] { return flag("alternate_on") == "1" && contains(line(1), "Song: Job"); })) << screen();
    EXPECT_FALSE(commandRunning());
    keys("Escape");
    ASSERT_TRUE(shows("EXIT 0")) << screen();
}

}  // namespace
}  // namespace kov::test
