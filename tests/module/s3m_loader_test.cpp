#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "module/formats/formats.h"
#include "load_test_support.h"

namespace kov {
namespace {

using test::DriverRun;
using test::LoaderRun;
using test::runDriver;
using test::runLoader;

S3mSampleSpec squareSample(const std::string& name = "square") {
    S3mSampleSpec sample;
    sample.name = name;
    sample.data8 = squareWave8(32, 0.5);
    return sample;
}

// One pattern, one instrument, one note: the smallest song that plays.
S3mSong smallSong() {
    S3mSong song;
    song.title = "small";
    song.orders = {0};
    song.samples = {squareSample()};
    song.events = {{.pattern = 0, .row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 1}};
    return song;
}

LoaderRun load(const S3mSong& song) { return runLoader(loadS3m, s3mBuild(song)); }

const PatternCell& cellAt(const LoaderRun& run, int pattern, int row, int channel) {
    return *moduleCell(run.module.get(), pattern, row, channel);
}

TEST(S3mRecognition, TakesTheSmallestHeaderAndRefusesOthers) {
    S3mSong bare;
    bare.orders = {};
    LoaderRun minimal = load(bare);
    ASSERT_EQ(s3mBuild(bare).size(), 96u);
    EXPECT_EQ(minimal.result, LOAD_OK);
    EXPECT_EQ(minimal.module->orderCount, 0);

    struct Case {
        const char* what;
        std::function<void(S3mSong&)> spoil;
    } cases[] = {
        {"file type 17", [](S3mSong& s) { s.fileType = 17; }},
    };
    for (const Case& c : cases) {
        S3mSong song = smallSong();
        c.spoil(song);
        LoaderRun run = load(song);
        EXPECT_EQ(run.result, LOAD_NOT_MINE) << c.what;
        EXPECT_EQ(run.error, "") << c.what;
    }
}

TEST(S3mFailures, EachBrokenHeaderHasItsMessage) {
    S3mLayout layout;
    s3mBuild(smallSong(), &layout);
    struct Case {
        const char* what;
        std::function<void(S3mSong&)> spoil;
        const char* message;
    } cases[] = {
        {"257 orders", [](S3mSong& s) { s.damage.patch16le(32, 257); }, "Invalid S3M header"},
        {"257 instruments", [](S3mSong& s) { s.damage.patch16le(34, 257); }, "Invalid S3M header"},
        {"257 patterns", [](S3mSong& s) { s.damage.patch16le(36, 257); }, "Invalid S3M header"},
        {"only unknown, unused and disabled channels",
         [](S3mSong& s) {
             s.channelSettings.fill(255);
             s.channelSettings[0] = 30;
             s.channelSettings[1] = 31;
             s.channelSettings[2] = 128;
             s.channelSettings[3] = 128 + 25;
         },
         "No channels in S3M"},
        {"cut in the order list", [&](S3mSong& s) { s.damage.truncateAt = layout.orderList; },
         "Truncated S3M"},
        {"cut in the instrument pointers",
         [&](S3mSong& s) { s.damage.truncateAt = layout.instrumentPointers + 1; }, "Truncated S3M"},
        {"cut in the pattern pointers", [&](S3mSong& s) { s.damage.truncateAt = layout.patternPointers + 1; },
         "Truncated S3M"},
    };
    for (const Case& c : cases) {
        S3mSong song = smallSong();
        c.spoil(song);
        LoaderRun run = load(song);
        EXPECT_EQ(run.result, LOAD_FAILED) << c.what;
        EXPECT_EQ(run.error, c.message) << c.what;
    }
}

TEST(S3mHeader, ReadsTitleAndStartValues) {
    struct Case {
        int globalVolume, speed, tempo;
        int expectedVolume, expectedSpeed, expectedTempo;
    } cases[] = {
        {64, 6, 125, 64, 6, 125},
        {80, 0, 31, 64, 6, 125},
        {0, 255, 32, 0, 255, 32},
        {255, 1, 255, 64, 1, 255},
    };
    for (const Case& c : cases) {
        S3mSong song = smallSong();
        song.title = "A title filling 28 bytes!!!!";
        song.globalVolume = c.globalVolume;
        song.initialSpeed = c.speed;
        song.initialTempo = c.tempo;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_STREQ(run.module->name.c_str(), "A title filling 28 bytes!!!!");
        EXPECT_STREQ(run.module->formatTag.c_str(), "S3M");
        EXPECT_EQ(run.module->octaveOffset, 0);
        EXPECT_EQ(run.module->globalVolume, c.expectedVolume) << c.globalVolume;
        EXPECT_EQ(run.module->initialSpeed, c.expectedSpeed) << c.speed;
        EXPECT_EQ(run.module->initialTempo, c.expectedTempo) << c.tempo;
    }
}

TEST(S3mHeader, FastVolumeSlidesFromVersionOrFlag) {
    struct Case {
        int version, flags, expected;
    } cases[] = {
        {0x1320, 0, VIBRATO_FIRST_TICK},
        {0x1300, 0, VIBRATO_FIRST_TICK | FAST_VOLUME_SLIDES},
        {0x1320, 64, VIBRATO_FIRST_TICK | FAST_VOLUME_SLIDES},
        {0x1301, 0x3F, VIBRATO_FIRST_TICK},
    };
    for (const Case& c : cases) {
        S3mSong song = smallSong();
        song.trackerVersion = c.version;
        song.flags = c.flags;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->behaviourFlags & (VIBRATO_FIRST_TICK | FAST_VOLUME_SLIDES), c.expected)
            << std::hex << c.version << " " << c.flags;
    }
}

// The tracker's own play rules belong to the files it saved (version field
// 0x13xx); files other trackers saved in the format keep the general rules.
TEST(S3mHeader, ScreamTrackerRulesOnlyForFilesItSaved) {
    struct Case {
        int version;
        bool rules;
    } cases[] = {
        {0x1300, true}, {0x1320, true}, {0x13FF, true}, {0x1200, false},
        {0x3216, false}, {0x2000, false}, {0x4000, false}, {0x0000, false},
    };
    for (const Case& c : cases) {
        S3mSong song = smallSong();
        song.trackerVersion = c.version;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->behaviourFlags & SCREAM_TRACKER_RULES, c.rules ? SCREAM_TRACKER_RULES : 0)
            << std::hex << c.version;
    }
}

