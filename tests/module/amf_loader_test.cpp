#include <gtest/gtest.h>

#include "builders/amf_builder.h"
#include "builders/byte_writer.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"

namespace kov {
namespace {

using test::loadBytes;
using test::runLoader;

// Version 1.4, four channels, one 64-row order whose channel 0 plays stored track 1.
AmfSong smallSong() {
    AmfSong song;
    song.title = "tracks";
    song.orders = {{.rows = 64, .tracks = {1}}};
    song.trackCount = 1;
    song.instruments.push_back({.name = "sine", .data = sineWave8(32)});
    return song;
}

const PatternCell* cellAt(const Module* module, int pattern, int row, int channel) {
    return moduleCell(module, pattern, row, channel);
}

TEST(AmfLoader, NamesAnUnsupportedVersionAndRejectsBadChannelCounts) {
    struct Case {
        int version, channels;
        const char* error;
    } cases[] = {
        {7, 4, "Unsupported AMF version 0.7"}, {15, 4, "Unsupported AMF version 1.5"},
        {0, 4, "Unsupported AMF version 0.0"}, {255, 4, "Unsupported AMF version 25.5"},
        {1, 4, "Unsupported AMF version 0.1"},
        {7, 0, "Unsupported AMF version 0.7"},  // the version is checked first
        {14, 0, "Invalid AMF header"},         {10, 33, "Invalid AMF header"},
        {9, 0, "Invalid AMF header"},          {8, 0, ""},  // 0.8 stores no channel count
        {10, 4, ""},                            {14, 32, ""}, {9, 16, ""},
    };
    for (const Case& c : cases) {
        AmfSong song = smallSong();
        song.version = c.version;
        song.channels = c.channels;
        song.instruments[0].data = sineWave8(64);  // keeps every version above the minimum size
        const auto run = runLoader(loadAmf, amfBuild(song));
        EXPECT_EQ(run.error, c.error) << "version " << c.version << ", " << c.channels << " channels";
        EXPECT_EQ(run.result, c.error[0] ? LOAD_FAILED : LOAD_OK) << c.version;
    }
}

TEST(AmfLoader, DriverStopsProbingAtAnUnsupportedVersion) {
    // A 4-channel MOD image whose first bytes happen to read "AMF" and 7: the
    // MOD loader would take it, but the AMF loader claims it first.
    ByteWriter out;
    out.text("AMF", 3);
    out.u8(7);
    out.padTo(950);
    out.u8(1);  // song length
    out.padTo(1080);
    out.text("M.K.", 4);
    out.zeros(1024);
    EXPECT_EQ(loadBytes(out.bytes).error, "Unsupported AMF version 0.7");

    out.putU8(0, 'X');
    const auto asMod = loadBytes(out.bytes);
    ASSERT_TRUE(asMod.module) << asMod.error;
    EXPECT_STREQ(asMod.module->formatTag.c_str(), "MOD");
}

TEST(AmfLoader, DriverCallsA70ByteAmfFileUnknown) {
    ByteWriter out;
    out.text("AMF", 3);
    out.u8(14);
    out.padTo(70);
    EXPECT_EQ(loadBytes(out.bytes).error, "Unknown module format");
}

TEST(AmfLoader, TruncationInsideEachTableFailsAndInsideTheSampleDataDoesNot) {
    AmfSong song = smallSong();
    song.orders.push_back({.rows = 32, .tracks = {2, 1}});
    song.instruments.push_back({.name = "second", .data = sineWave8(16)});
    song.trackCount = 2;
    song.entries = {{.track = 1, .row = 0, .command = 60, .argument = 255},
                    {.track = 2, .row = 1, .command = 61, .argument = 255}};
    const AmfLayout layout = amfLayout(song);
    struct Case {
        size_t size;
        const char* error;
    } cases[] = {
        {layout.instruments - 1, "Truncated AMF"},  // the last order record
        {layout.instruments + 65, "Truncated AMF"},  // the second instrument header
        {layout.trackMap + 3, "Truncated AMF"},
        {layout.trackStarts[0] + 2, "Truncated AMF"},  // a track header
        {layout.trackStarts[1] + 4, "Truncated AMF"},  // the last track's entries
        {layout.sampleData, ""},
        {layout.sampleData + 40, ""},
    };
    for (const Case& c : cases) {
        song.truncateAt = c.size;
        EXPECT_EQ(loadBytes(amfBuild(song)).error, c.error) << "cut at " << c.size;
    }

    song.truncateAt = layout.sampleData + 10;
    const auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    EXPECT_EQ(run.module->samples[1].length, 10u);
    EXPECT_EQ(run.module->samples[2].length, 0u);
    EXPECT_EQ(run.module->samples[2].hasData, 0);
}

TEST(AmfLoader, Version10RecordsOf59BytesAreFoundFromTheFileSize) {
    // One converter wrote version 1.0 files with 59-byte instrument records:
    // the loop end and half of the loop start are missing, so a loop runs to
    // the sample's end.
    for (const size_t recordSize : {size_t(65), size_t(59)}) {
        SCOPED_TRACE(recordSize);
        AmfSong song = smallSong();
        song.version = 10;
        song.instrumentRecordSize = recordSize;
        song.instruments[0].loopStart = 8;
        song.instruments[0].loopEnd = 24;
        song.instruments.push_back({.name = "second", .data = sineWave8(16), .volume = 40});
        song.orders[0].tracks = {1, 1};
        song.entries = {{.track = 1, .row = 5, .command = 60, .argument = 255}};
        const auto run = loadBytes(amfBuild(song));
        ASSERT_TRUE(run.module) << run.error;
        const Module& m = *run.module;
        EXPECT_EQ(moduleCell(&m, 0, 5, 1)->note, 49);
        EXPECT_STREQ(m.samples[2].name.c_str(), "second");
        EXPECT_EQ(m.samples[2].volume, 40);
        ASSERT_EQ(m.samples[2].length, 16u);
        EXPECT_EQ(m.samples[2].data[4], sineWave8(16)[4] * 256);
        EXPECT_EQ(m.samples[1].loopStart, 8u);
        EXPECT_EQ(m.samples[1].loopEnd, recordSize == 65 ? 24u : 32u);
    }
}

TEST(AmfLoader, VersionsBefore10KeepTheirOwnHeaderAndRecords) {
    // 0.8 has four channels and no channel count, so its order table starts
    // where 0.9 keeps the count; 0.9 has the header of 1.0. Both keep the
    // length, the rate, the volume and the loop of an instrument in 16-bit
    // fields of a 59-byte record.
    struct Case {
        int version, channelsWritten, channels;
    } cases[] = {{8, 6, 4}, {8, 2, 4}, {9, 6, 6}, {9, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        AmfSong song = smallSong();
        song.version = c.version;
        song.channels = c.channelsWritten;
        song.orders = {{.rows = 64, .tracks = {0, 1}}, {.rows = 64, .tracks = {2, 0, 0, 0, 0, 1}}};
        song.trackCount = 2;
        song.entries = {{.track = 1, .row = 2, .command = 60, .argument = 30},
                        {.track = 2, .row = 7, .command = 128, .argument = 1}};
        song.instruments[0] = {.name = "first", .data = sineWave8(300), .rate = 16000, .volume = 50,
                               .loopStart = 100, .loopEnd = 300};
        song.instruments.push_back({.name = "second", .data = constant8(70000, 20), .rate = 22050, .volume = 40});
        const auto run = loadBytes(amfBuild(song));
        ASSERT_TRUE(run.module) << run.error;
        const Module& m = *run.module;
        EXPECT_EQ(m.channelCount, c.channels);
        EXPECT_EQ(m.patternCount, 2);
        EXPECT_EQ(moduleCell(&m, 0, 2, 1)->note, 49);
        EXPECT_EQ(moduleCell(&m, 0, 2, 1)->volume, 30);
        EXPECT_EQ(moduleCell(&m, 1, 7, 0)->instrument, 2);
        if (c.channels > 5) {
            EXPECT_EQ(moduleCell(&m, 1, 2, 5)->note, 49);
        }
        const Sample& first = m.samples[1];
        EXPECT_STREQ(first.name.c_str(), "first");
        EXPECT_EQ(first.baseRate, 16000);
        EXPECT_EQ(first.volume, 50);
        ASSERT_EQ(first.length, 300u);
        EXPECT_EQ(first.data[150], sineWave8(300)[150] * 256);
        EXPECT_EQ(first.looped, 1);
        EXPECT_EQ(first.loopStart, 100u);
        EXPECT_EQ(first.loopEnd, 300u);
        // 70000 frames do not fit 16 bits: the record keeps 4464.
        const Sample& second = m.samples[2];
        EXPECT_EQ(second.length, 70000u - 65536u);
        EXPECT_EQ(second.baseRate, 22050);
        EXPECT_EQ(second.volume, 40);
        EXPECT_EQ(second.looped, 0);
    }
}

TEST(AmfLoader, VersionsBefore10LoopOnlyInsideTheSample) {
    struct Case {
        uint32_t loopStart, loopEnd;
        bool looped;
    } cases[] = {{0, 0, false},    {100, 300, true},  {0, 400, true},   {0, 401, false},
                 {0, 65535, false}, {300, 100, false}, {200, 200, false}};
    for (const int version : {8, 9})
        for (const Case& c : cases) {
            AmfSong song = smallSong();
            song.version = version;
            song.instruments[0] = {.name = "loop", .data = sineWave8(400), .loopStart = c.loopStart,
                                   .loopEnd = c.loopEnd};
            const auto run = loadBytes(amfBuild(song));
            ASSERT_TRUE(run.module) << run.error;
            EXPECT_EQ(run.module->samples[1].looped, c.looped ? 1 : 0)
                << version << ": " << c.loopStart << ".." << c.loopEnd;
        }
}

TEST(AmfLoader, AMiddleTrackRunningPastTheEndIsTruncation) {
    AmfSong song = smallSong();
    song.trackCount = 3;
    song.entries = {{.track = 1, .row = 0, .command = 60, .argument = 255}};
    std::vector<uint8_t> image = amfBuild(song);
    const AmfLayout layout = amfLayout(song);
    image[layout.trackStarts[1]] = 0xFF;  // track 2 claims 65535 entries
    image[layout.trackStarts[1] + 1] = 0xFF;
    EXPECT_EQ(loadBytes(image).error, "Truncated AMF");
}

TEST(AmfLoader, HeaderFieldsFollowTheVersion) {
    struct Case {
        int version;
        bool pans, tempoAndSpeed;
    } cases[] = {{10, false, false}, {11, true, false}, {12, true, false}, {13, true, true}, {14, true, true}};
    for (const Case& c : cases) {
        AmfSong song = smallSong();
        song.title = "a title filling all 32 bytes!!!!";
        song.version = c.version;
        song.channels = 8;
        song.pans = {-64, -10, 0, 10, 64, 100, -100, 90};
        song.tempo = 140;
        song.speed = 3;
        song.entries = {{.track = 1, .row = 3, .command = 60, .argument = 255}};
        const auto run = loadBytes(amfBuild(song));
        ASSERT_TRUE(run.module) << c.version << ": " << run.error;
        const Module& module = *run.module;
        EXPECT_STREQ(module.name.c_str(), "a title filling all 32 bytes!!!!");
        EXPECT_STREQ(module.formatTag.c_str(), "AMF");
        EXPECT_EQ(module.channelCount, 8);
        EXPECT_EQ(module.behaviourFlags, 0);
        EXPECT_EQ(module.octaveOffset, 0);
        EXPECT_EQ(module.hasPanning, c.pans ? 1 : 0) << c.version;
        const int pans[8] = {-64, -10, 0, 10, 64, 0, -64, 64};
        const int defaults[8] = {-64, 64, 64, -64, -64, 64, 64, -64};
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_EQ(module.channelPan[ch], c.pans ? pans[ch] : defaults[ch]) << c.version << " channel " << ch;
        EXPECT_EQ(module.channelSurround[5], c.pans ? 1 : 0) << c.version;
        EXPECT_EQ(module.channelSurround[4], 0);
        EXPECT_EQ(module.initialTempo, c.tempoAndSpeed ? 140 : 125) << c.version;
        EXPECT_EQ(module.initialSpeed, c.tempoAndSpeed ? 3 : 6) << c.version;
        // The order table is found where the version puts it.
        EXPECT_EQ(cellAt(&module, 0, 3, 0)->note, 49) << c.version;
        EXPECT_EQ(module.samples[1].length, 32u) << c.version;
    }
}

TEST(AmfLoader, TempoAndSpeedDefaultsAndPansBeyondTheTable) {
    AmfSong song = smallSong();
    song.version = 13;
    song.tempo = 31;
    song.speed = 0;
    auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    EXPECT_EQ(run.module->initialTempo, 125);
    EXPECT_EQ(run.module->initialSpeed, 6);

    // Version 1.1 stores 16 pans: channels from 16 on keep the defaults.
    song.version = 11;
    song.channels = 20;
    song.pans = std::vector<int>(20, 32);
    run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    EXPECT_EQ(run.module->channelPan[15], 32);
    EXPECT_EQ(run.module->channelPan[16], -64);
    EXPECT_EQ(run.module->channelPan[17], 64);
}

TEST(AmfLoader, RowCountsComeFromVersion14Records) {
    struct Case {
        int version, stored, rows;
    } cases[] = {{14, 0, 64}, {14, 300, 64}, {14, 32, 32}, {14, 1, 1}, {14, 256, 256}, {13, 32, 64}};
    for (const Case& c : cases) {
        AmfSong song = smallSong();
        song.version = c.version;
        song.orders = {{.rows = c.stored, .tracks = {1}}, {.rows = 2, .tracks = {1}}};
        const auto run = loadBytes(amfBuild(song));
        ASSERT_TRUE(run.module) << run.error;
        EXPECT_EQ(run.module->patterns[0].rows, c.rows) << c.version << " " << c.stored;
        EXPECT_EQ(run.module->patternCount, 2);
        EXPECT_EQ(run.module->orderCount, 2);
        EXPECT_EQ(run.module->orders[0], 0);
        EXPECT_EQ(run.module->orders[1], 1);
    }
}

TEST(AmfLoader, TrackReferencesGoThroughTheTrackMap) {
    AmfSong song = smallSong();
    song.channels = 6;
    // References 1..4 name stored tracks 2, 0, 1, 3; reference 5 is beyond the map.
    song.trackMap = std::vector<int>{2, 0, 1, 3};
    song.trackCount = 3;
    song.orders = {{.rows = 64, .tracks = {1, 2, 3, 0, 5, 3}}, {.rows = 16, .tracks = {3, 1}}};
    song.entries = {
        {.track = 1, .row = 0, .command = 60, .argument = 255},
        {.track = 2, .row = 1, .command = 61, .argument = 255},
        {.track = 3, .row = 2, .command = 62, .argument = 255},
    };
    const auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    const Module* module = run.module.get();
    struct Case {
        int pattern, row, channel, note;
    } cases[] = {
        {0, 1, 0, 50},  // reference 1 is stored track 2
        {0, 0, 1, 0},  {0, 1, 1, 0}, {0, 2, 1, 0},  // map entry 0
        {0, 0, 2, 49},  // reference 3 is stored track 1
        {0, 0, 5, 49},  // the same track in another channel
        {1, 0, 0, 49},  {1, 1, 1, 50},
        {0, 0, 3, 0},   // reference 0
        {0, 0, 4, 0},   // reference beyond the map
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellAt(module, c.pattern, c.row, c.channel)->note, c.note)
            << c.pattern << "/" << c.row << "/" << c.channel;
    for (int row = 0; row < 64; ++row)
        for (int channel : {1, 3, 4}) {
            const PatternCell* cell = cellAt(module, 0, row, channel);
            EXPECT_EQ(cell->note, 0);
            EXPECT_EQ(cell->volume, VOLUME_NONE);
            EXPECT_EQ(cell->effect, 0);
        }
}

TEST(AmfLoader, EntriesSetNotesVolumesAndStopAtRow255) {
    AmfSong song = smallSong();
    song.orders = {{.rows = 64, .tracks = {1}}, {.rows = 128, .tracks = {1}}};
    song.entries = {
        {.track = 1, .row = 5, .command = 60, .argument = 255},
        {.track = 1, .row = 6, .command = 60, .argument = 80},
        {.track = 1, .row = 7, .command = 0, .argument = 30},
        {.track = 1, .row = 8, .command = 12, .argument = 0},
        {.track = 1, .row = 9, .command = 126, .argument = 255},
        {.track = 1, .row = 10, .command = 5, .argument = 40},  // volume without a note
        {.track = 1, .row = 70, .command = 61, .argument = 255},  // beyond 64 rows
        {.track = 1, .row = 255, .command = 62, .argument = 255},  // ends the track
        {.track = 1, .row = 11, .command = 62, .argument = 255},
    };
    const auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    struct Case {
        int pattern, row;
        uint8_t note, volume;
    } cases[] = {
        {0, 5, 49, VOLUME_NONE}, {0, 6, 49, 64},          {0, 7, NOTE_OFF, VOLUME_NONE},
        {0, 8, 1, 0},            {0, 9, 115, VOLUME_NONE}, {0, 10, 0, 40},
        {0, 11, 0, VOLUME_NONE}, {1, 70, 50, VOLUME_NONE}, {1, 11, 0, VOLUME_NONE},
    };
    for (const Case& c : cases) {
        const PatternCell* cell = cellAt(run.module.get(), c.pattern, c.row, 0);
        EXPECT_EQ(cell->note, c.note) << c.pattern << "/" << c.row;
        EXPECT_EQ(cell->volume, c.volume) << c.pattern << "/" << c.row;
        EXPECT_EQ(cell->effect, 0);
    }
}

TEST(AmfLoader, TranslatesCommands127To151) {
    struct Case {
        int command, argument;
        uint8_t effect, param;
    } cases[] = {
        {129, 0, FX_NONE, 0},
        {129, 7, FX_SET_SPEED, 7},
        {130, 0xF0, FX_AMF_VOLSLIDE, 0xF0},
        {132, 0x80, FX_AMF_PORTA, 0x80},
        {133, 5, FX_NONE, 0},
        {134, 9, FX_TONE_PORTA, 9},
        {135, 0x44, FX_TREMOLO, 0x44},
        {136, 0x37, FX_ARPEGGIO, 0x37},
        {137, 0x48, FX_VIBRATO, 0x48},
        {138, 0x05, FX_AMF_PORTA_VOLSLIDE, 0x05},
        {139, 0xFB, FX_AMF_VIBRATO_VOLSLIDE, 0xFB},
        {140, 63, FX_PATTERN_BREAK, 63},
        {140, 64, FX_PATTERN_BREAK, 0},
        {141, 12, FX_POSITION_JUMP, 12},
        {142, 1, FX_NONE, 0},
        {143, 0x23, FX_RETRIG, 3},
        {144, 0x20, FX_SAMPLE_OFFSET, 0x20},
        {145, 0xFE, FX_AMF_FINE_VOLSLIDE, 0xFE},
        {146, 0x02, FX_AMF_FINE_PORTA, 0x02},
        {147, 20, FX_NOTE_DELAY, 20},
        {148, 17, FX_NOTE_CUT, 17},
        {149, 31, FX_NONE, 0},
        {149, 32, FX_SET_TEMPO, 32},
        {150, 0xFF, FX_AMF_EXTRA_FINE_PORTA, 0xFF},
        {151, 32, FX_SET_PANNING, 191},
        {151, 0, FX_SET_PANNING, 127},
        {151, 0xC0, FX_SET_PANNING, 0},    // -64
        {151, 0x80, FX_SET_PANNING, 0},    // -128, limited to -64
        {151, 90, FX_SET_PANNING, 255},
        {151, 100, FX_SURROUND, 0},
        {152, 9, FX_NONE, 0},
        {255, 9, FX_NONE, 0},
    };
    AmfSong song = smallSong();
    int row = 0;
    for (const Case& c : cases)
        song.entries.push_back({.track = 1, .row = row++, .command = c.command, .argument = c.argument});
    const auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    row = 0;
    for (const Case& c : cases) {
        const PatternCell* cell = cellAt(run.module.get(), 0, row++, 0);
        EXPECT_EQ(cell->effect, c.effect) << c.command << " " << c.argument;
        EXPECT_EQ(cell->param, c.param) << c.command << " " << c.argument;
        EXPECT_EQ(cell->effect2, 0) << c.command;
        EXPECT_EQ(cell->note, 0) << c.command;
        EXPECT_EQ(cell->volume, VOLUME_NONE) << c.command;
    }
}

TEST(AmfLoader, CellCommandsSetVolumeAndInstrument) {
    AmfSong song = smallSong();
    song.instruments[0].volume = 50;
    song.instruments.push_back({.name = "loud", .data = sineWave8(8), .volume = 90});
    const std::vector<AmfEntrySpec> entries = {
        {.row = 0, .command = 127, .argument = 30},
        {.row = 1, .command = 127, .argument = 200},
        {.row = 2, .command = 128, .argument = 0},   // instrument 1 ...
        {.row = 2, .command = 127, .argument = 255},  // ... whose volume is taken
        {.row = 3, .command = 128, .argument = 1},
        {.row = 3, .command = 127, .argument = 255},  // 90, at most 64
        {.row = 4, .command = 127, .argument = 255},  // no instrument: nothing
        {.row = 5, .command = 128, .argument = 9},
        {.row = 5, .command = 127, .argument = 255},  // instrument 10 is not in the song
        {.row = 6, .command = 131, .argument = 20},
        {.row = 7, .command = 131, .argument = 65},
        {.row = 8, .command = 128, .argument = 255},  // 256 does not fit: none
    };
    song.entries = entries;
    const auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    struct Case {
        int row;
        uint8_t instrument, volume;
    } cases[] = {{0, 0, 30}, {1, 0, 64}, {2, 1, 50}, {3, 2, 64}, {4, 0, VOLUME_NONE},
                 {5, 10, VOLUME_NONE}, {6, 0, 20}, {7, 0, 64}, {8, 0, VOLUME_NONE}};
    for (const Case& c : cases) {
        const PatternCell* cell = cellAt(run.module.get(), 0, c.row, 0);
        EXPECT_EQ(cell->instrument, c.instrument) << "row " << c.row;
        EXPECT_EQ(cell->volume, c.volume) << "row " << c.row;
        EXPECT_EQ(cell->effect, 0) << "row " << c.row;
    }
}

TEST(AmfLoader, TwoEffectsFillBothSlotsAndAThirdReplacesTheSecond) {
    AmfSong song = smallSong();
    song.entries = {
        {.row = 0, .command = 137, .argument = 0x48},
        {.row = 0, .command = 129, .argument = 3},
        {.row = 1, .command = 141, .argument = 2},
        {.row = 1, .command = 140, .argument = 4},
        {.row = 1, .command = 148, .argument = 5},
        {.row = 2, .command = 129, .argument = 0},  // not an effect: the slots stay free
        {.row = 2, .command = 136, .argument = 0x12},
    };
    const auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    struct Case {
        int row;
        uint8_t effect, param, effect2, param2;
    } cases[] = {
        {0, FX_VIBRATO, 0x48, FX_SET_SPEED, 3},
        {1, FX_POSITION_JUMP, 2, FX_NOTE_CUT, 5},
        {2, FX_ARPEGGIO, 0x12, FX_NONE, 0},
    };
    for (const Case& c : cases) {
        const PatternCell* cell = cellAt(run.module.get(), 0, c.row, 0);
        EXPECT_EQ(cell->effect, c.effect) << "row " << c.row;
        EXPECT_EQ(cell->param, c.param) << "row " << c.row;
        EXPECT_EQ(cell->effect2, c.effect2) << "row " << c.row;
        EXPECT_EQ(cell->param2, c.param2) << "row " << c.row;
    }
}

TEST(AmfLoader, DataBlocksGoToInstrumentsByDataIndex) {
    AmfSong song = smallSong();
    song.instruments = {
        {.name = "third block", .data = constant8(4, 30), .dataIndex = 3},
        {.name = "first block", .data = constant8(5, 10), .dataIndex = 1},
        {.name = "shares 1", .data = constant8(6, 99), .dataIndex = 1},
        {.type = 0, .name = "empty", .data = constant8(7, 99), .dataIndex = 2},
        {.name = "no length", .dataIndex = 4},
        {.name = "after a gap", .data = constant8(3, 50), .dataIndex = 6, .rate = 22050, .volume = 40,
         .loopStart = 1, .loopEnd = 3},
    };
    const auto run = runLoader(loadAmf, amfBuild(song));
    ASSERT_EQ(run.result, LOAD_OK) << run.error;
    const Module& module = *run.module;
    ASSERT_EQ(module.sampleCount, 6);
    struct Case {
        int instrument;
        uint32_t length;
        int firstValue;
    } cases[] = {{1, 4, 30}, {2, 5, 10}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 3, 50}};
    for (const Case& c : cases) {
        const Sample& sample = module.samples[c.instrument];
        EXPECT_EQ(sample.length, c.length) << c.instrument;
        if (c.length > 0) {
            ASSERT_NE(sample.data, nullptr) << c.instrument;
            EXPECT_EQ(sample.data[0], c.firstValue * 256) << c.instrument;
            EXPECT_EQ(sample.data[c.length - 1], c.firstValue * 256) << c.instrument;
        } else {
            EXPECT_EQ(sample.hasData, 0) << c.instrument;
        }
    }
    EXPECT_STREQ(module.samples[4].name.c_str(), "empty");
    const Sample& last = module.samples[6];
    EXPECT_EQ(last.baseRate, 22050);
    EXPECT_EQ(last.volume, 40);
    EXPECT_EQ(last.looped, 1);
    EXPECT_EQ(last.loopStart, 1u);
    EXPECT_EQ(last.loopEnd, 3u);
    EXPECT_EQ(module.samples[1].looped, 0);
}

TEST(AmfLoader, HostileCountsNeitherOverflowNorRunLong) {
    // A data index near 2^32 and one track of 65535 entries under every
    // channel of 255 orders.
    AmfSong song = smallSong();
    song.channels = 32;
    song.instruments[0].dataIndex = 0xFFFFFFFFu;
    song.instruments[0].length = 0xFFFFFFFFu;
    for (int e = 0; e < 65535; ++e) song.entries.push_back({.track = 1, .row = e % 64, .command = 129, .argument = 1 + e % 64});
    song.orders.assign(255, {.rows = 256, .tracks = std::vector<int>(32, 1)});
    const auto run = loadBytes(amfBuild(song));
    ASSERT_TRUE(run.module) << run.error;
    EXPECT_EQ(run.module->patternCount, 255);
    const PatternCell* cell = cellAt(run.module.get(), 254, 63, 31);
    EXPECT_EQ(cell->effect, FX_SET_SPEED);
    EXPECT_EQ(cell->effect2, FX_SET_SPEED);
    EXPECT_EQ(cell->param2, 64);  // the last entry of row 63
    EXPECT_EQ(run.module->samples[1].length, 32u);  // the block holds what the file holds
}

}  // namespace
}  // namespace kov
