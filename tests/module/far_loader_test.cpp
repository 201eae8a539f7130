/*
 * Builds FAR module images in memory and checks what the loader makes of them. The tests start
 * from smallSong, change the fields under study, turn the result into bytes with farBuild and load
 * those through loadBytes or runLoader. They then compare the resulting Module, or the error text,
 * with literal expected values. Patterns, channels and orders are indexed from 0 in the module,
 * but samples from 1. The stored sections follow one another, so finding the sample intact also
 * shows that the loader stepped over the patterns correctly.
 */
#include <gtest/gtest.h>

#include "builders/far_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"

namespace kov {
namespace {

using test::loadBytes;
using test::runLoader;

// One 64-row pattern played once, one 8-bit sample.
FarSong smallSong() {
    // The 32-frame sample in slot 1 doubles as a probe: several tests check its length to prove
    // that the read position was still right after the patterns.
    FarSong song;
    song.title = "sixteen";
    song.orders = {0};
    song.patterns = {{.rows = 64}};
    song.samples.push_back({.number = 1, .name = "sine", .data = sineWave8(32)});
    return song;
}

TEST(FarLoader, TruncationInTheHeaderOrAPatternFailsAndInTheSamplesDoesNot) {
    FarSong song = smallSong();
    song.message = std::string(300, 'm');
    song.patterns.push_back({.rows = 2});
    song.orders = {0, 1};
    song.samples.push_back({.number = 2, .name = "two", .data = sineWave8(64)});
    // Take the layout before truncateAt is set, and after the last change to the song, because the
    // cut offsets must describe the complete file. Pattern 1 has 2 rows of 16 channels at 4 bytes
    // plus 2 leading bytes, 130 in all, so a cut at its start plus 129 lacks just one byte. Sample
    // headers take 48 bytes, so plus 47 leaves a header incomplete and that sample is not counted.
    const FarLayout layout = farLayout(song);
    struct Case {
        size_t size;
        const char* error;
        int samples;
    } cases[] = {
        {900, "Truncated FAR", 0},  // a FAR file by size, but the message runs past its end
        {layout.headerEnd - 1, "Truncated FAR", 0},
        {layout.patternStarts[0] + 100, "Truncated FAR", 0},
        {layout.patternStarts[1] + 129, "Truncated FAR", 0},
        {layout.presenceMap, "", 0},      // no sample area at all
        {layout.presenceMap + 7, "", 0},  // a presence map cut short
        {layout.sampleHeaders[0] + 47, "", 0},
        {layout.sampleHeaders[1] + 47, "", 1},
        {layout.sampleHeaders[1] + 48 + 10, "", 2},
    };
    for (const Case& c : cases) {
        song.truncateAt = c.size;
        const auto run = loadBytes(farBuild(song));
        EXPECT_EQ(run.error, c.error) << "cut at " << c.size;
        // Cases that expect an error have no module to inspect; the error comparison above already
        // covers them.
        if (run.module) {
            EXPECT_EQ(run.module->sampleCount, c.samples) << "cut at " << c.size;
        }
    }
    // The sample cut inside its data keeps what is there.
    song.truncateAt = layout.sampleHeaders[1] + 48 + 10;
    const auto run = loadBytes(farBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    // Sample 1 lies wholly before the cut. Sample 2 is 8-bit, so the 10 bytes left after its
    // header give 10 frames of the 64 declared.
    EXPECT_EQ(run.module->samples[1].length, 32u);
    EXPECT_EQ(run.module->samples[2].length, 10u);
}

TEST(FarLoader, ReadsHeaderFields) {
    FarSong song = smallSong();
    song.title = "a title of forty characters, cut at 32!!";
    song.pans = {0, 7, 8, 15, 0x1F};
    // A stored speed of 0 is replaced by 4, whereas 255, the largest byte, is kept as it is.
    song.speed = 0;
    const auto run = loadBytes(farBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    const Module& module = *run.module;
    EXPECT_STREQ(module.name.c_str(), "a title of forty characters, cut");
    EXPECT_STREQ(module.formatTag.c_str(), "FAR");
    EXPECT_EQ(module.channelCount, 16);
    EXPECT_EQ(module.behaviourFlags, 0);
    EXPECT_EQ(module.octaveOffset, 0);
    EXPECT_EQ(module.initialSpeed, 4);
    EXPECT_EQ(module.initialTempo, 80);
    EXPECT_EQ(module.hasPanning, 1);
    // The values fit pan * 128 / 15 - 64 in integer arithmetic: 7 gives 59 - 64 = -5 and 8 gives
    // 68 - 64 = 4. 0x1F ends up at the same right edge as 15, and the channel left unset here
    // reads as 0, the left edge.
    const int pans[6] = {-64, -5, 4, 64, 64, -64};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(module.channelPan[c], pans[c]) << c;

    song.speed = 255;
    EXPECT_EQ(loadBytes(farBuild(song)).module->initialSpeed, 255);
}

TEST(FarLoader, PatternsStartAtTheLargerOfHeaderLengthAndHeaderEnd) {
    // A header length of 0 is below the real end of the header, so the patterns follow the message
    // directly; 1000 is beyond it and moves them there. A wrong start would garble both the note
    // and the sample checked below.
    for (int headerLength : {0, 1000}) {
        FarSong song = smallSong();
        song.message = "hello";
        song.headerLength = headerLength;
        song.cells.push_back({.row = 0, .channel = 0, .note = 13, .instrument = 0});
        const auto run = loadBytes(farBuild(song));
        ASSERT_TRUE(run.module) << run.error;
        EXPECT_EQ(moduleCell(run.module.get(), 0, 0, 0)->note, 49) << headerLength;
        EXPECT_EQ(run.module->samples[1].length, 32u) << headerLength;
    }
}

// Rows are (stored length - 2) / 64, rounded down and capped at 256. 129 gives 127 / 64 = 1 and
// 130 gives 2; 16449 is the last length that reaches 256 without the cap, while 20000 would give
// 312.
TEST(FarLoader, RowCountsFollowFromStoredLengths) {
    struct Case {
        int storedLength, rows;
    } cases[] = {{0, 0}, {65, 0}, {66, 1}, {129, 1}, {130, 2}, {16449, 256}, {20000, 256}, {65535, 256}};
    for (const Case& c : cases) {
        FarSong song = smallSong();
        song.patterns.push_back({.storedLength = c.storedLength});
        song.orders = {0, 1};
        const auto run = loadBytes(farBuild(song));
        ASSERT_TRUE(run.module) << run.error;
        EXPECT_EQ(run.module->patterns[1].rows, c.rows) << c.storedLength;
        // The pattern without rows is the last one, so it drops out of the count, and the order
        // naming it becomes -1 rather than being removed.
        EXPECT_EQ(run.module->patternCount, c.rows > 0 ? 2 : 1) << c.storedLength;
        EXPECT_EQ(run.module->orders[1], c.rows > 0 ? 1 : -1) << c.storedLength;
        // The position moves past every stored pattern: the sample is still found.
        EXPECT_EQ(run.module->samples[1].length, 32u) << c.storedLength;
    }
}

// The break goes into row breakRow + 1, and only if breakRow is not 0 and that row exists. 62 of
// 64 rows gives row 63, while 63 would give row 64, past the end, so no break is written.
TEST(FarLoader, BreakRowPutsABreakIntoTheFollowingRow) {
    struct Case {
        int breakRow, rows;
        int breakAt;  // -1: no break anywhere
    } cases[] = {{62, 64, 63}, {63, 64, -1}, {0, 64, -1}, {5, 64, 6}, {1, 2, -1}, {200, 64, -1}};
    for (const Case& c : cases) {
        FarSong song = smallSong();
        song.patterns = {{.rows = c.rows, .breakRow = c.breakRow}};
        // The command sits in the very cell that receives the break, which shows that the two use
        // separate effect slots and neither overwrites the other.
        song.cells.push_back({.row = c.breakAt < 0 ? 0 : c.breakAt, .channel = 0, .command = 0xF, .value = 3});
        const auto run = loadBytes(farBuild(song));
        ASSERT_TRUE(run.module) << run.error;
        for (int row = 0; row < c.rows; ++row)
            for (int channel = 0; channel < 16; ++channel) {
                const PatternCell* cell = moduleCell(run.module.get(), 0, row, channel);
                const bool expected = row == c.breakAt && channel == 0;
                EXPECT_EQ(cell->effect2, expected ? FX_PATTERN_BREAK : 0) << c.breakRow << " row " << row;
                EXPECT_EQ(cell->param2, 0);
            }
        // The cell's own command is kept beside the break.
        const int row = c.breakAt < 0 ? 0 : c.breakAt;
        EXPECT_EQ(moduleCell(run.module.get(), 0, row, 0)->effect, FX_SET_SPEED);
    }
}

TEST(FarLoader, OrdersStopAtTheEndMarkOrSongLengthAndNameOnlyPresentPatterns) {
    FarSong song = smallSong();
    // Pattern 3 stores 40 bytes, too few for a row, so it counts as empty like pattern 1. The
    // pattern count is still 3, not 2, because a gap before the last filled pattern keeps its
    // number.
    song.patterns = {{.rows = 64}, {.rows = 0}, {.rows = 4}, {.storedLength = 40}};
    song.orders = {0, 1, 2, 3, 7, 2, 255, 0, 0};
    song.songLength = 9;
    song.loopOrder = 5;
    const auto run = loadBytes(farBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    const Module& module = *run.module;
    EXPECT_EQ(module.patternCount, 3);
    ASSERT_EQ(module.orderCount, 6);  // the end mark comes first
    // Patterns 1 and 3 are empty and 7 does not exist, so their orders turn into -1 but keep their
    // places. That keeps the restart position 5 pointing at the intended order.
    const int expected[6] = {0, -1, 2, -1, -1, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(module.orders[i], expected[i]) << i;
    EXPECT_EQ(module.restartPosition, 5);

    // Now the song length ends the list before the end mark is reached. A loop order of 3 would
    // lie just past the three orders, so the restart falls back to 0.
    song.songLength = 3;
    song.loopOrder = 3;  // not below the song length
    const auto shorter = loadBytes(farBuild(song));
    ASSERT_TRUE(shorter.module) << shorter.error;
    EXPECT_EQ(shorter.module->orderCount, 3);
    EXPECT_EQ(shorter.module->restartPosition, 0);

    // An empty order list makes the whole load fail instead of yielding an empty module.
    song.songLength = 0;
    EXPECT_EQ(loadBytes(farBuild(song)).error, "Module has no orders");
}

// Notes 1 to 84 are shifted up by 36, giving 37 to 120, and 85 is out of range. Instruments are
// stored from 0 and loaded from 1, with 0 meaning none. Volumes fit (v - 1) * 64 / 15 rounded down
// and capped at 64: 9 gives 512 / 15 = 34, 15 gives 59.
TEST(FarLoader, DecodesNotesInstrumentsAndVolumes) {
    struct Case {
        int note, instrument, volume;
        uint8_t loadedNote, loadedInstrument, loadedVolume;
    } cases[] = {
        {0, 5, 0, 0, 0, VOLUME_NONE},   // an instrument without a note is not read
        // The volume byte is the volume plus one: 1 silence, 16 full.
        {1, 0, 0, 37, 1, VOLUME_NONE},  {84, 0, 1, 120, 1, 0},
        {85, 2, 15, 0, 3, 59},          // no note, but the instrument stays
        {13, 0, 9, 49, 1, 34},          {13, 0, 0x1F, 49, 1, 64},  {13, 254, 16, 49, 255, 64},
        {13, 255, 0, 49, 0, VOLUME_NONE},  // instrument 256 does not fit: none
    };
    FarSong song = smallSong();
    int row = 0;
    for (const Case& c : cases)
        song.cells.push_back({.row = row++, .channel = 7, .note = c.note, .instrument = c.instrument, .volume = c.volume});
    const auto run = loadBytes(farBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    // Cases and rows are paired by position, so the second walk has to begin at row 0 again.
    row = 0;
    for (const Case& c : cases) {
        const PatternCell* cell = moduleCell(run.module.get(), 0, row++, 7);
        EXPECT_EQ(cell->note, c.loadedNote) << "row " << row - 1;
        EXPECT_EQ(cell->instrument, c.loadedInstrument) << "row " << row - 1;
        EXPECT_EQ(cell->volume, c.loadedVolume) << "row " << row - 1;
    }
}

// Commands without a counterpart become FX_NONE but keep their parameter. Tone portamento is
// multiplied by 4, and the nonzero retrigger values fit 6 / value + 1, so 4 gives 2 and 15 gives
// 1. Commands 5 and 9 fill the low half of the vibrato parameter and 6 the high half, hence 7
// becoming 0x70. Speed 0 is dropped rather than passed on.
TEST(FarLoader, TranslatesTheEffectTable) {
    struct Case {
        int command, value;
        uint8_t effect, param;
    } cases[] = {
        {0x0, 5, FX_NONE, 5},
        {0x1, 3, FX_FAR_PORTA_UP, 3},
        {0x2, 4, FX_FAR_PORTA_DOWN, 4},
        {0x3, 3, FX_FAR_TONE_PORTA, 12},
        {0x3, 15, FX_FAR_TONE_PORTA, 60},
        {0x4, 0, FX_RETRIG, 0},
        {0x4, 1, FX_RETRIG, 7},
        {0x4, 4, FX_RETRIG, 2},
        {0x4, 15, FX_RETRIG, 1},
        {0x5, 7, FX_VIBRATO, 7},
        {0x6, 7, FX_VIBRATO, 0x70},
        {0x7, 2, FX_VOLSLIDE, 0x20},
        {0x8, 2, FX_VOLSLIDE, 0x02},
        {0x9, 9, FX_VIBRATO, 9},
        {0xA, 1, FX_NONE, 1},
        {0xB, 0, FX_SET_PANNING, 0},
        {0xB, 15, FX_SET_PANNING, 255},
        {0xC, 1, FX_NONE, 1},
        {0xD, 3, FX_FINE_VOLSLIDE_UP, 3},
        {0xE, 3, FX_FINE_VOLSLIDE_DOWN, 3},
        {0xF, 0, FX_NONE, 0},
        {0xF, 8, FX_SET_SPEED, 8},
    };
    FarSong song = smallSong();
    int row = 0;
    // One case per row, so the table must not outgrow the pattern's 64 rows. Channel 15 is the
    // last, which also checks the cell position at the end of a row.
    for (const Case& c : cases) song.cells.push_back({.row = row++, .channel = 15, .command = c.command, .value = c.value});
    const auto run = loadBytes(farBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    row = 0;
    for (const Case& c : cases) {
        const PatternCell* cell = moduleCell(run.module.get(), 0, row++, 15);
        EXPECT_EQ(cell->effect, c.effect) << std::hex << c.command << c.value;
        EXPECT_EQ(cell->param, c.param) << std::hex << c.command << c.value;
    }
}

TEST(FarLoader, SamplesFollowThePresenceMap) {
    FarSong song = smallSong();
    song.samples = {
        {.number = 6, .name = "eight", .data = {-128, -1, 0, 127}, .volume = 0x1A, .loopStart = 1, .loopEnd = 3,
         .looped = true},
        {.number = 64, .name = "wide", .data16 = sineWave16(100), .volume = 15, .loopStart = 40, .loopEnd = 120,
         .looped = true},
        {.number = 9, .name = "loop bit off", .data = sineWave8(16), .loopStart = 0, .loopEnd = 16},
    };
    // Calls the FAR loader itself, so the fields are seen before finalisation fills in defaults
    // such as the base rate.
    const auto run = runLoader(loadFar, farBuild(song));
    ASSERT_EQ(run.result, LOAD_OK) << run.error;
    const Module& module = *run.module;
    // The count is the highest sample number present, not the three samples stored; the slots
    // between stay empty.
    EXPECT_EQ(module.sampleCount, 64);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(module.samples[k].data, nullptr) << k;

    const Sample& eight = module.samples[6];
    EXPECT_STREQ(eight.name.c_str(), "eight");
    EXPECT_EQ(eight.length, 4u);
    EXPECT_EQ(eight.is16Bit, 0);
    // Sample volume uses the low four bits times 4: 0x1A gives 10 * 4 = 40. This differs from the
    // scale used for cell volumes.
    EXPECT_EQ(eight.volume, 40);
    EXPECT_EQ(eight.baseRate, 0);  // finalisation gives it the default rate
    EXPECT_EQ(eight.looped, 1);
    EXPECT_EQ(eight.loopStart, 1u);
    EXPECT_EQ(eight.loopEnd, 3u);
    // 8-bit data is widened by multiplying by 256, so 127 becomes 32512 and not 32767.
    const int expected[4] = {-32768, -256, 0, 32512};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(eight.data[i], expected[i]) << i;

    // Loop points alone do not make a loop; this sample has them set, but not its loop flag.
    EXPECT_EQ(module.samples[9].looped, 0);
    EXPECT_EQ(module.samples[9].data[3], sineWave8(16)[3] * 256);

    const Sample& wide = module.samples[64];
    EXPECT_EQ(wide.length, 100u);
    EXPECT_EQ(wide.is16Bit, 1);
    EXPECT_EQ(wide.volume, 60);
    // Loop points are stored in bytes, so for 16-bit data they are halved to frames: 40 and 120
    // become 20 and 60.
    EXPECT_EQ(wide.loopStart, 20u);
    EXPECT_EQ(wide.loopEnd, 60u);
    EXPECT_EQ(wide.data[25], sineWave16(100)[25]);
}

TEST(FarLoader, OnlyBitFiveGivesSixSamplesOfWhichFiveAreEmpty) {
    FarSong song = smallSong();
    // Sample number n is bit n - 1 of the presence map, so number 6 sets bit 5. The five clear
    // bits before it still take up slots, which keeps the instrument numbers in the cells valid.
    song.samples = {{.number = 6, .name = "sixth", .data = sineWave8(8)}};
    const auto run = loadBytes(farBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    EXPECT_EQ(run.module->sampleCount, 6);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(run.module->samples[k].hasData, 0) << k;
    EXPECT_EQ(run.module->samples[6].hasData, 1);
}

}  // namespace
}  // namespace kov