TEST(S3mChannels, MapsPlayableChannelsAndSkipsTheEventsOfOthers) {
    S3mSong song = smallSong();
    song.channelSettings.fill(255);
    song.channelSettings[0] = 0;
    song.channelSettings[1] = 8;
    song.channelSettings[2] = 255;
    song.channelSettings[3] = 16;  // AdLib A1: kept, centred, with its commands
    song.channelSettings[4] = 30;  // no channel type: not played
    song.channelSettings[5] = 3;
    song.channelSettings[6] = s3mAdlibChannel(8);
    // Every source channel gets a full event on row 0; the skipped ones must
    // be consumed without disturbing the events after them.
    song.events.clear();
    for (int source = 0; source < 7; ++source)
        song.events.push_back({.row = 0, .channel = source, .note = s3mNote(4, source), .instrument = 1,
                               .volume = 10 + source, .command = s3mCommand('A'), .info = 1 + source});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    ASSERT_EQ(run.module->channelCount, 5);
    EXPECT_EQ(moduleSampledChannels(run.module.get()), 3);
    const int sourceOf[5] = {0, 1, 3, 5, 6};
    const int pans[5] = {-64, 64, 0, -64, 0};
    const int kinds[5] = {CHANNEL_SAMPLED, CHANNEL_SAMPLED, CHANNEL_ADLIB, CHANNEL_SAMPLED, CHANNEL_ADLIB};
    EXPECT_EQ(run.module->hasPanning, 0);
    for (int channel = 0; channel < 5; ++channel) {
        EXPECT_EQ(run.module->channelPan[channel], pans[channel]) << channel;
        EXPECT_EQ(run.module->channelKind[channel], kinds[channel]) << channel;
        const PatternCell& cell = cellAt(run, 0, 0, channel);
        EXPECT_EQ(cell.note, 49 + sourceOf[channel]) << channel;
        EXPECT_EQ(cell.volume, 10 + sourceOf[channel]) << channel;
        EXPECT_EQ(cell.effect, FX_SET_SPEED) << channel;
        EXPECT_EQ(cell.param, 1 + sourceOf[channel]) << channel;
    }
}

