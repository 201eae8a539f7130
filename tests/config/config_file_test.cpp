#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "../support/scratch.h"
#include "config/config_file.h"
#include "config/settings.h"

namespace kov::test {
namespace {

struct TrimCase {
    const char* text;
    const char* trimmed;
};

TEST(TrimBlanks, CutsWhiteSpaceOnBothSides) {
    const TrimCase cases[] = {{"", ""},           {"   ", ""},          {"a", "a"},
                              {" \t a b \r\n", "a b"}, {"\x0b" "x\f", "x"}, {"key =", "key ="}};
    for (const TrimCase& c : cases) {
        std::string text = c.text;
        EXPECT_STREQ(trimBlanks(text.data()), c.trimmed) << '[' << c.text << ']';
    }
}

// A configuration file in the program's directory, with every other place
// of the search pointed at empty scratch directories.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaults(&settings);
        setSystemConfigDirectory(scratch_.makeDirectory("etc").c_str());
    }
    void TearDown() override { setSystemConfigDirectory(nullptr); }

    int read(const std::string& text) {
        scratch_.write("exe/KOV.INI", text);
        return readConfigFile(&settings, (scratch_.path() + "/exe").c_str());
    }

    Settings settings;
    ScratchDir scratch_;
    EnvironmentGuard noXdg_{"XDG_CONFIG_HOME", std::nullopt};
    EnvironmentGuard home_{"HOME", scratch_.makeDirectory("home")};
    CurrentDirectoryGuard inside_{scratch_.makeDirectory("cwd")};
};

TEST_F(ConfigTest, OneEffectKeyReplacesTheWholeBuiltInList) {
    ASSERT_EQ(read("[DigitalEffects]\nEffect3=Echo R 50 100 40\n"), 1);
    for (int slot = 0; slot < EFFECT_SLOTS; ++slot) {
        if (slot == 3) continue;
        EXPECT_EQ(settings.effects[slot].kind, 0) << slot;
    }
    const DigitalEffect& echo = settings.effects[3];
    EXPECT_STREQ(echo.name.c_str(), "Echo");
    EXPECT_EQ(echo.kind, 'R');
    EXPECT_EQ(echo.level, 50);
    ASSERT_EQ(echo.tapCount, 1);
    EXPECT_EQ(echo.tapDelay[0], 100);
    EXPECT_EQ(echo.tapGain[0], 40);
    EXPECT_EQ(settings.defaultEffect, 2);  // now names an empty slot: no effect
}

std::vector<std::string> problems;

void recordProblem(void*, const char* subject, const char* message) {
    problems.push_back(std::string(subject) + ": " + message);
}

TEST_F(ConfigTest, ARunawayEffectIsRefusedWithItsLineAndItsSlotStaysEmpty) {
    problems.clear();
    scratch_.write("exe/KOV.INI", "[DigitalEffects]\nEffect3=Echo100 R 100 300 100\nEffect4=Echo R 50 100 40\n"
                                  "Effect5=Bad F 3\n");
    ASSERT_EQ(readConfigFile(&settings, (scratch_.path() + "/exe").c_str(), recordProblem), 1);
    EXPECT_EQ(problems, std::vector<std::string>{"Effect3: feedback too strong, ignored"});
    EXPECT_EQ(settings.effects[3].kind, 0);
    EXPECT_EQ(settings.effects[4].kind, 'R');
}

TEST_F(ConfigTest, EffectKeysOutsideOneToTenStillEmptyTheList) {
    ASSERT_EQ(read("[digitaleffects]\n"
                   "Effect11=Far F 1\n"
                   "EFFECT1=Low f 1 ; the first\n"
                   "effect2=Bad F 3\n"
                   "Effect0=Zero F 1\n"
                   "Default = 7\n"),
              1);
    EXPECT_EQ(settings.effects[0].kind, 0);
    EXPECT_EQ(settings.effects[1].kind, 'F');
    EXPECT_STREQ(settings.effects[1].name.c_str(), "Low");
    for (int slot = 2; slot < EFFECT_SLOTS; ++slot) {
        EXPECT_EQ(settings.effects[slot].kind, 0) << slot;
    }
    EXPECT_EQ(settings.defaultEffect, 7);
}

