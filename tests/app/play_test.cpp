// Playing end to end with the program itself: songs written by the builders
// into scratch files, played into WAV files or silently in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builders/amf_builder.h"
#include "builders/f669_builder.h"
#include "builders/far_builder.h"
#include "builders/mod_builder.h"
#include "builders/mtm_builder.h"
#include "builders/s3m_builder.h"
#include "builders/stm_builder.h"
#include "builders/waveforms.h"
#include "config/settings.h"
#include "mixer/mixer.h"
#include "module/load.h"
#include "run_kov.h"

namespace kov::test {
namespace {

// The PCM data of a WAV file whose header tells its true sizes.
std::vector<uint8_t> wavData(const std::string& path) {
    const std::vector<uint8_t> file = readBytes(path);
    if (file.size() < 44) {
        ADD_FAILURE() << path << " is not a WAV file";
        return {};
    }
    EXPECT_EQ(le32(file, 40), file.size() - 44) << "data size field";
    EXPECT_EQ(le32(file, 4), file.size() - 8) << "RIFF size field";
    return std::vector<uint8_t>(file.begin() + 44, file.end());
}

std::vector<int8_t> loopedSine() { return repeatWave(sineWave8(32), 8); }

// A MOD of rows rows at the given speed that ends with a pattern break.
std::vector<uint8_t> shortMod(int rows, int speed) {
    ModSong song;
    song.title = "short";
    song.samples.push_back({.name = "sine", .data = loopedSine(), .loopLength = 256});
    song.orders = {0};
    song.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1},
                  {.row = 0, .channel = 1, .command = 0xF, .param = speed},
                  {.row = rows - 1, .channel = 1, .command = 0xD, .param = 0}};
    return modBuild(song);
}

