// kov-songpath run as a program on songs written by the MOD builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/command.h"
#include "../support/scratch.h"
#include "builders/mod_builder.h"
#include "builders/waveforms.h"

namespace kov {
namespace {

using kov::test::runCommand;
using kov::test::shellQuoted;

std::string writeSong(const kov::test::ScratchDir& dir, const char* name, ModSong song) {
    song.samples.push_back({.name = "saw", .data = sawWave8(2000), .loopLength = 2000});
    const std::vector<uint8_t> image = modBuild(song);
    return dir.write(name, std::string(image.begin(), image.end()));
}

kov::test::CommandResult runSongpath(const std::string& arguments) {
    return runCommand(shellQuoted(KOV_SONGPATH) + " " + arguments + " 2>&1");
}

// Speed 3 at tempo 125: every row lasts 60 ms. Order 0 jumps to order 1,
// whose second row jumps back to order 0.
TEST(Songpath, PrintsEveryRowPlayedAndWhyTheSongEnded) {
    kov::test::ScratchDir dir;
    ModSong song;
    song.orders = {0, 1};
    song.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xF, .param = 3},
                  {.row = 1, .channel = 1, .command = 0xB, .param = 1},
                  {.pattern = 1, .row = 1, .channel = 2, .command = 0xB, .param = 0}};
    const std::string path = writeSong(dir, "jumps.mod", song);
    const kov::test::CommandResult run = runSongpath(shellQuoted(path));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, path +
                              "\n  format MOD, 4 channels\n"
                              "  order pattern   row speed tempo       time\n"
                              "      0       0     0     3   125      0.000\n"
                              "      0       0     1     3   125      0.060\n"
                              "      1       1     0     3   125      0.120\n"
                              "      1       1     1     3   125      0.180\n"
                              "  end: came back to order 0, row 0, played already\n"
                              "  4 rows, 0:00.240 (0.240 s)\n");
}

// F40 is tempo 64 (6 ticks of 39 ms) or, with -e, speed 64 (64 ticks of
// 20 ms); the break on row 1 runs past the only order back to row 0.
TEST(Songpath, SummaryLinesFollowTheSpeedOption) {
    kov::test::ScratchDir dir;
    ModSong song;
    song.orders = {0};
    song.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xF, .param = 0x40},
                  {.row = 1, .channel = 0, .command = 0xD, .param = 0}};
    const std::string path = writeSong(dir, "tempo.mod", song);
    const std::string reason = "ran past the last order to the restart position, order 0, row 0, played already";
    const kov::test::CommandResult tempos = runSongpath("--summary " + shellQuoted(path));
    EXPECT_EQ(tempos.status, 0);
    EXPECT_EQ(tempos.output, "0.469\t2\ttempos\t" + path + "\t" + reason + "\n");
    const kov::test::CommandResult speeds = runSongpath("-e --summary " + shellQuoted(path));
    EXPECT_EQ(speeds.output, "2.560\t2\tspeeds\t" + path + "\t" + reason + "\n");
    const kov::test::CommandResult limited = runSongpath("-e --summary --limit 1 " + shellQuoted(path));
    EXPECT_EQ(limited.output, "1.000\t1\tspeeds\t" + path + "\tstill playing at the 1-second limit\n");
}

// Speed 31, then Fxx 20 on row 1 of four orders: over 10 minutes read as
// tempo 32, under 3 read as speed 32, so the song is taken as written for a
// tracker without tempos unless --tempos says otherwise.
TEST(Songpath, SaysWhenSpeedCommandsAreReadAsSpeeds) {
    kov::test::ScratchDir dir;
    ModSong song;
    song.orders = {0, 0, 0, 0};
    song.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xF, .param = 31},
                  {.row = 1, .channel = 0, .command = 0xF, .param = 0x20}};
    const std::string path = writeSong(dir, "speeds.mod", song);
    const kov::test::CommandResult usual = runSongpath(shellQuoted(path));
    EXPECT_NE(usual.output.find("\n  format MOD, 4 channels, speed commands of 32 and more read as speeds"),
              std::string::npos)
        << usual.output;
    EXPECT_NE(usual.output.find("\n      0       0     1    32   125      0.620\n"), std::string::npos);
    const kov::test::CommandResult tempos = runSongpath("--tempos --summary " + shellQuoted(path));
    EXPECT_EQ(tempos.output.substr(0, 18), "618.198\t256\ttempos");
}

TEST(Songpath, ReportsFilesThatDoNotLoadAndGoesOn) {
    kov::test::ScratchDir dir;
    ModSong song;
    song.orders = {0};
    const std::string path = writeSong(dir, "plain.mod", song);
    const std::string missing = dir / "missing.mod";
    const kov::test::CommandResult run = runSongpath("--summary " + shellQuoted(missing) + " " + shellQuoted(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, missing + ": Could not open file (No such file or directory)\n7.680\t64\ttempos\t" + path +
                              "\tran past the last order to the restart position, order 0, row 0, played already\n");
    for (const char* arguments : {"", "--limit x plain.mod", "--bogus plain.mod"}) {
        const kov::test::CommandResult usage = runSongpath(arguments);
        EXPECT_EQ(usage.status, 1) << arguments;
        EXPECT_NE(usage.output.find("kov-songpath"), std::string::npos) << arguments;
    }
}

}  // namespace
}  // namespace kov
