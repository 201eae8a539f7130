#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/effect_def.h"
#include "config/settings.h"

namespace kov {
namespace {

struct EffectCase {
    const char* text;
    int result;
    char kind;
    const char* name;
    int modeOrLevel;                   // filterMode for 'F', level for 'R'
    std::vector<std::pair<int, int>> taps;  // (delay, gain)
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << '[' << c.text << ']'; }

class EffectDefinition : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectDefinition, ParsesOrLeavesTheSlotEmpty) {
    const EffectCase& c = GetParam();
    DigitalEffect effect;
    effect.kind = 'X';  // whatever was there before is cleared
    effect.name.set("old");
    ASSERT_EQ(parseEffectDefinition(&effect, c.text), c.result);
    EXPECT_EQ(effect.kind, c.kind);
    EXPECT_STREQ(effect.name.c_str(), c.name);
    EXPECT_EQ(c.kind == 'F' ? effect.filterMode : effect.level, c.modeOrLevel);
    EXPECT_EQ(c.kind == 'F' ? effect.level : effect.filterMode, 0);
    ASSERT_EQ(effect.tapCount, static_cast<int>(c.taps.size()));
    for (size_t i = 0; i < c.taps.size(); ++i) {
        EXPECT_EQ(effect.tapDelay[i], c.taps[i].first) << i;
        EXPECT_EQ(effect.tapGain[i], c.taps[i].second) << i;
    }
}

const std::string LONG_NAME(50, 'n');
const std::string HUGE_NAME(80, 'h');
const std::string NAME_WITH_LONG_NAME = LONG_NAME + " F 1";
const std::string NAME_WITH_HUGE_NAME = HUGE_NAME + " R 1 2 3";

INSTANTIATE_TEST_SUITE_P(
    Table, EffectDefinition,
    ::testing::Values(
        EffectCase{"Lowpass_filter F 1", 0, 'F', "Lowpass filter", 1, {}},
        EffectCase{"Soft f 2 99 junk", 0, 'F', "Soft", 2, {}},
        EffectCase{"Bad F 3", -1, 0, "", 0, {}},
        EffectCase{"Bad F", -1, 0, "", 0, {}},
        EffectCase{"Bad F x1", -1, 0, "", 0, {}},
        EffectCase{"Lonely", -1, 0, "", 0, {}},
        EffectCase{"", -1, 0, "", 0, {}},
        EffectCase{"Q Q 1 2 3", -1, 0, "", 0, {}},
        EffectCase{"X R 10 20", -1, 0, "", 0, {}},
        EffectCase{"X R 10 20 30 40", 0, 'R', "X", 10, {{20, 30}}},
        EffectCase{"Big reverb 10 20 30", 0, 'R', "Big", 10, {{20, 30}}},
        EffectCase{"Any reverberation 10 20 30", 0, 'R', "Any", 10, {{20, 30}}},
        EffectCase{"Clamp R 5 5000 -7 -5 300", 0, 'R', "Clamp", 5, {{2000, -7}, {0, 300}}},
        EffectCase{"X R 50 100 40 abc 7 8", 0, 'R', "X", 50, {{100, 40}}},
        EffectCase{"X R 50 100 40abc 7 8", 0, 'R', "X", 50, {{100, 40}}},
        EffectCase{"Many R 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
                   0, 'R', "Many", 1,
                   {{2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}, {16, 17}}},
        EffectCase{"Huge R 0 99999999999 -99999999999", 0, 'R', "Huge", 0, {{2000, -2147483647 - 1}}},
        // Feedback that cannot die away: a gain of 1 or more around the loop.
        EffectCase{"Echo100 R 100 300 100", EFFECT_RUNAWAY, 0, "", 0, {}},
        EffectCase{"Negative R -500 100 50", EFFECT_RUNAWAY, 0, "", 0, {}},
        EffectCase{"Sum R 50 10 100 20 100", EFFECT_RUNAWAY, 0, "", 0, {}},
        EffectCase{"Swing R 100 10 60 20 -41", EFFECT_RUNAWAY, 0, "", 0, {}},
        EffectCase{"Saturated R 1 99999999999 -99999999999", EFFECT_RUNAWAY, 0, "", 0, {}},
        EffectCase{"Edge R 100 10 60 20 -40", 0, 'R', "Edge", 100, {{10, 60}, {20, -40}}},
        EffectCase{"Below R 99 300 100", 0, 'R', "Below", 99, {{300, 100}}},
        EffectCase{"  A_B_C \t R 30  10 20 ", 0, 'R', "A B C", 30, {{10, 20}}},
        EffectCase{NAME_WITH_LONG_NAME.c_str(), 0, 'F', "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 1, {}},
        EffectCase{NAME_WITH_HUGE_NAME.c_str(), 0, 'R', "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", 1, {{2, 3}}}));

TEST(BuiltInEffects, FillSlotsOneToTenAndSlotZeroStaysEmpty) {
    Settings settings;
    setDefaults(&settings);
    EXPECT_EQ(settings.effects[0].kind, 0);
    EXPECT_EQ(settings.defaultEffect, 2);
    struct Expected {
        const char* name;
        char kind;
        int modeOrLevel;
        int taps;
    };
    const Expected expected[BUILTIN_EFFECT_COUNT] = {
        {"Lowpass filter", 'F', 1, 0},  {"Soft lowpass filter", 'F', 2, 0},
        {"Hall reverb", 'R', 90, 5},    {"Room reverb", 'R', 30, 4},
        {"Huge reverb", 'R', 35, 6},    {"Metallic reverb", 'R', 60, 4},
        {"Distant echo", 'R', 75, 2},   {"Short echo", 'R', 40, 1},
        {"Long echo", 'R', 80, 1},      {"Dead bass", 'R', 100, 1},
    };
    for (int slot = 1; slot <= BUILTIN_EFFECT_COUNT; ++slot) {
        const DigitalEffect& effect = settings.effects[slot];
        const Expected& e = expected[slot - 1];
        EXPECT_STREQ(effect.name.c_str(), e.name) << slot;
        EXPECT_EQ(effect.kind, e.kind) << slot;
        EXPECT_EQ(e.kind == 'F' ? effect.filterMode : effect.level, e.modeOrLevel) << slot;
        EXPECT_EQ(effect.tapCount, e.taps) << slot;
    }
    EXPECT_EQ(settings.effects[3].tapDelay[4], 200);
    EXPECT_EQ(settings.effects[3].tapGain[1], -30);
    EXPECT_EQ(settings.effects[10].tapDelay[0], 0);
    EXPECT_EQ(settings.effects[10].tapGain[0], -100);
}

TEST(SettingsDefaults, HoldEveryDefault) {
    Settings settings;
    settings.mono = 1;
    settings.cmdLine.set("left over");
    setDefaults(&settings);
    EXPECT_EQ(settings.sampleRate, 44100);
    EXPECT_EQ(settings.amplify, 32);
    EXPECT_EQ(settings.panning, -1);
    EXPECT_EQ(settings.effectNumber, -1);
    EXPECT_EQ(settings.mono, 0);
    EXPECT_EQ(settings.screenLines, 0);
    EXPECT_EQ(settings.unpackerCount, 0);
    EXPECT_TRUE(settings.cmdLine.empty());
    EXPECT_STREQ(settings.defaultExt.c_str(), "MOD STM NST AMF S3M 669 MTM FAR");
    EXPECT_STREQ(settings.channelId.c_str(), "123456789ABCDEFGHIJKLMNOPQRSTUVW");
    const uint8_t colors[COLOR_COUNT] = {0x4F, 0x17, 0x1E, 0x7F, 0x8F, 0x78, 0x78, 0x7A, 0x7E,
                                         0x7C, 0x1E, 0x1A, 0x1D, 0x07, 0x0A, 0x5F, 0x5E};
    for (int i = 0; i < COLOR_COUNT; ++i) EXPECT_EQ(settings.colors[i], colors[i]) << i;
    for (int i = 0; i < PALETTE_SIZE; ++i) EXPECT_EQ(settings.vgaColorSet[i], 0) << i;
}

}  // namespace
}  // namespace kov
