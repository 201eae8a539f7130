// A real terminal for tests: each test gets a tmux server of its own (a
// private socket named after the test, removed afterwards), and reads back
// what the pane shows, text and colours, and tmux's mode flags.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "files.h"

namespace kov::test {

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Polls until the condition holds, for at most ten seconds (or as many as given).
inline bool waitFor(const std::function<bool()>& condition, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return condition();
}

// One character of the pane with its colours (ANSI numbers, -1 for the
// terminal's default).
struct ScreenCell {
    std::string text;
    int fg = -1;
    int bg = -1;
    bool operator==(const ScreenCell&) const = default;
};

// `capture-pane -p -e` output as rows of cells: the SGR state is carried
// along, one cell per (UTF-8) character.
inline std::vector<std::vector<ScreenCell>> parseCapture(const std::string& captured) {
    std::vector<std::vector<ScreenCell>> rows;
    int fg = -1, bg = -1;
    for (const std::string& line : splitLines(captured)) {
        std::vector<ScreenCell> row;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                const size_t end = line.find('m', i);
                std::vector<int> numbers;
                std::stringstream body(line.substr(i + 2, end - i - 2));
                for (std::string part; std::getline(body, part, ';');) numbers.push_back(part.empty() ? 0 : std::stoi(part));
                if (numbers.empty()) numbers.push_back(0);
                for (size_t k = 0; k < numbers.size(); ++k) {
                    const int n = numbers[k];
                    if (n == 0) fg = bg = -1;
                    else if (n >= 30 && n <= 37) fg = n - 30;
                    else if (n >= 90 && n <= 97) fg = n - 90 + 8;
                    else if (n == 39) fg = -1;
                    else if (n >= 40 && n <= 47) bg = n - 40;
                    else if (n >= 100 && n <= 107) bg = n - 100 + 8;
                    else if (n == 49) bg = -1;
                    else if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
                        (n == 38 ? fg : bg) = numbers[k + 2];
                        k += 2;
                    }
                }
                i = end + 1;
                continue;
            }
            const unsigned char lead = static_cast<unsigned char>(line[i]);
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            row.push_back(ScreenCell{line.substr(i, length), fg, bg});
            i += length;
        }
        rows.push_back(row);
    }
    return rows;
}

// The fixture: `tmux(arguments)` talks to this test's own server.
class TmuxTest : public ::testing::Test {
protected:
    explicit TmuxTest(std::string socketPrefix) : prefix(std::move(socketPrefix)) {}

    void SetUp() override {
        ASSERT_EQ(std::system("command -v tmux >/dev/null 2>&1"), 0)
            << "tmux is needed for the terminal tests (scripts/bootstrap installs it)";
        socket = prefix + "-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : socket)
            if (c == '/') c = '-';  // parameterised names carry a slash
    }
    void TearDown() override { tmux("kill-server"); }

    std::string tmux(const std::string& arguments) {
        return run("tmux -u -L " + shellQuoted(socket) + " -f /dev/null " + arguments + " 2>/dev/null");
    }
    std::string plain() { return tmux("capture-pane -p"); }
    std::string coloured() { return tmux("capture-pane -p -e -N"); }
    std::string flag(const std::string& name) {
        std::string value = tmux("display-message -p " + shellQuoted("#{" + name + "}"));
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    std::string socket;

private:
    std::string prefix;
};

}  // namespace kov::test