// Settings 25..29 are the AdLib bass drum, snare, tom, cymbal and hi-hat:
// centred AdLib channels that strike their drum.
TEST(S3mChannels, AdlibDrumChannelsAreAdlibChannelsWithTheirDrum) {
    S3mSong song = smallSong();
    song.channelSettings.fill(255);
    song.channelSettings[0] = s3mAdlibChannel(0);
    const int drums[ADLIB_DRUMS] = {ADLIB_BASS_DRUM, ADLIB_SNARE, ADLIB_TOM, ADLIB_CYMBAL, ADLIB_HI_HAT};
    for (int d = 0; d < ADLIB_DRUMS; ++d) song.channelSettings[size_t(1 + d)] = uint8_t(29 - d);
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK) << run.error;
    ASSERT_EQ(run.module->channelCount, 6);
    EXPECT_EQ(run.module->channelDrum[0], ADLIB_MELODIC);
    for (int d = 0; d < ADLIB_DRUMS; ++d) {
        EXPECT_EQ(run.module->channelKind[1 + d], CHANNEL_ADLIB) << d;
        EXPECT_EQ(run.module->channelPan[1 + d], 0) << d;
        EXPECT_EQ(run.module->channelDrum[1 + d], drums[ADLIB_DRUMS - 1 - d]) << d;
    }
}

TEST(S3mChannels, AnAdlibOnlySongLoads) {
    S3mSong song = smallSong();
    song.channelSettings.fill(255);
    song.channelSettings[0] = s3mAdlibChannel(0);
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK) << run.error;
    EXPECT_EQ(run.module->channelCount, 1);
    EXPECT_EQ(run.module->channelKind[0], CHANNEL_ADLIB);
    EXPECT_EQ(moduleSampledChannels(run.module.get()), 0);
}

TEST(S3mChannels, DefaultPanTableInStereo) {
    S3mSong song = smallSong();  // settings 0, 8, 1, 9: left, right, left, right
    song.panTable = true;
    song.pans[0] = 32 | 0;
    song.pans[1] = 32 | 7;
    song.pans[2] = 32 | 8;
    song.pans[3] = 15;        // no "given" bit: the setting's side stays
    song.pans[4] = 32 | 15;   // an unused channel
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_EQ(run.module->hasPanning, 1);
    const int expected[4] = {-64, -5, 4, 64};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(run.module->channelPan[c], expected[c]) << c;
}

TEST(S3mChannels, MonoCentresEveryChannelEvenWithAPanTable) {
    for (bool panTable : {false, true}) {
        S3mSong song = smallSong();
        song.masterVolume = 0x30;
        song.panTable = panTable;
        song.pans.fill(32 | 3);
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(run.module->channelPan[c], 0) << c;
        EXPECT_EQ(run.module->hasPanning, panTable ? 1 : 0);
    }
}

TEST(S3mChannels, PanTableCutByTheEndIsNotRead) {
    S3mSong song;
    song.panTable = true;
    song.pans.fill(32 | 7);
    S3mLayout layout;
    s3mBuild(song, &layout);
    song.damage.truncateAt = layout.panTable + 31;
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_EQ(run.module->hasPanning, 0);
    EXPECT_EQ(run.module->channelPan[0], -64);
    EXPECT_EQ(run.module->channelPan[1], 64);
}

// Every entry keeps its position, because a jump names a position in the
// file's list; what follows an end mark may be a further song.
TEST(S3mOrders, KeepsPositionsOfMarkersMissingPatternsAndEndMarks) {
    S3mSong song = smallSong();
    song.orders = {0, 254, 7, 1, 255, 2};
    song.patternCount = 5;
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    ASSERT_EQ(run.module->orderCount, 6);
    const int32_t expected[] = {0, ORDER_SKIPPED, ORDER_SKIPPED, 1, ORDER_SONG_END, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run.module->orders[i], expected[i]) << i;
    EXPECT_EQ(run.module->patternCount, 5);
    EXPECT_EQ(run.module->patterns[4].rows, 64);
}

