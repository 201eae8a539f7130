#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builders/f669_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"

namespace kov {
namespace {

using test::DriverRun;
using test::LoaderRun;
using test::runDriver;
using test::runLoader;

F669Song smallSong() {
    F669Song song;
    song.message = "small";
    song.orders = {0};
    F669SampleSpec sample;
    sample.fileName = "SQUARE.SMP";
    sample.data = squareWave8(32, 0.5);
    song.samples = {sample};
    song.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = 24, .instrument = 0, .volume = 15}};
    return song;
}

LoaderRun load(const F669Song& song) { return runLoader(load669, f669Build(song)); }

const PatternCell& cellAt(const LoaderRun& run, int pattern, int row, int channel) {
    return *moduleCell(run.module.get(), pattern, row, channel);
}

TEST(F669Recognition, SignatureCountsAndSize) {
    struct Case {
        const char* what;
        std::function<void(F669Song&)> change;
        bool accepted;
    } cases[] = {
        {"if", [](F669Song&) {}, true},
        {"JN", [](F669Song& s) { s.signature = "JN"; }, true},
        {"IF", [](F669Song& s) { s.signature = "IF"; }, false},
        {"jn", [](F669Song& s) { s.signature = "jn"; }, false},
        {"64 samples", [](F669Song& s) { s.sampleCount = 64; }, true},
        {"65 samples", [](F669Song& s) { s.sampleCount = 65; }, false},
        {"128 patterns", [](F669Song& s) { s.patternCount = 128; }, true},
        {"129 patterns", [](F669Song& s) { s.patternCount = 129; }, false},
        {"loop order 127", [](F669Song& s) { s.loopOrder = 127; }, true},
        {"loop order 128", [](F669Song& s) { s.loopOrder = 128; }, false},
        {"cut where the sample data starts", [](F669Song& s) { s.damage.truncateAt = 497 + 25 + 1536; }, true},
    };
    for (const Case& c : cases) {
        F669Song song = smallSong();
        c.change(song);
        LoaderRun run = load(song);
        EXPECT_EQ(run.result, c.accepted ? LOAD_OK : LOAD_NOT_MINE) << c.what;
        EXPECT_EQ(run.error, "") << c.what;
    }
    F669Song bare = smallSong();
    bare.samples.clear();
    bare.cells.clear();
    bare.patternCount = 0;
    ASSERT_EQ(f669Build(bare).size(), 497u);
    EXPECT_EQ(load(bare).result, LOAD_OK);
    bare.damage.truncateAt = 496;
    EXPECT_EQ(load(bare).result, LOAD_NOT_MINE);
}

TEST(F669Header, FixedValuesNameAndPans) {
    F669Song song = smallSong();
    song.message = std::string(36, 'a') + std::string(36, 'b') + std::string(36, 'c');
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    const Module& module = *run.module;
    EXPECT_EQ(std::string(module.name.c_str()), std::string(32, 'a'));
    EXPECT_STREQ(module.formatTag.c_str(), "669");
    EXPECT_EQ(module.channelCount, 8);
    EXPECT_EQ(module.initialSpeed, 4);
    EXPECT_EQ(module.initialTempo, 78);
    EXPECT_EQ(module.globalVolume, 64);
    EXPECT_EQ(module.behaviourFlags, 0);
    EXPECT_EQ(module.octaveOffset, 0);
    EXPECT_EQ(module.hasPanning, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(module.channelPan[c], c % 2 == 0 ? -64 : 64) << c;
}

TEST(F669Orders, StopAtTheEndMarkOrAMissingPatternAndCheckTheLoopOrder) {
    struct Case {
        std::vector<uint8_t> orders;
        int patternCount, loopOrder;
        std::vector<int> expected;
        int restart;
    } cases[] = {
        {{0, 1, 2}, 3, 5, {0, 1, 2}, 0},
        {{0, 1, 2}, 3, 2, {0, 1, 2}, 2},
        {{0, 1, 2}, 3, 3, {0, 1, 2}, 0},
        {{0, 255, 1}, 2, 1, {0}, 0},
        {{1, 0, 2, 1}, 2, 1, {1, 0}, 1},
    };
    for (const Case& c : cases) {
        F669Song song = smallSong();
        song.orders = c.orders;
        song.patternCount = c.patternCount;
        song.loopOrder = c.loopOrder;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->patternCount, c.patternCount);
        EXPECT_EQ(std::vector<int>(run.module->orders, run.module->orders + run.module->orderCount), c.expected);
        EXPECT_EQ(run.module->restartPosition, c.restart) << c.loopOrder;
    }
    F669Song full = smallSong();
    full.orders.assign(128, 0);
    EXPECT_EQ(load(full).module->orderCount, 128);
}

