// -v / --info: the songs' lengths, read without playing, for a folder of
// songs whose lengths follow from how they are built (rows x speed x 2.5 /
// tempo seconds; in a MOD the first tick keeps the 20 ms of tempo 125, since
// the Amiga tracker's timer takes a new tempo once the tick that set it has run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "run_kov.h"

namespace kov::test {
namespace {

// rows rows of one pattern at speed and tempo, set on the first row; the
// song ends when it comes back to its start.
std::vector<uint8_t> modOfRows(const std::string& title, int rows, int speed, int tempo) {
    ModSong song;
    song.title = title;
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8), .loopLength = 256});
    song.orders = {0};
    song.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xF, .param = speed});
    song.cells.push_back({.row = 0, .channel = 1, .command = 0xF, .param = tempo});
    if (rows < 64) song.cells.push_back({.row = rows - 1, .channel = 2, .command = 0xD, .param = 0});
    return modBuild(song);
}

std::vector<uint8_t> s3mAt(const std::string& title, int speed, int tempo) {
    S3mSong song;
    song.title = title;
    song.initialSpeed = speed;
    song.initialTempo = tempo;
    song.orders = {0, 255};
    song.patternCount = 1;
    return s3mBuild(song);
}

class InfoListing : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(dir, "a.mod", modOfRows("Steady", 64, 6, 125));      // 64 x 6 x 2.5 / 125 = 7.68 s
        writeBytes(dir, "b.s3m", s3mAt("Quick", 3, 150));               // 64 x 3 x 2.5 / 150 = 3.2 s
        writeBytes(dir, "c.mod", modOfRows("Short pattern", 16, 12, 100));  // 4.8 s - 25 ms + 20 ms
        writeBytes(dir, "d.mod", modOfRows("Slow", 64, 31, 32));        // 155 s - 78.125 ms + 20 ms
    }
    ScratchDir dir;
};

constexpr const char* LISTING =
    "  0:07.680  MOD   4 ch  Steady                        a.mod\n"
    "  0:03.200  S3M   4 ch  Quick                         b.s3m\n"
    "  0:04.795  MOD   4 ch  Short pattern                 c.mod\n"
    "  2:34.942  MOD   4 ch  Slow                          d.mod\n"
    "  2:50.617  total of 4 songs\n";

TEST_F(InfoListing, ListsEachSongsLengthAndTheTotalInPlaylistOrder) {
    const std::string command = kovCommand(dir, "-v a.mod b.s3m c.mod d.mod") + " </dev/null >'" + (dir / "out") +
                                "' 2>'" + (dir / "err") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "out"), LISTING);
    EXPECT_EQ(readFile(dir / "err"), "");
}

// The long spelling, and the playlist order kept whatever order the workers finish in.
TEST_F(InfoListing, LongSpellingListsTheSameInTheGivenOrder) {
    ProgramRun run = runKov(dir, "--info d.mod a.mod");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output,
              "  2:34.942  MOD   4 ch  Slow                          d.mod\n"
              "  0:07.680  MOD   4 ch  Steady                        a.mod\n"
              "  2:42.622  total of 2 songs\n");
}

// A file that does not load is left out of the list and reported; the exit
// code says not every file loaded.
TEST_F(InfoListing, ABadFileIsReportedAndTheExitCodeIsOne) {
    dir.write("bad.mod", "not a module at all, far too short");
    const std::string command = kovCommand(dir, "-v a.mod bad.mod missing.mod") + " </dev/null >'" + (dir / "out") +
                                "' 2>'" + (dir / "err") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(dir / "out"),
              "  0:07.680  MOD   4 ch  Steady                        a.mod\n"
              "  0:07.680  total of 1 song\n");
    const std::string errors = readFile(dir / "err");
    EXPECT_NE(errors.find("missing.mod: File not found\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("bad.mod: "), std::string::npos) << errors;
}

// Nothing is played: no WAV file is written even when one is asked for.
TEST_F(InfoListing, PlaysNothing) {
    ProgramRun run = runKov(dir, "-v -rout.wav a.mod");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

// A file that holds several songs lists each, numbered beside the title, as
// the player plays them: two songs of one pattern each, the second cut to
// 16 rows by a break (16 x 3 x 2.5 / 150 = 0.8 s).
TEST_F(InfoListing, EachSongOfAFileIsListedWithItsNumber) {
    S3mSong song;
    song.title = "Two";
    song.initialSpeed = 3;
    song.initialTempo = 150;
    song.orders = {0, 255, 1, 255};
    song.patternCount = 2;
    song.events.push_back({.pattern = 1, .row = 15, .channel = 0, .command = s3mCommand('C'), .info = 0});
    writeBytes(dir, "two.s3m", s3mBuild(song));
    ProgramRun run = runKov(dir, "-v two.s3m a.mod");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output,
              "  0:03.200  S3M   4 ch  Two 1/2                       two.s3m\n"
              "  0:00.800  S3M   4 ch  Two 2/2                       two.s3m\n"
              "  0:07.680  MOD   4 ch  Steady                        a.mod\n"
              "  0:11.680  total of 3 songs\n");
}

}  // namespace
}  // namespace kov::test