TEST(S3mOrders, AListWithoutAPatternHasNoOrders) {
    S3mSong song = smallSong();
    song.orders = {254, 255, 9};
    song.patternCount = 2;
    char errorText[256] = "";
    const std::vector<uint8_t> image = s3mBuild(song);
    ModulePtr module(loadModuleFromMemory(image.data(), image.size(), errorText, sizeof errorText));
    EXPECT_EQ(module, nullptr);
    EXPECT_STREQ(errorText, "Module has no orders");
}

TEST(S3mNotes, DecodesNoteBytes) {
    struct Case {
        int noteByte, expected;
    } cases[] = {
        {s3mNote(4, 0), 49},  {0x4C, 61},      {0x00, 1},    {s3mNote(9, 11), 120},
        {0x9C, 0},            {0x9F, 0},       {0xFD, 0},    {S3M_NOTE_OFF, NOTE_OFF},
        {-1, 0},  // no note byte value: written as 255 beside an instrument
    };
    S3mSong song = smallSong();
    song.events.clear();
    for (int i = 0; i < int(std::size(cases)); ++i)
        song.events.push_back({.row = i, .channel = 0, .note = cases[i].noteByte, .instrument = 1});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(cellAt(run, 0, i, 0).note, cases[i].expected) << std::hex << cases[i].noteByte;
        EXPECT_EQ(cellAt(run, 0, i, 0).instrument, 1) << i;
    }
}

TEST(S3mNotes, InstrumentsAboveTheCountAndVolumesAboveSixtyFour) {
    S3mSong song = smallSong();
    song.samples = {squareSample("one"), squareSample("two")};
    song.events = {
        {.row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 2, .volume = 0},
        {.row = 1, .channel = 0, .note = s3mNote(4, 0), .instrument = 3, .volume = 64},
        {.row = 2, .channel = 0, .note = s3mNote(4, 0), .instrument = 255, .volume = 65},
        {.row = 3, .channel = 0, .note = s3mNote(4, 0), .instrument = 0, .volume = 255},
        {.row = 4, .channel = 0, .note = s3mNote(4, 0), .instrument = 1},
    };
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    const int instruments[5] = {2, 0, 0, 0, 1};
    const int volumes[5] = {0, 64, 64, 64, VOLUME_NONE};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(cellAt(run, 0, row, 0).instrument, instruments[row]) << row;
        EXPECT_EQ(cellAt(run, 0, row, 0).volume, volumes[row]) << row;
    }
    // A volume alone leaves the note and instrument empty.
    EXPECT_EQ(cellAt(run, 0, 5, 0).volume, VOLUME_NONE);
}

