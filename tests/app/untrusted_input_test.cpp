// What a downloaded folder can hold and the program still does nothing that
// the user did not ask for: a configuration file of its own, files named like
// options, FIFOs and devices where modules are expected, files the user may
// not read. Each case runs the program itself under a watchdog that kills it,
// so a hang fails the test instead of holding the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "module/load.h"
#include "run_kov.h"

namespace kov::test {
namespace {

// Far beyond what any of these runs needs; only a hang reaches it. KILL,
// since a program blocked in open does not answer TERM.
const std::string WATCHDOG = "timeout -s KILL 60";
constexpr int KILLED_BY_WATCHDOG = 128 + 9;

// A MOD of four rows at speed 1: a few hundredths of a second.
std::vector<uint8_t> shortMod() {
    ModSong song;
    song.title = "short";
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8), .loopLength = 256});
    song.orders = {0};
    song.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1},
                  {.row = 0, .channel = 1, .command = 0xF, .param = 1},
                  {.row = 3, .channel = 1, .command = 0xD, .param = 0}};
    return modBuild(song);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void makeFifo(const ScratchDir& dir, const std::string& name) {
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0644), 0) << name;
}

// --- A configuration file in the current directory -------------------------

TEST(UntrustedFolder, ItsConfigurationFileIsNeverRead) {
    ScratchDir dir;
    writeBytes(dir, "short.mod", shortMod());
    dir.write("kov.ini", "[StartUp]\nCmdLine=\"-wtouch PWNED\"\n");
    const ProgramRun run = runKov(dir, "-l short.mod", WATCHDOG);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "PWNED"));
}

// --- File names that look like options -------------------------------------

struct OptionNameCase {
    const char* label;
    const char* arguments;  // given to the shell, which expands the `*`
    int exitCode;
    const char* expected;  // a line of the output; empty: none needed
};

void PrintTo(const OptionNameCase& c, std::ostream* os) { *os << c.label; }

class FileNamedLikeAnOption : public ::testing::TestWithParam<OptionNameCase> {};