TEST(F669Cells, NotesInstrumentsAndVolumes) {
    F669Song song = smallSong();
    song.cells.clear();
    song.breakRows = {63};
    song.patternSpeeds = {0};
    // Raw cell bytes, row by row on channel 2.
    struct Case {
        uint8_t b0, b1, b2;
        int note, instrument, volume;
    } cases[] = {
        {0, 0, 255, 25, 1, 0},
        {254, 7, 255, 0, 0, 28},
        {254, 0xF7, 255, 0, 0, 28},
        {255, 0x37, 255, 0, 0, VOLUME_NONE},
        {253, 0xFF, 255, 88, 32, 60},
        {251, 0xF0, 255, 87, 64, 0},
        {4 * 24 + 1, 0x2A, 255, 49, 19, 40},
    };
    song.patternCount = 1;
    F669Layout layout;
    std::vector<uint8_t> bytes = f669Build(song, &layout);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const size_t at = layout.patterns + 24 * size_t(i) + 3 * 2;
        bytes[at] = cases[i].b0;
        bytes[at + 1] = cases[i].b1;
        bytes[at + 2] = cases[i].b2;
    }
    LoaderRun run = runLoader(load669, bytes);
    ASSERT_EQ(run.result, LOAD_OK);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const PatternCell& cell = cellAt(run, 0, i, 2);
        EXPECT_EQ(cell.note, cases[i].note) << i;
        EXPECT_EQ(cell.instrument, cases[i].instrument) << i;
        EXPECT_EQ(cell.volume, cases[i].volume) << i;
        EXPECT_EQ(cell.effect, FX_NONE) << i;
        EXPECT_EQ(cell.param, 0) << i;
    }
}

TEST(F669Cells, BuilderTermsRoundTrip) {
    F669Song song = smallSong();
    song.cells = {
        {.row = 5, .channel = 7, .note = 62, .instrument = 63, .volume = 15},
        {.row = 6, .channel = 7, .volume = 3},
    };
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_EQ(cellAt(run, 0, 5, 7).note, 87);
    EXPECT_EQ(cellAt(run, 0, 5, 7).instrument, 64);  // above sampleCount: the engine ignores it
    EXPECT_EQ(cellAt(run, 0, 5, 7).volume, 60);
    EXPECT_EQ(cellAt(run, 0, 6, 7).note, 0);
    EXPECT_EQ(cellAt(run, 0, 6, 7).volume, 12);
}

TEST(F669Effects, TranslatesEveryCommand) {
    struct Case {
        int commandByte;
        int effect, param;
    } cases[] = {
        {f669Command(0, 3), FX_669_PORTA_UP, 3},
        {f669Command(1, 4), FX_669_PORTA_DOWN, 4},
        {f669Command(2, 5), FX_669_TONE_PORTA, 5},
        {f669Command(3, 6), FX_669_FINE_PORTA, 6},
        {f669Command(4, 10), FX_669_VIBRATO, 10},
        {f669Command(4, 0), FX_669_VIBRATO, 0},
        {f669Command(5, 0), FX_NONE, 0},
        {f669Command(5, 8), FX_SET_SPEED, 8},
        {f669Command(6, 3), FX_NONE, 3},
        {f669Command(7, 1), FX_NONE, 1},
        {f669Command(15, 14), FX_NONE, 14},
        {F669_NO_COMMAND, FX_NONE, 0},
    };
    F669Song song = smallSong();
    song.cells.clear();
    song.patternSpeeds = {0};
    for (int i = 0; i < int(std::size(cases)); ++i)
        song.cells.push_back({.row = i, .channel = 4, .command = cases[i].commandByte});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const PatternCell& cell = cellAt(run, 0, i, 4);
        EXPECT_EQ(cell.effect, cases[i].effect) << "command byte " << cases[i].commandByte;
        EXPECT_EQ(cell.param, cases[i].param) << "command byte " << cases[i].commandByte;
        EXPECT_EQ(cell.effect2, FX_NONE);
    }
}

TEST(F669Patterns, SpeedAndBreakRowGoIntoTheSecondSlot) {
    F669Song song = smallSong();
    song.orders = {0, 1, 2};
    song.patternSpeeds = {6, 0, 255};
    song.breakRows = {10, 63, 62};
    song.cells = {
        {.pattern = 0, .row = 10, .channel = 1, .command = f669Command(0, 2)},
        {.pattern = 0, .row = 0, .channel = 0, .command = f669Command(5, 3)},
    };
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    const PatternCell& speed = cellAt(run, 0, 0, 0);
    EXPECT_EQ(speed.effect, FX_SET_SPEED);
    EXPECT_EQ(speed.param, 3);
    EXPECT_EQ(speed.effect2, FX_SET_SPEED);
    EXPECT_EQ(speed.param2, 6);
    const PatternCell& stop = cellAt(run, 0, 10, 1);
    EXPECT_EQ(stop.effect, FX_669_PORTA_UP);
    EXPECT_EQ(stop.param, 2);
    EXPECT_EQ(stop.effect2, FX_PATTERN_BREAK);
    EXPECT_EQ(stop.param2, 0);

    // Pattern 1: speed 0 and break row 63 add nothing anywhere.
    for (int row = 0; row < 64; ++row)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(cellAt(run, 1, row, c).effect2, FX_NONE) << row << " " << c;
    EXPECT_EQ(cellAt(run, 2, 0, 0).effect2, FX_SET_SPEED);
    EXPECT_EQ(cellAt(run, 2, 0, 0).param2, 255);
    EXPECT_EQ(cellAt(run, 2, 62, 1).effect2, FX_PATTERN_BREAK);
}

