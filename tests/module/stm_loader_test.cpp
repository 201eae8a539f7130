#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "builders/stm_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"

namespace kov {
namespace {

using test::DriverRun;
using test::LoaderRun;
using test::runDriver;
using test::runLoader;

StmSong smallSong() {
    StmSong song;
    song.title = "small";
    song.orders = {0};
    StmSampleSpec sample;
    sample.name = "square";
    sample.data = squareWave8(32, 0.5);
    song.samples = {sample};
    song.cells = {{.pattern = 0, .row = 0, .channel = 0, .note = stmNote(2, 0), .instrument = 1, .volume = 64}};
    return song;
}

LoaderRun load(const StmSong& song) { return runLoader(loadStm, stmBuild(song)); }

const PatternCell& cellAt(const LoaderRun& run, int pattern, int row, int channel) {
    return *moduleCell(run.module.get(), pattern, row, channel);
}

TEST(StmRecognition, TrackerNamesOrTheVersionTest) {
    struct Case {
        const char* what;
        std::function<void(StmSong&)> change;
        bool accepted;
    } cases[] = {
        {"!Scream!", [](StmSong& s) { s.trackerName = "!Scream!"; }, true},
        {"BMOD2STM", [](StmSong& s) { s.trackerName = "BMOD2STM"; }, true},
        {"WUZAMOD!", [](StmSong& s) { s.trackerName = "WUZAMOD!"; }, true},
        {"SWavePro", [](StmSong& s) { s.trackerName = "SWavePro"; }, true},
        {"!SCREAM!", [](StmSong& s) { s.trackerName = "!SCREAM!"; }, true},
        {"known name, version 3, 100 patterns",
         [](StmSong& s) {
             s.majorVersion = 3;
             s.patternCount = 100;
         },
         true},
        {"PCSTV, version 2", [](StmSong& s) { s.trackerName = "PCSTV!!!"; }, true},
        {"type 1", [](StmSong& s) { s.fileType = 1; }, true},
        {"other name, version 2, 10 patterns",
         [](StmSong& s) {
             s.trackerName = "Unknown!";
             s.patternCount = 10;
         },
         true},
        {"other name, version 2, 64 patterns",
         [](StmSong& s) {
             s.trackerName = "Unknown!";
             s.patternCount = 64;
         },
         true},
        {"other name, version 2, 65 patterns",
         [](StmSong& s) {
             s.trackerName = "Unknown!";
             s.patternCount = 65;
         },
         false},
        {"other name, version 1",
         [](StmSong& s) {
             s.trackerName = "Unknown!";
             s.majorVersion = 1;
         },
         false},
        {"end-of-text mark 0", [](StmSong& s) { s.endOfText = 0; }, false},
        {"type 0", [](StmSong& s) { s.fileType = 0; }, false},
        {"type 3", [](StmSong& s) { s.fileType = 3; }, false},
    };
    for (const Case& c : cases) {
        StmSong song = smallSong();
        c.change(song);
        LoaderRun run = load(song);
        EXPECT_EQ(run.result, c.accepted ? LOAD_OK : LOAD_NOT_MINE) << c.what;
        EXPECT_EQ(run.error, "") << c.what;
    }
    StmSong exact = smallSong();
    exact.samples.clear();
    exact.cells.clear();
    exact.patternCount = 0;
    ASSERT_EQ(stmBuild(exact).size(), 1168u);
    EXPECT_EQ(load(exact).result, LOAD_OK);
}

TEST(StmRecognition, FirstVersionSongsAreNamedAndRefused) {
    // The first tracker version wrote another header after the version bytes;
    // such a song is refused with its version rather than read as garbage.
    struct Case {
        const char* trackerName;
        int major, minor, fileType, result;
        const char* error;
    } cases[] = {
        {"PCSTV!!!", 1, 10, 1, LOAD_FAILED, "Unsupported STM version 1.10 (Scream Tracker 1 song)"},
        {"PCSTV", 1, 0, 2, LOAD_FAILED, "Unsupported STM version 1.00 (Scream Tracker 1 song)"},
        {"PCSTV", 1, 10, 7, LOAD_FAILED, "Unsupported STM version 1.10 (Scream Tracker 1 song)"},
        {"!Scream!", 1, 10, 1, LOAD_FAILED, "Unsupported STM version 1.10 (Scream Tracker 1 song)"},
        {"Unknown!", 1, 10, 1, LOAD_NOT_MINE, ""},
        {"PCSTV", 2, 21, 2, LOAD_OK, ""},
    };
    for (const Case& c : cases) {
        StmSong song = smallSong();
        song.trackerName = c.trackerName;
        song.majorVersion = c.major;
        song.minorVersion = c.minor;
        song.fileType = c.fileType;
        const LoaderRun run = load(song);
        EXPECT_EQ(run.result, c.result) << c.trackerName << " " << c.major;
        EXPECT_EQ(run.error, c.error) << c.trackerName << " " << c.major;
    }
    StmSong song = smallSong();
    song.trackerName = "PCSTV";
    song.majorVersion = 1;
    EXPECT_EQ(runDriver(stmBuild(song)).error, "Unsupported STM version 1.21 (Scream Tracker 1 song)");
}

TEST(StmHeader, FixedValuesTitleAndGlobalVolume) {
    StmSong song = smallSong();
    song.title = "Twenty characters!!!";
    song.globalVolume = 90;
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    const Module& module = *run.module;
    EXPECT_STREQ(module.name.c_str(), "Twenty characters!!!");
    EXPECT_STREQ(module.formatTag.c_str(), "STM");
    EXPECT_EQ(module.channelCount, 4);
    EXPECT_EQ(module.sampleCount, 31);
    EXPECT_EQ(module.behaviourFlags, 0);
    EXPECT_EQ(module.octaveOffset, 2);
    EXPECT_EQ(module.initialTempo, 125);
    EXPECT_EQ(module.globalVolume, 64);
    EXPECT_EQ(module.hasPanning, 0);
    const int pans[4] = {-64, 64, -64, 64};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(module.channelPan[c], pans[c]) << c;

    song.globalVolume = 40;
    EXPECT_EQ(load(song).module->globalVolume, 40);
}

TEST(StmHeader, SpeedFromTheTempoByteByVersion) {
    struct Case {
        int major, minor, tempo, speed;
    } cases[] = {
        {2, 21, 96, 6},   // 96 / 16
        {2, 10, 60, 6},   // 60 / 10
        {2, 20, 96, 9},   // 2.20 still counts in tens
        {2, 21, 0x32, 3},
        {2, 0, 5, 6},     // 0 becomes the default
        {2, 21, 15, 6},
        {3, 0, 255, 15},
        {2, 19, 255, 25},
    };
    for (const Case& c : cases) {
        StmSong song = smallSong();
        song.majorVersion = c.major;
        song.minorVersion = c.minor;
        song.tempo = c.tempo;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->initialSpeed, c.speed) << c.major << "." << c.minor << " tempo " << c.tempo;
    }
}

TEST(StmOrders, StopAtNinetyNineOrAMissingPattern) {
    struct Case {
        std::vector<uint8_t> orders;
        int patternCount;
        std::vector<int> expected;
    } cases[] = {
        {{0, 1, 99, 2}, 3, {0, 1}},
        {{0, 1, 2}, 2, {0, 1}},
        {{1, 0, 1, 0}, 2, {1, 0, 1, 0}},
        {{0, 1, 98, 0}, 99, {0, 1, 98, 0}},
        {{0, 98, 99, 1}, 100, {0, 98}},  // 99 ends the list even where pattern 99 exists
    };
    for (const Case& c : cases) {
        StmSong song = smallSong();
        song.orders = c.orders;
        song.patternCount = c.patternCount;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->patternCount, c.patternCount);
        EXPECT_EQ(std::vector<int>(run.module->orders, run.module->orders + run.module->orderCount), c.expected);
    }
    // All 128 order bytes are used when none ends the list.
    StmSong full = smallSong();
    full.orders.assign(128, 0);
    EXPECT_EQ(load(full).module->orderCount, 128);
}