TEST(PlayEndToEnd, DemoSongToWavIsTheRenderOfTheWholeSongAndNothingMore) {
    ScratchDir dir;
    const std::string demo = std::string(KOV_SOURCE_DIR) + "/examples/demo.mod";
    const ProgramRun run = runKov(dir, "-rdemo.wav '" + demo + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Writing demo.mod ...\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Thank you for using"), std::string::npos) << run.output;
    const std::vector<uint8_t> data = wavData(dir / "demo.wav");

    // Five patterns of 64 rows at speed 6, then 16 rows at speed 6, 4 at 7, 4
    // at 8 and 8 at 10 before the break that ends the song; 882 frames a tick.
    const size_t ticks = 5 * 64 * 6 + 16 * 6 + 4 * 7 + 4 * 8 + 8 * 10;
    const size_t frames = ticks * 882;
    ASSERT_EQ(data.size(), frames * 4);

    // The same song rendered here with the settings the program starts with.
    Settings settings;
    setDefaults(&settings);
    char message[256] = "";
    ModulePtr module(loadModule(demo.c_str(), message, sizeof message));
    ASSERT_TRUE(module) << message;
    auto player = std::make_unique<Player>();
    ASSERT_EQ(playerInit(player.get(), module.get(), 44100, 1), 0);
    playerApplyPanning(player.get(), 63);
    Mixer mixer;
    ASSERT_EQ(mixerInit(&mixer, {.sampleRate = 44100,
                                 .stereo = 1,
                                 .bits = 16,
                                 .interpolate = settings.quality,
                                 .amplify = settings.amplify,
                                 .effect = &settings.effects[settings.defaultEffect]}),
              0);
    std::vector<uint8_t> expected(frames * 4);
    mixerRender(&mixer, player.get(), expected.data(), int(frames - 882));
    EXPECT_FALSE(player->songLooped) << "the song ended before its last tick";
    mixerRender(&mixer, player.get(), expected.data() + (frames - 882) * 4, 882);
    EXPECT_TRUE(player->songLooped) << "the song goes on after the file's end";
    mixerFree(&mixer);
    playerFree(player.get());
    EXPECT_TRUE(data == expected) << "the file's sound differs from the render";
}

struct FormatCase {
    const char* name;
    const char* fileName;
    std::function<std::vector<uint8_t>()> build;
    int ticks;
    int tempo;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// One 64-row pattern whose first row starts a looped sine on channel 1.
const FormatCase FORMAT_CASES[] = {
    {"Mod", "song.mod", [] { return shortMod(64, 6); }, 64 * 6, 125},
    {"Mod15", "old.mod",
     [] {
         ModSong song;
         song.fifteenSamples = true;
         song.samples.push_back({.name = "sine", .data = loopedSine(), .loopLength = 256});
         song.orders = {0};
         song.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1}};
         return modBuild(song);
     },
     64 * 6, 125},
    {"S3m", "song.s3m",
     [] {
         S3mSong song;
         song.title = "s3m";
         song.orders = {0};
         song.samples.push_back({.name = "sine", .data8 = loopedSine(), .looped = true, .loopEnd = 256});
         song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 1}};
         return s3mBuild(song);
     },
     64 * 6, 125},
    {"Stm", "song.stm",
     [] {
         StmSong song;
         song.title = "stm";
         song.orders = {0};
         song.samples.push_back({.name = "sine", .data = loopedSine(), .loopStart = 0, .loopEnd = 256});
         song.cells = {{.row = 0, .channel = 0, .note = stmNote(2, 0), .instrument = 1, .volume = 64}};
         return stmBuild(song);
     },
     64 * 6, 125},
    {"F669", "song.669",
     [] {
         F669Song song;
         song.orders = {0};
         song.samples.push_back({.fileName = "sine.smp", .data = loopedSine(), .loopStart = 0, .loopEnd = 256});
         song.cells = {{.row = 0, .channel = 0, .note = 24, .instrument = 0, .volume = 15}};
         return f669Build(song);
     },
     64 * 4, 78},
    {"Mtm", "song.mtm",
     [] {
         MtmSong song;
         song.title = "mtm";
         song.samples.push_back({.name = "sine", .data = loopedSine(), .loopStart = 0, .loopEnd = 256});
         song.orders = {0};
         song.patterns = {{1, 0, 0, 0}};
         song.entries = {{.track = 1, .row = 0, .note = 24, .instrument = 1}};
         return mtmBuild(song);
     },
     64 * 6, 125},
    {"Far", "song.far",
     [] {
         FarSong song;
         song.title = "far";
         song.orders = {0};
         song.patterns = {{.rows = 64}};
         song.cells = {{.row = 0, .channel = 0, .note = 24, .instrument = 0, .volume = 15}};
         song.samples.push_back(
             {.number = 1, .name = "sine", .data = loopedSine(), .loopEnd = 256, .looped = true});
         return farBuild(song);
     },
     64 * 6, 80},
    {"Amf", "song.amf",
     [] {
         AmfSong song;
         song.title = "amf";
         song.orders = {{.rows = 64, .tracks = {1}}};
         song.entries = {{.track = 1, .row = 0, .command = 128, .argument = 0},
                         {.track = 1, .row = 0, .command = 60, .argument = 255}};
         song.instruments.push_back({.name = "sine", .data = loopedSine(), .loopEnd = 256});
         return amfBuild(song);
     },
     64 * 6, 125},
};

