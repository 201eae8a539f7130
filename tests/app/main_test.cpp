// The program itself, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_kov.h"
#include "base/version.h"

namespace kov::test {
namespace {

struct ProgramCase {
    const char* label;
    const char* arguments;
    int exitCode;
    const char* expected;  // a line the output holds
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.label; }

class Program : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Program, EndsWithTheRightCode) {
    ScratchDir dir;
    dir.write("song.mod");
    ProgramRun run = runKov(dir, GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.output;
    EXPECT_NE(run.output.find(GetParam().expected), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Program,
    ::testing::Values(
        ProgramCase{"Version", "--version", 0, KOV_BANNER},
        ProgramCase{"Help", "-h song", 0, "Command line options"},
        ProgramCase{"LongHelp", "--help", 0, "-rfile"},
        ProgramCase{"NothingGiven", "", 1, "KOV -h for help on options"},
        ProgramCase{"MissingFile", "-k nothing.mod", 1, "-k: Unknown option\nnothing.mod: File not found\n"},
        ProgramCase{"UnplayableFile", "-rout.wav SONG", 1, "song.mod: Unknown module format\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// The help lists only devices that open; the numbers of -c count those alone.
TEST(ProgramHelp, ListsOnlyDevicesThatOpen) {
    ScratchDir dir;
    dir.write(".kov-test-asound.conf",
              "pcm.kov_broken { type plug slave.pcm \"kov_nowhere\"\n"
              "  hint { show on description \"Broken device\" } }\n"
              "pcm.kov_quiet { type null\n"
              "  hint { show on description \"Quiet device\" } }\n");
    ProgramRun run = runKov(dir, "-h");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Broken device"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n     -c1   kov_quiet  Quiet device\n"), std::string::npos) << run.output;
}

// Run from cron or a service (no terminal, output to files), the problems
// still reach the user, on standard error, and the exit code says nothing played.
TEST(ProgramWithoutTerminal, ReportsEveryProblemOnStandardError) {
    ScratchDir dir;
    dir.write("empty.mod", "");
    const std::string command =
        kovCommand(dir, "-l empty.mod missing.mod") + " </dev/null >'" + (dir / "out.log") + "' 2>'" + (dir / "err.log") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> err = readBytes(dir / "err.log");
    const std::vector<uint8_t> out = readBytes(dir / "out.log");
    const std::string errors(err.begin(), err.end());
    EXPECT_NE(errors.find("missing.mod: File not found\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("empty.mod: Invalid file size\n"), std::string::npos) << errors;
    EXPECT_EQ(std::string(out.begin(), out.end()), "");
}

// -x hides the screens (here the usage screen), never the problems, which
// go to standard error.
TEST(ProgramQuiet, ShowsTheProblemsOnStandardErrorButNoScreen) {
    ScratchDir dir;
    const std::string command = kovCommand(dir, "-x missing.mod") + " </dev/null >'" + (dir / "out.log") +
                                "' 2>'" + (dir / "err.log") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(dir / "err.log"), "missing.mod: File not found\n");
    EXPECT_EQ(readFile(dir / "out.log"), "");
}

// More problems than the log holds: every line shown is whole, and the last
// one counts those left out.
TEST(ProgramWithManyProblems, EndsTheLogWithTheCountOfTheOthers) {
    ScratchDir dir;
    std::string list;
    for (int i = 1; i <= 2000; ++i) list += "n" + std::to_string(i) + ".mod\n";
    dir.write("m.lst", list);
    ProgramRun run = runKov(dir, "@m.lst");
    EXPECT_EQ(run.exitCode, 1);
    const size_t first = run.output.find("n1.mod: File not found\n");
    ASSERT_NE(first, std::string::npos) << run.output;
    std::istringstream lines(run.output.substr(first));
    std::string line;
    int kept = 0;
    while (std::getline(lines, line) && line.rfind("... and ", 0) != 0) {
        ++kept;
        EXPECT_EQ(line, "n" + std::to_string(kept) + ".mod: File not found");
    }
    EXPECT_EQ(line, "... and " + std::to_string(2000 - kept) + " more problems");
    EXPECT_GT(kept, 100);
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

}  // namespace
}  // namespace kov::test
