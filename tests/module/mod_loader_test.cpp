#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/formats/formats.h"
#include "module/formats/mod_effects.h"

namespace kov {
namespace {

using test::loadBytes;
using test::runLoader;

constexpr size_t DATA_31 = 1084;
constexpr size_t DATA_15 = 600;

std::vector<int8_t> rampData(int frames, int first = 1) {
    std::vector<int8_t> data(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) data[size_t(i)] = int8_t(first + i);
    return data;
}

// Writes one raw cell at a hand-computed offset, independent of the builder.
void pokeCell(std::vector<uint8_t>& image, size_t offset, int period, int instrument, int command, int param) {
    image[offset] = uint8_t((instrument & 0xF0) | (period >> 8));
    image[offset + 1] = uint8_t(period & 0xFF);
    image[offset + 2] = uint8_t((instrument & 0x0F) << 4 | command);
    image[offset + 3] = uint8_t(param);
}

struct SignatureCase {
    const char* signature;
    int channels;
};

TEST(ModSignature, EachSignatureGivesItsChannelCount) {
    const SignatureCase cases[] = {
        {"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"N.T.", 4}, {"FLT4", 4},  {"FLT8", 8},  {"OKTA", 8},
        {"CD81", 8}, {"CD61", 6}, {"OCTA", 8}, {"1CHN", 1}, {"6CHN", 6}, {"8CHN", 8},  {"9CHN", 9},  {"10CH", 10},
        {"16CH", 16}, {"32CH", 32}, {"16CN", 16}, {"28CN", 28}, {"TDZ1", 1}, {"TDZ4", 4}, {"TDZ9", 9},
        // "FA0n" holds four more header bytes: patterns and samples start 4 bytes later.
        {"FA04", 4}, {"FA06", 6}, {"FA08", 8}, {"FEST", 4},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.signature);
        ModSong song;
        song.signature = c.signature;
        song.channels = c.channels;
        song.orders = {0, c.channels == 8 && song.signature == "FLT8" ? 2 : 1};  // FLT8 halves order bytes
        song.samples.push_back({.name = "ramp", .data = rampData(10)});
        song.cells.push_back({.pattern = 1, .row = 63, .channel = c.channels - 1, .note = 49, .instrument = 1,
                              .command = 0xC, .param = 33});
        const auto loaded = loadBytes(modBuild(song));
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        const Module& m = *loaded.module;
        EXPECT_STREQ(m.formatTag.c_str(), "MOD");
        EXPECT_EQ(m.channelCount, c.channels);
        EXPECT_EQ(m.sampleCount, 31);
        // Only these two were also written by trackers that read every Fxx as a speed.
        const bool speedsPossible = song.signature == "M.K." || song.signature == "M!K!";
        // Only the Amiga trackers' own signatures play by their rules.
        const bool amigaTracker = speedsPossible || song.signature == "FLT4";
        EXPECT_EQ(m.behaviourFlags, AMIGA_LIMITS | AMIGA_CLOCK | SEVERAL_SONGS | (speedsPossible ? SPEEDS_ABOVE_31_POSSIBLE : 0) |
                                        (amigaTracker ? TRACKER_PERIODS | TRACKER_ROWS : 0));
        EXPECT_EQ(m.patternCount, 2);
        const PatternCell* cell = moduleCell(&m, 1, 63, c.channels - 1);
        EXPECT_EQ(cell->note, 49);
        EXPECT_EQ(cell->instrument, 1);
        EXPECT_EQ(cell->effect, FX_SET_VOLUME);
        EXPECT_EQ(cell->param, 33);
        // The sample data follows patterns of the announced width.
        ASSERT_EQ(m.samples[1].length, 10u);
        EXPECT_EQ(m.samples[1].data[0], 1 * 256);
        EXPECT_EQ(m.samples[1].data[9], 10 * 256);
    }
}

TEST(ModSignature, LookalikesAreNoSignature) {
    // Without a signature the 31-sample layout fails the 15-sample test:
    // byte 470 is the first name byte of the empty sample 16.
    for (const char* signature : {"0CHN", "TDZ0", "40CH", "0ACH", "4chn", "M.K ", "FLT9", "FA05", "FA4 ", "\0\0\0\0"}) {
        SCOPED_TRACE(signature);
        ModSong song;
        song.signature = std::string(signature, 4);
        song.channels = 4;
        song.orders = {0};
        const auto run = runLoader(loadMod, modBuild(song));
        EXPECT_EQ(run.result, LOAD_NOT_MINE);
        EXPECT_EQ(run.error, "");
    }
}

TEST(ModSignature, SmallestFileIsOneEmptyPattern) {
    ModSong song;
    song.orders = {0};
    song.patternCount = 0;  // nothing after the signature
    const auto image = modBuild(song);
    ASSERT_EQ(image.size(), 1084u);
    const auto loaded = loadBytes(image);
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(m.channelCount, 4);
    EXPECT_EQ(m.patternCount, 1);
    EXPECT_EQ(m.orderCount, 1);
    EXPECT_EQ(m.patterns[0].rows, 64);
    for (int row = 0; row < 64; ++row)
        for (int c = 0; c < 4; ++c) {
            const PatternCell* cell = moduleCell(&m, 0, row, c);
            EXPECT_TRUE(cell->note == 0 && cell->instrument == 0 && cell->volume == VOLUME_NONE && cell->effect == 0);
        }
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(m.samples[i].hasData, 0) << i;
    EXPECT_EQ(m.memoryUsed, 5 * 64 * 4);
    EXPECT_EQ(m.fileSize, 1084);
    EXPECT_EQ(m.behaviourFlags,
              AMIGA_LIMITS | AMIGA_CLOCK | SEVERAL_SONGS | SPEEDS_ABOVE_31_POSSIBLE | TRACKER_PERIODS | TRACKER_ROWS | TRACKER_SAMPLES);
    EXPECT_EQ(m.octaveOffset, 2);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    const int pans[4] = {-64, 64, 64, -64};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.channelPan[c], pans[c]);
}

TEST(ModFlt8, TwoHalfLayoutAndHalvedOrders) {
    ModSong song;
    song.signature = "FLT8";
    song.orders = {0, 5, 2, 4};
    song.samples.push_back({.name = "ramp", .data = rampData(8, 20)});
    auto image = modBuild(song);
    const size_t pattern2 = DATA_31 + 2 * 2048;
    // Channel 5, row 3 lies in the second half; channel 1, row 3 in the first.
    pokeCell(image, pattern2 + 1024 + 48 + 4, 428, 1, 0xC, 40);
    pokeCell(image, pattern2 + 48 + 4, 214, 2, 0xF, 6);
    const auto loaded = loadBytes(image);
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    EXPECT_EQ(m.channelCount, 8);
    EXPECT_EQ(m.patternCount, 3);
    ASSERT_EQ(m.orderCount, 4);
    const int orders[4] = {0, 2, 1, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.orders[i], orders[i]) << i;
    const PatternCell* high = moduleCell(&m, 2, 3, 5);
    EXPECT_EQ(high->note, 49);
    EXPECT_EQ(high->instrument, 1);
    EXPECT_EQ(high->effect, FX_SET_VOLUME);
    EXPECT_EQ(high->param, 40);
    const PatternCell* low = moduleCell(&m, 2, 3, 1);
    EXPECT_EQ(low->note, 61);
    EXPECT_EQ(low->instrument, 2);
    EXPECT_EQ(low->effect, FX_SPEED_OR_TEMPO);
    EXPECT_EQ(moduleCell(&m, 2, 3, 4)->note, 0);
    ASSERT_EQ(m.samples[1].length, 8u);
    EXPECT_EQ(m.samples[1].data[0], 20 * 256);
}

TEST(ModFlt8, BuilderCellsRoundTrip) {
    ModSong song;
    song.signature = "FLT8";
    song.orders = {2};
    for (int c = 0; c < 8; ++c)
        song.cells.push_back({.pattern = 1, .row = 60 + c % 4, .channel = c, .note = 40 + c, .instrument = c + 1});
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    for (int c = 0; c < 8; ++c) {
        const PatternCell* cell = moduleCell(loaded.module.get(), 1, 60 + c % 4, c);
        EXPECT_EQ(cell->note, 40 + c) << c;
        EXPECT_EQ(cell->instrument, c + 1) << c;
    }
}

TEST(ModWideFiles, ThirtyThreeToThirtyNineChannelsKeepTheFirst32) {
    for (int channels = 33; channels <= 39; ++channels) {
        SCOPED_TRACE(channels);
        ModSong song;
        song.signature = modSignatureFor(channels);
        song.channels = channels;
        song.orders = {0};
        song.samples.push_back({.name = "ramp", .data = rampData(4, 7)});
        auto image = modBuild(song);
        // Rows keep the file's stride: row 1, channel 31 and the dropped
        // last channel of row 0.
        pokeCell(image, DATA_31 + 4 * (size_t(channels) + 31), 428, 3, 0xA, 0x12);
        pokeCell(image, DATA_31 + 4 * (size_t(channels) - 1), 856, 4, 0, 0);
        const auto loaded = loadBytes(image);
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        const Module& m = *loaded.module;
        EXPECT_EQ(m.channelCount, 32);
        const PatternCell* cell = moduleCell(&m, 0, 1, 31);
        EXPECT_EQ(cell->note, 49);
        EXPECT_EQ(cell->instrument, 3);
        EXPECT_EQ(cell->effect, FX_VOLSLIDE);
        for (int c = 0; c < 32; ++c) EXPECT_NE(moduleCell(&m, 0, 0, c)->instrument, 4) << c;
        EXPECT_EQ(m.memoryUsed, 5 * 64 * 32 + 4);
        ASSERT_EQ(m.samples[1].length, 4u);
        EXPECT_EQ(m.samples[1].data[0], 7 * 256);
    }
    ModSong song;
    song.signature = "33CN";
    song.channels = 33;
    song.orders = {0};
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    EXPECT_EQ(loaded.module->channelCount, 32);
}

ModSong fifteenSampleSong() {
    ModSong song;
    song.fifteenSamples = true;
    song.title = "old song";
    song.orders = {0, 1, 0};
    for (int i = 0; i < 15; ++i) song.samples.push_back({.name = "s", .data = rampData(4), .volume = 64});
    song.cells.push_back({.pattern = 1, .row = 2, .channel = 3, .note = 49, .instrument = 15});
    return song;
}

TEST(ModFifteenSamples, PlausibleHeaderLoadsAsNst) {
    const auto loaded = loadBytes(modBuild(fifteenSampleSong()));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    EXPECT_STREQ(m.formatTag.c_str(), "NST");
    EXPECT_STREQ(m.name.c_str(), "old song");
    EXPECT_EQ(m.channelCount, 4);
    EXPECT_EQ(m.sampleCount, 15);
    EXPECT_EQ(m.orderCount, 3);
    EXPECT_EQ(m.patternCount, 2);
    EXPECT_EQ(moduleCell(&m, 1, 2, 3)->instrument, 15);
    EXPECT_EQ(m.samples[15].length, 4u);
    EXPECT_EQ(m.samples[15].data[3], 4 * 256);
    EXPECT_EQ(m.samples[16].length, 0u);
}

TEST(ModFifteenSamples, EachHeaderTest) {
    struct Case {
        const char* what;
        void (*change)(ModSong&);
        bool accepted;
    } cases[] = {
        {"as built", [](ModSong&) {}, true},
        // Real files hold control bytes in the title: it is not part of the test.
        {"title byte 127", [](ModSong& s) { s.title = "ok\x7f"; }, true},
        {"title byte 10", [](ModSong& s) { s.title = "ok\n"; }, true},
        {"title byte 128", [](ModSong& s) { s.title = "ok\x80"; }, true},
        {"control byte after the zero", [](ModSong& s) { s.title = std::string("ok\0\x01", 4); }, true},
        {"title of 20 characters", [](ModSong& s) { s.title = "abcdefghijklmnopqrst"; }, true},
        {"song length 0", [](ModSong& s) { s.songLength = 0; }, false},
        {"song length 128", [](ModSong& s) { s.songLength = 128; }, true},
        {"song length 129", [](ModSong& s) { s.songLength = 129; }, false},
        {"length word 32768", [](ModSong& s) { s.samples[14].lengthWords = 32768; }, true},
        {"length word 32769", [](ModSong& s) { s.samples[14].lengthWords = 32769; }, false},
        {"volume 64", [](ModSong& s) { s.samples[14].volume = 64; }, true},
        {"volume 65", [](ModSong& s) { s.samples[14].volume = 65; }, false},
        // No finetune byte: the byte before the volume makes one volume word.
        {"byte before the volume 1", [](ModSong& s) { s.samples[14].finetune = 1; }, false},
        {"order byte 63", [](ModSong& s) { s.orders.resize(128, 0), s.orders[127] = 63; }, true},
        {"order byte 64 past the song length", [](ModSong& s) { s.orders.resize(128, 0), s.orders[127] = 64; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModSong song = fifteenSampleSong();
        c.change(song);
        const auto run = runLoader(loadMod, modBuild(song));
        EXPECT_EQ(run.result, c.accepted ? LOAD_OK : LOAD_NOT_MINE);
        if (c.accepted) {
            EXPECT_STREQ(run.module->formatTag.c_str(), "NST");
        }
    }
}

TEST(ModFifteenSamples, TheByteAfterTheSongLengthCanBeATimerValue) {
    // Song length 3. The oldest trackers kept a timer value there, never a
    // restart position: the tempo is 709379 x 2.5 / ((240 - b) x 122); the
    // usual fillers leave the tempo alone.
    struct Case {
        int byte, tempo, restart;
    } cases[] = {
        {0, 125, 0},   {120, 125, 0},   {2, 61, 0},    {3, 61, 0},    {100, 104, 0},
        {200, 363, 0}, {239, 14536, 0}, {240, 125, 0}, {255, 125, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        ModSong song = fifteenSampleSong();
        song.restart = c.byte;
        const auto run = runLoader(loadMod, modBuild(song));
        ASSERT_EQ(run.result, LOAD_OK);
        EXPECT_EQ(run.module->initialTempo, c.tempo);
        EXPECT_TRUE(run.module->behaviourFlags & TIMER_TEMPO);
        EXPECT_EQ(run.module->restartPosition, c.restart);
    }
    // The 31-sample form keeps its restart byte a restart byte.
    ModSong song;
    song.orders = {0, 0, 0};
    song.restart = 100;
    EXPECT_EQ(runLoader(loadMod, modBuild(song)).module->initialTempo, 125);
}

TEST(ModFifteenSamples, FileOfLettersIsNoModule) {
    // Title, song length (120) and first length word pass; the first
    // sample's volume byte (120) does not.
    const std::vector<uint8_t> letters(2000, 'x');
    EXPECT_EQ(runLoader(loadMod, letters).result, LOAD_NOT_MINE);
    const auto loaded = loadBytes(letters);
    EXPECT_EQ(loaded.module, nullptr);
    EXPECT_EQ(loaded.error, "Unknown module format");
}

TEST(ModFifteenSamples, SizeDecidesWhetherTheSignatureIsRead) {
    // 800 bytes: no signature can be read, so only the 15-sample test counts.
    ModSong old = fifteenSampleSong();
    old.truncateAt = 800;
    const auto run = runLoader(loadMod, modBuild(old));
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_STREQ(run.module->formatTag.c_str(), "NST");
    // A 31-sample file cut before its signature ends is not a MOD at all ...
    ModSong song;
    song.orders = {0};
    song.truncateAt = 1083;
    EXPECT_EQ(runLoader(loadMod, modBuild(song)).result, LOAD_NOT_MINE);
    // ... and one byte more makes it one.
    song.truncateAt = 1084;
    EXPECT_EQ(runLoader(loadMod, modBuild(song)).result, LOAD_OK);
    // Below 600 bytes nothing is tried.
    old.truncateAt = 599;
    EXPECT_EQ(runLoader(loadMod, modBuild(old)).result, LOAD_NOT_MINE);
    old.truncateAt = 600;
    EXPECT_EQ(runLoader(loadMod, modBuild(old)).result, LOAD_OK);
}

TEST(ModFifteenSamples, SignatureWinsOverAPlausibleOldHeader) {
    // Byte 1080 of a 15-sample file lies in its pattern data; a signature
    // there makes the file a 31-sample one.
    ModSong old = fifteenSampleSong();
    auto image = modBuild(old);
    ASSERT_GE(image.size(), 1084u);
    std::memcpy(&image[1080], "M.K.", 4);
    const auto run = runLoader(loadMod, image);
    ASSERT_EQ(run.result, LOAD_OK);
    EXPECT_STREQ(run.module->formatTag.c_str(), "MOD");
    EXPECT_EQ(run.module->sampleCount, 31);
}

struct LoopCase {
    const char* what;
    bool fifteenSamples;
    uint32_t loopStart, loopLength;  // in bytes, as the builder takes them
    bool startInBytes;
    uint32_t loaderStart, loaderEnd;  // as the loader leaves them; an end of 0 means no loop
    int looped;                       // after finalisation, which keeps a loop that fits
    uint32_t length;
};

TEST(ModSampleLoops, StartInWordsOrBytesAndTheRepair) {
    const LoopCase cases[] = {
        {"words", false, 600, 200, false, 600, 800, 1, 800},
        {"start written in bytes is halved", false, 600, 400, true, 600, 1000, 1, 1000},
        {"halved start that still does not fit", false, 1600, 600, false, 1600, 2200, 0, 1000},
        {"end past the length, halved start fits", false, 900, 200, false, 450, 650, 1, 650},
        {"loop to the very end", false, 0, 1000, false, 0, 1000, 1, 1000},
        {"loop of 2 bytes is none", false, 10, 2, false, 0, 0, 0, 1000},
        {"loop of 0 bytes is none", false, 10, 0, false, 0, 0, 0, 1000},
        {"loop of 4 bytes", false, 10, 4, false, 10, 14, 1, 14},
        // The 15-sample form keeps only the loop (see below).
        {"15-sample form holds bytes", true, 601, 200, false, 0, 200, 1, 200},
        {"15-sample form repairs too", true, 1200, 400, false, 0, 400, 1, 400},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModSong song = c.fifteenSamples ? fifteenSampleSong() : ModSong{};
        if (!c.fifteenSamples) song.orders = {0};
        song.samples.resize(1);
        song.samples[0] = {.name = "loop", .data = rampData(1000), .loopStart = c.loopStart,
                           .loopLength = c.loopLength, .loopStartInBytes = c.startInBytes};
        const auto run = runLoader(loadMod, modBuild(song));
        ASSERT_EQ(run.result, LOAD_OK);
        const Sample& raw = run.module->samples[1];
        EXPECT_EQ(raw.looped, c.loaderEnd > 0);
        if (raw.looped) {
            EXPECT_EQ(raw.loopStart, c.loaderStart);
            EXPECT_EQ(raw.loopEnd, c.loaderEnd);
        }
        const auto loaded = loadBytes(modBuild(song));
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        const Sample& s = loaded.module->samples[1];
        EXPECT_EQ(s.looped, c.looped);
        EXPECT_EQ(s.length, c.length);
        if (c.looped) {
            EXPECT_EQ(s.loopStart, c.loaderStart);
            EXPECT_EQ(s.loopEnd, c.loaderEnd);
        }
    }
}

// A 15-sample song's looped sample plays its loop only: the sample is cut to
// the loop, found with its start in bytes (or repaired), and a loop starting
// at 0 keeps the data before its end. The 31-sample form keeps it all.
TEST(ModSampleLoops, FifteenSampleFormKeepsOnlyTheLoop) {
    const struct {
        bool fifteen;
        uint32_t loopStart, loopLength;
        uint32_t length;
        int first;  // the first frame's ramp value
    } cases[] = {{true, 601, 200, 200, 1 + 601},
                 {true, 1200, 400, 400, 1 + 600},
                 {true, 0, 300, 300, 1},
                 {true, 0, 2, 1000, 1},
                 {false, 600, 200, 800, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.loopStart) + (c.fifteen ? " 15-sample" : " M.K."));
        ModSong song = c.fifteen ? fifteenSampleSong() : ModSong{};
        if (!c.fifteen) song.orders = {0};
        song.samples.resize(1);
        song.samples[0] = {.name = "loop", .data = rampData(1000), .loopStart = c.loopStart,
                           .loopLength = c.loopLength};
        const auto loaded = loadBytes(modBuild(song));
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        const Sample& sample = loaded.module->samples[1];
        EXPECT_EQ(sample.length, c.length);
        ASSERT_EQ(sample.hasData, 1);
        EXPECT_EQ(sample.data[0], int8_t(c.first) * 256);
    }
}

// "FEST" files store the finetune with the opposite sign: a reference player
// tunes their nibble 3 three eighths of a semitone down.
TEST(ModSampleHeader, FestFinetuneHasTheOppositeSign) {
    const struct {
        const char* signature;
        int nibble, finetune;
    } cases[] = {{"M.K.", 3, 3}, {"FEST", 3, -3}, {"FEST", -5, 5}, {"FEST", -8, 7}};
    for (const auto& c : cases) {
        ModSong song;
        song.signature = c.signature;
        song.orders = {0};
        song.samples.push_back({.name = "n", .data = rampData(2), .finetune = c.nibble});
        const auto loaded = loadBytes(modBuild(song));
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        EXPECT_EQ(loaded.module->samples[1].finetune, c.finetune) << c.signature << " " << c.nibble;
    }
}

TEST(ModSampleHeader, NameFinetuneVolumeAndLength) {
    ModSong song;
    song.title = "abcdefghijklmnopqrst";  // the full 20 bytes, no terminator in the file
    song.orders = {0};
    for (int f = -8; f <= 7; ++f)
        song.samples.push_back({.name = "n", .data = rampData(2), .finetune = f, .volume = 8 + f});
    song.samples[0].name = "1234567890123456789012";
    song.samples[1].name = "tab\there  ";
    song.samples[2].volume = 65;
    song.samples[3].volume = 255;
    song.samples[4].data = rampData(7);  // an odd count: the builder pads one byte
    auto image = modBuild(song);
    image[modSampleHeaderOffset(16) + 24] = 0xF7;  // high bits of the finetune are ignored
    const auto loaded = loadBytes(image);
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    EXPECT_STREQ(m.name.c_str(), "abcdefghijklmnopqrst");
    EXPECT_STREQ(m.samples[1].name.c_str(), "1234567890123456789012");
    EXPECT_STREQ(m.samples[2].name.c_str(), "tab here");
    const int rates[16] = {7894, 7951, 8008, 8066, 8125, 8184, 8243, 8303,
                           8363, 8424, 8485, 8546, 8608, 8670, 8733, 8797};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.samples[i + 1].baseRate, rates[i]) << i;
    EXPECT_EQ(m.samples[1].volume, 0);
    EXPECT_EQ(m.samples[3].volume, 64);
    EXPECT_EQ(m.samples[4].volume, 64);
    EXPECT_EQ(m.samples[5].length, 8u);
    EXPECT_EQ(m.samples[5].data[7], 0);
    EXPECT_EQ(m.samples[17].hasData, 0);
    EXPECT_EQ(m.samples[17].baseRate, 8363);  // finalisation gives every slot a rate
}

TEST(ModCells, PeriodInstrumentAndTheSampleCountLimit) {
    ModSong song;
    song.orders = {0};
    song.cells = {
        {.row = 0, .channel = 0, .period = 428, .instrument = 1},
        {.row = 0, .channel = 1, .period = 0, .instrument = 3},
        {.row = 0, .channel = 2, .period = 453, .instrument = 31},
        {.row = 0, .channel = 3, .period = 404, .instrument = 32},
        {.row = 1, .channel = 0, .period = 4095, .instrument = 255},
        {.row = 1, .channel = 1, .period = 113, .instrument = 16},
    };
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    const int expected[6][2] = {{49, 1}, {0, 3}, {48, 31}, {50, 0}, {periodToNote(4095), 0}, {72, 16}};
    for (int i = 0; i < 6; ++i) {
        const PatternCell* cell = moduleCell(&m, 0, i / 4, i % 4);
        EXPECT_EQ(cell->note, expected[i][0]) << i;
        EXPECT_EQ(cell->instrument, expected[i][1]) << i;
        EXPECT_EQ(cell->volume, VOLUME_NONE) << i;
    }
    // In the 15-sample form instruments above 15 are dropped.
    ModSong old = fifteenSampleSong();
    old.cells = {{.row = 0, .channel = 0, .period = 428, .instrument = 20},
                 {.row = 0, .channel = 1, .period = 428, .instrument = 15}};
    const auto nst = loadBytes(modBuild(old));
    ASSERT_NE(nst.module, nullptr) << nst.error;
    EXPECT_EQ(moduleCell(nst.module.get(), 0, 0, 0)->instrument, 0);
    EXPECT_EQ(moduleCell(nst.module.get(), 0, 0, 0)->note, 49);
    EXPECT_EQ(moduleCell(nst.module.get(), 0, 0, 1)->instrument, 15);
}

struct SongLengthCase {
    int songLength, restart;
    int orderCount, restartPosition;
};

TEST(ModOrders, SongLengthAndRestart) {
    const SongLengthCase cases[] = {
        {0, 0, 128, 0},    {200, 0, 128, 0},   {128, 127, 128, 127}, {129, 5, 128, 5}, {1, 0, 1, 0},
        {10, 127, 10, 0},  {10, 9, 10, 9},     {10, 10, 10, 0},      {0, 127, 128, 127}, {255, 200, 128, 0},
    };
    for (const SongLengthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.songLength << "/" << c.restart);
        ModSong song;
        song.songLength = c.songLength;
        song.restart = c.restart;
        for (int i = 0; i < 128; ++i) song.orders.push_back(i % 3);
        const auto loaded = loadBytes(modBuild(song));
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        const Module& m = *loaded.module;
        EXPECT_EQ(m.orderCount, c.orderCount);
        EXPECT_EQ(m.restartPosition, c.restartPosition);
        for (int i = 0; i < m.orderCount; ++i) EXPECT_EQ(m.orders[i], i % 3) << i;
        for (int i = m.orderCount; i < MAX_ORDERS; ++i) EXPECT_EQ(m.orders[i], 0) << i;
    }
}

TEST(ModOrders, PatternsBeyondTheSongLengthAreStillRead) {
    ModSong song;
    song.songLength = 2;
    song.orders.assign(128, 0);
    song.orders[1] = 1;
    song.orders[100] = 60;
    song.samples.push_back({.name = "after", .data = rampData(6, 50)});
    song.cells.push_back({.pattern = 60, .row = 63, .channel = 3, .note = 37, .instrument = 1});
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    EXPECT_EQ(m.orderCount, 2);
    EXPECT_EQ(m.orders[1], 1);
    EXPECT_EQ(m.orders[100], 0);
    EXPECT_EQ(m.patternCount, 61);
    EXPECT_EQ(m.patterns[60].rows, 64);
    EXPECT_EQ(moduleCell(&m, 60, 63, 3)->note, 37);
    ASSERT_EQ(m.samples[1].length, 6u);
    EXPECT_EQ(m.samples[1].data[0], 50 * 256);
}

// Orders past the song length that name patterns the file cannot hold are
// leftovers: counting them would put the sample data past its place (a
// silent song). Stored patterns past the song length still count.
TEST(ModOrders, LeftoverOrdersPastTheSongLengthAreNotPatterns) {
    const struct {
        bool fifteen;
        int leftover;
        int stored;
        int patterns;
    } cases[] = {{true, 40, 1, 1}, {false, 40, 1, 1}, {true, 1, 2, 2}, {false, 1, 2, 2}, {false, 63, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.leftover) + (c.fifteen ? " 15-sample" : " M.K."));
        ModSong song;
        song.fifteenSamples = c.fifteen;
        song.songLength = 2;
        song.orders = {0, 0, c.leftover};
        song.patternCount = c.stored;
        song.samples.push_back({.name = "ramp", .data = rampData(100, 7)});
        const auto loaded = loadBytes(modBuild(song));
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        const Module& m = *loaded.module;
        EXPECT_EQ(m.patternCount, c.patterns);
        ASSERT_EQ(m.samples[1].length, 100u);
        EXPECT_EQ(m.samples[1].data[0], 7 * 256);
    }
}