class FormatEndToEnd : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatEndToEnd, PlaysItsSongToTheEndIntoTheWavFile) {
    const FormatCase& c = GetParam();
    ScratchDir dir;
    writeBytes(dir, c.fileName, c.build());
    const ProgramRun run = runKov(dir, std::string("-x -s8000 -m -rout.wav ") + c.fileName);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    const std::vector<uint8_t> data = wavData(dir / "out.wav");
    // Mono 16-bit at 8000 Hz: a tick lasts 2.5 / tempo seconds cut down to whole frames.
    const double expectedFrames = c.ticks * std::floor(8000 * 2.5 / c.tempo);
    EXPECT_NEAR(double(data.size()) / 2, expectedFrames, 1.0);
    int loud = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2) loud += std::abs(int16_t(data[i] | data[i + 1] << 8)) > 1000;
    EXPECT_GT(loud, int(data.size() / 2 / 4)) << "the sine should sound through most of the song";
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FormatEndToEnd, ::testing::ValuesIn(FORMAT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Quiet: no closing text; the only line is the problem of the sound device
// that this test's ALSA configuration leaves out (problems are always shown).
TEST(PlayEndToEnd, QuietModePlaysAtTheSpeedOfTheClockAndPrintsOnlyProblems) {
    ScratchDir dir;
    writeBytes(dir, "short.mod", shortMod(10, 5));  // 50 ticks: one second
    const ProgramRun run = runKov(dir, "-x -l short.mod");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Sound: No wave output device available", 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_GE(run.seconds, 0.9);
}

TEST(PlayEndToEnd, TheSongEndsTheModuleOnlyWithNoLoopingOrAnotherEntry) {
    ScratchDir dir;
    writeBytes(dir, "short.mod", shortMod(5, 5));  // half a second
    const ProgramRun twice = runKov(dir, "-x short.mod short.mod");
    EXPECT_EQ(twice.exitCode, 0);
    EXPECT_GE(twice.seconds, 0.9);

    // Alone and without -l it plays on until the signal, which ends the run in order.
    const std::string command = kovCommand(dir, "-x short.mod", "timeout -s TERM --preserve-status 2");
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(seconds, 1.9);
}

TEST(PlayEndToEnd, MissingFileShowsTheUsageAndTheError) {
    ScratchDir dir;
    const ProgramRun run = runKov(dir, "nothing.mod");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Syntax :"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nothing.mod: File not found\n"), std::string::npos) << run.output;
}

TEST(PlayEndToEnd, QuotedPatternWithoutMatchSaysSo) {
    ScratchDir dir;
    const ProgramRun run = runKov(dir, "'*.s3m'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Syntax :"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("*.s3m: No files match\n"), std::string::npos) << run.output;
}

// "find ... | kov @-": the list comes from standard input. File names are
// shown as the UTF-8 they are, on the "Writing" line and in the error lines
// alike, a byte that is not UTF-8 as '?'.
TEST(PlayEndToEnd, ListFromAPipeIsReadFromStandardInput) {
    ScratchDir dir;
    writeBytes(dir, "short.mod", shortMod(4, 1));
    writeBytes(dir, "caf\xc3\xa9.mod", shortMod(4, 1));
    const std::string command = "printf 'short.mod\\n; a comment\\ncaf\\303\\251.mod\\nmissing\\377.mod\\n' | { " +
                                kovCommand(dir, "-l -rout.wav @-", "env LC_ALL=C.UTF-8") + "; } 2>&1";
    const CommandResult result = runCommand(command);
    const std::string& output = result.output;
    EXPECT_EQ(result.status, 0) << output;
    const size_t first = output.find("Writing short.mod ...\n");
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find("Writing caf\u00e9.mod ...\n", first), std::string::npos) << output;
    EXPECT_NE(output.find("missing?.mod: File not found\n"), std::string::npos) << output;
    EXPECT_EQ(wavData(dir / "out.wav").size(), 2 * 4 * 882 * 4u);  // two songs of four ticks
}

TEST(PlayEndToEnd, HelpWithAModuleShowsTheHelpAndPlaysNothing) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(4, 1));
    const ProgramRun run = runKov(dir, "-h -rout.wav song.mod");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Command line options"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

// The boxes of the text screens in the user's character set: UTF-8 lines,
// or ASCII ones where the locale is not UTF-8.
TEST(PlayEndToEnd, TextScreensDrawBoxesInTheLocalesCharacters) {
    ScratchDir dir;
    const ProgramRun utf8 = runKov(dir, "-h", "env LC_ALL=C.UTF-8");
    EXPECT_NE(utf8.output.find("\u2500\u2500\u2500"), std::string::npos) << utf8.output;
    const ProgramRun ascii = runKov(dir, "-h", "env LC_ALL=C LANG=C");
    EXPECT_NE(ascii.output.find(" ---"), std::string::npos) << ascii.output;
    EXPECT_TRUE(std::all_of(ascii.output.begin(), ascii.output.end(), [](char c) { return (c & 0x80) == 0; }))
        << ascii.output;
}

