/*
 * Checks the MTM loader from raw bytes to finished module. A test describes a song as an MtmSong,
 * mtmBuild turns it into file bytes, and loadBytes or runLoader feeds them to the loader, giving
 * back a module or an error text. Most tests start from smallSong and change just the fields they
 * are about. An empty error means the load succeeded, and truncateAt cuts the built file short to
 * imitate damaged input.
 */
#include <gtest/gtest.h>

#include "builders/mtm_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"

namespace kov {
namespace {

using test::loadBytes;
using test::runLoader;

// One pattern of four channels, track 1 in channel 0, one 8-bit sample.
MtmSong smallSong() {
    // Track numbers in a pattern count from 1, and 0 stands for an empty channel. The single track
    // has no entries, so tests add their own notes and commands.
    MtmSong song;
    song.title = "tracks";
    song.channels = 4;
    song.samples.push_back({.name = "saw", .data = sawWave8(16)});
    song.orders = {0};
    song.patterns = {{1, 0, 0, 0}};
    song.trackCount = 1;
    return song;
}

TEST(MtmLoader, RejectsChannelAndRowCountsOutsideTheirRange) {
    // The accepted ranges are 1 to 32 channels and 1 to 64 rows. The refused cases lie one step
    // outside each end, and the last two cases sit on the limits.
    struct Case {
        int channels, rows;
        const char* error;
    } cases[] = {
        {0, 64, "Invalid MTM header"}, {33, 64, "Invalid MTM header"}, {4, 0, "Invalid MTM header"},
        {4, 65, "Invalid MTM header"}, {32, 64, ""},                   {1, 1, ""},
    };
    for (const Case& c : cases) {
        MtmSong song = smallSong();
        song.channels = c.channels;
        song.rowsPerTrack = c.rows;
        const auto run = loadBytes(mtmBuild(song));
        EXPECT_EQ(run.error, c.error) << c.channels << " channels, " << c.rows << " rows";
        // Refused files have no module to look into, so the fields are compared just for the
        // accepted ones.
        if (run.module) {
            EXPECT_EQ(run.module->channelCount, c.channels);
            EXPECT_EQ(run.module->patterns[0].rows, c.rows);
        }
    }
}

TEST(MtmLoader, TruncationInsideTheTablesFailsAndInsideTheSampleDataDoesNot) {
    MtmSong song = smallSong();
    song.samples.push_back({.name = "second", .data = sineWave8(32)});
    song.comment = "a comment of some length";
    // The offsets describe the complete file, so they are taken before truncateAt is set. They
    // follow file order: sample headers, order list, tracks, pattern table, comment, sample data.
    const MtmLayout layout = mtmLayout(song);
    // Two cuts stop one byte short of a table's end. A sample header takes 37 bytes, so 37 + 36
    // lacks the last byte of the second; a pattern takes 32 two-byte track numbers, so 63 lacks
    // one of 64. These catch a bounds check that is off by one.
    struct Case {
        size_t size;
        const char* error;
    } cases[] = {
        {layout.sampleHeaders + 37 + 36, "Truncated MTM"},  // inside the second sample header
        {layout.orderList + 100, "Truncated MTM"},
        {layout.tracks + 10, "Truncated MTM"},
        {layout.patternTable + 63, "Truncated MTM"},
        {layout.comment, ""},  // the comment and the sample data may be missing
        {layout.sampleData + 20, ""},
    };
    for (const Case& c : cases) {
        song.truncateAt = c.size;
        const auto run = loadBytes(mtmBuild(song));
        EXPECT_EQ(run.error, c.error) << "cut at " << c.size;
    }

    // Cut inside the first sample's data: it is shortened, the second is empty.
    song.truncateAt = layout.sampleData + 10;
    // The first sample has 16 bytes and 10 survive. The second would start behind the end of the
    // file, so it must come out empty rather than fail the load. Loaded samples are numbered from
    // 1.
    const auto run = loadBytes(mtmBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    EXPECT_EQ(run.module->samples[1].length, 10u);
    EXPECT_EQ(run.module->samples[2].length, 0u);
    EXPECT_EQ(run.module->samples[2].hasData, 0);
}

TEST(MtmLoader, ReadsHeaderFieldsAndPans) {
    MtmSong song = smallSong();
    song.title = "twenty characters!!!";
    song.channels = 6;
    // Only the low four bits count, so 0x1F pans like 15. The position is value * 128 / 15 - 64 in
    // whole numbers: 7 gives 59 - 64 = -5 and 8 gives 68 - 64 = 4.
    song.pans = {0, 7, 8, 15, 0x1F, 3};
    const auto run = loadBytes(mtmBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    const Module& module = *run.module;
    EXPECT_STREQ(module.name.c_str(), "twenty characters!!!");
    EXPECT_STREQ(module.formatTag.c_str(), "MTM");
    EXPECT_EQ(module.channelCount, 6);
    EXPECT_EQ(module.behaviourFlags, AMIGA_LIMITS);
    EXPECT_EQ(module.octaveOffset, 2);
    EXPECT_EQ(module.hasPanning, 1);
    const int pans[6] = {-64, -5, 4, 64, 64, 3 * 128 / 15 - 64};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(module.channelPan[c], pans[c]) << c;
    EXPECT_EQ(module.initialSpeed, 6);
    EXPECT_EQ(module.initialTempo, 125);
}

TEST(MtmLoader, ReadsSampleHeadersAndData) {
    MtmSong song = smallSong();
    song.samples.clear();
    song.samples.push_back({.name = "unsigned", .data = {-128, -1, 0, 127}, .finetune = -8, .volume = 80});
    song.samples.push_back({.name = "wide", .data16 = sineWave16(1000), .loopStart = 400, .loopEnd = 1600, .finetune = 7});
    song.samples.push_back({.name = "short loop", .data = sineWave8(20), .loopStart = 10, .loopEnd = 12});
    song.samples.push_back({.name = "loop", .data = sineWave8(20), .loopStart = 10, .loopEnd = 13});
    song.samples.push_back({.name = "empty"});
    song.comment = "skipped before the data";
    // runLoader is used with loadMtm so the samples can be seen before finalisation: the volume of
    // 80 below is still unclamped.
    const auto run = runLoader(loadMtm, mtmBuild(song));
    ASSERT_EQ(run.result, LOAD_OK) << run.error;
    const Module& module = *run.module;
    // An assertion that stops the test, since the checks below index samples up to 5.
    ASSERT_EQ(module.sampleCount, 5);

    const Sample& eight = module.samples[1];
    EXPECT_STREQ(eight.name.c_str(), "unsigned");
    EXPECT_EQ(eight.length, 4u);
    EXPECT_EQ(eight.is16Bit, 0);
    EXPECT_EQ(eight.baseRate, 7894);
    EXPECT_EQ(eight.volume, 80);  // finalisation clamps it
    // The 8-bit values come back signed and scaled by 256: -1 becomes -256 and 127 becomes 32512.
    const int expected[4] = {-32768, -256, 0, 32512};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(eight.data[i], expected[i]) << i;

    const Sample& wide = module.samples[2];
    EXPECT_EQ(wide.length, 1000u);
    EXPECT_EQ(wide.is16Bit, 1);
    EXPECT_EQ(wide.looped, 1);
    // Loop points are stored in bytes but kept in frames, so a 16-bit sample halves them: 400 to
    // 200 and 1600 to 800. Its 1000 frames take 2000 bytes, so the loop end is inside the data.
    EXPECT_EQ(wide.loopStart, 200u);
    EXPECT_EQ(wide.loopEnd, 800u);
    EXPECT_EQ(wide.baseRate, 8797);
    const std::vector<int16_t> sine = sineWave16(1000);
    // A frame from the middle and the very last one show that the whole sample was read as 16-bit
    // words.
    EXPECT_EQ(wide.data[250], sine[250]);
    EXPECT_EQ(wide.data[999], sine[999]);

    EXPECT_EQ(module.samples[3].looped, 0);  // 10 + 2 is not below 12
    EXPECT_EQ(module.samples[4].looped, 1);
    EXPECT_EQ(module.samples[4].data[0], sineWave8(20)[0] * 256);  // data follows the 16-bit sample
    EXPECT_EQ(module.samples[5].length, 0u);
    EXPECT_EQ(module.samples[5].hasData, 0);
}

TEST(MtmLoader, OrdersBeyondTheListAreZeroAndOrdersAboveTheLastPatternBecomeZero) {
    MtmSong song = smallSong();
    song.patterns = {{1}, {1}, {1}, {1}, {1}, {1}};  // last pattern 5
    song.orders = {0, 9, 5, 6, 2};
    // Fills the file's list to its full 128 entries with a nonzero pattern, so a zero from
    // position 128 on cannot be mistaken for padding inside the list.
    for (int i = 5; i < 128; ++i) song.orders.push_back(3);
    song.lastOrder = 200;
    const auto run = loadBytes(mtmBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    const Module& module = *run.module;
    // The header stores the last position, not a count, so 200 means 201 orders although just 128
    // are stored.
    EXPECT_EQ(module.orderCount, 201);
    EXPECT_EQ(module.patternCount, 6);
    // The last pattern is 5, so orders 9 and 6 turn into 0 while 5 itself is kept.
    const int head[5] = {0, 0, 5, 0, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(module.orders[i], head[i]) << i;
    EXPECT_EQ(module.orders[127], 3);
    for (int i = 128; i <= 200; ++i) EXPECT_EQ(module.orders[i], 0) << i;
}

TEST(MtmLoader, AssemblesPatternsFromSharedTracks) {
    MtmSong song = smallSong();
    song.rowsPerTrack = 32;
    song.samples.push_back({.name = "two", .data = sineWave8(8)});
    song.trackCount = 2;
    // Track 1 in two places, track 0 and a track beyond the count leave channels empty.
    song.patterns = {{1, 2, 0, 3}, {2, 1, 1, 0}};
    song.orders = {0, 1};
    // Notes are stored 25 below the module's numbering: 1 becomes 26, 24 becomes 49 and 63 becomes
    // 88. Instrument 17 needs bits beyond the low four; if they were lost it would read as 1,
    // which this song has, and the cell would wrongly keep an instrument.
    song.entries = {
        {.track = 1, .row = 0, .note = 1, .instrument = 2, .command = 0xC, .param = 0x20},
        {.track = 1, .row = 31, .note = 63, .instrument = 3},  // instrument 3 is not in the song
        {.track = 2, .row = 5, .note = 24, .instrument = 1},
        {.track = 2, .row = 6, .instrument = 17},  // the instrument's high bits live in the note byte
    };
    const auto run = loadBytes(mtmBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    // This pointer is borrowed from run, which has to stay alive to the end of the test because
    // the last loop still reads the first module after the second load.
    const Module* module = run.module.get();
    EXPECT_EQ(module->patterns[0].rows, 32);

    // Track 1 is expected at channel 0 of pattern 0 and at channels 1 and 2 of pattern 1, so one
    // stored track must be copied to each place that names it. A row without a note keeps 0 and
    // does not get the offset of 25.
    struct Case {
        int pattern, row, channel, note, instrument;
    } cases[] = {
        {0, 0, 0, 26, 2}, {0, 31, 0, 88, 0}, {1, 0, 1, 26, 2},  {1, 0, 2, 26, 2},
        {0, 5, 1, 49, 1}, {1, 5, 0, 49, 1},  {0, 6, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const PatternCell* cell = moduleCell(module, c.pattern, c.row, c.channel);
        EXPECT_EQ(cell->note, c.note) << c.pattern << "/" << c.row << "/" << c.channel;
        EXPECT_EQ(cell->instrument, c.instrument) << c.pattern << "/" << c.row << "/" << c.channel;
        EXPECT_EQ(cell->volume, VOLUME_NONE);
    }
    EXPECT_EQ(moduleCell(module, 0, 0, 0)->effect, FX_SET_VOLUME);
    EXPECT_EQ(moduleCell(module, 0, 0, 0)->param, 0x20);

    // Instrument 17 with only one sample: cleared. With 17 samples it stays.
    for (int i = 0; i < 15; ++i) song.samples.push_back({.name = "more", .data = sineWave8(8)});
    // The first two samples and fifteen more make 17, so instrument 17 now exists.
    const auto more = loadBytes(mtmBuild(song));
    ASSERT_TRUE(more.module) << more.error;
    EXPECT_EQ(moduleCell(more.module.get(), 0, 6, 1)->instrument, 17);

    // Channels 2 and 3 of pattern 0 are empty in every row.
    for (int row = 0; row < 32; ++row)
        for (int channel : {2, 3}) {
            const PatternCell* cell = moduleCell(module, 0, row, channel);
            EXPECT_EQ(cell->note, 0);
            EXPECT_EQ(cell->instrument, 0);
            EXPECT_EQ(cell->effect, 0);
            EXPECT_EQ(cell->volume, VOLUME_NONE);
        }
}

TEST(MtmLoader, TranslatesTheModCommandsWithoutSurround) {
    // Gives the command and parameter as stored in the file, then the effect and parameter
    // expected in the cell. Panning 8 doubles and caps at 255, while E8 multiplies its digit by
    // 17, so 4 gives 68. Pattern break reads its digits as decimal: 0x15 is row 15, and 0x64 is
    // row 64, past the last possible row, so it becomes 0. E commands keep just the low digit,
    // even where no effect results.
    struct Case {
        int command, param;
        uint8_t effect, stored;
    } cases[] = {
        {0x0, 0x00, FX_NONE, 0x00},
        {0x0, 0x37, FX_ARPEGGIO, 0x37},
        {0x1, 0x12, FX_PORTA_UP, 0x12},
        {0x2, 0x34, FX_PORTA_DOWN, 0x34},
        {0x3, 0x56, FX_TONE_PORTA, 0x56},
        {0x4, 0x78, FX_VIBRATO, 0x78},
        {0x5, 0x0A, FX_PORTA_VOLSLIDE, 0x0A},
        {0x6, 0xA0, FX_VIBRATO_VOLSLIDE, 0xA0},
        {0x7, 0x44, FX_TREMOLO, 0x44},
        {0x8, 0x40, FX_SET_PANNING, 0x80},
        {0x8, 0x80, FX_SET_PANNING, 255},
        {0x8, 164, FX_SET_PANNING, 255},  // not surround in this format
        {0x9, 0x10, FX_SAMPLE_OFFSET, 0x10},
        {0xA, 0x0F, FX_VOLSLIDE, 0x0F},
        {0xB, 0x03, FX_POSITION_JUMP, 0x03},
        {0xC, 0x20, FX_SET_VOLUME, 0x20},
        {0xC, 0x50, FX_SET_VOLUME, 64},
        {0xD, 0x15, FX_PATTERN_BREAK, 15},
        {0xD, 0x64, FX_PATTERN_BREAK, 0},
        {0xE, 0x05, FX_NONE, 5},
        {0xE, 0x13, FX_FINE_PORTA_UP, 3},
        {0xE, 0x24, FX_FINE_PORTA_DOWN, 4},
        {0xE, 0x31, FX_GLISSANDO, 1},
        {0xE, 0x42, FX_VIBRATO_WAVE, 2},
        {0xE, 0x5F, FX_SET_FINETUNE, 15},
        {0xE, 0x63, FX_PATTERN_LOOP, 3},
        {0xE, 0x71, FX_TREMOLO_WAVE, 1},
        {0xE, 0x8F, FX_SET_PANNING, 255},
        {0xE, 0x84, FX_SET_PANNING, 68},
        {0xE, 0x93, FX_RETRIG, 3},
        {0xE, 0xA2, FX_FINE_VOLSLIDE_UP, 2},
        {0xE, 0xB2, FX_FINE_VOLSLIDE_DOWN, 2},
        {0xE, 0xC4, FX_NOTE_CUT, 4},
        {0xE, 0xD1, FX_NOTE_DELAY, 1},
        {0xE, 0xE2, FX_PATTERN_DELAY, 2},
        {0xE, 0xF1, FX_NONE, 1},
        {0xF, 0x00, FX_NONE, 0},
        {0xF, 0x7D, FX_SPEED_OR_TEMPO, 0x7D},
    };
    MtmSong song = smallSong();
    int row = 0;
    // Each case takes its own row of track 1, so the table must not outgrow the rows of a track,
    // which are 64 at most.
    for (const Case& c : cases) song.entries.push_back({.track = 1, .row = row++, .command = c.command, .param = c.param});
    const auto run = loadBytes(mtmBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    // Rows are counted again from 0 so that each case meets the cell it was written to.
    row = 0;
    for (const Case& c : cases) {
        const PatternCell* cell = moduleCell(run.module.get(), 0, row++, 0);
        EXPECT_EQ(cell->effect, c.effect) << std::hex << c.command << " " << c.param;
        EXPECT_EQ(cell->param, c.stored) << std::hex << c.command << " " << c.param;
        // Even combined commands such as 5 and 6 map to one effect and leave the second slot
        // unused.
        EXPECT_EQ(cell->effect2, 0);
    }
}

TEST(MtmLoader, HostileTrackCountsStayInsideTheFile) {
    // The header claims 65535 tracks of 64 rows: far more than the file holds.
    MtmSong song = smallSong();
    song.trackCount = 65535;
    // At three bytes a row, 65535 tracks of 64 rows need about 12.6 million bytes, so a file of
    // 4000 must be refused.
    song.truncateAt = 4000;
    EXPECT_EQ(loadBytes(mtmBuild(song)).error, "Truncated MTM");

    // Every channel of 256 patterns names the last of 65535 stored tracks.
    MtmSong wide = smallSong();
    // Now the large counts are real and the file holds them. Two rows per track keep the module to
    // 256 * 32 * 2 = 16384 cells.
    wide.channels = 32;
    wide.rowsPerTrack = 2;
    wide.trackCount = 65535;
    wide.patterns.assign(256, std::vector<int>(32, 65535));
    wide.orders = {255};
    wide.entries = {{.track = 65535, .row = 1, .note = 24, .instrument = 1}};
    const auto run = loadBytes(mtmBuild(wide));
    ASSERT_TRUE(run.module) << run.error;
    EXPECT_EQ(run.module->patternCount, 256);
    // The last pattern, row and channel together reach the far corner of the module, filled from
    // the highest track number. Stored note 24 becomes 49.
    EXPECT_EQ(moduleCell(run.module.get(), 255, 1, 31)->note, 49);
    EXPECT_EQ(run.module->samples[1].length, 16u);  // the data after the tables is found
}

}  // namespace
}  // namespace kov
