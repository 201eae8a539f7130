// MODs that the Amiga's own trackers could have written play by those
// trackers' rules. Each case is a 4-channel song made by the MOD builder and
// the per-tick period, volume and sample starts of the channel it is about,
// as the tracker plays it (checked against a reference player's renders).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "mixer/mixer.h"
#include "module/load.h"
#include "song_builder.h"

namespace kov::test {
namespace {

ModSongSample sineSample(int finetune, int volume = 64) {
    return {.name = "sine", .data = repeatWave(sineWave8(16), 64), .finetune = finetune, .volume = volume,
            .loopStart = 0, .loopLength = 1024};
}

// Samples whose loop starts past their first pass, and samples without a loop
// written as the tracker wrote them (a one-word loop at the start), so that a
// sample change at the end of a loop can be heard and timed: at period 428 a
// tick plays about 166 frames, and a 1536-frame first pass ends in tick 9.
ModSongSample loopedSine(int wavelength, int volume = 64, int finetune = 0) {
    return {.name = "looped", .data = repeatWave(sineWave8(wavelength), 1536 / wavelength), .finetune = finetune,
            .volume = volume, .loopStart = 1024, .loopLength = 512};
}
ModSongSample oneShot(int frames) {
    return {.name = "one shot", .data = repeatWave(sineWave8(16), frames / 16), .loopLength = 2};
}
// Four 1024-frame parts, so that where a note starts shows in what it plays.
ModSongSample fourParts() {
    ModSongSample sample{.name = "parts", .loopStart = 3072, .loopLength = 1024};
    for (const int wavelength : {16, 32, 8, 64}) {
        const std::vector<int8_t> part = repeatWave(sineWave8(wavelength), 1024 / wavelength);
        sample.data.insert(sample.data.end(), part.begin(), part.end());
    }
    return sample;
}
// 1: looped, 2: looped an octave lower at volume 32, 3: a 512-frame one shot,
// 4: empty, 5: four parts, 6: a 1536-frame one shot, 7: as 2 at volume 48
// and finetune 7.
std::vector<ModSongSample> swapSamples() {
    return {loopedSine(16), loopedSine(32, 32), oneShot(512), {.name = "empty", .loopLength = 2}, fourParts(),
            oneShot(1536), loopedSine(32, 48, 7)};
}

struct Cell {
    int row = 0;
    int channel = 0;
    const char* note = nullptr;  // nullptr: none
    int instrument = 0;
    int command = 0;
    int param = 0;
    int pattern = 0;
};

struct TrackerCase {
    const char* name;
    std::vector<ModSongSample> samples;
    std::vector<int> orders;
    std::vector<Cell> cells;
    int channel;
    // Per tick; an empty list is not checked. Periods are Amiga periods of
    // what is heard (0: a silent tick), volumes the final 0..64, starts 1
    // where the sample started again on that tick.
    std::vector<int> periods = {};
    std::vector<int> volumes = {};
    std::vector<int> starts = {};
    // The sample heard at the end of each tick, as the mixer played it (0:
    // none), and the frame a sample started from on each tick (-1: none).
    std::vector<int> heard = {};
    std::vector<int> startFrames = {};
};

std::ostream& operator<<(std::ostream& out, const TrackerCase& c) { return out << c.name; }

ModSong songOf(const TrackerCase& c) {
    ModSong song;
    song.samples = c.samples;
    song.orders = c.orders;
    for (const Cell& cell : c.cells)
        song.cells.push_back({.pattern = cell.pattern, .row = cell.row, .channel = cell.channel,
                              .period = cell.note ? modPeriodForName(cell.note) : 0, .instrument = cell.instrument,
                              .command = cell.command, .param = cell.param});
    return song;
}

// Row r of pattern 1 plays the table's note r from C-1 up, so the period
// heard tells which row a jump landed on.
std::vector<Cell> ladderPattern() {
    static const char* const NAMES[] = {"C-1", "C#1", "D-1", "D#1", "E-1", "F-1", "F#1", "G-1", "G#1", "A-1"};
    std::vector<Cell> cells;
    for (int row = 0; row < 10; ++row) cells.push_back({row, 0, NAMES[row], 1, 0, 0, 1});
    return cells;
}

std::vector<Cell> withLadder(std::vector<Cell> cells) {
    for (const Cell& cell : ladderPattern()) cells.push_back(cell);
    return cells;
}


class TrackerRules : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(TrackerRules, TicksPlayAsTheTrackerPlayedThem) {
    const TrackerCase& c = GetParam();
    ModulePtr module = songLoad(modBuild(songOf(c)));
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->behaviourFlags & TRACKER_PERIODS);
    ASSERT_TRUE(module->behaviourFlags & TRACKER_ROWS);
    PlayerPtr player = playerStart(module.get());
    Mixer mixer;
    ASSERT_EQ(mixerInit(&mixer, MixSettings{}), 0);
    std::vector<int16_t> buffer;
    const size_t ticks =
        std::max({c.periods.size(), c.volumes.size(), c.starts.size(), c.heard.size(), c.startFrames.size()});
    std::vector<int> periods, volumes, starts, heard, startFrames;
    for (size_t t = 0; t < ticks; ++t) {
        const Voice& voice = player->channels[c.channel].voice;
        const Channel& channel = player->channels[c.channel];
        const auto strikes = voice.strikes;
        playerProcessTick(player.get());
        periods.push_back(channel.tickPeriod / 4);
        volumes.push_back(channel.finalVolume);
        const bool started = voice.strikes != strikes && voice.playing;
        starts.push_back(started && voice.position == 0 ? 1 : 0);
        startFrames.push_back(started ? int(voice.position) : -1);
        // The tick's frames through the mixer, which ends samples and lets a
        // pending one take over.
        player->tickSamplesLeft += player->samplesPerTick;
        const int frames = int(player->tickSamplesLeft);
        buffer.resize(size_t(frames) * 2);
        mixerRender(&mixer, player.get(), buffer.data(), frames);
        heard.push_back(voice.playing && voice.sample ? int(voice.sample - module->samples) : 0);
    }
    mixerFree(&mixer);
    if (!c.periods.empty()) {
        EXPECT_EQ(periods, c.periods);
    }
    if (!c.volumes.empty()) {
        EXPECT_EQ(volumes, c.volumes);
    }
    if (!c.starts.empty()) {
        EXPECT_EQ(starts, c.starts);
    }
    if (!c.heard.empty()) {
        EXPECT_EQ(heard, c.heard);
    }
    if (!c.startFrames.empty()) {
        EXPECT_EQ(startFrames, c.startFrames);
    }
}

const std::vector<int> SIX_428 = {428, 428, 428, 428, 428, 428};

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
std::vector<int> times(int value, int count) { return std::vector<int>(size_t(count), value); }

INSTANTIATE_TEST_SUITE_P(
    Pitch, TrackerRules,
    ::testing::Values(
        // Notes come from the finetune's row of the period table; slides stop
        // at that row's C-1 and B-3 (never below 113), also for a note that
        // starts beyond them.
        TrackerCase{"AmigaLimitsFinetune",
                    {sineSample(-8), sineSample(3), sineSample(7), sineSample(0)},
                    {0},
                    {{0, 0, "C-1", 1, 0x2, 0x08},
                     {1, 0, "C-1", 2, 0x2, 0x08},
                     {2, 0, "A-3", 3, 0x1, 0x04},
                     {3, 0, "A-3", 1, 0x1, 0x04},
                     {4, 0, "B-3", 3, 0, 0},
                     {5, 0, "C-1", 4, 0x2, 0x08}},
                    0,
                    join({times(907, 6), times(838, 6), {121, 117, 113, 113, 113, 113},
                          {135, 131, 127, 123, 120, 120}, times(113, 6), times(856, 6)})},
        // E5x on a note's row tunes that note; without an instrument number
        // the new finetune stays for the next notes, until one brings the
        // sample's own again.
        TrackerCase{"Finetune",
                    {sineSample(0)},
                    {0},
                    {{0, 0, "C-1", 1, 0xE, 0x5F}, {1, 0, "C-2", 0, 0xE, 0x58}, {2, 0, "C-2", 0, 0, 0},
                     {3, 0, "C-2", 1, 0, 0}},
                    0,
                    join({times(862, 6), times(453, 12), times(428, 6)})},
        // An arpeggio counts semitones in the table from the note at or
        // above the period; past B-3 it reads the row's closing 0 (a silent
        // tick) and then the row's C-1 onwards.
        TrackerCase{"ArpWraparound",
                    {sineSample(7)},
                    {0},
                    {{0, 0, "A-3", 1, 0x0, 0x37}, {1, 0, "C-2", 1, 0x0, 0x47}},
                    0,
                    join({{121, 0, 684, 121, 0, 684}, {407, 323, 272, 407, 323, 272}})}));

INSTANTIATE_TEST_SUITE_P(
    Rows, TrackerRules,
    ::testing::Values(
        // A position jump clears the row of a break to its left; a break to
        // its right names the row in the order jumped to.
        TrackerCase{"PatternJumpClearsAnEarlierBreak", {sineSample(0)}, {0, 1},
                    withLadder({{0, 0, "C-2", 1, 0, 0}, {0, 1, nullptr, 0, 0xD, 0x05}, {0, 2, nullptr, 0, 0xB, 0x01}}),
                    0, join({SIX_428, times(856, 6)})},
        TrackerCase{"PatternJumpTakesALaterBreak", {sineSample(0)}, {0, 1},
                    withLadder({{0, 0, "C-2", 1, 0, 0}, {0, 1, nullptr, 0, 0xB, 0x01}, {0, 2, nullptr, 0, 0xD, 0x05}}),
                    0, join({SIX_428, times(640, 6)})},
        // A break under a pattern delay lands one row past its target.
        TrackerCase{"DelayBreak", {sineSample(0)}, {0, 1},
                    withLadder({{0, 0, "C-2", 1, 0, 0}, {0, 1, nullptr, 0, 0xE, 0xE1}, {0, 2, nullptr, 0, 0xD, 0x05}}),
                    0, join({SIX_428, SIX_428, times(604, 6)})},
        // A loop and a break on one row, in either channel order: the loop
        // plays out first (the break leaves its counter alone), then the
        // break goes to its row.
        TrackerCase{"PatLoopBreak", {sineSample(0)}, {0, 1},
                    withLadder({{0, 0, "C-2", 1, 0xE, 0x60}, {1, 0, nullptr, 0, 0xE, 0x61},
                                {1, 1, nullptr, 0, 0xD, 0x03}}),
                    0, join({SIX_428, SIX_428, SIX_428, SIX_428, times(720, 6)})},
        TrackerCase{"PatLoopBreakLeftOfTheLoop", {sineSample(0)}, {0, 1},
                    withLadder({{0, 0, "C-2", 1, 0, 0}, {0, 2, nullptr, 0, 0xE, 0x60}, {1, 1, nullptr, 0, 0xD, 0x03},
                                {1, 2, nullptr, 0, 0xE, 0x61}}),
                    0, join({SIX_428, SIX_428, SIX_428, SIX_428, times(720, 6)})},
        // The first-tick slides act again on every repeat of a delayed row.
        TrackerCase{"PatternDelaysRepeatFineSlides", {sineSample(0, 32)}, {0},
                    {{0, 0, "C-2", 1, 0, 0}, {1, 0, nullptr, 0, 0xE, 0xA4}, {1, 1, nullptr, 0, 0xE, 0xE2},
                     {2, 0, nullptr, 0, 0xE, 0x12}, {2, 1, nullptr, 0, 0xE, 0xE1}},
                    0, join({SIX_428, times(428, 18), times(426, 6), times(424, 6)}),
                    join({times(32, 6), times(36, 6), times(40, 6), times(44, 18)})},
        // A note delay fires again in every repeat of a delayed row.
        TrackerCase{"PatternDelaysRetrigNoteDelay", {sineSample(0)}, {0},
                    {{0, 0, "C-2", 1, 0xE, 0xD2}, {0, 1, nullptr, 0, 0xE, 0xE1}},
                    0, {}, {}, {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        // A note delay past the row's end never sounds, but its instrument's
        // volume acts at once and the next row starts with its period.
        TrackerCase{"NoteDelayNextRow", {sineSample(0), sineSample(0, 32)}, {0},
                    {{0, 0, "C-2", 1, 0, 0}, {1, 0, "D#2", 2, 0xE, 0xD7}, {2, 0, nullptr, 0, 0, 0}},
                    0, join({SIX_428, SIX_428, times(360, 6)}), join({times(64, 6), times(32, 12)}),
                    join({{1}, times(0, 17)})},
        // The next row's own note, even a delayed one, wins over the period
        // a note delayed past the row's end left behind.
        TrackerCase{"NoteDelayNextRowWithANote", {sineSample(0), sineSample(0, 32)}, {0},
                    {{0, 0, "C-2", 1, 0, 0}, {1, 0, "D#2", 2, 0xE, 0xD7}, {2, 0, "D-2", 0, 0xE, 0xD2}},
                    0, join({SIX_428, SIX_428, {428, 428, 381, 381, 381, 381}})},
        // E9x retriggers on the first tick too, unless the row starts a note.
        TrackerCase{"PTRetrigger", {sineSample(0)}, {0},
                    {{0, 0, "C-2", 1, 0xE, 0x93}, {1, 0, nullptr, 0, 0xE, 0x93}},
                    0, {}, {}, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
        // No vibrato or tremolo offset on a row's first tick; the waveform
        // goes on from where it was, its troughs as deep as its crests.
        TrackerCase{"VibratoReset", {sineSample(0)}, {0},
                    {{0, 0, "C-2", 1, 0x4, 0x8F}, {1, 0, nullptr, 0, 0, 0}, {2, 0, nullptr, 0, 0x4, 0x8F}},
                    0, {428, 428, 449, 457, 449, 428, 428, 428, 428, 428, 428, 428, 428, 407, 398, 407, 428, 449}}));

// The sample heard per tick: n ticks of sample s.
std::vector<int> heardFor(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> all;
    for (const auto& [sample, count] : runs) all.insert(all.end(), size_t(count), sample);
    return all;
}
// Ticks where a sample starts, at the frame given; -1 elsewhere.
std::vector<int> startsAt(int ticks, std::initializer_list<std::pair<int, int>> tickFrames) {
    std::vector<int> all(size_t(ticks), -1);
    for (const auto& [tick, frame] : tickFrames) all[size_t(tick)] = frame;
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    SampleSwaps, TrackerRules,
    ::testing::Values(
        // An instrument number alone sets its volume at once; its sample
        // takes over where the playing sample's first pass (or loop) ends.
        TrackerCase{"PTInstrSwap", swapSamples(), {0}, {{0, 0, "C-2", 1}, {1, 0, nullptr, 2}}, 0, {},
                    join({times(64, 6), times(32, 12)}), {}, heardFor({{1, 9}, {2, 9}})},
        // A sample without a loop loops a silent word: swapping to one ends
        // the sound; swapping from one happens at its end.
        TrackerCase{"PTSwapNoLoop", swapSamples(), {0}, {{0, 0, "C-2", 1}, {1, 0, nullptr, 3}}, 0, {}, {}, {},
                    heardFor({{1, 9}, {0, 9}})},
        TrackerCase{"PTSwapFromNoLoop", swapSamples(), {0}, {{0, 0, "C-2", 6}, {1, 0, nullptr, 1}}, 0, {}, {}, {},
                    heardFor({{6, 9}, {1, 9}})},
        // After a sample without a loop ended, a looped one named alone
        // sounds at once from its loop; one without a loop does not.
        TrackerCase{"PTStoppedSwap", swapSamples(), {0},
                    {{0, 0, "C-2", 3}, {1, 0, nullptr, 1}, {2, 0, "C-2", 3}, {3, 0, nullptr, 3}}, 0, {}, {}, {},
                    heardFor({{3, 3}, {0, 3}, {1, 6}, {3, 3}, {0, 9}}), startsAt(24, {{0, 0}, {6, 1024}, {12, 0}})},
        // Swapped to an empty slot the sound ends where the loop does; a
        // sample named after that sounds at once.
        TrackerCase{"PTSwapEmpty", swapSamples(), {0}, {{0, 0, "C-2", 1}, {1, 0, nullptr, 4}, {2, 0, nullptr, 1}}, 0,
                    {}, {}, {}, heardFor({{1, 9}, {0, 3}, {1, 6}}), startsAt(18, {{0, 0}, {12, 1024}})},
        // A volume set beside a lone instrument number stays for the note
        // that follows without one.
        TrackerCase{"PTInstrVolume", swapSamples(), {0}, {{0, 0, nullptr, 1, 0xC, 0x20}, {1, 0, "C-2", 0}}, 0, {},
                    times(32, 12), {}, heardFor({{0, 6}, {1, 6}})},
        // A retrigger beside a lone instrument number starts its sample at once.
        TrackerCase{"InstrSwapRetrigger", swapSamples(), {0}, {{0, 0, "C-2", 1}, {1, 0, nullptr, 2, 0xE, 0x93}}, 0,
                    times(428, 12), join({times(64, 6), times(32, 6)}), {}, heardFor({{1, 6}, {2, 6}}),
                    startsAt(12, {{0, 0}, {6, 0}, {9, 0}})},
        // A delayed note's instrument acts on the row's first tick: volume at
        // once, sample where the loop ends (the note here never comes).
        TrackerCase{"InstrDelay", swapSamples(), {0}, {{0, 0, "C-2", 1}, {1, 0, "C-2", 2, 0xE, 0xD8}}, 0, {},
                    join({times(64, 6), times(32, 12)}), {}, heardFor({{1, 9}, {2, 9}})}));

INSTANTIATE_TEST_SUITE_P(
    TonePortamento, TrackerRules,
    ::testing::Values(
        // A sample number beside a tone-portamento note: its volume and its
        // finetune (the target is found in row 7) at once, its sample where
        // the playing one's loop ends.
        TrackerCase{"PortaSwapPT", swapSamples(), {0},
                    {{0, 0, "C-2", 1},
                     {1, 0, "D-2", 7, 0x3, 0x04},
                     {2, 0, nullptr, 0, 0x3, 0},
                     {3, 0, nullptr, 0, 0x3, 0},
                     {4, 0, nullptr, 0, 0x3, 0}},
                    0,
                    join({SIX_428, {428, 424, 420, 416, 412, 408}, {408, 404, 400, 396, 392, 388},
                          {388, 384, 380, 376, 372, 368}, {368, 364, 363, 363, 363, 363}}),
                    join({times(64, 6), times(48, 24)}), {}, heardFor({{1, 9}, {7, 21}})},
        // On a voice whose sample ended, the new sample's loop sounds at once
        // at the old period and slides from there.
        TrackerCase{"PortaSmpChange", swapSamples(), {0},
                    {{0, 0, "C-2", 3}, {1, 0, "D-2", 1, 0x3, 0x04}, {2, 0, nullptr, 0, 0x3, 0}}, 0,
                    join({SIX_428, {428, 424, 420, 416, 412, 408}, {408, 404, 400, 396, 392, 388}}), {}, {},
                    heardFor({{3, 3}, {0, 3}, {1, 12}}), startsAt(18, {{0, 0}, {6, 1024}})},
        // A plain note keeps the target of a slide not yet finished (rows 2
        // and 3); a target once reached is forgotten, so after a slide away
        // from it a tone portamento stays where it is (rows 5 to 7).
        TrackerCase{"PortaTarget", {sineSample(0)}, {0},
                    {{0, 0, "C-2", 1}, {1, 0, "C-3", 0, 0x3, 0x04}, {2, 0, "D-2", 0}, {3, 0, nullptr, 0, 0x3, 0},
                     {4, 0, "C-2", 1}, {5, 0, "A#1", 0, 0x3, 0x10}, {6, 0, nullptr, 0, 0x1, 0x08},
                     {7, 0, nullptr, 0, 0x3, 0}},
                    0,
                    join({SIX_428, {428, 424, 420, 416, 412, 408}, times(381, 6), {381, 377, 373, 369, 365, 361},
                          SIX_428, {428, 444, 460, 476, 480, 480}, {480, 472, 464, 456, 448, 440}, times(440, 6)})}));

INSTANTIATE_TEST_SUITE_P(
    SampleOffset, TrackerRules,
    ::testing::Values(
        // The offset moves the channel's sample pointer before the note starts
        // and again after: a later note without an instrument number starts
        // further on. 900 reuses the last offset; an offset without a note
        // only moves the pointer; an instrument number resets it.
        TrackerCase{"ptoffset", swapSamples(), {0},
                    {{0, 0, "C-2", 5, 0x9, 0x04}, {1, 0, "C-2", 0}, {2, 0, "C-2", 0, 0x9, 0x00}, {3, 0, "C-2", 5},
                     {4, 0, nullptr, 0, 0x9, 0x04}, {5, 0, "C-2", 0}},
                    0, {}, {}, {}, {}, startsAt(36, {{0, 1024}, {6, 2048}, {12, 3072}, {18, 0}, {30, 1024}})},
        // Past the end of what is left the note plays only the loop.
        TrackerCase{"OffsetPastTheEnd", swapSamples(), {0},
                    {{0, 0, "C-2", 5, 0x9, 0x0C}, {1, 0, "C-2", 0}, {2, 0, "C-2", 5, 0x9, 0x10}}, 0, {}, {}, {}, {},
                    startsAt(18, {{0, 3072}, {6, 3072}, {12, 3072}})}));

// A tempo set on a row's first tick times the ticks after it: the tick that
// sets it keeps the old length.
TEST(TrackerRules, TempoChangeWaitsForTheNextTick) {
    ModSong song;
    song.samples = {sineSample(0)};
    song.orders = {0};
    song.cells.push_back({.row = 1, .channel = 2, .command = 0xF, .param = 0x40});
    ModulePtr module = songLoad(modBuild(song));
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    const std::vector<int> tempos = traceTicks(player.get(), 8, [](const Player& p) { return p.tempo; });
    EXPECT_EQ(tempos, (std::vector<int>{125, 125, 125, 125, 125, 125, 125, 64}));
}

// Games keep several tunes in one MOD and start each at its own position:
// the orders the first song never reaches are further songs, as in S3Ms,
// each ending where it runs into an earlier song's orders. A pattern lasts
// 64 x 6 x 20 ms = 7.68 s.
TEST(TrackerRules, OrdersTheFirstSongNeverReachesAreFurtherSongs) {
    ModSong song;
    song.samples = {sineSample(0)};
    song.orders = {0, 1, 2, 3, 1};
    song.cells.push_back({.pattern = 1, .row = 63, .channel = 0, .command = 0xB, .param = 0});
    ModulePtr module = songLoad(modBuild(song));
    ASSERT_NE(module, nullptr);
    int starts[MAX_SONGS];
    const int count = moduleFindSongs(module.get(), starts, MAX_SONGS);
    ASSERT_EQ(std::vector<int>(starts, starts + count), (std::vector<int>{0, 2}));
    EXPECT_NEAR(songSeconds(module.get(), TEMPOS_USUALLY, 100.0, 0), 2 * 7.68, 0.001);
    // Orders 2, 3 and 4; the jump back to order 0 runs into the first song.
    EXPECT_NEAR(songSeconds(module.get(), TEMPOS_USUALLY, 100.0, 1), 3 * 7.68, 0.001);
}

// Only files the Amiga trackers could have written take their rules; every
// MOD takes the Amiga's clock.
TEST(TrackerRules, FlagsGoToFilesTheAmigaTrackersCouldWrite) {
    const struct {
        const char* signature;
        bool fifteen;
        int period;
        bool tracker;
    } cases[] = {{"M.K.", false, 428, true},  {"M!K!", false, 428, true}, {"FLT4", false, 428, true},
                 {"", true, 428, true},       {"4CHN", false, 428, false}, {"8CHN", false, 428, false},
                 {"M.K.", false, 1712, false}, {"M.K.", false, 907, true}, {"M.K.", false, 100, false}};
    for (const auto& c : cases) {
        ModSong song;
        song.fifteenSamples = c.fifteen;
        if (!c.fifteen) song.signature = c.signature;
        song.samples = {sineSample(0)};
        song.orders = {0};
        song.cells.push_back({.row = 3, .channel = 0, .period = c.period, .instrument = 1});
        ModulePtr module = songLoad(modBuild(song));
        ASSERT_NE(module, nullptr);
        const int flags = module->behaviourFlags;
        const std::string what = std::string(c.signature) + " period " + std::to_string(c.period);
        EXPECT_EQ((flags & TRACKER_PERIODS) != 0, c.tracker) << what;
        EXPECT_EQ((flags & TRACKER_ROWS) != 0, c.tracker) << what;
        EXPECT_EQ((flags & TRACKER_SAMPLES) != 0, c.tracker) << what;
        EXPECT_TRUE(flags & AMIGA_CLOCK) << what;
    }
}

// A sample with data but a loop length of 0 was not written by the tracker
// (it wrote one word): such a file keeps the other rules but not the
// tracker's way with samples.
TEST(TrackerRules, SampleChangesNeedTheTrackersOneWordLoops) {
    for (const uint32_t loopLength : {2u, 0u}) {
        ModSong song;
        song.samples = {oneShot(512)};
        song.samples[0].loopLength = loopLength;
        song.orders = {0};
        song.cells.push_back({.row = 0, .channel = 0, .period = 428, .instrument = 1});
        ModulePtr module = songLoad(modBuild(song));
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(module->behaviourFlags & TRACKER_ROWS) << loopLength;
        EXPECT_EQ((module->behaviourFlags & TRACKER_SAMPLES) != 0, loopLength == 2) << loopLength;
    }
}

// The tracker names a period by the first note of its untuned row at or above
// it in pitch; other MODs keep the nearest note. The 15-sample trackers
// played the period written (the nearest note here), within C-1 to B-3, and
// such songs keep the Amiga rules whatever their periods.
TEST(TrackerRules, PeriodsBetweenNotesRoundUpInPitch) {
    const struct {
        const char* form;
        int period;
        int note;
    } cases[] = {{"M.K.", 850, 38}, {"6CHN", 850, 37}, {"", 850, 37},   {"", 440, 49},
                 {"", 450, 48},     {"", 100, 72},     {"", 1000, 37}, {"6CHN", 1000, 34}};
    for (const auto& c : cases) {
        ModSong song;
        song.fifteenSamples = *c.form == 0;
        if (!song.fifteenSamples) song.signature = c.form;
        song.samples = {sineSample(0)};
        song.orders = {0};
        song.cells.push_back({.row = 0, .channel = 0, .period = c.period, .instrument = 1});
        ModulePtr module = songLoad(modBuild(song));
        ASSERT_NE(module, nullptr);
        const std::string what = std::string(c.form) + " period " + std::to_string(c.period);
        EXPECT_EQ(moduleCell(module.get(), 0, 0, 0)->note, c.note) << what;
        EXPECT_EQ((module->behaviourFlags & TRACKER_PERIODS) != 0, std::string(c.form) != "6CHN") << what;
    }
}

}  // namespace
}  // namespace kov::test