TEST(StmOrders, NoPatternsLoadsWithoutOrders) {
    StmSong song = smallSong();
    song.cells.clear();
    song.patternCount = 0;
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_EQ(run.module->orderCount, 0);
    EXPECT_EQ(run.module->patternCount, 0);
    EXPECT_EQ(run.module->samples[1].length, 32u);
}

TEST(StmCells, DecodesNotes) {
    struct Case {
        int noteByte, note;
    } cases[] = {
        {stmNote(2, 0), 49}, {37, 54},  {0x00, 25},       {stmNote(7, 11), 120}, {0x7C, 0},
        {0x80, 0},           {250, 0},  {STM_NOTE_OFF, NOTE_OFF}, {STM_NO_NOTE, 0},
    };
    StmSong song = smallSong();
    song.cells.clear();
    for (int i = 0; i < int(std::size(cases)); ++i)
        song.cells.push_back({.row = i, .channel = 2, .note = cases[i].noteByte, .instrument = 3, .volume = 20});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const PatternCell& cell = cellAt(run, 0, i, 2);
        EXPECT_EQ(cell.note, cases[i].note) << cases[i].noteByte;
        EXPECT_EQ(cell.instrument, 3) << cases[i].noteByte;
        EXPECT_EQ(cell.volume, 20) << cases[i].noteByte;
    }
}