TEST_F(ConfigTest, WithoutEffectKeysTheBuiltInListStays) {
    ASSERT_EQ(read("[DigitalEffects]\nDefault=4\n"), 1);
    EXPECT_STREQ(settings.effects[10].name.c_str(), "Dead bass");
    EXPECT_EQ(settings.defaultEffect, 4);
}

TEST_F(ConfigTest, ColorsTakeAnyNumberBaseAndCutComments) {
    ASSERT_EQ(read("[Colors]\n"
                   "Header=0x1F\n"
                   "info1 = 31\n"
                   "Info2=017\n"
                   "Track=0x70 ; grey\n"
                   "3D1=junk\n"
                   "3d2=0x1FF\n"
                   "Help2=-1\n"
                   "Nothing=0x11\n"),
              1);
    EXPECT_EQ(settings.colors[COLOR_HEADER], 0x1F);
    EXPECT_EQ(settings.colors[COLOR_INFO1], 31);
    EXPECT_EQ(settings.colors[COLOR_INFO2], 017);
    EXPECT_EQ(settings.colors[COLOR_TRACK], 0x70);
    EXPECT_EQ(settings.colors[COLOR_3D1], 0);
    EXPECT_EQ(settings.colors[COLOR_3D2], 0xFF);
    EXPECT_EQ(settings.colors[COLOR_HELP2], 0xFF);
    EXPECT_EQ(settings.colors[COLOR_HELP1], 0x5F);  // untouched
}

TEST_F(ConfigTest, PaletteLinesNeedThreeNumbers) {
    ASSERT_EQ(read("[VGAColors]\n"
                   "WHITE=63 63\n"
                   "blue = 1  2\t3\n"
                   "Red=70 -1 20\n"
                   "Cyan=1,2,3\n"
                   "Pink=1 2 3\n"),
              1);
    EXPECT_EQ(settings.vgaColorSet[15], 0);
    EXPECT_EQ(settings.vgaColorSet[3], 0);
    ASSERT_EQ(settings.vgaColorSet[1], 1);
    EXPECT_EQ(settings.vgaColor[1].red, 1);
    EXPECT_EQ(settings.vgaColor[1].green, 2);
    EXPECT_EQ(settings.vgaColor[1].blue, 3);
    ASSERT_EQ(settings.vgaColorSet[4], 1);
    EXPECT_EQ(settings.vgaColor[4].red, 63);  // kept in 0..63
    EXPECT_EQ(settings.vgaColor[4].green, 0);
    EXPECT_EQ(settings.vgaColor[4].blue, 20);
}

TEST_F(ConfigTest, UnpackKeepsSemicolonsAndTakesTenExtensions) {
    std::string text = "[Unpack]\n"
                       "TempDir = /var/tmp/kov\n"
                       ".zip=unzip -qq -o %a -d %t; echo done\n"
                       "; a comment line is still a comment\n"
                       ".longextension=cut\n"
                       ".ZIP=second zip\n"
                       ".big=" + std::string(300, 'c') + "\n";
    for (int i = 3; i <= 10; ++i) text += ".e" + std::to_string(i) + "=command " + std::to_string(i) + "\n";
    text += ".eleventh=ignored\n";
    ASSERT_EQ(read(text), 1);
    EXPECT_STREQ(settings.tempDir.c_str(), "/var/tmp/kov");
    ASSERT_EQ(settings.unpackerCount, 10);
    EXPECT_STREQ(settings.unpackerExt[0].c_str(), "zip");
    EXPECT_STREQ(settings.unpackerCommand[0].c_str(), "unzip -qq -o %a -d %t; echo done");
    EXPECT_STREQ(settings.unpackerExt[1].c_str(), "longext");
    EXPECT_STREQ(settings.unpackerExt[2].c_str(), "ZIP");
    EXPECT_STREQ(settings.unpackerExt[3].c_str(), "e3");  // the overlong command is not taken
    EXPECT_STREQ(settings.unpackerCommand[9].c_str(), "command 9");
}

