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
#include "module/load.h"
#include "song_builder.h"

namespace kov::test {
namespace {

ModSongSample sineSample(int finetune, int volume = 64) {
    return {.name = "sine", .data = repeatWave(sineWave8(16), 64), .finetune = finetune, .volume = volume,
            .loopStart = 0, .loopLength = 1024};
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
    const size_t ticks = std::max({c.periods.size(), c.volumes.size(), c.starts.size()});
    std::vector<int> periods, volumes, starts;
    for (size_t t = 0; t < ticks; ++t) {
        Channel& channel = player->channels[c.channel];
        const auto strikes = channel.voice.strikes;
        playerProcessTick(player.get());
        periods.push_back(channel.tickPeriod / 4);
        volumes.push_back(channel.finalVolume);
        starts.push_back(channel.voice.strikes != strikes && channel.voice.position == 0 && channel.voice.playing ? 1 : 0);
    }
    if (!c.periods.empty()) {
        EXPECT_EQ(periods, c.periods);
    }
    if (!c.volumes.empty()) {
        EXPECT_EQ(volumes, c.volumes);
    }
    if (!c.starts.empty()) {
        EXPECT_EQ(starts, c.starts);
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
        // A loop and a break on one row: the break wins, at the row written
        // last in channel order.
        TrackerCase{"PatLoopBreak", {sineSample(0)}, {0, 1},
                    withLadder({{0, 0, "C-2", 1, 0xE, 0x60}, {1, 0, nullptr, 0, 0xE, 0x61},
                                {1, 1, nullptr, 0, 0xD, 0x03}}),
                    0, join({SIX_428, SIX_428, times(720, 6)})},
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
        // E9x retriggers on the first tick too, unless the row starts a note.
        TrackerCase{"PTRetrigger", {sineSample(0)}, {0},
                    {{0, 0, "C-2", 1, 0xE, 0x93}, {1, 0, nullptr, 0, 0xE, 0x93}},
                    0, {}, {}, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
        // No vibrato or tremolo offset on a row's first tick; the waveform
        // goes on from where it was, its troughs as deep as its crests.
        TrackerCase{"VibratoReset", {sineSample(0)}, {0},
                    {{0, 0, "C-2", 1, 0x4, 0x8F}, {1, 0, nullptr, 0, 0, 0}, {2, 0, nullptr, 0, 0x4, 0x8F}},
                    0, {428, 428, 449, 457, 449, 428, 428, 428, 428, 428, 428, 428, 428, 407, 398, 407, 428, 449}}));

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
        EXPECT_TRUE(flags & AMIGA_CLOCK) << what;
    }
}

// The tracker names a period by the first note of its untuned row at or above
// it in pitch; other MODs keep the nearest note.
TEST(TrackerRules, PeriodsBetweenNotesRoundUpInPitch) {
    for (const bool tracker : {true, false}) {
        ModSong song;
        song.signature = tracker ? "M.K." : "6CHN";
        song.samples = {sineSample(0)};
        song.orders = {0};
        song.cells.push_back({.row = 0, .channel = 0, .period = 850, .instrument = 1});
        ModulePtr module = songLoad(modBuild(song));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(moduleCell(module.get(), 0, 0, 0)->note, tracker ? 38 : 37) << song.signature;
    }
}

}  // namespace
}  // namespace kov::test