TEST_P(FileNamedLikeAnOption, NeverActsAsOne) {
    const OptionNameCase& c = GetParam();
    ScratchDir dir;
    writeBytes(dir, "short.mod", shortMod());
    dir.write("-wtouch PWNED", "");
    const ProgramRun run = runKov(dir, c.arguments, WATCHDOG);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, c.expected)) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "PWNED"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileNamedLikeAnOption,
    ::testing::Values(
        OptionNameCase{"IsRefusedAndNothingPlays", "-l *", 1,
                       "-wtouch PWNED: a file of this name exists; put -- before file names, or write ./-wtouch "
                       "PWNED\n"},
        OptionNameCase{"AfterDoubleDashIsAFile", "-l -- *", 0, "-wtouch PWNED: Invalid file size\n"},
        OptionNameCase{"WithItsDirectoryIsAFile", "-l ./*", 0, "./-wtouch PWNED: Invalid file size\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- FIFOs, devices and sockets where files are expected -------------------

struct SpecialFileCase {
    const char* label;
    const char* arguments;
    int exitCode;
    const char* expected;  // a line of the output
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) { *os << c.label; }

class SpecialFile : public ::testing::TestWithParam<SpecialFileCase> {};

// The folder holds short.mod, the FIFOs pipe.mod, sub/pipe.mod and pipe.lst,
// and a list naming the FIFO. Nothing ever writes to a FIFO: opening one for
// reading waits for a writer, for ever.
TEST_P(SpecialFile, IsRefusedWithoutWaiting) {
    const SpecialFileCase& c = GetParam();
    ScratchDir dir;
    writeBytes(dir, "short.mod", shortMod());
    dir.makeDirectory("sub");
    writeBytes(dir, "sub/short.mod", shortMod());
    makeFifo(dir, "pipe.mod");
    makeFifo(dir, "sub/pipe.mod");
    makeFifo(dir, "pipe.lst");
    dir.write("names.lst", "pipe.mod\nshort.mod\n");
    const ProgramRun run = runKov(dir, c.arguments, WATCHDOG);
    ASSERT_NE(run.exitCode, KILLED_BY_WATCHDOG) << "the program hung: " << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, c.expected)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialFile,
    ::testing::Values(SpecialFileCase{"FifoNamed", "-l pipe.mod", 1, "pipe.mod: Not a regular file\n"},
                      SpecialFileCase{"FifoNamedWithoutExtension", "-l pipe", 1, "pipe.mod: Not a regular file\n"},
                      SpecialFileCase{"FifoInADirectory", "-rout.wav sub", 0, "sub/pipe.mod: Not a regular file\n"},
                      SpecialFileCase{"FifoFoundByAPattern", "-rout.wav '*.mod'", 0,
                                      "pipe.mod: Not a regular file\n"},
                      SpecialFileCase{"FifoInAList", "-rout.wav @names.lst", 0, "pipe.mod: Not a regular file\n"},
                      SpecialFileCase{"FifoAsTheList", "-l @pipe.lst", 1, "pipe.lst: Not a regular file\n"},
                      SpecialFileCase{"Device", "-l /dev/zero", 1, "/dev/zero: Not a regular file\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// The loader itself never waits on a FIFO either, whoever put it in the
// playlist (an unpacker's output, a file replaced after it was listed). It
// runs in a child that an alarm ends should it hang.
TEST(SpecialFileLoad, TheLoaderDoesNotWaitOnAFifo) {
    ScratchDir dir;
    makeFifo(dir, "pipe.mod");
    const std::string path = dir / "pipe.mod";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        alarm(60);
        char message[256] = "";
        Module* module = loadModule(path.c_str(), message, sizeof message);
        const ssize_t written = write(out[1], message, std::strlen(message));
        _exit(module == nullptr && written >= 0 ? 0 : 1);
    }
    close(out[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the loader hung on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(message, "Not a regular file");
}

// A list from a pipe, by the name of standard input, is still read.
TEST(SpecialFileList, StandardInputByNameIsStillAList) {
    ScratchDir dir;
    writeBytes(dir, "short.mod", shortMod());
    const CommandResult run = runCommand("printf 'short.mod\\n' | { " +
                                         kovCommand(dir, "-rout.wav @/dev/stdin", WATCHDOG) + "; } 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "Writing short.mod ...\n")) << run.output;
}

// --- Files the user may not read: the system's reason is given -------------

// Runs the program as an ordinary user: as root every permission test would
// pass for the wrong reason (root reads everything).
std::string unprivilegedWrapper() {
    if (geteuid() != 0) return WATCHDOG;
    return WATCHDOG + " setpriv --reuid=65534 --regid=65534 --clear-groups";
}

struct ReasonCase {
    const char* label;
    const char* arguments;
    const char* expected;  // a line of the output
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.label; }

class UnreadableFile : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(UnreadableFile, IsReportedWithTheSystemsReason) {
    const ReasonCase& c = GetParam();
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod());
    dir.write("songs.lst", "song.mod\n");
    dir.makeDirectory("locked");
    dir.makeDirectory("closed");
    writeBytes(dir, "locked/song.mod", shortMod());
    writeBytes(dir, "closed/song.mod", shortMod());
    ASSERT_EQ(chmod((dir / "song.mod").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "songs.lst").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0333), 0);  // may be searched, not read
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);     // may not even be searched
    const std::string wrapper = unprivilegedWrapper();
    const std::string inDir = "cd " + shellQuoted(dir.path()) + " && " + wrapper;
    // The test means something only when these files are out of reach.
    const bool canRun = runCommand(inDir + " true").status == 0;
    const bool outOfReach = runCommand(inDir + " cat song.mod >/dev/null 2>&1").status != 0;
    if (canRun && outOfReach) {
        const ProgramRun run = runKov(dir, c.arguments, wrapper);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(contains(run.output, c.expected)) << run.output;
    }
    for (const char* name : {"song.mod", "songs.lst", "locked", "closed"})
        chmod((dir / name).c_str(), 0755);  // so that the scratch directory can go
    if (!canRun || !outOfReach) GTEST_SKIP() << "no user here for whom the files are out of reach";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableFile,
    ::testing::Values(ReasonCase{"Module", "-l song.mod", "song.mod: Could not open file (Permission denied)\n"},
                      ReasonCase{"List", "-l @songs.lst", "songs.lst: List file not found (Permission denied)\n"},
                      ReasonCase{"Directory", "-l locked", "locked: No modules in this directory (Permission denied)\n"},
                      ReasonCase{"Pattern", "-l 'locked/*.mod'", "locked/*.mod: No files match (Permission denied)\n"},
                      ReasonCase{"FileInAnUnsearchableDirectory", "-l closed/song.mod",
                                 "closed/song.mod: File not found (Permission denied)\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kov::test