TEST_F(ConfigTest, StartUpValuesKeepSemicolonsAndAreCutToTheirFields) {
    ASSERT_EQ(read("[StartUp]\n"
                   "DefaultDir=/music\n"
                   "DefaultExt=mod,s3m\n"
                   "ChannelID=" + std::string(50, 'c') + "\n"
                   "CmdLine=-wecho a;echo b -q\n"),
              1);
    EXPECT_STREQ(settings.defaultDir.c_str(), "/music");
    EXPECT_STREQ(settings.defaultExt.c_str(), "mod,s3m");
    EXPECT_EQ(settings.channelId.c_str(), std::string(39, 'c'));
    EXPECT_STREQ(settings.cmdLine.c_str(), "-wecho a;echo b -q");
}

TEST_F(ConfigTest, ModPitchChoosesTheClassicTuningOnlyFor8363) {
    ASSERT_EQ(read("[StartUp]\nModPitch=8363\n"), 1);
    EXPECT_EQ(settings.classicModPitch, 1);
    ASSERT_EQ(read("[StartUp]\nModPitch=8363\nmodpitch=Amiga\n"), 1);
    EXPECT_EQ(settings.classicModPitch, 0);
}

TEST_F(ConfigTest, ThreadsTakesANumberWithinItsLimits) {
    // The default: one thread per core, at most four.
    EXPECT_GE(settings.threads, 1);
    EXPECT_LE(settings.threads, 4);
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"[StartUp]\nThreads=3\n", 3},  {"[startup]\nthreads=1\n", 1}, {"[StartUp]\nThreads=0\n", 1},
                 {"[StartUp]\nThreads=99\n", 32}, {"[StartUp]\nThreads=-4\n", 1}};
    for (const auto& c : cases) {
        setDefaults(&settings);
        ASSERT_EQ(read(c.text), 1) << c.text;
        EXPECT_EQ(settings.threads, c.expected) << c.text;
    }
    // A value that is not a number keeps what was there.
    setDefaults(&settings);
    settings.threads = 7;
    ASSERT_EQ(read("[StartUp]\nThreads=many\n"), 1);
    EXPECT_EQ(settings.threads, 7);
}

TEST_F(ConfigTest, SectionNamesAreMatchedWithoutCaseButWithTheirBlanks) {
    ASSERT_EQ(read("DefaultExt=before any section\n"
                   "[ StartUp ]\n"
                   "DefaultExt=padded\n"
                   "[Other]\n"
                   "DefaultExt=other\n"
                   "[startup\n"
                   "ChannelID=ABC\n"
                   "no equals sign here\n"
                   "  ; indented comment=1\n"
                   "[STARTUP]junk\n"
                   "defaultext = mod\n"),
              1);
    EXPECT_STREQ(settings.defaultExt.c_str(), "mod");
    EXPECT_STREQ(settings.channelId.c_str(), "ABC");
}

TEST_F(ConfigTest, LongLinesArriveInPieces) {
    // 511 characters fill the first piece; the rest of the line is read as a
    // line of its own.
    ASSERT_EQ(read("[Colors]\nHeader=" + std::string(504, ' ') + "Track=0x11\n"), 1);
    EXPECT_EQ(settings.colors[COLOR_HEADER], 0);
    EXPECT_EQ(settings.colors[COLOR_TRACK], 0x11);
}

// A found path with '/' for every separator, whichever the system puts.
std::string withSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The system's file is read first and the user's on top: a key of the user's
// wins, other keys of the system's stay, and an [Unpack] section of the
// user's replaces the system's archive rules.
TEST_F(ConfigTest, TheUsersFileIsReadOnTopOfTheSystems) {
    scratch_.write("etc/KOV.INI", "[Unpack]\nTempDir=/var/tmp\n.zip=unzip %a -d %t\n.rar=unrar e %a %t/\n"
                                  "[Colors]\nHeader=0x11\nTrack=0x22\n");
    EXPECT_EQ(read("[Colors]\nHeader=0x1F\n"), 1);
    EXPECT_EQ(settings.colors[COLOR_HEADER], 0x1F);
    EXPECT_EQ(settings.colors[COLOR_TRACK], 0x22);
    ASSERT_EQ(settings.unpackerCount, 2);
    EXPECT_STREQ(settings.unpackerExt[1].c_str(), "rar");
    EXPECT_EQ(withSlashes(settings.configPath.c_str()), withSlashes(scratch_ / "exe/KOV.INI"));

    setDefaults(&settings);
    EXPECT_EQ(read("[Unpack]\n.7z=7z e -o%t %a\n"), 1);
    ASSERT_EQ(settings.unpackerCount, 1);
    EXPECT_STREQ(settings.unpackerExt[0].c_str(), "7z");
    EXPECT_STREQ(settings.tempDir.c_str(), "/var/tmp");
}