TEST(S3mEffects, TranslatesEveryCommand) {
    struct Case {
        int command, info;
        int effect, param;
    } cases[] = {
        {s3mCommand('A'), 0x06, FX_SET_SPEED, 6},
        {s3mCommand('A'), 0x00, FX_NONE, 0},
        {s3mCommand('B'), 0x03, FX_POSITION_JUMP, 3},
        {s3mCommand('C'), 0x12, FX_PATTERN_BREAK, 12},
        {s3mCommand('C'), 0x63, FX_PATTERN_BREAK, 63},
        {s3mCommand('C'), 0x64, FX_PATTERN_BREAK, 0},
        {s3mCommand('C'), 0x0F, FX_PATTERN_BREAK, 15},
        {s3mCommand('C'), 0xFF, FX_PATTERN_BREAK, 0},
        {s3mCommand('D'), 0x0F, FX_S3M_VOLSLIDE, 0x0F},
        {s3mCommand('E'), 0xF2, FX_S3M_PORTA_DOWN, 0xF2},
        {s3mCommand('F'), 0x20, FX_S3M_PORTA_UP, 0x20},
        {s3mCommand('G'), 0x10, FX_TONE_PORTA, 0x10},
        {s3mCommand('H'), 0x48, FX_VIBRATO, 0x48},
        {s3mCommand('I'), 0x31, FX_TREMOR, 0x31},
        {s3mCommand('J'), 0x37, FX_ARPEGGIO, 0x37},
        {s3mCommand('K'), 0x02, FX_S3M_VIBRATO_VOLSLIDE, 0x02},
        {s3mCommand('L'), 0x20, FX_S3M_PORTA_VOLSLIDE, 0x20},
        {s3mCommand('M'), 0x30, FX_NONE, 0x30},
        {s3mCommand('N'), 0x31, FX_NONE, 0x31},
        {s3mCommand('O'), 0x80, FX_SAMPLE_OFFSET, 0x80},
        {s3mCommand('P'), 0x32, FX_NONE, 0x32},
        {s3mCommand('Q'), 0x83, FX_S3M_RETRIG, 0x83},
        {s3mCommand('R'), 0x44, FX_TREMOLO, 0x44},
        {s3mCommand('S'), 0x05, FX_NONE, 5},
        {s3mCommand('S'), 0x13, FX_GLISSANDO, 3},
        {s3mCommand('S'), 0x25, FX_SET_FINETUNE, 5},
        {s3mCommand('S'), 0x31, FX_VIBRATO_WAVE, 1},
        {s3mCommand('S'), 0x42, FX_TREMOLO_WAVE, 2},
        {s3mCommand('S'), 0x57, FX_NONE, 7},
        {s3mCommand('S'), 0x67, FX_NONE, 7},
        {s3mCommand('S'), 0x77, FX_NONE, 7},
        {s3mCommand('S'), 0x84, FX_SET_PANNING, 68},
        {s3mCommand('S'), 0x8F, FX_SET_PANNING, 255},
        {s3mCommand('S'), 0x97, FX_NONE, 7},
        {s3mCommand('S'), 0xA7, FX_NONE, 7},
        {s3mCommand('S'), 0xB2, FX_PATTERN_LOOP, 2},
        {s3mCommand('S'), 0xC3, FX_NOTE_CUT, 3},
        {s3mCommand('S'), 0xD4, FX_NOTE_DELAY, 4},
        {s3mCommand('S'), 0xE5, FX_PATTERN_DELAY, 5},
        {s3mCommand('S'), 0xF3, FX_NONE, 3},
        {s3mCommand('T'), 0x1F, FX_NONE, 0x1F},
        {s3mCommand('T'), 0x20, FX_SET_TEMPO, 32},
        {s3mCommand('T'), 0xFF, FX_SET_TEMPO, 255},
        {s3mCommand('U'), 0x23, FX_FINE_VIBRATO, 0x23},
        {s3mCommand('V'), 0x40, FX_GLOBAL_VOLUME, 64},
        {s3mCommand('V'), 0x50, FX_GLOBAL_VOLUME, 64},
        {s3mCommand('V'), 0x20, FX_GLOBAL_VOLUME, 0x20},
        {s3mCommand('W'), 0x0F, FX_NONE, 0x0F},
        {s3mCommand('X'), 0x00, FX_SET_PANNING, 0},
        {s3mCommand('X'), 0x40, FX_SET_PANNING, 0x80},
        {s3mCommand('X'), 0x7F, FX_SET_PANNING, 254},
        {s3mCommand('X'), 0x80, FX_SET_PANNING, 255},
        {s3mCommand('X'), 0xA4, FX_SURROUND, 164},
        {s3mCommand('X'), 0xFF, FX_SET_PANNING, 255},
        {s3mCommand('Y'), 0x44, FX_NONE, 0x44},
        {s3mCommand('Z'), 0x45, FX_NONE, 0x45},
        {0, 0x46, FX_NONE, 0x46},
        {27, 0x47, FX_NONE, 0x47},
        {200, 0x48, FX_NONE, 0x48},
    };
    const int count = int(std::size(cases));
    S3mSong song = smallSong();
    song.events.clear();
    for (int i = 0; i < count; ++i)
        song.events.push_back(
            {.pattern = i / 64, .row = i % 64, .channel = 1, .command = cases[i].command, .info = cases[i].info});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    for (int i = 0; i < count; ++i) {
        const PatternCell& cell = cellAt(run, i / 64, i % 64, 1);
        EXPECT_EQ(cell.effect, cases[i].effect) << "command " << cases[i].command << " info " << cases[i].info;
        EXPECT_EQ(cell.param, cases[i].param) << "command " << cases[i].command << " info " << cases[i].info;
        EXPECT_EQ(cell.note, 0);
        EXPECT_EQ(cell.volume, VOLUME_NONE);
    }
}