TEST(StmCells, NoteBytes251To253AreCellsOfOneByte) {
    // The three bytes after such a note byte are not stored: the next cell,
    // and every later pattern, starts one byte further on. 253 stops the note.
    struct Case {
        int mark;
        uint8_t note;
    } cases[] = {{251, 0}, {252, 0}, {253, NOTE_OFF}};
    for (const Case& c : cases) {
        StmSong song = smallSong();
        song.cells = {
            {.row = 5, .channel = 1, .note = c.mark, .instrument = 5, .volume = 30, .command = stmCommand('A'),
             .param = 0x30},
            {.row = 5, .channel = 2, .note = stmNote(3, 2), .instrument = 2, .volume = 40, .command = stmCommand('D'),
             .param = 0x04},
            {.row = 63, .channel = 3, .note = c.mark},
            {.pattern = 1, .row = 0, .channel = 0, .note = stmNote(1, 0), .instrument = 1, .volume = 64},
        };
        song.orders = {0, 1};
        StmLayout layout;
        stmBuild(song, &layout);
        EXPECT_EQ(layout.cellStarts[5 * 4 + 2], layout.cellStarts[5 * 4 + 1] + 1) << c.mark;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK) << c.mark;
        for (const auto& [pattern, row, channel] : {std::tuple{0, 5, 1}, std::tuple{0, 63, 3}}) {
            const PatternCell& cell = cellAt(run, pattern, row, channel);
            EXPECT_EQ(cell.note, c.note) << c.mark << " row " << row;
            EXPECT_EQ(cell.instrument, 0) << c.mark;
            EXPECT_EQ(cell.volume, VOLUME_NONE) << c.mark;
            EXPECT_EQ(cell.effect, FX_NONE) << c.mark;
        }
        const PatternCell& after = cellAt(run, 0, 5, 2);
        EXPECT_EQ(after.note, 63) << c.mark;
        EXPECT_EQ(after.instrument, 2) << c.mark;
        EXPECT_EQ(after.volume, 40) << c.mark;
        EXPECT_EQ(after.effect, FX_VOLSLIDE) << c.mark;
        EXPECT_EQ(cellAt(run, 0, 6, 1).note, 0) << c.mark;
        const PatternCell& nextPattern = cellAt(run, 1, 0, 0);
        EXPECT_EQ(nextPattern.note, 37) << c.mark;
        EXPECT_EQ(nextPattern.instrument, 1) << c.mark;
        // The sample data is found through its pointer whatever the patterns hold.
        EXPECT_EQ(run.module->samples[1].length, 32u) << c.mark;
    }
}

