// The program itself, run as a user runs it.
#include <gtest/gtest.h>

#include <string>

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

TEST(ProgramQuiet, PrintsNothingWhenThereIsNothingToPlay) {
    ScratchDir dir;
    ProgramRun run = runKov(dir, "-x nothing");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace kov::test
