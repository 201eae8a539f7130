// The shell runner: exit codes, what the child gets, the banner, and the
// signals it leaves the player while the child runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/files.h"
#include "../support/scratch.h"
#include "app/process.h"
#include "console/console_state.h"
#include "console/frame_encode.h"

namespace kov::test {
namespace {

std::string writeScript(const ScratchDir& dir, const std::string& name, const std::string& body) {
    std::string path = dir.write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

struct ExitCase {
    const char* label;
    const char* command;
    int exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.label; }

class ShellExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ShellExitCode, IsTheChildsStatus) {
    EnvironmentGuard shell("SHELL", "/bin/sh");
    EXPECT_EQ(runShell(GetParam().command, false), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellExitCode,
    ::testing::Values(ExitCase{"Success", "exit 0", 0}, ExitCase{"QuitCode", "exit 68", 68},
                      ExitCase{"Terminated", "kill -TERM $$", 128 + SIGTERM},
                      ExitCase{"Killed", "kill -KILL $$", 128 + SIGKILL},
                      // The shell starts; it is the command it cannot find.
                      ExitCase{"MissingCommandPath", "/nonexistent/kov-program 2>/dev/null", 127},
                      ExitCase{"MissingCommandName", "kov-no-such-program-anywhere 2>/dev/null", 127}),
    [](const auto& info) { return std::string(info.param.label); });

// Whatever way the shell is missing, the answer is the same -1.
TEST(RunShell, ShellThatCannotStartGivesMinusOne) {
    ScratchDir dir;
    const std::string notExecutable = dir.write("plain-file", "exit 0\n");
    const std::string tooLong = "/bin/" + std::string(300, 's') + "h";
    for (const std::string& shell : {std::string("/nonexistent/shell"), dir.path(), notExecutable,
                                     std::string("kov-no-such-shell"), tooLong}) {
        EnvironmentGuard guard("SHELL", shell);
        EXPECT_EQ(runShell("exit 0", false), -1) << shell;
        EXPECT_EQ(runShell(nullptr, false), -1) << shell;
    }
}

TEST(RunShell, UnsetOrEmptyShellMeansBinSh) {
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EnvironmentGuard guard("SHELL", value);
        EXPECT_EQ(runShell("exit 5", false), 5);
    }
}

// The fake shell writes down what it was given: its arguments, its directory
// and a variable of the program's environment.
TEST(RunShell, ChildGetsShellDashCCommandOrNothingEnvironmentAndDirectory) {
    ScratchDir dir;
    const std::string record = dir / "record";
    const std::string shell = writeScript(
        dir, "fake-shell",
        "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; pwd; echo \"$KOV_TEST_VALUE\"; } > '" +
            record + "'\nexit 9\n");
    dir.makeDirectory("work");
    CurrentDirectoryGuard inside(dir / "work");
    EnvironmentGuard shellGuard("SHELL", shell);
    EnvironmentGuard value("KOV_TEST_VALUE", "from the player");
    const std::string where = std::filesystem::current_path().string();

    const struct {
        const char* command;
        std::string arguments;
    } cases[] = {{"echo a; exit 3", "2\n[-c]\n[echo a; exit 3]\n"}, {"", "0\n"}, {nullptr, "0\n"}};
    for (const auto& c : cases) {
        EXPECT_EQ(runShell(c.command, false), 9);
        EXPECT_EQ(readFile(record), c.arguments + where + "\nfrom the player\n")
            << (c.command ? c.command : "(null)");
    }
}

TEST(RunShell, PrintsTheBannerOnlyWhenAsked) {
    consoleResetState();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EnvironmentGuard shell("SHELL", "/bin/sh");
    EnvironmentGuard noColor("NO_COLOR", std::nullopt);
    char brightWhite[32];
    const std::string sgr(brightWhite, static_cast<size_t>(sgrForTextAttribute(15, brightWhite)));

    const struct {
        int terminal;
        bool banner;
        std::string expected;
    } cases[] = {
        {0, false, ""},
        {0, true, "Type exit to return to KOV\n"},
        {1, true, sgr + "Type exit to return to KOV\x1b[0m\n"},
    };
    for (const auto& c : cases) {
        TextOutputState& text = consoleState().text;
        text = TextOutputState{};
        text.stream = file;
        text.forcedTerminal = c.terminal;
        ASSERT_EQ(ftruncate(fileno(file), 0), 0);
        std::rewind(file);
        EXPECT_EQ(runShell("exit 0", c.banner), 0);
        std::rewind(file);
        std::string written;
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) written.append(buffer, n);
        EXPECT_EQ(written, c.expected) << "terminal " << c.terminal << " banner " << c.banner;
    }
    consoleResetState();
    std::fclose(file);
}

volatile sig_atomic_t signalsCaught = 0;
void countSignal(int) { signalsCaught = signalsCaught + 1; }

void setDisposition(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(signalNumber, &action, nullptr), 0);
}

void (*dispositionOf(int signalNumber))(int) {
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

// Ctrl+C and Ctrl+\ reach the whole foreground group: the player must
// survive them while the child runs, and have its own handlers back after.
// The child gets the default actions back, unless the player ignored the
// signals itself.
TEST(RunShell, IgnoresInterruptAndQuitWhileTheChildRunsThenRestoresThem) {
    EnvironmentGuard shell("SHELL", "/bin/sh");
    const struct {
        const char* label;
        void (*before)(int);
        int childInterrupted;  // exit code of a child that interrupts itself
    } cases[] = {
        {"caught", countSignal, 128 + SIGINT},
        {"ignored", SIG_IGN, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setDisposition(SIGINT, c.before);
        setDisposition(SIGQUIT, c.before);
        signalsCaught = 0;
        EXPECT_EQ(runShell("kill -INT $PPID; kill -QUIT $PPID; exit 4", false), 4);
        EXPECT_EQ(signalsCaught, 0);
        EXPECT_EQ(dispositionOf(SIGINT), c.before);
        EXPECT_EQ(dispositionOf(SIGQUIT), c.before);
        EXPECT_EQ(runShell("kill -INT $$; exit 7", false), c.childInterrupted);
        EXPECT_EQ(dispositionOf(SIGINT), c.before);

        // Back in force: the player's own handler sees the signal again.
        if (c.before == countSignal) {
            raise(SIGINT);
            EXPECT_EQ(signalsCaught, 1);
        }
    }
    setDisposition(SIGINT, SIG_DFL);
    setDisposition(SIGQUIT, SIG_DFL);
}

}  // namespace
}  // namespace kov::test
