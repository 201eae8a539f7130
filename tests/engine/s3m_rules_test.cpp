// S3M files saved by Scream Tracker 3 through the loader into the engine:
// the tracker's own play rules, each case checked against what a reference
// player does with the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "module/load.h"
#include "song_builder.h"

namespace kov::test {
namespace {

constexpr int SCREAM_TRACKER_320 = 0x1320;
constexpr int OTHER_TRACKER = 0x3216;

S3mEventSpec command(int pattern, int row, int channel, char letter, int info) {
    return {.pattern = pattern, .row = row, .channel = channel, .command = s3mCommand(letter), .info = info};
}

// A song of empty 64-row patterns that only steer the sequence.
S3mSong sequenceSong(int version, std::vector<uint8_t> orders, std::vector<S3mEventSpec> events) {
    S3mSong song;
    song.trackerVersion = version;
    song.samples.push_back({.name = "quiet", .data8 = std::vector<int8_t>(64, 0)});
    song.orders = std::move(orders);
    song.events = std::move(events);
    return song;
}

// The rows a song plays until it ends, as runs of consecutive rows of one
// order: "o0:0-5 o0:2-63".
std::string songPath(const Module* module, int song = 0, int rowLimit = 2000) {
    PlayerPtr player = playerStart(module);
    if (!playerSelectSong(player.get(), song)) return "no such song";
    std::string path;
    int runOrder = -1, runFirst = -1, runLast = -1, rows = 0;
    auto closeRun = [&] {
        if (runOrder < 0) return;
        if (!path.empty()) path += ' ';
        path += "o" + std::to_string(runOrder) + ":" + std::to_string(runFirst) + "-" + std::to_string(runLast);
    };
    while (!player->songLooped && rows < rowLimit) {
        const bool rowStart = player->tick == 0;
        const int order = player->orderIndex;
        const int row = player->row;
        playerProcessTick(player.get());
        if (!rowStart) continue;
        ++rows;
        if (order == runOrder && row == runLast + 1) {
            runLast = row;
            continue;
        }
        closeRun();
        runOrder = order;
        runFirst = runLast = row;
    }
    closeRun();
    return path;
}

struct PathCase {
    const char* name;
    std::vector<uint8_t> orders;
    std::vector<S3mEventSpec> events;
    const char* scream;  // as the reference plays a file the tracker saved
    // As KOV plays the same file saved by another tracker (one loop per
    // channel); null where such a tracker would loop for ever.
    const char* other;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class S3mPatternLoop : public ::testing::TestWithParam<PathCase> {};

TEST_P(S3mPatternLoop, FollowsTheSongWideLoopOfTheTracker) {
    const PathCase& c = GetParam();
    ModulePtr scream = songLoad(s3mBuild(sequenceSong(SCREAM_TRACKER_320, c.orders, c.events)));
    ASSERT_NE(scream, nullptr);
    EXPECT_EQ(songPath(scream.get()), c.scream);
    ModulePtr other = songLoad(s3mBuild(sequenceSong(OTHER_TRACKER, c.orders, c.events)));
    ASSERT_NE(other, nullptr);
    if (c.other) {
        EXPECT_EQ(songPath(other.get()), c.other);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mPatternLoop,
    ::testing::Values(
        // A loop without SB0 goes back to the pattern's first row.
        PathCase{"no_start_row", {0, 255}, {command(0, 6, 0, 'S', 0xB1)}, "o0:0-6 o0:0-63", "o0:0-6 o0:0-63"},
        // The start row of one pattern is not the next pattern's.
        PathCase{"start_row_reset_by_the_next_pattern",
                 {0, 1, 255},
                 {command(0, 4, 0, 'S', 0xB0), command(1, 8, 0, 'S', 0xB1)},
                 "o0:0-63 o1:0-8 o1:0-63",
                 "o0:0-63 o1:0-8 o1:4-63"},
        // A break into row 16 still loops back to row 0.
        PathCase{"entered_by_a_break",
                 {0, 1, 255},
                 {command(0, 0, 0, 'C', 0x16), command(1, 20, 0, 'S', 0xB1)},
                 "o0:0-0 o1:16-20 o1:0-63",
                 "o0:0-0 o1:16-20 o1:0-63"},
        PathCase{"entered_by_a_jump_past_sb0",
                 {0, 1, 255},
                 {command(0, 1, 0, 'B', 1), command(0, 1, 1, 'C', 0x04), command(1, 0, 0, 'S', 0xB0),
                  command(1, 8, 0, 'S', 0xB1)},
                 "o0:0-1 o1:4-8 o1:0-63",
                 "o0:0-1 o1:4-8 o1:0-63"},
        // After a loop has played out the next one starts on the row after it
        // (LoopReset); with one loop per channel the two loops would share a
        // counter and go round for ever.
        PathCase{"second_loop_without_sb0",
                 {0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2), command(0, 9, 0, 'S', 0xB2)},
                 "o0:0-5 o0:2-5 o0:2-9 o0:6-9 o0:6-63",
                 nullptr},
        PathCase{"second_sb0",
                 {0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 4, 0, 'S', 0xB1), command(0, 6, 0, 'S', 0xB0),
                  command(0, 8, 0, 'S', 0xB1)},
                 "o0:0-4 o0:2-8 o0:6-63",
                 "o0:0-4 o0:2-8 o0:6-63"},
        // Two channels share one counter: the second command on the row
        // counts the first one's repeats down.
        PathCase{"two_channels_same_row",
                 {0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2), command(0, 0, 1, 'S', 0xB0),
                  command(0, 5, 1, 'S', 0xB1)},
                 "o0:0-5 o0:2-63",
                 nullptr},
        PathCase{"two_channels_nested",
                 {0, 255},
                 {command(0, 0, 0, 'S', 0xB0), command(0, 7, 0, 'S', 0xB1), command(0, 3, 1, 'S', 0xB0),
                  command(0, 5, 1, 'S', 0xB2)},
                 "o0:0-5 o0:3-5 o0:3-7 o0:6-63",
                 nullptr},
        PathCase{"two_channels_interleaved",
                 {0, 255},
                 {command(0, 0, 0, 'S', 0xB0), command(0, 4, 0, 'S', 0xB1), command(0, 2, 1, 'S', 0xB1)},
                 "o0:0-2 o0:0-4 o0:3-63",
                 nullptr},
        // The loop plays out before a break on its row is taken.
        PathCase{"loop_and_break",
                 {0, 1, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2), command(0, 5, 1, 'C', 0x10)},
                 "o0:0-5 o0:2-5 o0:2-5 o1:10-63",
                 "o0:0-5 o0:2-5 o0:2-5 o1:10-63"},
        // A pattern played twice loops both times.
        PathCase{"pattern_twice",
                 {0, 0, 255},
                 {command(0, 2, 0, 'S', 0xB0), command(0, 5, 0, 'S', 0xB2)},
                 "o0:0-5 o0:2-5 o0:2-63 o1:0-5 o1:2-5 o1:2-63",
                 "o0:0-5 o0:2-5 o0:2-63 o1:0-5 o1:2-5 o1:2-63"},
        PathCase{"jump_into_a_loop",
                 {0, 1, 255},
                 {command(0, 3, 0, 'B', 1), command(1, 0, 0, 'S', 0xB0), command(1, 3, 0, 'S', 0xB3),
                  command(1, 10, 0, 'B', 0)},
                 "o0:0-3 o1:0-3 o1:0-3 o1:0-3 o1:0-10",
                 "o0:0-3 o1:0-3 o1:0-3 o1:0-3 o1:0-10"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// Songs that play instruments on channel 0: a constant (1), a square wave
// (2), 32 steps of 256 frames (3) and the same looped over its second half
// (4), a square at 2000 Hz (5). Two orders, so that nothing fades at the end.
S3mSong noteSong(int version, std::vector<S3mEventSpec> events, int flags = 0) {
    S3mSong song;
    song.trackerVersion = version;
    song.flags = flags;
    song.orders = {0, 1, 255};
    song.patternCount = 2;
    song.samples.push_back({.name = "dc", .data8 = constant8(1024, 64), .looped = true, .loopEnd = 1024});
    song.samples.push_back(
        {.name = "square", .data8 = repeatWave(squareWave8(16, 0.5), 64), .looped = true, .loopEnd = 1024});
    std::vector<int8_t> steps;
    for (int k = 0; k < 32; ++k) steps.insert(steps.end(), 256, int8_t(-124 + 8 * k));
    song.samples.push_back({.name = "steps", .data8 = steps});
    song.samples.push_back({.name = "steps looped", .data8 = steps, .looped = true, .loopStart = 4096, .loopEnd = 8192});
    song.samples.push_back({.name = "slow square",
                            .data8 = repeatWave(squareWave8(4, 0.5), 256),
                            .looped = true,
                            .loopEnd = 1024,
                            .rate = 2000});
    song.events = std::move(events);
    return song;
}

S3mEventSpec note(int row, int noteByte, int instrument, char letter = 0, int info = 0, int volume = -1) {
    return {.row = row,
            .note = noteByte,
            .instrument = instrument,
            .volume = volume,
            .command = letter == 0 ? -1 : (letter == '.' ? 0 : s3mCommand(letter)),
            .info = info};
}

constexpr int C4 = s3mNote(4, 0);

// What channel 0's voice does, sampled on every tick: its volume, the period
// heard (0 while silent) and where the sample started when a row began.
struct Trace {
    std::vector<int> rowEndVolumes;
    std::vector<int> heardPeriods;
    std::vector<int> rowStarts;  // frame offset after each row's first tick; -1 when silent
};

Trace traceSong(const Module* module, int rows) {
    PlayerPtr player = playerStart(module);
    Trace trace;
    for (int row = 0; row < rows; ++row) {
        for (int tick = 0; tick < module->initialSpeed; ++tick) {
            playerProcessTick(player.get());
            const Voice& voice = player->channels[0].voice;
            trace.heardPeriods.push_back(voice.playing ? voice.period : 0);
            if (tick == 0) trace.rowStarts.push_back(voice.playing ? int(voice.position) : -1);
        }
        trace.rowEndVolumes.push_back(player->channels[0].voice.volume);
    }
    return trace;
}

struct MemoryCase {
    const char* name;
    std::vector<S3mEventSpec> events;
    std::vector<int> scream;  // channel 0's volume at each row's end, as the reference plays it
    std::vector<int> other;   // the same file saved by another tracker, as KOV plays it
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class S3mEffectMemory : public ::testing::TestWithParam<MemoryCase> {};

// One remembered parameter per channel (ParamMemory, NOP): a command's 0
// takes the last nonzero parameter of whatever command came before.
TEST_P(S3mEffectMemory, ZeroTakesTheLastParameterOfAnyCommand) {
    const MemoryCase& c = GetParam();
    ModulePtr scream = songLoad(s3mBuild(noteSong(SCREAM_TRACKER_320, c.events)));
    ASSERT_NE(scream, nullptr);
    EXPECT_EQ(traceSong(scream.get(), int(c.scream.size())).rowEndVolumes, c.scream);
    ModulePtr other = songLoad(s3mBuild(noteSong(OTHER_TRACKER, c.events)));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(traceSong(other.get(), int(c.other.size())).rowEndVolumes, c.other);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mEffectMemory,
    ::testing::Values(
        MemoryCase{"slide_after_portamento", {note(0, C4, 1, 'E', 0x02, 48), command(0, 2, 0, 'D', 0)},
                   {48, 48, 38}, {48, 48, 48}},
        // An empty command with a parameter, and one this tracker does not know.
        MemoryCase{"empty_command", {note(0, C4, 1, '.', 0x03, 48), command(0, 2, 0, 'D', 0)}, {48, 48, 33},
                   {48, 48, 48}},
        MemoryCase{"unknown_command", {note(0, C4, 1, 'Z', 0x03, 48), command(0, 2, 0, 'D', 0)}, {48, 48, 33},
                   {48, 48, 48}},
        MemoryCase{"speed", {note(0, C4, 1, 'A', 0x06, 48), command(0, 2, 0, 'D', 0)}, {48, 48, 18},
                   {48, 48, 48}},
        MemoryCase{"panning", {note(0, C4, 1, 'X', 0x05, 48), command(0, 2, 0, 'D', 0)}, {48, 48, 23},
                   {48, 48, 48}},
        // The slide's own memory is overwritten by a vibrato in between.
        MemoryCase{"vibrato_between",
                   {note(0, C4, 1, 'D', 0x03, 48), command(0, 1, 0, 'H', 0x01), command(0, 2, 0, 'D', 0)},
                   {33, 33, 28}, {33, 33, 18}},
        // Both nibbles set: the low one slides down. Q00 then retriggers every
        // third tick at 2 less.
        MemoryCase{"retrigger_after_slide", {note(0, C4, 1, 'D', 0x23, 48), command(0, 2, 0, 'Q', 0)},
                   {33, 33, 31}, {33, 33, 33}},
        // Kxy and Lxy slide on every tick but the first, their fine slides act
        // on the first: the reference player here plays them so, whichever
        // tracker saved the file.
        MemoryCase{"combined_fine_slides",
                   {note(0, C4, 1, 'K', 0x02, 48), command(0, 2, 0, 'K', 0xF2), command(0, 3, 0, 'K', 0x2F),
                    command(0, 4, 0, 'L', 0x02), command(0, 5, 0, 'L', 0xF3), command(0, 6, 0, 'D', 0xF3)},
                   {38, 38, 36, 38, 28, 25, 22}, {38, 38, 36, 38, 28, 25, 22}}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    int flags;  // the header's flags: 16 asks for the Amiga limits
    std::vector<S3mEventSpec> events;
    int rows;
    // Period heard on chosen ticks (0: silent), as the reference plays it.
    std::vector<std::pair<int, int>> heard;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class S3mPeriodLimits : public ::testing::TestWithParam<LimitCase> {};

// PeriodLimit, PeriodLimitUpper and the Amiga limits of the header.
TEST_P(S3mPeriodLimits, KeepsTheTrackersLimits) {
    const LimitCase& c = GetParam();
    ModulePtr module = songLoad(s3mBuild(noteSong(SCREAM_TRACKER_320, c.events, c.flags)));
    ASSERT_NE(module, nullptr);
    const Trace trace = traceSong(module.get(), c.rows);
    for (const auto& [tick, period] : c.heard) EXPECT_EQ(trace.heardPeriods[size_t(tick)], period) << "tick " << tick;
}

S3mEventSpec slideUp(int row, int info) { return command(0, row, 0, 'F', info); }

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mPeriodLimits,
    ::testing::Values(
        // C-7 (period 214) slides up by 16 a tick: what is heard stops at
        // period 64 while the period goes on down; at 0 the note stops.
        LimitCase{"slide_up_to_zero",
                  0,
                  {note(0, s3mNote(7, 0), 2, 'F', 0x04), slideUp(1, 0x04), slideUp(2, 0x04)},
                  3,
                  {{0, 214}, {5, 134}, {10, 70}, {11, 64}, {15, 64}, {16, 0}}},
        LimitCase{"slide_past_zero_at_once", 0, {note(0, s3mNote(7, 0), 2, 'F', 0x7F)}, 1, {{0, 214}, {1, 0}}},
        LimitCase{"note_above_the_limit", 0, {note(0, s3mNote(9, 11), 2)}, 1, {{0, 64}}},
        // C-0 of a 2000 Hz sample would be period 114 539.
        LimitCase{"note_below_the_limit", 0, {note(0, s3mNote(0, 0), 5), command(0, 1, 0, 'E', 0x40)}, 2,
                  {{0, 32767}, {11, 32767}}},
        LimitCase{"amiga_notes", 16, {note(0, s3mNote(9, 11), 2), note(1, s3mNote(1, 0), 2)}, 2,
                  {{0, 452}, {6, 3424}}},
        // C-5 (856) slides up by 64 a tick and stays at 452, still playing.
        LimitCase{"amiga_slide", 16, {note(0, s3mNote(5, 0), 2, 'F', 0x10), slideUp(1, 0x10), slideUp(2, 0x10)}, 3,
                  {{5, 536}, {6, 536}, {7, 472}, {8, 452}, {17, 452}}},
        LimitCase{"amiga_slide_past_zero", 16, {note(0, s3mNote(7, 0), 2, 'F', 0x7F)}, 1, {{0, 452}, {1, 0}}}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(S3mPeriodLimits, OtherTrackersKeepTheWideLimits) {
    const std::vector<S3mEventSpec> events = {note(0, s3mNote(7, 0), 2, 'F', 0x7F), note(1, s3mNote(0, 0), 5)};
    ModulePtr module = songLoad(s3mBuild(noteSong(OTHER_TRACKER, events, 16)));
    ASSERT_NE(module, nullptr);
    const Trace trace = traceSong(module.get(), 2);
    EXPECT_EQ(trace.heardPeriods[1], PERIOD_MIN);  // still playing at the wide limit
    EXPECT_GT(trace.heardPeriods[6], 32767);
}

struct OffsetCase {
    const char* name;
    std::vector<S3mEventSpec> events;
    std::vector<int> scream;  // where each row's note started (-1: silent), as the reference plays it
    std::vector<int> other;
};

void PrintTo(const OffsetCase& c, std::ostream* out) { *out << c.name; }

class S3mSampleOffset : public ::testing::TestWithParam<OffsetCase> {};

// OxxMemory, OffsetPastSampleEnd, OffsetLoopWraparound.
TEST_P(S3mSampleOffset, StartsWhereTheTrackerStarted) {
    const OffsetCase& c = GetParam();
    ModulePtr scream = songLoad(s3mBuild(noteSong(SCREAM_TRACKER_320, c.events)));
    ASSERT_NE(scream, nullptr);
    EXPECT_EQ(traceSong(scream.get(), int(c.scream.size())).rowStarts, c.scream);
    ModulePtr other = songLoad(s3mBuild(noteSong(OTHER_TRACKER, c.events)));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(traceSong(other.get(), int(c.other.size())).rowStarts, c.other);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mSampleOffset,
    ::testing::Values(
        // A note without an instrument number starts where the last note did;
        // one with a number starts at 0; O00 takes the offset's own memory.
        OffsetCase{"note_keeps_the_offset",
                   {note(0, C4, 3, 'O', 0x10), note(1, C4, -1), note(2, C4, 3), note(3, C4, -1),
                    note(4, C4, -1, 'O', 0), note(5, C4, 3, 'O', 0x08), note(6, C4, -1)},
                   {4096, 4096, 0, 0, 4096, 2048, 2048},
                   {4096, 0, 0, 0, 4096, 2048, 0}},
        OffsetCase{"past_the_end",
                   {note(0, C4, 3, 'O', 0x40), note(1, C4, 3, 'O', 0x1F), note(2, C4, 3, 'O', 0x20)},
                   {-1, 7936, -1},
                   {-1, 7936, -1}},
        // Past the end of a looped sample the note plays from the loop start.
        OffsetCase{"past_the_loop_end",
                   {note(0, C4, 4, 'O', 0x40), note(1, C4, -1)},
                   {4096, 4096},
                   {4096, 0}}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

// Channel 0 on every tick: the volume heard, the period heard (0 while
// silent) and how many times its sound has started.
struct TickTrace {
    std::vector<int> volumes, periods, strikes;
};

TickTrace traceTicks(const Module* module, int ticks) {
    PlayerPtr player = playerStart(module);
    TickTrace trace;
    for (int tick = 0; tick < ticks; ++tick) {
        playerProcessTick(player.get());
        const Voice& voice = player->channels[0].voice;
        trace.volumes.push_back(voice.volume);
        trace.periods.push_back(voice.playing ? voice.period : 0);
        trace.strikes.push_back(voice.strikes);
    }
    return trace;
}

// The ticks on which channel 0's sound started again.
std::vector<int> restartTicks(const TickTrace& trace) {
    std::vector<int> ticks;
    for (size_t t = 1; t < trace.strikes.size(); ++t)
        if (trace.strikes[t] != trace.strikes[t - 1]) ticks.push_back(int(t));
    return ticks;
}

S3mEventSpec rowDelay(int row, int rows) { return command(0, row, 1, 'S', 0xE0 | rows); }

struct RepeatCase {
    const char* name;
    std::vector<S3mEventSpec> events;
    int ticks;
    std::vector<int> volumes;   // on ticks 0, 6, 12, ...; empty: not checked
    std::vector<int> periods;   // likewise
    std::vector<int> restarts;  // ticks on which the sound started again
    bool everyTracker = true;   // false: checked for the tracker's own files only
    std::vector<int> tickVolumes = {};  // on every tick; empty: not checked
};

void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

class S3mDelayedRows : public ::testing::TestWithParam<RepeatCase> {};

// PatternDelays, PatternDelaysRetrig, RetrigAfterNoteCut: the reference
// plays these so whichever tracker saved the file.
TEST_P(S3mDelayedRows, RepeatsStartAgainAndCutNotesStayCut) {
    const RepeatCase& c = GetParam();
    for (int version : {SCREAM_TRACKER_320, OTHER_TRACKER}) {
        if (version == OTHER_TRACKER && !c.everyTracker) continue;
        ModulePtr module = songLoad(s3mBuild(noteSong(version, c.events)));
        ASSERT_NE(module, nullptr);
        const TickTrace trace = traceTicks(module.get(), c.ticks);
        for (size_t i = 0; i < c.volumes.size(); ++i)
            EXPECT_EQ(trace.volumes[6 * i], c.volumes[i]) << "tick " << 6 * i << std::hex << " version " << version;
        for (size_t i = 0; i < c.periods.size(); ++i)
            EXPECT_EQ(trace.periods[6 * i], c.periods[i]) << "tick " << 6 * i << std::hex << " version " << version;
        EXPECT_EQ(restartTicks(trace), c.restarts) << std::hex << version;
        if (!c.tickVolumes.empty()) {
            EXPECT_EQ(trace.volumes, c.tickVolumes) << std::hex << version;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mDelayedRows,
    ::testing::Values(
        RepeatCase{"fine_portamento", {note(0, C4, 2, 'F', 0xF8), rowDelay(0, 2)}, 18, {}, {1680, 1648, 1616}, {}},
        RepeatCase{"fine_volume_slide", {note(0, C4, 1, 'D', 0xF2, 48), rowDelay(0, 2)}, 24, {46, 44, 42, 42}, {}, {}},
        // Every fourth tick of the held row, its repeats' first ticks counted.
        // (For other trackers' files the reference also retriggers on the
        // row's first tick, a rule of theirs that KOV does not follow.)
        RepeatCase{"retrigger", {note(0, C4, 3), command(0, 1, 0, 'Q', 0x04), rowDelay(1, 2)}, 24, {}, {},
                   {10, 14, 18, 22}, false},
        RepeatCase{"note_delay", {note(0, C4, 3, 'S', 0xD2), rowDelay(0, 2)}, 18, {}, {}, {2, 8, 14}},
        // Cut by SC2, then by a note-off: Q92 brings neither back.
        RepeatCase{"retrigger_after_cut",
                   {note(0, C4, 1, 'S', 0xC2, 48), command(0, 1, 0, 'Q', 0x92), note(3, C4, 1, 0, 0, 48),
                    note(4, S3M_NOTE_OFF, -1), command(0, 5, 0, 'Q', 0x92)},
                   36, {48, 0, 0, 48, 0, 0}, {}, {18}},
        // SC0 cuts nothing, whichever tracker saved the file.
        RepeatCase{"cut_after_no_ticks", {note(0, C4, 1, 'S', 0xC0, 48)}, 12, {48, 48}, {}, {}},
        // SD0 holds its cell for good: neither the note on row 2 nor the
        // volume 32 on row 5 is heard, only row 4's plain note.
        RepeatCase{"delay_of_no_ticks",
                   {note(2, C4, 1, 'S', 0xD0, 48), note(4, C4, 1, 0, 0, 48), note(5, C4, 1, 'S', 0xD0, 32)},
                   36, {0, 0, 0, 0, 48, 48}, {}, {24}},
        // Q13 counts the rows' first ticks and acts on the tick after its
        // third: on row 1's fourth tick, then every third tick, and the count
        // carries over a row without Q (row 3) to row 4's first tick. (Other
        // trackers' files also retrigger on row 1's first tick.)
        RepeatCase{"retrigger_counts_row_starts",
                   {note(0, C4, 1, 0, 0, 48), command(0, 1, 0, 'Q', 0x13), command(0, 2, 0, 'Q', 0x13),
                    command(0, 4, 0, 'Q', 0x13), command(0, 5, 0, 'Q', 0x13)},
                   36, {48, 48, 46, 45, 44, 42}, {}, {9, 12, 15, 24, 27, 30, 33}, false},
        // An interval of 0 counts as 1: Q10 retriggers from its row's second
        // tick on, 1 softer each time; Q80 and Q00 (taking 80) keep the
        // volume and go on through the rows' first ticks.
        RepeatCase{"retrigger_interval_0",
                   {note(0, C4, 3, 0, 0, 48), command(0, 1, 0, 'Q', 0x10), command(0, 2, 0, 'Q', 0x80),
                    command(0, 3, 0, 'Q', 0)},
                   24, {}, {}, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, false,
                   {48, 48, 48, 48, 48, 48, 48, 47, 46, 45, 44, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43, 43}},
        // I21 from row 1: on for 3 ticks, off for 2, row starts counted.
        RepeatCase{"tremor_counts_row_starts",
                   {note(0, C4, 1, 0, 0, 48), command(0, 1, 0, 'I', 0x21), command(0, 2, 0, 'I', 0x21),
                    command(0, 3, 0, 'I', 0x21)},
                   30, {}, {}, {}, true,
                   {48, 48, 48, 48, 48, 48, 48, 48, 48, 0, 0, 48, 48, 48, 0,
                    0, 48, 48, 48, 0, 0, 48, 48, 48, 48, 48, 48, 48, 48, 48}},
        // A new note starts the tremor's count again (in the tracker's own
        // files; other trackers' count runs on).
        RepeatCase{"tremor_restarts_with_a_note",
                   {note(0, C4, 1, 'I', 0x21, 48), command(0, 1, 0, 'I', 0x21), note(2, C4, 1, 'I', 0x21, 48),
                    command(0, 3, 0, 'I', 0x21)},
                   24, {}, {}, {12}, false,
                   {48, 48, 48, 0, 0, 48, 48, 48, 0, 0, 48, 48, 48, 48, 48, 0, 0, 48, 48, 48, 0, 0, 48, 48}}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

struct WaveCase {
    const char* name;
    std::vector<S3mEventSpec> events;
    std::vector<int> volumes;  // channel 0 on every tick; empty: not checked
    std::vector<int> periods;  // likewise
    bool everyTracker = true;  // false: checked for the tracker's own files only
};

void PrintTo(const WaveCase& c, std::ostream* out) { *out << c.name; }

class S3mFirstTicks : public ::testing::TestWithParam<WaveCase> {};

// What a row's first tick does, as the reference plays it whichever tracker
// saved the file: vibrato and tremolo are heard where their wave is and move
// on only on the later ticks (tremolo in quarter volume steps, rounded here:
// within half a step of the reference); D0F and DF0 slide on every tick.
TEST_P(S3mFirstTicks, AsTheReferencePlaysThem) {
    const WaveCase& c = GetParam();
    for (int version : {SCREAM_TRACKER_320, OTHER_TRACKER}) {
        if (version == OTHER_TRACKER && !c.everyTracker) continue;
        ModulePtr module = songLoad(s3mBuild(noteSong(version, c.events)));
        ASSERT_NE(module, nullptr);
        const int ticks = int(std::max(c.volumes.size(), c.periods.size()));
        const TickTrace trace = traceTicks(module.get(), ticks);
        if (!c.volumes.empty()) {
            EXPECT_EQ(trace.volumes, c.volumes) << std::hex << version;
        }
        if (!c.periods.empty()) {
            EXPECT_EQ(trace.periods, c.periods) << std::hex << version;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mFirstTicks,
    ::testing::Values(
        WaveCase{"tremolo",
                 {note(0, C4, 1, 'R', 0x48, 32), command(0, 1, 0, 'R', 0x48), command(0, 2, 0, 'R', 0x48),
                  command(0, 3, 0, 'R', 0)},
                 {32, 32, 38, 43, 47, 48, 47, 47, 43, 38, 32, 26, 21, 21, 17, 16, 17, 21, 26, 26, 32, 38, 43, 47},
                 {}},
        WaveCase{"tremolo_deepest",
                 {note(0, C4, 1, 0, 0, 32), command(0, 1, 0, 'R', 0x8F), command(0, 2, 0, 'R', 0x8F)},
                 {32, 32, 32, 32, 32, 32, 32, 32, 53, 62, 53, 32, 11, 11, 2, 11, 32, 53},
                 {}},
        // Kxy goes on with the vibrato of the row before from where it is.
        WaveCase{"vibrato_continued",
                 {note(0, C4, 2, 'H', 0x8F, 48), command(0, 1, 0, 'K', 0), command(0, 2, 0, 'K', 0x01)},
                 {},
                 {1712, 1712, 1796, 1831, 1796, 1712, 1627, 1627, 1592, 1627, 1712, 1796, 1831, 1831, 1796,
                  1712, 1627, 1592}},
        // The repeat of a delayed row hears the wave where it is, too.
        WaveCase{"tremolo_in_a_delayed_row",
                 {note(0, C4, 1, 'R', 0x8F, 32), command(0, 1, 0, 'R', 0), rowDelay(1, 1), command(0, 2, 0, 'R', 0)},
                 {32, 32, 53, 62, 53, 32, 11, 11, 2, 11, 32, 53, 62, 62, 53, 32, 11, 2, 11, 11, 32, 53, 62, 53},
                 {}},
        // One remembered byte: R04 stops the wave where it is, R40 has no
        // depth, and R00 takes R40 again. (Other trackers' files keep the
        // speed or depth a nibble of 0 leaves out.)
        WaveCase{"tremolo_takes_the_whole_byte",
                 {note(0, C4, 1, 'R', 0x8F, 32), command(0, 1, 0, 'R', 0x04), command(0, 2, 0, 'R', 0x40),
                  command(0, 3, 0, 'R', 0)},
                 {32, 32, 53, 62, 53, 32, 26, 26, 26, 26, 26, 26, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32},
                 {},
                 false},
        WaveCase{"slides_by_15",
                 {note(0, C4, 1, 0, 0, 60), command(0, 1, 0, 'D', 0x0F), command(0, 2, 0, 'D', 0xF0),
                  command(0, 3, 0, 'K', 0x0F)},
                 {60, 60, 60, 60, 60, 60, 45, 30, 15, 0, 0, 0, 15, 30, 45, 60, 64, 64, 49, 34, 19, 4, 0, 0},
                 {}}),
    [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

// PortaAfterArp: F08 after J47 slides on from G-4 (period 1143), the last
// note the arpeggio played; files of other trackers slide from C-4.
TEST(S3mPitchRules, PortamentoAfterArpeggioStartsFromItsLastNote) {
    const std::vector<S3mEventSpec> events = {note(0, C4, 2, 'J', 0x47), command(0, 1, 0, 'F', 0x08)};
    ModulePtr scream = songLoad(s3mBuild(noteSong(SCREAM_TRACKER_320, events)));
    ModulePtr other = songLoad(s3mBuild(noteSong(OTHER_TRACKER, events)));
    ASSERT_NE(scream, nullptr);
    ASSERT_NE(other, nullptr);
    const TickTrace screamTrace = traceTicks(scream.get(), 12);
    EXPECT_EQ(screamTrace.periods[6], 1143);
    EXPECT_EQ(screamTrace.periods[11], 1143 - 5 * 32);
    EXPECT_EQ(traceTicks(other.get(), 12).periods[11], 1712 - 5 * 32);
}

// VibratoTypeChange: Kxy after a fine vibrato continues a plain one, as
// after Hxy; files of other trackers continue the fine one.
TEST(S3mPitchRules, ContinuedVibratoIsAPlainOne) {
    auto rowOnePeriods = [](int version, char first) {
        const std::vector<S3mEventSpec> events = {note(0, C4, 2, first, 0x4F), command(0, 1, 0, 'K', 0)};
        ModulePtr module = songLoad(s3mBuild(noteSong(version, events)));
        const TickTrace trace = traceTicks(module.get(), 12);
        return std::vector<int>(trace.periods.begin() + 6, trace.periods.end());
    };
    EXPECT_EQ(rowOnePeriods(SCREAM_TRACKER_320, 'U'), rowOnePeriods(SCREAM_TRACKER_320, 'H'));
    EXPECT_NE(rowOnePeriods(OTHER_TRACKER, 'U'), rowOnePeriods(OTHER_TRACKER, 'H'));
}

struct SeveralSongsCase {
    const char* name;
    std::vector<uint8_t> orders;
    std::vector<S3mEventSpec> events;
    std::vector<int> starts;          // as the reference counts the songs
    std::vector<std::string> paths;   // each song's own path
};

void PrintTo(const SeveralSongsCase& c, std::ostream* out) { *out << c.name; }

class S3mSeveralSongs : public ::testing::TestWithParam<SeveralSongsCase> {};

// The parts of the order list the first song never reaches are further
// songs, each played from its start until it ends or runs into an earlier
// song's part. The same holds whichever tracker saved the file.
TEST_P(S3mSeveralSongs, EachPartOfTheOrderListIsASong) {
    const SeveralSongsCase& c = GetParam();
    for (int version : {SCREAM_TRACKER_320, OTHER_TRACKER}) {
        ModulePtr module = songLoad(s3mBuild(sequenceSong(version, c.orders, c.events)));
        ASSERT_NE(module, nullptr);
        int starts[MAX_SONGS];
        const int count = moduleFindSongs(module.get(), starts, MAX_SONGS);
        EXPECT_EQ(std::vector<int>(starts, starts + count), c.starts) << std::hex << version;
        for (int song = 0; song < int(c.paths.size()); ++song)
            EXPECT_EQ(songPath(module.get(), song), c.paths[size_t(song)]) << "song " << song;
        PlayerPtr player = playerStart(module.get());
        EXPECT_FALSE(playerSelectSong(player.get(), count)) << "one past the last song";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, S3mSeveralSongs,
    ::testing::Values(
        SeveralSongsCase{"one_song", {0, 1, 255}, {}, {0}, {"o0:0-63 o1:0-63"}},
        // Nothing before the first end mark: the first song is the one after it.
        SeveralSongsCase{"empty_first_part", {254, 254, 255, 0}, {}, {3}, {"o3:0-63"}},
        SeveralSongsCase{"end_marks", {0, 255, 1, 255, 2}, {}, {0, 2, 4}, {"o0:0-63", "o2:0-63", "o4:0-63"}},
        SeveralSongsCase{"markers_between", {0, 254, 1, 255, 2, 254, 3}, {}, {0, 4},
                         {"o0:0-63 o2:0-63", "o4:0-63 o6:0-63"}},
        // A jump back ends the first song; what it never reached is the second.
        SeveralSongsCase{"final_jump", {0, 1, 2, 3}, {command(1, 63, 0, 'B', 0)}, {0, 2},
                         {"o0:0-63 o1:0-63", "o2:0-63 o3:0-63"}},
        // An order jumped over is a song of its own that ends where it runs
        // into the first song's part.
        SeveralSongsCase{"order_jumped_over",
                         {0, 1, 2, 3},
                         {command(0, 63, 0, 'B', 2), command(2, 10, 0, 'C', 0)},
                         {0, 1},
                         {"o0:0-63 o2:0-10 o3:0-63", "o1:0-63"}},
        // A jump names the position in the file's list, markers counted.
        SeveralSongsCase{"jump_counts_markers",
                         {0, 254, 1, 2},
                         {command(0, 0, 0, 'B', 2), command(1, 0, 0, 'C', 0)},
                         {0},
                         {"o0:0-0 o2:0-0 o3:0-63"}}),
    [](const ::testing::TestParamInfo<SeveralSongsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::test