TEST(ModOrders, OrderByte255GivesTheMostPatternsThereCanBe) {
    // One byte cannot name more than 256 patterns, so "Too many patterns"
    // is out of reach for MOD; 256 patterns load.
    ModSong song;
    song.orders = {255};
    song.cells.push_back({.pattern = 255, .row = 0, .channel = 0, .note = 49});
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    EXPECT_EQ(loaded.module->patternCount, 256);
    EXPECT_EQ(moduleCell(loaded.module.get(), 255, 0, 0)->note, 49);
}

TEST(ModTruncation, FileEndingInsideThePatterns) {
    ModSong song;
    song.orders = {0, 1};
    song.samples.push_back({.name = "lost", .data = rampData(100)});
    song.cells = {
        {.pattern = 1, .row = 9, .channel = 3, .note = 49, .instrument = 1},
        {.pattern = 1, .row = 10, .channel = 0, .note = 50, .instrument = 1},
        {.pattern = 1, .row = 63, .channel = 3, .note = 51, .instrument = 1},
    };
    song.truncateAt = DATA_31 + 1024 + 4 * 40 + 3;  // three bytes into row 10, channel 0
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    EXPECT_EQ(m.patternCount, 2);
    EXPECT_EQ(moduleCell(&m, 1, 9, 3)->note, 49);
    EXPECT_EQ(moduleCell(&m, 1, 10, 0)->note, 0);
    EXPECT_EQ(moduleCell(&m, 1, 10, 0)->instrument, 0);
    EXPECT_EQ(moduleCell(&m, 1, 63, 3)->note, 0);
    EXPECT_EQ(m.samples[1].hasData, 0);
    EXPECT_EQ(m.samples[1].length, 0u);
    EXPECT_EQ(m.samples[1].data, nullptr);
}

