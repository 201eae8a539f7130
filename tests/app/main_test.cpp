// The program itself, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "../support/scratch.h"
#include "base/version.h"

namespace kov::testing {
namespace {

struct ProgramRun {
    int exitCode;
    std::string output;
};

ProgramRun runKov(const ScratchDir& dir, const std::string& arguments) {
    std::string command = "cd '" + dir.path() + "' && env -u KOV -u XDG_CONFIG_HOME HOME='" +
                          dir.path() + "' " KOV_BINARY_DIR "/kov " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct ProgramCase {
    const char* label;
    const char* arguments;
    int exitCode;
    const char* expected;  // a line the output holds
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.label; }

class Program : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Program, EndsAfterStartUpWithTheRightCode) {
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
        ProgramCase{"NoPlaybackYet", "SONG", 1, "Playback is not available in this build"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProgramQuiet, PrintsNothingWhenThereIsNothingToPlay) {
    ScratchDir dir;
    ProgramRun run = runKov(dir, "-x nothing");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace kov::testing