struct FullDiskCase {
    const char* target;
    const char* wrapper;  // what runs kov
    const char* reason;   // the system's, in the message
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// A device that takes nothing, and a file that takes the first write block
// and part of the second (a file size limit fails writes like a full disk;
// its signal is ignored, as the shell passes it on). The song (7.7 s, 1.35 MB)
// is far longer than both.
INSTANTIATE_TEST_SUITE_P(Targets, FullDisk,
                         ::testing::Values(FullDiskCase{"/dev/full", "", "No space left on device"},
                                           FullDiskCase{"out.wav", "sh -c 'trap \"\" XFSZ; exec \"$@\"' sh prlimit --fsize=400000",
                                                        "File too large"}));

TEST_P(FullDisk, IsReportedAndTheRunFails) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(64, 6));
    const ProgramRun run = runKov(dir, std::string("-r") + GetParam().target + " song.mod", GetParam().wrapper);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("Cannot write ") + GetParam().target + " (" + GetParam().reason + ")\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Thank you"), std::string::npos) << run.output;
}

TEST(PlayEndToEnd, AWavFileThatCannotBeCreatedEndsTheRunWithTheReason) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(4, 1));
    const ProgramRun run = runKov(dir, "-rmissing/out.wav song.mod");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Cannot create missing/out.wav (No such file or directory)\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Writing"), std::string::npos) << run.output;
}

// -r never destroys a file: not one of the files to play (by any of its
// names), not a file that is not a WAV file, and no file at all when nothing
// could be played.
struct TargetCase {
    const char* label;
    const char* arguments;
    const char* message;  // a line the output holds
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.label; }

class WavTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(WavTarget, IsRefusedAndEveryFileStaysAsItWas) {
    ScratchDir dir;
    const std::vector<uint8_t> song = shortMod(4, 1);
    writeBytes(dir, "song.mod", song);
    dir.write("other.mod", "another module");
    dir.write("empty.mod", "");
    std::filesystem::create_symlink("song.mod", dir / "link.wav");
    std::filesystem::create_hard_link(dir / "song.mod", dir / "hard.wav");
    dir.write(".kov-test-asound.conf", "");
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});

    const ProgramRun run = runKov(dir, GetParam().arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Writing"), std::string::npos) << run.output;
    EXPECT_EQ(readBytes(dir / "song.mod"), song);
    EXPECT_EQ(readBytes(dir / "other.mod"), std::vector<uint8_t>({'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'm', 'o',
                                                                   'd', 'u', 'l', 'e'}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.wav"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, WavTarget,
    ::testing::Values(
        TargetCase{"TheModuleItself", "-l -rsong.mod song.mod", "song.mod: is one of the files to play, not overwritten\n"},
        TargetCase{"ASymbolicLinkToIt", "-rlink.wav song.mod", "link.wav: is one of the files to play, not overwritten\n"},
        TargetCase{"AHardLinkToIt", "-rhard.wav song.mod", "hard.wav: is one of the files to play, not overwritten\n"},
        TargetCase{"ALaterModule", "-r other.mod empty.mod song.mod other.mod",
                   "other.mod: is one of the files to play, not overwritten\n"},
        TargetCase{"NotAWavFile", "-rother.mod empty.mod", "other.mod: exists and is not a WAV file, not overwritten\n"},
        TargetCase{"NothingPlayable", "-rnew.wav empty.mod", "empty.mod: Invalid file size\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PlayEndToEnd, AnExistingWavFileIsReplacedWholeThroughItsLinkKeepingItsMode) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(4, 1));
    std::vector<uint8_t> old(44 + 40000, 7);
    std::memcpy(old.data(), "RIFF\0\0\0\0WAVE", 12);
    dir.makeDirectory("kept");
    const std::string target = writeBytes(dir, "kept/old.wav", old);
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    std::filesystem::create_symlink("kept/old.wav", dir / "out.wav");

    const ProgramRun run = runKov(dir, "-r out.wav song.mod");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.wav"));
    EXPECT_EQ(wavData(target).size(), 4u * 4 * 882);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "kept"), {}), 1) << "a temporary file was left";
}

TEST(PlayEndToEnd, AFailedWriteLeavesTheOldWavFileAsItWas) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(64, 6));
    std::vector<uint8_t> old(44 + 4000, 7);
    std::memcpy(old.data(), "RIFF\0\0\0\0WAVE", 12);
    writeBytes(dir, "out.wav", old);
    dir.write(".kov-test-asound.conf", "");
    // Room for a tenth of the song: the write fails as on a full disk.
    const ProgramRun run = runKov(dir, "-rout.wav song.mod", "prlimit --fsize=100000");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Cannot write out.wav (File too large)\n"), std::string::npos) << run.output;
    EXPECT_EQ(readBytes(dir / "out.wav"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "a temporary file was left";
}

TEST(PlayEndToEnd, ADeviceIsWrittenAsItIs) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(4, 1));
    const ProgramRun run = runKov(dir, "-r /dev/null song.mod");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Writing song.mod ...\n"), std::string::npos) << run.output;
}