TEST(S3mSamples, ConvertsEightAndSixteenBitSignedAndUnsigned) {
    const std::vector<int8_t> wave8 = sawWave8(40);
    const std::vector<int16_t> wave16 = sineWave16(40);
    for (bool sixteenBit : {false, true})
        for (int format : {1, 2}) {
            S3mSong song = smallSong();
            song.sampleFormat = format;
            song.samples[0].sixteenBit = sixteenBit;
            song.samples[0].data8 = wave8;
            song.samples[0].data16 = wave16;
            LoaderRun run = load(song);
            ASSERT_EQ(run.result, LOAD_OK);
            const Sample& sample = run.module->samples[1];
            ASSERT_EQ(sample.length, 40u);
            EXPECT_EQ(sample.is16Bit, sixteenBit ? 1 : 0);
            for (int i = 0; i < 40; ++i)
                ASSERT_EQ(sample.data[i], sixteenBit ? wave16[i] : wave8[i] * 256)
                    << "16-bit " << sixteenBit << " format " << format << " frame " << i;
        }
}

TEST(S3mSamples, ReadsNameLoopVolumeAndRate) {
    S3mSong song = smallSong();
    S3mSampleSpec& sample = song.samples[0];
    sample.name = "An instrument name of 28 ch.";
    sample.looped = true;
    sample.loopStart = 4;
    sample.loopEnd = 30;
    sample.volume = 70;
    sample.rate = 70000;
    S3mSampleSpec unlooped = squareSample("plain");
    unlooped.loopStart = 4;
    unlooped.loopEnd = 30;
    unlooped.rate = 0;
    song.samples.push_back(unlooped);
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    ASSERT_EQ(run.module->sampleCount, 2);
    const Sample& looped = run.module->samples[1];
    EXPECT_STREQ(looped.name.c_str(), "An instrument name of 28 ch.");
    EXPECT_EQ(looped.looped, 1);
    EXPECT_EQ(looped.loopStart, 4u);
    EXPECT_EQ(looped.loopEnd, 30u);
    EXPECT_EQ(looped.volume, 70);  // finalisation clamps it
    EXPECT_EQ(looped.baseRate, 65535);
    const Sample& plain = run.module->samples[2];
    EXPECT_EQ(plain.looped, 0);
    EXPECT_EQ(plain.baseRate, 0);  // finalisation gives it the default rate

    DriverRun finished = runDriver(s3mBuild(song));
    ASSERT_NE(finished.module, nullptr) << finished.error;
    EXPECT_EQ(finished.module->samples[1].volume, 64);
    EXPECT_EQ(finished.module->samples[1].length, 30u);
    EXPECT_EQ(finished.module->samples[2].baseRate, 8363);
}