// Without a file of the user's, the system's alone counts.
TEST_F(ConfigTest, TheSystemsFileAloneIsRead) {
    scratch_.write("etc/KOV.INI", "[Unpack]\n.zip=unzip %a -d %t\n");
    EXPECT_EQ(readConfigFile(&settings, (scratch_.path() + "/none").c_str()), 1);
    EXPECT_EQ(settings.unpackerCount, 1);
    EXPECT_EQ(withSlashes(settings.configPath.c_str()), withSlashes(scratch_ / "etc/KOV.INI"));
}

TEST_F(ConfigTest, MissingFileChangesNothing) {
    EXPECT_EQ(readConfigFile(&settings, (scratch_.path() + "/exe").c_str()), 0);
    EXPECT_EQ(readConfigFile(&settings, ""), 0);
    EXPECT_TRUE(settings.configPath.empty());
    EXPECT_EQ(settings.effects[1].kind, 'F');
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The shipped example writes the defaults out: reading it changes nothing
// but the unpackers.
TEST(ExampleConfiguration, RestatesTheDefaultsAndAddsUnpackers) {
    Settings defaults;
    setDefaults(&defaults);
    Settings settings;
    setDefaults(&settings);
    ASSERT_EQ(readConfigFile(&settings, KOV_SOURCE_DIR "/examples"), 1);
    EXPECT_STREQ(settings.defaultExt.c_str(), defaults.defaultExt.c_str());
    EXPECT_STREQ(settings.channelId.c_str(), defaults.channelId.c_str());
    EXPECT_TRUE(settings.cmdLine.empty());
    EXPECT_TRUE(settings.defaultDir.empty());
    for (int i = 0; i < COLOR_COUNT; ++i) EXPECT_EQ(settings.colors[i], defaults.colors[i]) << i;
    for (int i = 0; i < PALETTE_SIZE; ++i) EXPECT_EQ(settings.vgaColorSet[i], 0) << i;
    EXPECT_EQ(settings.defaultEffect, defaults.defaultEffect);
    for (int slot = 0; slot < EFFECT_SLOTS; ++slot) {
        const DigitalEffect& a = settings.effects[slot];
        const DigitalEffect& b = defaults.effects[slot];
        EXPECT_STREQ(a.name.c_str(), b.name.c_str()) << slot;
        EXPECT_EQ(a.kind, b.kind) << slot;
        EXPECT_EQ(a.filterMode, b.filterMode) << slot;
        EXPECT_EQ(a.level, b.level) << slot;
        ASSERT_EQ(a.tapCount, b.tapCount) << slot;
        for (int tap = 0; tap < a.tapCount; ++tap) {
            EXPECT_EQ(a.tapDelay[tap], b.tapDelay[tap]) << slot;
            EXPECT_EQ(a.tapGain[tap], b.tapGain[tap]) << slot;
        }
    }
    const char* extensions[] = {"zip", "7z", "lha", "lzh", "rar"};
    ASSERT_EQ(settings.unpackerCount, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(settings.unpackerExt[i].c_str(), extensions[i]);
        EXPECT_NE(std::string(settings.unpackerCommand[i].c_str()).find("%a"), std::string::npos);
        EXPECT_NE(std::string(settings.unpackerCommand[i].c_str()).find("%t"), std::string::npos);
    }
}

}  // namespace
}  // namespace kov::test