TEST(PlayEndToEnd, ModulesThatFailAreLoggedAndTheOthersStillPlay) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(4, 1));
    dir.write("broken.mod", "not a module");
    const ProgramRun run = runKov(dir, "-rout.wav broken.mod song.mod");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("broken.mod: Unknown module format\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Writing song.mod ...\n"), std::string::npos) << run.output;
    EXPECT_EQ(wavData(dir / "out.wav").size(), 4u * 4 * 882);
}

// "-r-" streams the WAV data to standard output for another program: the
// header claims the largest sizes (a pipe cannot be rewound), every text
// goes to standard error, and sox reads the same samples the file holds.
TEST(WavStream, StandardOutputCarriesOnlyTheWavDataThatSoxReads) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(16, 3));
    ASSERT_EQ(runKov(dir, "-rfile.wav song.mod").exitCode, 0);
    const std::vector<uint8_t> fileData = wavData(dir / "file.wav");

    for (const char* option : {"-r-", "-r -", "-r/dev/stdout"}) {
        const CommandResult piped = runCommand(kovCommand(dir, std::string(option) + " song.mod") +
                                               " 2>text.txt </dev/null | cat > stream.wav");
        ASSERT_EQ(piped.status, 0) << option;
        const std::vector<uint8_t> stream = readBytes(dir / "stream.wav");
        ASSERT_EQ(stream.size(), 44 + fileData.size()) << option << ": nothing but the WAV data";
        EXPECT_EQ(le32(stream, 4), 0xFFFFFFFFu) << option << ": RIFF size";
        EXPECT_EQ(le32(stream, 40), 0xFFFFFFFFu) << option << ": data size";
        EXPECT_TRUE(std::equal(fileData.begin(), fileData.end(), stream.begin() + 44)) << option;
        EXPECT_NE(readFile(dir / "text.txt").find("Writing song.mod ..."), std::string::npos) << option;
    }

    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const CommandResult sox = runCommand(kovCommand(dir, "-r- song.mod") +
                                         " 2>/dev/null </dev/null | sox -V1 -t wav - -t raw raw.pcm 2>&1");
    EXPECT_EQ(sox.status, 0) << sox.output;
    EXPECT_EQ(readBytes(dir / "raw.pcm"), fileData);
}

TEST(WavStream, IsRefusedOnATerminal) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(4, 1));
    // script gives the program a terminal of its own as standard output.
    const CommandResult run =
        runCommand("script -qec \"" + kovCommand(dir, "-r- song.mod") + "\" /dev/null </dev/null 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("-r-: standard output is a terminal"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("RIFF"), std::string::npos) << run.output;
}

// -r with a directory writes a file per module, named after the module, and
// never one over another of the same run or over a file that is not a WAV
// file; a WAV file of an earlier run is replaced.
TEST(WavDirectory, WritesAFilePerModuleAndOverwritesNothingElse) {
    ScratchDir dir;
    writeBytes(dir, "a.mod", shortMod(4, 1));
    writeBytes(dir, "b.s3m.mod", shortMod(8, 1));
    dir.makeDirectory("more");
    writeBytes(dir, "more/a.mod", shortMod(12, 1));
    writeBytes(dir, "more/kept.mod", shortMod(4, 1));
    dir.makeDirectory("out");
    dir.write("out/kept.wav", "not a WAV file");
    std::vector<uint8_t> old(44 + 4000, 7);
    std::memcpy(old.data(), "RIFF\0\0\0\0WAVE", 12);
    writeBytes(dir, "out/b.s3m.wav", old);

    const ProgramRun run = runKov(dir, "-r out a.mod b.s3m.mod more/a.mod more/kept.mod");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("out/kept.wav: exists and is not a WAV file, not overwritten\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(dir / "out/kept.wav"), "not a WAV file");
    EXPECT_EQ(wavData(dir / "out/a.wav").size(), 4u * 4 * 882);
    EXPECT_EQ(wavData(dir / "out/b.s3m.wav").size(), 8u * 4 * 882);
    EXPECT_EQ(wavData(dir / "out/a-2.wav").size(), 12u * 4 * 882);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 4) << "one file per module";
}