// Types 2..7: the melodic voice and the five drums.
TEST(S3mSamples, AdlibInstrumentsKeepTheirRegistersVolumeAndRate) {
    const int drums[] = {ADLIB_MELODIC, ADLIB_BASS_DRUM, ADLIB_SNARE, ADLIB_TOM, ADLIB_CYMBAL, ADLIB_HI_HAT};
    for (int type = S3M_ADLIB_MELODIC; type <= S3M_ADLIB_HI_HAT; ++type) {
        S3mSong song = smallSong();
        song.samples.push_back({.name = "organ", .type = type,
                                .adlibRegs = {0x01, 0x21, 0x8F, 0x00, 0xF2, 0xF3, 0x47, 0x56, 0x01, 0x02, 0x0C, 0x00},
                                .volume = 50, .rate = 8000});
        DriverRun run = runDriver(s3mBuild(song));
        ASSERT_NE(run.module, nullptr) << run.error;
        const Sample& fm = run.module->samples[2];
        EXPECT_EQ(fm.kind, SAMPLE_ADLIB) << type;
        EXPECT_EQ(fm.adlibDrum, drums[type - S3M_ADLIB_MELODIC]) << type;
        EXPECT_STREQ(fm.name.c_str(), "organ");
        const uint8_t expected[ADLIB_REGISTER_BYTES] = {0x01, 0x21, 0x8F, 0x00, 0xF2, 0xF3,
                                                        0x47, 0x56, 0x01, 0x02, 0x0C, 0x00};
        for (int i = 0; i < ADLIB_REGISTER_BYTES; ++i) EXPECT_EQ(fm.adlibRegs[i], expected[i]) << type << " " << i;
        EXPECT_EQ(fm.volume, 50) << type;
        EXPECT_EQ(fm.baseRate, 8000) << type;
        EXPECT_EQ(fm.hasData, 0) << type;
        EXPECT_EQ(fm.length, 0u) << type;
        EXPECT_EQ(run.module->samples[1].kind, SAMPLE_PCM);
        EXPECT_EQ(run.module->samples[1].hasData, 1);
    }
}

TEST(S3mSamples, OtherInstrumentTypesKeepOnlyTheirName) {
    S3mSong song = smallSong();
    song.samples[0].type = 0;  // an empty slot
    song.samples[0].looped = true;
    song.samples[0].loopEnd = 10;
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    const Sample& sample = run.module->samples[1];
    EXPECT_STREQ(sample.name.c_str(), "square");
    EXPECT_EQ(sample.data, nullptr);
    EXPECT_EQ(sample.length, 0u);
    EXPECT_EQ(sample.looped, 0);
    EXPECT_EQ(sample.volume, 0);
}

TEST(S3mSamples, RecordMustFitWholeInTheFile) {
    S3mSong song = smallSong();
    song.orders = {};
    song.events.clear();
    song.patternCount = 0;
    S3mLayout layout;
    s3mBuild(song, &layout);
    for (size_t left : {70u, 79u, 80u}) {
        song.damage.truncateAt = layout.instruments[0] + left;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->sampleCount, 1);
        EXPECT_STREQ(run.module->samples[1].name.c_str(), left == 80 ? "square" : "") << left;
        EXPECT_EQ(run.module->samples[1].length, 0u) << left;
    }
}

TEST(S3mSamples, DataIsCutAtTheEndOfTheFile) {
    struct Case {
        bool sixteenBit;
        size_t bytesLeft;
        uint32_t expectedLength;
    } cases[] = {{false, 40, 40}, {true, 41, 20}, {true, 1, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        S3mSong song = smallSong();
        song.samples[0].sixteenBit = c.sixteenBit;
        song.samples[0].data8 = noise8(100);
        song.samples[0].data16 = sineWave16(100);
        S3mLayout layout;
        s3mBuild(song, &layout);
        song.damage.truncateAt = layout.sampleData[0] + c.bytesLeft;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->samples[1].length, c.expectedLength) << c.sixteenBit << " " << c.bytesLeft;
        if (c.expectedLength > 0) {
            const uint32_t last = c.expectedLength - 1;
            EXPECT_EQ(run.module->samples[1].data[last],
                      c.sixteenBit ? song.samples[0].data16[last] : song.samples[0].data8[last] * 256);
        }
    }
}

TEST(S3mSamples, DataPointerPastTheEndGivesNoData) {
    S3mSong song = smallSong();
    S3mLayout layout;
    s3mBuild(song, &layout);
    song.damage.patches.push_back({layout.instruments[0] + 13, 0xFF});  // bits 16..23 of the paragraph
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_EQ(run.module->samples[1].data, nullptr);
    EXPECT_STREQ(run.module->samples[1].name.c_str(), "square");
}

TEST(S3mSamples, LengthIsCutToFourMegaFrames) {
    S3mSong song = smallSong();
    song.samples[0].data8 = constant8(4194304 + 100, 3);
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_EQ(run.module->samples[1].length, 4194304u);
    EXPECT_EQ(run.module->samples[1].data[4194303], 3 * 256);
}

