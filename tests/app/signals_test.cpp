// A run that is ended by a signal leaves everything whole: a new WAV file
// holds every frame rendered so far under a header that says so, a file that
// stood at the target is never replaced by part of a render, unpacked files
// are gone, and the status says the run was broken off.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

// How long a render runs before the signal: long enough for a program built
// with sanitizers on a busy machine to have read its song and started
// writing (0.7 s was not always).
const std::string SIGNAL_DELAY = "1.5";

// Runs kov under `timeout`, which sends the signal after the delay; returns
// the exit status of kov. What it writes on standard error goes to errors.txt.
int runUntilSignal(const ScratchDir& dir, const std::string& signal, const std::string& arguments) {
    const std::string command = kovCommand(dir, arguments, "timeout -s " + signal + " --preserve-status " + SIGNAL_DELAY) +
                                " >/dev/null 2>errors.txt </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int signalNumber(const std::string& name) { return name == "TERM" ? 15 : name == "INT" ? 2 : 1; }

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
    // The render was not finished: the status says so, as a program the signal ended would.
    EXPECT_EQ(runUntilSignal(dir, GetParam(), options + " -rout.wav endless.mod"), 128 + signalNumber(GetParam()));
    EXPECT_NE(readFile(dir / "errors.txt")
                  .find("out.wav: writing interrupted by signal " + std::to_string(signalNumber(GetParam())) +
                        ", the sound written so far is kept\n"),
              std::string::npos)
        << readFile(dir / "errors.txt");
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
    EXPECT_EQ(runUntilSignal(dir, "TERM", "-q -s60 -f3 -rout.wav songs.zip"), 128 + 15);
    EXPECT_TRUE(std::filesystem::is_empty(tempDir));
    EXPECT_TRUE(std::filesystem::exists(dir / "songs.zip"));
}

// A file that stood at the target, alone or in the -r directory, stays
// byte for byte as it was, and no temporary file is left beside it.
struct KeptCase {
    const char* label;
    const char* target;  // the -r argument
    const char* file;    // the file written for endless.mod
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.label; }

class SignalDuringWavOverAFile : public ::testing::TestWithParam<KeptCase> {};

INSTANTIATE_TEST_SUITE_P(Targets, SignalDuringWavOverAFile,
                         ::testing::Values(KeptCase{"File", "out.wav", "out.wav"},
                                           KeptCase{"Directory", "out", "out/endless.wav"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(SignalDuringWavOverAFile, KeepsTheOldFileWhole) {
    ScratchDir dir;
    writeBytes(dir, "endless.mod", endlessSong());
    dir.makeDirectory("out");
    std::vector<uint8_t> old(44 + 4000, 7);
    std::memcpy(old.data(), "RIFF\0\0\0\0WAVE", 12);
    writeBytes(dir, GetParam().file, old);
    dir.write(".kov-test-asound.conf", "");
    const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(dir.path()), {}) +
               std::distance(std::filesystem::directory_iterator(dir / "out"), {});
    };
    const auto before = entries();

    EXPECT_EQ(runUntilSignal(dir, "TERM", std::string("-q -s60 -f3 -r") + GetParam().target + " endless.mod"),
              128 + 15);
    EXPECT_EQ(readBytes(dir / GetParam().file), old);
    EXPECT_NE(readFile(dir / "errors.txt")
                  .find(std::string(GetParam().file) + ": writing interrupted by signal 15, the old file was kept\n"),
              std::string::npos)
        << readFile(dir / "errors.txt");
    EXPECT_EQ(entries(), before + 1) << "only errors.txt is new";
}

// In a directory the part written is kept under the module's name, as for a single file.
TEST(SignalDuringWav, ANewFileInTheDirectoryKeepsThePartWritten) {
    ScratchDir dir;
    writeBytes(dir, "endless.mod", endlessSong());
    dir.makeDirectory("out");
    EXPECT_EQ(runUntilSignal(dir, "HUP", "-q -s60 -f3 -rout endless.mod"), 128 + 1);
    const std::vector<uint8_t> file = readBytes(dir / "out/endless.wav");
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(le32(file, 40), file.size() - 44) << "data size";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 1) << "a temporary file was left";
}

// Into a pipe what went out stays out; the status still says the render was broken off.
TEST(SignalDuringWav, AStreamEndsWithTheSignalsStatus) {
    ScratchDir dir;
    writeBytes(dir, "endless.mod", endlessSong());
    const std::string command = "(" + kovCommand(dir, "-q -s60 -f3 -r- endless.mod", "timeout -s INT --preserve-status " + SIGNAL_DELAY) +
                                " 2>errors.txt </dev/null; echo $? >status.txt) | cat >'" + dir.path() + "/stream.wav'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(dir / "status.txt"), std::to_string(128 + 2) + "\n");
    EXPECT_NE(readFile(dir / "errors.txt").find("standard output: writing interrupted by signal 2"), std::string::npos)
        << readFile(dir / "errors.txt");
    EXPECT_GT(readBytes(dir / "stream.wav").size(), 44u);
}

// A signal to the player while an unpacker runs (as `kill PID` sends it)
// ends the unpacker, everything it started, and the run, at once; its
// private directory goes too.
class SignalDuringUnpacker : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringUnpacker, ::testing::Values(SIGTERM, SIGHUP));

TEST_P(SignalDuringUnpacker, EndsTheUnpackerAndTheRunAndCleansUp) {
    ScratchDir dir;
    writeBytes(dir, "endless.mod", endlessSong());
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && zip -q songs.zip endless.mod && rm endless.mod").c_str()), 0);
    const std::string tempDir = dir / "tmp";
    std::filesystem::create_directory(tempDir);
    // The unpacker writes down its child's process id, its own and the
    // player's (its parent is the shell that runs the command), then waits
    // for the child: both must go.
    const std::string pidFile = dir / "unpacker.pid";
    dir.write("slow.sh", "sleep 120 & echo $! $$ $(ps -o ppid= -p $PPID) > '" + pidFile + ".new'; mv '" + pidFile +
                             ".new' '" + pidFile + "'\nwait\nunzip -qq -o \"$1\" -d \"$2\"\n");
    std::filesystem::create_directories(dir / ".config/kov");
    dir.write(".config/kov/KOV.INI", "[Unpack]\nTempDir=" + tempDir + "\n.zip=sh " + (dir / "slow.sh") + " %a %t\n");
    // The watchdog kills a run that waits for the unpacker.
    const std::string command =
        kovCommand(dir, "-q -rout.wav songs.zip", "timeout -s KILL 60") + " >/dev/null 2>&1 </dev/null";
    int status = -1;
    std::thread runner([&] { status = std::system(command.c_str()); });
    int child = 0, unpacker = 0, player = 0;
    for (int i = 0; i < 600 && !(std::ifstream(pidFile) >> child >> unpacker >> player); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (player > 0) kill(player, GetParam());
    runner.join();  // the watchdog ends a run that waits
    ASSERT_GT(player, 0) << "the unpacker ran";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "ended in order, nothing played";
    EXPECT_TRUE(std::filesystem::is_empty(tempDir));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
    // An ended process may stay a zombie until whoever inherited it reaps it.
    const auto gone = [](int pid) {
        const auto ended = [pid] {
            std::string stat;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
            const size_t close = stat.rfind(')');
            return stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0);
        };
        for (int i = 0; i < 300 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ended();
    };
    EXPECT_TRUE(gone(unpacker)) << "the unpacker is gone";
    EXPECT_TRUE(gone(child)) << "the unpacker's own child is gone";
}

}  // namespace
}  // namespace kov::test