// A module whose file cannot be made (a directory in its way, a name longer
// than the system allows) is reported and skipped, and the run says it fell
// short; the others are written, one with a name of the longest length allowed.
TEST(WavDirectory, AModuleWhoseFileCannotBeMadeIsSkippedAndTheOthersAreWritten) {
    ScratchDir dir;
    const std::string longest(251, 'x');  // longest.mod and longest.wav are 255 bytes, as long as names go
    const std::string tooLong(255, 'y');  // with .wav 259 bytes: no such name can exist
    writeBytes(dir, "a.mod", shortMod(4, 1));
    writeBytes(dir, "in-the-way.mod", shortMod(4, 1));
    writeBytes(dir, longest + ".mod", shortMod(8, 1));
    writeBytes(dir, tooLong, shortMod(4, 1));
    dir.makeDirectory("out");
    dir.makeDirectory("out/in-the-way.wav");

    const ProgramRun run = runKov(dir, "-r out a.mod in-the-way.mod " + tooLong + " " + longest + ".mod");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("in-the-way.mod: Cannot create out/in-the-way.wav (Is a directory)\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(tooLong + ": Cannot create out/" + tooLong + ".wav (File name too long)\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(wavData(dir / "out/a.wav").size(), 4u * 4 * 882);
    EXPECT_EQ(wavData(dir / ("out/" + longest + ".wav")).size(), 8u * 4 * 882);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out/in-the-way.wav"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 3) << "a temporary file was left";
}

// An S3M holding two songs (an end mark between their orders), eight rows each.
std::vector<uint8_t> twoSongS3m() {
    S3mSong song;
    song.samples.push_back({.name = "sine", .data8 = loopedSine(), .looped = true, .loopEnd = 256});
    song.orders = {0, 255, 1};
    for (int p = 0; p < 2; ++p) {
        song.events.push_back({.pattern = p, .row = 0, .channel = 0, .note = s3mNote(4, 3 * p), .instrument = 1,
                               .command = s3mCommand('A'), .info = 2});
        song.events.push_back({.pattern = p, .row = 7, .channel = 1, .command = s3mCommand('C'), .info = 0});
    }
    return s3mBuild(song);
}

// Every file of a directory with its bytes.
std::map<std::string, std::vector<uint8_t>> filesIn(const std::string& path) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? readBytes(entry.path().string()) : std::vector<uint8_t>{};
    return files;
}