TEST(ModTruncation, FileEndingInsideTheSampleData) {
    struct Case {
        size_t cut;  // bytes of sample data left
        uint32_t lengths[3];
        int looped2;
    } cases[] = {
        {600, {100, 200, 300}, 1},
        {350, {100, 200, 50}, 1},
        {150, {100, 50, 0}, 1},
        {101, {100, 1, 0}, 0},  // a loop of one frame is no loop
        {100, {100, 0, 0}, 0},
        {0, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        ModSong song;
        song.orders = {0};
        song.samples = {{.name = "a", .data = rampData(100)},
                        {.name = "b", .data = rampData(200, -100), .loopStart = 0, .loopLength = 200},
                        {.name = "c", .data = rampData(300)}};
        song.truncateAt = DATA_31 + 1024 + c.cut;
        const auto loaded = loadBytes(modBuild(song));
        ASSERT_NE(loaded.module, nullptr) << loaded.error;
        const Module& m = *loaded.module;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m.samples[i + 1].length, c.lengths[i]) << i;
            EXPECT_EQ(m.samples[i + 1].hasData, c.lengths[i] > 0) << i;
        }
        EXPECT_EQ(m.samples[2].looped, c.looped2);
        if (c.lengths[1] > 1) {
            const Sample& b = m.samples[2];
            EXPECT_EQ(b.data[c.lengths[1] - 1], int16_t(int8_t(-100 + int(c.lengths[1]) - 1) * 256));
            EXPECT_EQ(b.loopEnd, c.lengths[1]);
            EXPECT_EQ(b.data[c.lengths[1]], b.data[0]);  // the guard repeats the loop start
        }
        EXPECT_EQ(m.memoryUsed, 5 * 64 * 4 + int64_t(c.lengths[0] + c.lengths[1] + c.lengths[2]));
    }
}