TEST(StmCells, InstrumentAndTheVolumeSplitOverTwoBytes) {
    struct Case {
        int instrument, volume;
        int expectedVolume;
    } cases[] = {
        {1, 29, 29}, {31, 64, 64}, {0, 0, 0}, {7, 65, VOLUME_NONE}, {0, 127, VOLUME_NONE}, {16, 8, 8},
    };
    StmSong song = smallSong();
    song.cells.clear();
    for (int i = 0; i < int(std::size(cases)); ++i)
        song.cells.push_back({.row = i, .channel = 3, .instrument = cases[i].instrument, .volume = cases[i].volume});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(cellAt(run, 0, i, 3).instrument, cases[i].instrument) << i;
        EXPECT_EQ(cellAt(run, 0, i, 3).volume, cases[i].expectedVolume) << i;
    }
    // The raw bytes of the example: b1 = 13, b2 = 48 is instrument 1, volume 29.
    std::vector<uint8_t> bytes = stmBuild(smallSong());
    const size_t cell = 1168;
    bytes[cell] = 255;
    bytes[cell + 1] = 13;
    bytes[cell + 2] = 48;
    LoaderRun raw = runLoader(loadStm, bytes);
    EXPECT_EQ(cellAt(raw, 0, 0, 0).instrument, 1);
    EXPECT_EQ(cellAt(raw, 0, 0, 0).volume, 29);
    bytes[cell + 1] = 7;
    bytes[cell + 2] = 240;
    EXPECT_EQ(cellAt(runLoader(loadStm, bytes), 0, 0, 0).volume, VOLUME_NONE);
}

TEST(StmEffects, TranslatesEveryCommand) {
    struct Case {
        int command, param;
        int effect, expectedParam;
    } cases[] = {
        {0, 0x12, FX_NONE, 0x12},
        {stmCommand('A'), 0x0F, FX_NONE, 0x0F},
        {stmCommand('A'), 0x32, FX_SET_SPEED, 3},
        {stmCommand('A'), 0xF0, FX_SET_SPEED, 15},
        {stmCommand('B'), 0x02, FX_POSITION_JUMP, 2},
        {stmCommand('C'), 0x12, FX_PATTERN_BREAK, 12},
        {stmCommand('C'), 0x63, FX_PATTERN_BREAK, 63},
        {stmCommand('C'), 0x64, FX_PATTERN_BREAK, 0},
        {stmCommand('C'), 0x0A, FX_PATTERN_BREAK, 10},
        {stmCommand('D'), 0x0F, FX_VOLSLIDE, 0x0F},
        {stmCommand('E'), 0x10, FX_PORTA_DOWN, 0x10},
        {stmCommand('F'), 0x11, FX_PORTA_UP, 0x11},
        {stmCommand('G'), 0x20, FX_TONE_PORTA, 0x20},
        {stmCommand('H'), 0x48, FX_VIBRATO, 0x48},
        {stmCommand('I'), 0x31, FX_TREMOR, 0x31},
        {stmCommand('J'), 0x37, FX_ARPEGGIO, 0x37},
        {stmCommand('K'), 0x01, FX_NONE, 0x01},
        {stmCommand('L'), 0x02, FX_NONE, 0x02},
        {stmCommand('M'), 0x03, FX_NONE, 0x03},
        {stmCommand('N'), 0x04, FX_NONE, 0x04},
        {stmCommand('O'), 0x05, FX_NONE, 0x05},
    };
    StmSong song = smallSong();
    song.cells.clear();
    for (int i = 0; i < int(std::size(cases)); ++i)
        song.cells.push_back({.row = i, .channel = 0, .command = cases[i].command, .param = cases[i].param});
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const PatternCell& cell = cellAt(run, 0, i, 0);
        EXPECT_EQ(cell.effect, cases[i].effect) << "command " << cases[i].command << " param " << cases[i].param;
        EXPECT_EQ(cell.param, cases[i].expectedParam) << "command " << cases[i].command << " param " << cases[i].param;
        EXPECT_EQ(cell.volume, VOLUME_NONE);
    }
}