// With threads, -r to a directory writes several modules at once. What it
// writes and what it says are what one module at a time writes and says: the
// same files with the same bytes, the "Writing" lines and the problems in
// playlist order, a file with two songs as two files, an archive's modules
// written and deleted, a module that does not load or whose file cannot be
// made skipped, and the same exit status.
TEST(WavDirectory, ModulesWrittenAtOnceGiveTheFilesAndMessagesOfOneAtATime) {
    ScratchDir dir;
    writeBytes(dir, "a.mod", shortMod(64, 2));
    writeBytes(dir, "two.s3m", twoSongS3m());
    dir.write("bad.mod", "not a module");
    writeBytes(dir, "way.mod", shortMod(8, 1));
    dir.makeDirectory("sub");
    writeBytes(dir, "sub/a.mod", shortMod(12, 3));
    writeBytes(dir, "c.mod", shortMod(40, 2));
    writeBytes(dir, "d.mod", shortMod(6, 4));
    const std::string pack = "cd '" + dir.path() + "' && tar -cf songs.tar c.mod d.mod && rm c.mod d.mod";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const std::string tempDir = dir.makeDirectory("tmp");
    dir.write(".config/kov/KOV.INI", "[Unpack]\nTempDir=" + tempDir + "\n.tar=tar -xf %a -C %t\n");
    const std::string modules = " a.mod two.s3m bad.mod way.mod songs.tar sub/a.mod";

    struct Result {
        int exitCode;
        std::string output;
        std::map<std::string, std::vector<uint8_t>> files;
    };
    auto run = [&](int threads) {
        const std::string out = "out" + std::to_string(threads);
        dir.makeDirectory(out);
        dir.makeDirectory(out + "/way.wav");
        const ProgramRun program = runKov(dir, "-j" + std::to_string(threads) + " -r " + out + modules);
        std::string output = program.output;
        for (size_t at; (at = output.find(out + "/")) != std::string::npos;) output.replace(at, out.size(), "OUT");
        return Result{program.exitCode, output, filesIn(dir / out)};
    };
    const Result alone = run(1);
    EXPECT_EQ(alone.exitCode, 1) << alone.output;
    const char* inOrder[] = {"Writing a.mod ...",        "Writing two.s3m ...", "Writing two.s3m ...",
                             "Writing c.mod ...",        "Writing d.mod ...",   "Writing a.mod ...",
                             "bad.mod: Unknown module format", "way.mod: Cannot create OUT/way.wav (Is a directory)"};
    size_t at = 0;
    for (const char* text : inOrder) {
        at = alone.output.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << " in order in\n" << alone.output;
        ++at;
    }
    const std::vector<std::string> names = {"a-2.wav", "a.wav", "c.wav", "d.wav", "two-2.wav", "two.wav", "way.wav"};
    std::vector<std::string> written;
    for (const auto& [name, bytes] : alone.files) written.push_back(name);
    ASSERT_EQ(written, names);
    EXPECT_EQ(wavData(dir / "out1/a-2.wav").size(), 12u * 3 * 882 * 4);

    for (int threads : {2, 4}) {
        const Result together = run(threads);
        EXPECT_EQ(together.exitCode, alone.exitCode) << threads;
        EXPECT_EQ(together.output, alone.output) << threads;
        EXPECT_TRUE(together.files == alone.files) << threads << " threads wrote other files or bytes";
    }
    EXPECT_TRUE(std::filesystem::is_empty(tempDir)) << "an unpacked file was left";
}

// Archives unpacked by a real archiver into a private directory below dir/tmp.
struct Archiver {
    const char* extension;
    const char* pack;    // shell command run in the directory: packs one.mod, two.mod and Bad.mod
    const char* unpack;  // the [Unpack] template
};

class ArchiveEndToEnd : public ::testing::TestWithParam<Archiver> {
protected:
    void SetUp() override {
        const Archiver& archiver = GetParam();
        writeBytes(dir, "one.mod", shortMod(4, 1));
        writeBytes(dir, "two.mod", shortMod(8, 1));
        dir.write("Bad.mod", "not a module");
        archive = std::string("songs.") + archiver.extension;
        const std::string pack = "cd '" + dir.path() + "' && " + archiver.pack + " " + archive +
                                 " two.mod Bad.mod one.mod >/dev/null && rm *.mod";
        ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
        tempDir = dir.makeDirectory("tmp");
        dir.write(".config/kov/KOV.INI", "[Unpack]\nTempDir=" + tempDir + "\n." + archiver.extension + "=" + archiver.unpack + "\n");
    }
    bool tempDirIsEmpty() const { return std::filesystem::is_empty(tempDir); }

    ScratchDir dir;
    std::string tempDir;
    std::string archive;
};

INSTANTIATE_TEST_SUITE_P(Archivers, ArchiveEndToEnd,
                         ::testing::Values(Archiver{"tar", "tar -cf", "tar -xf %a -C %t"},
                                           Archiver{"zip", "zip -q", "unzip -qq -o %a -d %t"}),
                         [](const ::testing::TestParamInfo<Archiver>& info) { return info.param.extension; });