struct EffectCase {
    int command, param;
    bool surround;
    uint8_t effect, stored;
};

TEST(ModEffects, TranslationTable) {
    const EffectCase cases[] = {
        {0x0, 0x00, true, FX_NONE, 0x00},
        {0x0, 0x37, true, FX_ARPEGGIO, 0x37},
        {0x1, 0x12, true, FX_PORTA_UP, 0x12},
        {0x2, 0xFF, true, FX_PORTA_DOWN, 0xFF},
        {0x3, 0x20, true, FX_TONE_PORTA, 0x20},
        {0x4, 0x46, true, FX_VIBRATO, 0x46},
        {0x5, 0x0F, true, FX_PORTA_VOLSLIDE, 0x0F},
        {0x6, 0xF0, true, FX_VIBRATO_VOLSLIDE, 0xF0},
        {0x7, 0x88, true, FX_TREMOLO, 0x88},
        {0x8, 0x00, true, FX_SET_PANNING, 0},
        {0x8, 0x40, true, FX_SET_PANNING, 0x80},
        {0x8, 127, true, FX_SET_PANNING, 254},
        {0x8, 128, true, FX_SET_PANNING, 255},
        {0x8, 164, true, FX_SURROUND, 164},
        {0x8, 164, false, FX_SET_PANNING, 255},
        {0x9, 0x80, true, FX_SAMPLE_OFFSET, 0x80},
        {0xA, 0x0F, true, FX_VOLSLIDE, 0x0F},
        {0xB, 0x05, true, FX_POSITION_JUMP, 0x05},
        {0xC, 0x40, true, FX_SET_VOLUME, 64},
        {0xC, 0x41, true, FX_SET_VOLUME, 64},
        {0xC, 0xFF, true, FX_SET_VOLUME, 64},
        {0xC, 0x00, true, FX_SET_VOLUME, 0},
        {0xD, 0x15, true, FX_PATTERN_BREAK, 15},
        {0xD, 0x63, true, FX_PATTERN_BREAK, 63},
        {0xD, 0x64, true, FX_PATTERN_BREAK, 0},
        {0xD, 0x0A, true, FX_PATTERN_BREAK, 10},
        {0xD, 0xFF, true, FX_PATTERN_BREAK, 0},
        {0xE, 0x0F, true, FX_NONE, 0x0F},
        {0xE, 0x13, true, FX_FINE_PORTA_UP, 3},
        {0xE, 0x2A, true, FX_FINE_PORTA_DOWN, 10},
        {0xE, 0x31, true, FX_GLISSANDO, 1},
        {0xE, 0x42, true, FX_VIBRATO_WAVE, 2},
        {0xE, 0x5F, true, FX_SET_FINETUNE, 15},
        {0xE, 0x63, true, FX_PATTERN_LOOP, 3},
        {0xE, 0x71, true, FX_TREMOLO_WAVE, 1},
        {0xE, 0x80, true, FX_SET_PANNING, 0},
        {0xE, 0x88, true, FX_SET_PANNING, 136},
        {0xE, 0x8F, true, FX_SET_PANNING, 255},
        {0xE, 0x93, true, FX_RETRIG, 3},
        {0xE, 0xA4, true, FX_FINE_VOLSLIDE_UP, 4},
        {0xE, 0xB5, true, FX_FINE_VOLSLIDE_DOWN, 5},
        {0xE, 0xC6, true, FX_NOTE_CUT, 6},
        {0xE, 0xD7, true, FX_NOTE_DELAY, 7},
        {0xE, 0xE8, true, FX_PATTERN_DELAY, 8},
        {0xE, 0xF9, true, FX_NONE, 9},
        {0xF, 0x00, true, FX_NONE, 0},
        {0xF, 0x1F, true, FX_SPEED_OR_TEMPO, 0x1F},
        {0xF, 0xFF, true, FX_SPEED_OR_TEMPO, 0xFF},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << c.param << " " << c.surround);
        const TranslatedEffect fx = translateModEffect(c.command, c.param, c.surround);
        EXPECT_EQ(fx.effect, c.effect);
        EXPECT_EQ(fx.param, c.stored);
    }
}

