// The console layer on a real terminal: the probe program runs in a detached
// tmux session of a fixed size, and what tmux shows (text and colours), its
// mode flags and the raw bytes the probe wrote are compared with what the
// layer promises. Each test has its own tmux server and removes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../support/tmux.h"
#include "console/console.h"
#include "console/frame_encode.h"
#include "probe_frame.h"

namespace kov {
namespace {

using namespace kov::test;

// What a terminal must show for the probe's frame of this size and keys.
std::vector<std::vector<ScreenCell>> expectedScreen(int width, int height, const std::vector<int>& keys) {
    CellFrame frame;
    frameResize(&frame, width, height);
    frameClear(&frame);
    drawProbeFrame(&frame, keys);
    std::vector<std::vector<ScreenCell>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<ScreenCell> row;
        for (int x = 0; x < width; ++x) {
            const Cell& cell = frame.cells[y * width + x];
            char text[4];
            row.push_back(ScreenCell{std::string(text, utf8Encode(cell.ch, text)), ansiColor(cell.attr & 15),
                                     ansiColor(cell.attr >> 4)});
        }
        rows.push_back(row);
    }
    frameRelease(&frame);
    return rows;
}

class TmuxTerminal : public TmuxTest {
protected:
    TmuxTerminal() : TmuxTest("kov-console") {}

    std::string raw;
    std::string pidFile;

    void SetUp() override {
        TmuxTest::SetUp();
        raw = ::testing::TempDir() + socket + ".raw";
        pidFile = ::testing::TempDir() + socket + ".pid";
        std::remove(raw.c_str());
        std::remove(pidFile.c_str());
    }
    void TearDown() override {
        TmuxTest::TearDown();
        std::remove(raw.c_str());
        std::remove(pidFile.c_str());
    }

    // The pane prints BEFORE, waits for Enter, runs the probe, then reads a
    // line (proving echo and line input are back) and prints it after AFTER.
    void start(int width, int height, const std::string& probeArguments) {
        const std::string script = "printf 'BEFORE\\n'; read go; " +
                                   std::string("PROBE_PID_FILE=") + shellQuoted(pidFile) + " " +
                                   shellQuoted(CONSOLE_PROBE_PATH) + " " + probeArguments +
                                   "; read line; printf 'AFTER %s\\n' \"$line\"; sleep 60";
        tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
             shellQuoted("sh -c " + shellQuoted(script)));
        ASSERT_TRUE(waitFor([&] { return plain().find("BEFORE") != std::string::npos; })) << plain();
        titleBefore = flag("pane_title");
        tmux("pipe-pane -o " + shellQuoted("cat >> " + shellQuoted(raw)));
        tmux("send-keys Enter");
    }