TEST(F669Patterns, SlidesAndVibratoGoOnUntilANoteOrAnotherCommand) {
    F669Song song = smallSong();
    song.cells = {
        {.row = 2, .channel = 0, .command = f669Command(0, 3)},
        {.row = 5, .channel = 0, .volume = 9},
        {.row = 8, .channel = 0, .note = 30, .instrument = 0, .volume = 15},
        {.row = 0, .channel = 1, .command = f669Command(4, 2)},
        {.row = 4, .channel = 1, .command = f669Command(5, 0)},
        {.row = 0, .channel = 2, .command = f669Command(3, 1)},
        {.row = 0, .channel = 3, .command = f669Command(2, 4)},
        {.row = 3, .channel = 3, .command = f669Command(1, 5)},
    };
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    struct Case {
        int row, channel;
        int effect, param;
    } cases[] = {
        {1, 0, FX_NONE, 0},          {2, 0, FX_669_PORTA_UP, 3},   {5, 0, FX_669_PORTA_UP, 3},
        {7, 0, FX_669_PORTA_UP, 3},  {8, 0, FX_NONE, 0},           {9, 0, FX_NONE, 0},
        {3, 1, FX_669_VIBRATO, 2},   {4, 1, FX_NONE, 0},           {5, 1, FX_NONE, 0},
        {1, 2, FX_NONE, 0},          {2, 3, FX_669_TONE_PORTA, 4}, {4, 3, FX_669_PORTA_DOWN, 5},
        {63, 3, FX_669_PORTA_DOWN, 5},
    };
    for (const Case& c : cases) {
        const PatternCell& cell = cellAt(run, 0, c.row, c.channel);
        EXPECT_EQ(cell.effect, c.effect) << "row " << c.row << " channel " << c.channel;
        EXPECT_EQ(cell.param, c.param) << "row " << c.row << " channel " << c.channel;
    }
}

TEST(F669Patterns, BreakRowAboveSixtyThreeAddsNothing) {
    for (int breakRow : {64, 200, 255}) {
        F669Song song = smallSong();
        song.breakRows = {breakRow};
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        for (int row = 0; row < 64; ++row) ASSERT_NE(cellAt(run, 0, row, 1).effect2, FX_PATTERN_BREAK) << breakRow;
    }
}

TEST(F669Samples, UnsignedDataAndLoops) {
    struct Case {
        uint32_t loopStart, loopEnd;
        bool looped;
    } cases[] = {
        {0, 32, true},     {4, 20, true},  {0, 33, false},      {20, 20, false},
        {21, 20, false},   {0, 0xFFFFF, false}, {0, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        F669Song song = smallSong();
        song.samples[0].fileName = "THIRTEEN.SMP!";
        song.samples[0].data = sawWave8(32);
        song.samples[0].loopStart = c.loopStart;
        song.samples[0].loopEnd = c.loopEnd;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        const Sample& sample = run.module->samples[1];
        EXPECT_STREQ(sample.name.c_str(), "THIRTEEN.SMP!");
        EXPECT_EQ(sample.looped, c.looped ? 1 : 0) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(sample.loopStart, c.loopStart);
        EXPECT_EQ(sample.loopEnd, c.loopEnd);
        EXPECT_EQ(sample.volume, 64);
        EXPECT_EQ(sample.baseRate, 0);  // finalisation gives it the default rate
        ASSERT_EQ(sample.length, 32u);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(sample.data[i], song.samples[0].data[i] * 256) << i;
    }
    // The largest loop end that still loops, on a sample long enough for it.
    F669Song large = smallSong();
    large.samples[0].data = constant8(1048574, 1);
    large.samples[0].loopEnd = 1048574;
    EXPECT_EQ(load(large).module->samples[1].looped, 1);
}

TEST(F669Samples, DataIsCutOrMissingAtTheEndOfTheFile) {
    F669Song song = smallSong();
    song.samples[0].data = noise8(100);
    F669SampleSpec empty;
    F669SampleSpec second;
    second.data = sawWave8(50);
    song.samples.push_back(empty);
    song.samples.push_back(second);
    F669Layout layout;
    f669Build(song, &layout);
    struct Case {
        size_t size;
        uint32_t first, third;
    } cases[] = {
        {layout.size, 100, 50},
        {layout.sampleData[2] + 7, 100, 7},
        {layout.sampleData[2], 100, 0},
        {layout.sampleData[0] + 60, 60, 0},
        {layout.sampleData[0], 0, 0},
    };
    for (const Case& c : cases) {
        song.damage.truncateAt = c.size;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->samples[1].length, c.first) << c.size;
        EXPECT_EQ(run.module->samples[2].length, 0u) << c.size;
        EXPECT_EQ(run.module->samples[3].length, c.third) << c.size;
        if (c.third > 0) {
            EXPECT_EQ(run.module->samples[3].data[0], song.samples[2].data[0] * 256);
        }
    }
}

}  // namespace
}  // namespace kov