// The 15-sample trackers' F command set the speed from its low nibble and
// never the tempo, and their break had no row; their other commands read as
// in the later form.
TEST(ModEffects, FifteenSampleSpeedAndBreak) {
    const EffectCase cases[] = {
        {0xD, 0x10, true, FX_PATTERN_BREAK, 0}, {0xD, 0x00, true, FX_PATTERN_BREAK, 0},
        {0xF, 0x03, true, FX_SET_SPEED, 3},  {0xF, 0x1F, true, FX_SET_SPEED, 15}, {0xF, 0x7D, true, FX_SET_SPEED, 13},
        {0xF, 0x20, true, FX_NONE, 0},       {0xF, 0x00, true, FX_NONE, 0},       {0xC, 0x20, true, FX_SET_VOLUME, 0x20},
        {0x8, 164, true, FX_SURROUND, 164},
    };
    for (const EffectCase& c : cases) {
        const TranslatedEffect fx = translateFifteenSampleEffect(c.command, c.param);
        EXPECT_EQ(fx.effect, c.effect) << c.command << " " << c.param;
        EXPECT_EQ(fx.param, c.stored) << c.command << " " << c.param;
    }
    ModSong song = fifteenSampleSong();
    song.cells.push_back({.pattern = 0, .row = 0, .channel = 0, .command = 0xF, .param = 0x40});
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    EXPECT_EQ(moduleCell(loaded.module.get(), 0, 0, 0)->effect, FX_NONE);
}

