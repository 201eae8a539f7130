// A run that is ended by a signal leaves everything whole: the WAV file holds
// every frame rendered so far under a header that says so, and unpacked
// files are gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "run_kov.h"

namespace kov::test {
namespace {

// 32 busy channels at the slowest speed and tempo for 128 orders: far longer
// than the 30 minutes a WAV file may take, and slow to render with
// interpolation, a reverb and a high rate, so a signal always arrives first.
std::vector<uint8_t> endlessSong() {
    ModSong song;
    song.signature = "32CH";
    song.samples.push_back({.name = "tone", .data = repeatWave(sineWave8(64), 16), .loopLength = 1024});
    song.orders.assign(128, 0);
    for (int c = 0; c < 32; ++c) song.cells.push_back({.row = 0, .channel = c, .note = 30 + c, .instrument = 1});
    song.cells.push_back({.row = 0, .channel = 0, .note = 30, .instrument = 1, .command = 0xF, .param = 0x1F});
    song.cells.push_back({.row = 0, .channel = 1, .note = 31, .instrument = 1, .command = 0xF, .param = 0x20});
    return modBuild(song);
}

// Runs kov under `timeout`, which sends the signal after the delay; returns
// the exit status of kov.
int runUntilSignal(const ScratchDir& dir, const std::string& signal, const std::string& arguments) {
    const std::string command =
        kovCommand(dir, arguments, "timeout -s " + signal + " --preserve-status 0.7") + " >/dev/null 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the data of the WAV file equals the start of an undisturbed render
// of the same song with the same options: that render streams through a pipe
// into cmp, which stops it after dataBytes bytes, so no second file of that
// size is written.
bool startsLikeAnUndisturbedRender(const ScratchDir& dir, const std::string& wav, const std::string& options,
                                   uint64_t dataBytes) {
    const std::string command = kovCommand(dir, options + " -x -r/dev/stdout endless.mod") +
                                " 2>/dev/null </dev/null | cmp -s -i 44 -n " + std::to_string(dataBytes) +
                                " - '" + wav + "'";
    return std::system(command.c_str()) == 0;
}

class SignalDuringWav : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWav, ::testing::Values("TERM", "INT", "HUP"));

TEST_P(SignalDuringWav, LeavesACompleteFileWithCorrectSizesAndEveryFrameRendered) {
    ScratchDir dir;
    writeBytes(dir, "endless.mod", endlessSong());
    const std::string options = "-q -s60 -f3";
    // The module was played, so the run counts as a success.
    EXPECT_EQ(runUntilSignal(dir, GetParam(), options + " -rout.wav endless.mod"), 0);
    const std::vector<uint8_t> file = readBytes(dir / "out.wav");
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(le32(file, 40), file.size() - 44) << "data size";
    EXPECT_EQ(le32(file, 4), file.size() - 8) << "RIFF size";
    EXPECT_EQ((file.size() - 44) % 4, 0u) << "whole frames";
    // How much is rendered before the signal depends on the machine's load;
    // that some was, and all of it intact, is what counts.
    EXPECT_GT(file.size(), 44u) << "sound was rendered before the signal";
    EXPECT_LT(file.size(), 44u + uint64_t(1800) * 60000 * 4) << "stopped by the signal, not the time limit";
    EXPECT_TRUE(startsLikeAnUndisturbedRender(dir, dir / "out.wav", options, file.size() - 44));
}

TEST(SignalDuringWav, UnpackedFilesAreDeleted) {
    ScratchDir dir;
    writeBytes(dir, "endless.mod", endlessSong());
    writeBytes(dir, "later.mod", endlessSong());
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && zip -q songs.zip endless.mod later.mod && rm *.mod").c_str()), 0);
    const std::string tempDir = dir / "tmp";
    std::filesystem::create_directory(tempDir);
    dir.write(".config/kov/KOV.INI", "[Unpack]\nTempDir=" + tempDir + "\n.zip=unzip -qq -o %a -d %t\n");
    EXPECT_EQ(runUntilSignal(dir, "TERM", "-q -s60 -f3 -rout.wav songs.zip"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tempDir));
    EXPECT_TRUE(std::filesystem::exists(dir / "songs.zip"));
}

}  // namespace
}  // namespace kov::test