TEST(S3mPatterns, PointerZeroOrPastTheEndLeavesThePatternEmpty) {
    S3mSong song = smallSong();
    song.events.push_back({.pattern = 1, .row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 1});
    song.events.push_back({.pattern = 2, .row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 1});
    song.patternsWithoutData = {0};
    S3mLayout layout;
    s3mBuild(song, &layout);
    song.damage.patch16le(layout.patternPointers + 2, 0xFFFF);
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    ASSERT_EQ(run.module->patternCount, 3);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(run.module->patterns[p].rows, 64) << p;
    EXPECT_EQ(cellAt(run, 0, 0, 0).note, 0);
    EXPECT_EQ(cellAt(run, 1, 0, 0).note, 0);
    EXPECT_EQ(cellAt(run, 2, 0, 0).note, 49);
}

// Pattern 0 with notes on rows 0, 1, 2 and 63; the tests below spoil its count or cut the file.
S3mSong threeRowSong() {
    S3mSong song = smallSong();
    song.samples.clear();
    song.events.clear();
    for (int row : {0, 1, 2, 63})
        song.events.push_back({.row = row, .channel = 0, .note = s3mNote(4, 0), .instrument = 0});
    return song;
}

TEST(S3mPatterns, DecodesUntilSixtyFourRowsOrTheEndOfTheFileWhateverTheStoredCount) {
    S3mLayout layout;
    s3mBuild(threeRowSong(), &layout);
    const size_t start = layout.patterns[0];
    // Each event is 3 bytes, each row ends with a 0.
    const size_t throughRow1 = 2 + 4 + 4;
    struct Case {
        const char* what;
        std::function<void(S3mSong&)> spoil;
        bool rows[4];  // notes found on rows 0, 1, 2, 63
    } cases[] = {
        {"as built", [](S3mSong&) {}, {true, true, true, true}},
        // Some trackers left the count's own two bytes out: row 63's event lies past it.
        {"count without its own bytes", [](S3mSong& s) { s.packedCountWithoutItself = true; },
         {true, true, true, true}},
        {"count ends after row 1", [&](S3mSong& s) { s.damage.patch16le(start, throughRow1); },
         {true, true, true, true}},
        {"count ends inside row 2's event", [&](S3mSong& s) { s.damage.patch16le(start, throughRow1 + 2); },
         {true, true, true, true}},
        {"count past the end of the file", [&](S3mSong& s) { s.damage.patch16le(start, 0xFFFF); },
         {true, true, true, true}},
        {"file ends after row 1", [&](S3mSong& s) { s.damage.truncateAt = start + throughRow1; },
         {true, true, false, false}},
        {"event cut after its note byte", [&](S3mSong& s) { s.damage.truncateAt = start + throughRow1 + 2; },
         {true, true, false, false}},
        {"count of 1", [&](S3mSong& s) { s.damage.patch16le(start, 1); }, {true, true, true, true}},
        {"file ends after the count", [&](S3mSong& s) { s.damage.truncateAt = start + 2; },
         {false, false, false, false}},
        {"file ends inside the count", [&](S3mSong& s) { s.damage.truncateAt = start + 1; },
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        S3mSong song = threeRowSong();
        c.spoil(song);
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK) << c.what;
        const int rows[4] = {0, 1, 2, 63};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cellAt(run, 0, rows[i], 0).note, c.rows[i] ? 49 : 0) << c.what << " row " << rows[i];
    }
}

TEST(S3mPatterns, StopsAfterSixtyFourRows) {
    S3mSong song = threeRowSong();
    song.events.push_back({.row = 70, .channel = 0, .note = s3mNote(5, 0), .instrument = 0});
    song.events.push_back({.pattern = 1, .row = 0, .channel = 0, .note = s3mNote(6, 0), .instrument = 0});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_EQ(cellAt(run, 0, 63, 0).note, 49);
    for (int row = 0; row < 64; ++row) EXPECT_NE(cellAt(run, 0, row, 0).note, 61) << row;
    EXPECT_EQ(cellAt(run, 1, 0, 0).note, 73);
}

}  // namespace
}  // namespace kov