TEST(ModEffects, CellsOfAFileAreTranslatedWithSurround) {
    ModSong song;
    song.orders = {0};
    song.cells = {
        {.row = 0, .channel = 0, .command = 0x8, .param = 164},
        {.row = 0, .channel = 1, .command = 0xD, .param = 0x64},
        {.row = 0, .channel = 2, .command = 0xE, .param = 0x8F},
        {.row = 0, .channel = 3, .command = 0x0, .param = 0x00},
    };
    const auto loaded = loadBytes(modBuild(song));
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    const Module& m = *loaded.module;
    EXPECT_EQ(moduleCell(&m, 0, 0, 0)->effect, FX_SURROUND);
    EXPECT_EQ(moduleCell(&m, 0, 0, 0)->param, 164);
    EXPECT_EQ(moduleCell(&m, 0, 0, 1)->effect, FX_PATTERN_BREAK);
    EXPECT_EQ(moduleCell(&m, 0, 0, 1)->param, 0);
    EXPECT_EQ(moduleCell(&m, 0, 0, 2)->effect, FX_SET_PANNING);
    EXPECT_EQ(moduleCell(&m, 0, 0, 2)->param, 255);
    EXPECT_EQ(moduleCell(&m, 0, 0, 3)->effect, FX_NONE);
}

}  // namespace
}  // namespace kov