TEST_P(ArchiveEndToEnd, TheArchivesFilesPlayInNameOrderAndAreDeletedAfterwards) {
    const ProgramRun run = runKov(dir, "-rout.wav " + archive);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t bad = run.output.find("/Bad.mod: Unknown module format\n");
    const size_t one = run.output.find("Writing one.mod ...\n");
    const size_t two = run.output.find("Writing two.mod ...\n");
    EXPECT_NE(bad, std::string::npos) << run.output;
    EXPECT_LT(one, two) << run.output;
    EXPECT_EQ(wavData(dir / "out.wav").size(), (4u + 8u) * 882 * 4);
    EXPECT_TRUE(tempDirIsEmpty());
    EXPECT_TRUE(std::filesystem::exists(dir / archive));
}

TEST_P(ArchiveEndToEnd, QuittingDeletesTheFilesNotPlayedYet) {
    const ProgramRun run = runKov(dir, "-r/dev/full " + archive);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output.find("Writing two.mod"), std::string::npos) << run.output;
    EXPECT_TRUE(tempDirIsEmpty());
}

// Unpacker rules that would unpack for ever, and archives inside archives:
// every run ends, and the temporary directory is left as it was found. The
// configuration is the user's own (HOME is the scratch directory).
class UnpackRules : public ::testing::Test {
protected:
    void SetUp() override {
        tempDir = dir.makeDirectory("tmp");
        dir.makeDirectory(".config");
        dir.makeDirectory(".config/kov");
    }
    void rules(const std::string& lines) { dir.write(".config/kov/KOV.INI", "[Unpack]\n" + lines); }
    // A run that did not end by itself is killed by the watchdog (status 137).
    ProgramRun run(const std::string& arguments) {
        return runKov(dir, arguments, "env TMPDIR='" + tempDir + "' timeout -s KILL 60");
    }
    bool tempDirIsEmpty() const { return std::filesystem::is_empty(tempDir); }

    ScratchDir dir;
    std::string tempDir;
};

TEST_F(UnpackRules, ARuleIsNeverAppliedToItsOwnOutput) {
    writeBytes(dir, "song.mod", shortMod(4, 1));
    rules(".mod=cp %a %t/\n");
    const ProgramRun result = run("-rout.wav song.mod");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(wavData(dir / "out.wav").size(), 4u * 882 * 4) << "the copy plays once";
    EXPECT_TRUE(tempDirIsEmpty());
}

TEST_F(UnpackRules, RulesThatMakeEachOthersFilesStopAtTheNestingLimit) {
    writeBytes(dir, "song.mod", shortMod(4, 1));
    rules(".mod=cp %a %t/copy.s3m\n.s3m=cp %a %t/copy.mod\n");
    const ProgramRun result = run("-rout.wav song.mod");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("/copy.mod: Archive nested more than 4 deep, not unpacked"), std::string::npos)
        << result.output;
    EXPECT_TRUE(tempDirIsEmpty());
}

TEST_F(UnpackRules, AZipInsideAZipLeavesNothingBehind) {
    writeBytes(dir, "song.mod", shortMod(4, 1));
    const std::string pack = "cd '" + dir.path() + "' && zip -q inner.zip song.mod && zip -q outer.zip inner.zip && rm song.mod inner.zip";
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
    rules(".zip=unzip -qq -o %a -d %t\n");
    const ProgramRun result = run("-rout.wav outer.zip");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(wavData(dir / "out.wav").size(), 4u * 882 * 4);
    EXPECT_TRUE(tempDirIsEmpty());
    EXPECT_TRUE(std::filesystem::exists(dir / "outer.zip"));
}

TEST(PlayEndToEnd, TheStartCommandsExitCode68EndsTheRun) {
    ScratchDir dir;
    writeBytes(dir, "song.mod", shortMod(5, 5));  // would play on and on alone
    const ProgramRun quit = runKov(dir, "-x '-wsleep 1; exit 68' song.mod");
    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_GE(quit.seconds, 0.9);
    EXPECT_LT(quit.seconds, 5.0);

    // Any other code lets the module play on, until the signal.
    const std::string command = kovCommand(dir, "-x '-wexit 67' song.mod", "timeout -s TERM --preserve-status 2");
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(seconds, 1.9);
}

}  // namespace
}  // namespace kov::test