    void keys(const std::string& keyNames) {
        tmux("send-keys " + keyNames);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    // Waits until tmux shows exactly the probe's frame for these keys.
    void expectFrame(int width, int height, const std::vector<int>& keyCodes) {
        const auto expected = expectedScreen(width, height, keyCodes);
        const bool shown = waitFor([&] { return parseCapture(coloured()) == expected; });
        if (shown) return;
        const auto actual = parseCapture(coloured());
        ASSERT_EQ(actual.size(), expected.size()) << plain();
        for (size_t y = 0; y < expected.size(); ++y) {
            ASSERT_EQ(actual[y].size(), expected[y].size()) << "row " << y << "\n" << plain();
            for (size_t x = 0; x < expected[y].size(); ++x)
                ASSERT_EQ(actual[y][x], expected[y][x]) << "cell " << x << "," << y << " shows '"
                                                        << actual[y][x].text << "'";
        }
    }

    // After the probe: the shell's screen with what the probe printed, and a
    // terminal that echoes and reads lines again.
    void expectShellScreenAfter(const std::vector<std::string>& probeLines) {
        const std::string firstLine = probeLines.empty() ? "BEFORE" : probeLines[0];
        ASSERT_TRUE(waitFor([&] {
            return flag("alternate_on") == "0" && !readFile(pidFile).empty() &&
                   plain().find(firstLine) != std::string::npos;
        })) << plain();
        EXPECT_EQ(flag("cursor_flag"), "1");
        EXPECT_EQ(flag("wrap_flag"), "1");
        EXPECT_EQ(flag("pane_title"), titleBefore);
        tmux("send-keys typed Enter");
        ASSERT_TRUE(waitFor([&] { return plain().find("AFTER typed") != std::string::npos; })) << plain();
        std::vector<std::string> lines = splitLines(plain());
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        std::vector<std::string> expected = {"BEFORE", ""};
        expected.insert(expected.end(), probeLines.begin(), probeLines.end());
        expected.push_back("typed");
        expected.push_back("AFTER typed");
        EXPECT_EQ(lines, expected);
    }

    std::string titleBefore;
};

TEST_F(TmuxTerminal, FullScreenShowsTheFrameReadsKeysAndGivesTheScreenBack) {
    start(80, 25, "");
    expectFrame(80, 25, {});
    EXPECT_EQ(flag("alternate_on"), "1");
    EXPECT_EQ(flag("cursor_flag"), "0");
    EXPECT_EQ(flag("wrap_flag"), "0");
    EXPECT_EQ(flag("pane_title"), "KOV - probe \u00e9");

    keys("Up");
    expectFrame(80, 25, {KEY_UP});
    keys("F5");
    keys("NPage");
    keys("Home");
    keys("S-Left");
    keys("a");
    keys("Escape");
    keys("M-x");
    keys("F12");
    expectFrame(80, 25, {KEY_UP, KEY_F1 + 4, KEY_PGDN, KEY_HOME, KEY_LEFT, 'a', KEY_ESCAPE, KEY_F12});
    keys("C-c");
    expectShellScreenAfter({"keys: 4096 4356 4101 4102 4098 97 27 4363 27", "break 1 lines 25"});

    const std::string bytes = readFile(raw);
    EXPECT_EQ(bytes.find("\x1b[?1049h\x1b[?25l\x1b[?7l"), bytes.find("\x1b[?1049h"));
    EXPECT_NE(bytes.find("\x1b[22;0t\x1b]2;KOV - probe \u00e9\x07"), std::string::npos);
    // Colour 4 (red) is ANSI 1; 63, 0, 32 scale to ff, 00, 81.
    EXPECT_NE(bytes.find("\x1b]4;1;rgb:ff/00/81\x1b\\"), std::string::npos);
    const size_t leave = bytes.rfind("\x1b]104\x1b\\\x1b[23;0t");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(leave, bytes.rfind("\x1b[?7h\x1b[?25h\x1b[?1049l"));
    EXPECT_EQ(bytes.find(";80t"), std::string::npos) << "no size request: the terminal already had 80 x 25";
}

TEST_F(TmuxTerminal, ResizeSuspendAndTermSignal) {
    start(80, 25, "");
    expectFrame(80, 25, {});
    tmux("resize-window -x 100 -y 30");
    expectFrame(100, 30, {});
    tmux("resize-window -x 15 -y 8");
    // However small the terminal, the frame has its size: what fits is the
    // player screen's to decide.
    expectFrame(15, 8, {});
    tmux("resize-window -x 80 -y 25");
    expectFrame(80, 25, {});

    keys("z");  // asks for 50 lines; tmux keeps its size and the frame follows it
    expectFrame(80, 25, {'z'});
    keys("s");  // suspend and resume: everything is drawn again
    expectFrame(80, 25, {'z', 's'});
    ASSERT_TRUE(waitFor([&] { return !readFile(pidFile).empty(); }));
    run("kill -TERM " + readFile(pidFile));
    expectShellScreenAfter({"suspended 0", "keys: 122 115", "break 1 lines 50"});

    const std::string bytes = readFile(raw);
    EXPECT_NE(bytes.find("\x1b[8;50;80t"), std::string::npos);
    // Suspend and close each ask for the size found at open.
    const size_t first = bytes.find("\x1b[8;25;80t");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(bytes.find("\x1b[8;25;80t", first + 1), std::string::npos);
}

TEST_F(TmuxTerminal, RedirectedStandardStreamsUseTheTerminal) {
    const std::string output = ::testing::TempDir() + socket + ".out";
    start(80, 25, "</dev/null >" + shellQuoted(output));
    expectFrame(80, 25, {});
    keys("Right");
    expectFrame(80, 25, {KEY_RIGHT});
    keys("q");
    expectShellScreenAfter({});
    EXPECT_EQ(readFile(output), "keys: 4099 113\nbreak 0 lines 25\n");
    std::remove(output.c_str());
}

TEST_F(TmuxTerminal, ExitWithoutCloseStillGivesTheTerminalBack) {
    start(80, 25, "");
    expectFrame(80, 25, {});
    keys("e");
    expectShellScreenAfter({});
    const std::string bytes = readFile(raw);
    EXPECT_NE(bytes.find("\x1b]104\x1b\\\x1b[23;0t"), std::string::npos);
}

TEST_F(TmuxTerminal, KeyboardOnlyLeavesTheScreenAlone) {
    start(80, 25, "keyboard");
    ASSERT_TRUE(waitFor([&] { return !readFile(pidFile).empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(flag("alternate_on"), "0");
    keys("x");
    keys("Down");
    keys("s");  // suspend gives the terminal modes back in this mode too
    keys("q");
    expectShellScreenAfter({"suspended 0", "keys: 120 4097 115 113", "break 0 lines 25"});
    const std::string bytes = readFile(raw);
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << "keyboard-only mode sends nothing to the terminal";
}

// With no terminal at all (a service, a pipeline under setsid) opening fails
// and the caller falls back to quiet mode.
TEST(NoTerminal, OpenFailsWithoutTouchingAnything) {
    const std::string output = run("setsid -w " + shellQuoted(CONSOLE_PROBE_PATH) + " </dev/null 2>&1 | cat");
    EXPECT_EQ(output, "open failed\n");
}

}  // namespace
}  // namespace kov