TEST(StmSamples, HeaderValuesAndLoops) {
    struct Case {
        int loopStart, loopEnd;
        bool looped;
    } cases[] = {{0, 32, true}, {8, 16, true}, {0, 65535, false}, {16, 16, false}, {20, 10, false}};
    for (const Case& c : cases) {
        StmSong song = smallSong();
        StmSampleSpec& sample = song.samples[0];
        sample.name = "twelve chars";
        sample.loopStart = c.loopStart;
        sample.loopEnd = c.loopEnd;
        sample.volume = 65;
        sample.rate = 16726;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        const Sample& loaded = run.module->samples[1];
        EXPECT_STREQ(loaded.name.c_str(), "twelve chars");
        EXPECT_EQ(loaded.looped, c.looped ? 1 : 0) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(loaded.loopStart, uint32_t(c.loopStart));
        EXPECT_EQ(loaded.loopEnd, uint32_t(c.loopEnd));
        EXPECT_EQ(loaded.volume, 65);  // finalisation clamps it
        EXPECT_EQ(loaded.baseRate, 16726);
        EXPECT_EQ(loaded.length, 32u);
        EXPECT_EQ(loaded.is16Bit, 0);
        for (int i = 0; i < 32; ++i) ASSERT_EQ(loaded.data[i], song.samples[0].data[i] * 256) << i;
    }
}

TEST(StmSamples, DataIsCutOrMissingAtTheEndOfTheFile) {
    StmSong song = smallSong();
    song.samples[0].data = noise8(100);
    StmSampleSpec second;
    second.data = sawWave8(50);
    song.samples.push_back(second);
    StmLayout layout;
    stmBuild(song, &layout);
    struct Case {
        size_t size;
        uint32_t first, second;
    } cases[] = {
        {layout.size, 100, 50},
        {layout.sampleData[1] + 10, 100, 10},
        {layout.sampleData[1], 100, 0},
        {layout.sampleData[0] + 1, 1, 0},
    };
    for (const Case& c : cases) {
        song.damage.truncateAt = c.size;
        LoaderRun run = load(song);
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->samples[1].length, c.first) << c.size;
        EXPECT_EQ(run.module->samples[2].length, c.second) << c.size;
    }
    // A length of 0 loads no data even where the pointer is good.
    song.damage = {};
    song.samples[1].lengthField = 0;
    EXPECT_EQ(load(song).module->samples[2].data, nullptr);
}

TEST(StmPatterns, CellsPastTheEndOfTheFileStayEmpty) {
    StmSong song = smallSong();
    song.samples.clear();
    song.cells = {
        {.row = 10, .channel = 3, .note = stmNote(2, 0)},
        {.row = 11, .channel = 0, .note = stmNote(2, 0)},
        {.pattern = 1, .row = 0, .channel = 0, .note = stmNote(2, 0)},
    };
    StmLayout layout;
    stmBuild(song, &layout);
    // Cut inside the first cell of row 11.
    song.damage.truncateAt = layout.patterns + 16 * 11 + 3;
    LoaderRun run = load(song);
    ASSERT_EQ(run.result, LOAD_OK);
    ASSERT_EQ(run.module->patternCount, 2);
    EXPECT_EQ(cellAt(run, 0, 10, 3).note, 49);
    EXPECT_EQ(cellAt(run, 0, 11, 0).note, 0);
    EXPECT_EQ(cellAt(run, 0, 11, 0).volume, VOLUME_NONE);
    EXPECT_EQ(cellAt(run, 1, 0, 0).note, 0);
    EXPECT_EQ(run.module->patterns[1].rows, 64);
}

}  // namespace
}  // namespace kov
