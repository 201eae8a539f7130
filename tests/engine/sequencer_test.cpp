// Orders, rows and ticks: jumps, breaks, loops, delays, the end of the song and
// skipping patterns. Most songs run at speed 1 so that every tick is a row.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "song_builder.h"

namespace kov::test {
namespace {

using Position = std::pair<int, int>;  // order, row
using Positions = std::vector<Position>;

// The position each tick played, as its snapshot recorded it.
Positions playPositions(Player* player, int ticks) {
    Positions positions;
    for (int i = 0; i < ticks; ++i) {
        playerProcessTick(player);
        const Snapshot& snapshot = lastSnapshot(player);
        positions.push_back({snapshot.orderIndex, snapshot.row});
    }
    return positions;
}

ModulePtr fastSong(int channels, int patterns, int rows, std::initializer_list<int> orders) {
    ModulePtr module = songCreate(channels, patterns, rows, orders);
    module->initialSpeed = 1;
    songAddSample(module.get(), 1, 2000);
    return module;
}

TEST(Sequencer, FirstTickPlaysRowZeroOfTheFirstPlayableOrder) {
    ModulePtr module = songCreate(1, 2, 4, {1, 0});
    songAddSample(module.get(), 1, 2000);
    songCell(module.get(), 1, 0, 0) = {.note = 49, .instrument = 1};
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(player->tickSamplesLeft, 0.0);
    EXPECT_EQ(player->historyCount, 0u);
    playerProcessTick(player.get());
    EXPECT_EQ(lastSnapshot(player.get()).orderIndex, 0);
    EXPECT_EQ(lastSnapshot(player.get()).pattern, 1);
    EXPECT_EQ(lastSnapshot(player.get()).row, 0);
    EXPECT_EQ(player->channels[0].voice.playing, 1);
    EXPECT_EQ(player->tick, 1);
}

TEST(Sequencer, PatternDelayRepeatsTheRowWithoutItsFirstTickWork) {
    ModulePtr module = songCreate(2, 1, 4, {0});
    songAddSample(module.get(), 1, 2000);
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1, .effect = FX_PORTA_UP, .param = 1,
                                       .effect2 = FX_FINE_VOLSLIDE_DOWN, .param2 = 4};
    songCell(module.get(), 0, 0, 1) = {.effect = FX_PATTERN_DELAY, .param = 2};
    PlayerPtr player = playerStart(module.get());
    std::vector<int> periods, volumes, rows;
    for (int tick = 0; tick < 19; ++tick) {
        playerProcessTick(player.get());
        periods.push_back(player->channels[0].period);
        volumes.push_back(player->channels[0].volume);
        rows.push_back(lastSnapshot(player.get()).row);
    }
    // Ticks 6 and 12 start the repeats: no command runs on them.
    const std::vector<int> expectedPeriods = {1712, 1708, 1704, 1700, 1696, 1692, 1692, 1688, 1684, 1680,
                                              1676, 1672, 1672, 1668, 1664, 1660, 1656, 1652, 1652};
    EXPECT_EQ(periods, expectedPeriods);
    EXPECT_EQ(volumes, std::vector<int>(19, 60));
    EXPECT_EQ(rows, [] {
        std::vector<int> expected(18, 0);
        expected.push_back(1);
        return expected;
    }());
}

TEST(Sequencer, FirstNonZeroPatternDelayWins) {
    ModulePtr module = fastSong(3, 1, 4, {0});
    songCell(module.get(), 0, 0, 0) = {.effect = FX_PATTERN_DELAY, .param = 0};
    songCell(module.get(), 0, 0, 1) = {.effect = FX_PATTERN_DELAY, .param = 2};
    songCell(module.get(), 0, 0, 2) = {.effect = FX_PATTERN_DELAY, .param = 5};
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playPositions(player.get(), 4), (Positions{{0, 0}, {0, 0}, {0, 0}, {0, 1}}));
}

struct FlowCase {
    const char* name;
    std::vector<PatternCell> channel0;  // rows 0.. of pattern 0
    std::vector<PatternCell> channel1;
    int rows;
    int ticks;
    Positions expected;
};

class FlowTable : public testing::TestWithParam<FlowCase> {};

TEST_P(FlowTable, PlaysTheseRows) {
    const FlowCase& test = GetParam();
    ModulePtr module = fastSong(2, 3, test.rows, {0, 1, 2});
    for (size_t row = 0; row < test.channel0.size(); ++row) songCell(module.get(), 0, int(row), 0) = test.channel0[row];
    for (size_t row = 0; row < test.channel1.size(); ++row) songCell(module.get(), 0, int(row), 1) = test.channel1[row];
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playPositions(player.get(), test.ticks), test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sequencer, FlowTable,
    testing::Values(
        FlowCase{"break_and_jump_go_to_the_target_at_the_break_row",
                 {{}, {.effect = FX_POSITION_JUMP, .param = 2}}, {{}, {.effect = FX_PATTERN_BREAK, .param = 3}}, 4, 3,
                 {{0, 0}, {0, 1}, {2, 3}}},
        FlowCase{"break_alone_goes_to_the_next_order",
                 {}, {{}, {.effect = FX_PATTERN_BREAK, .param = 2}}, 4, 5,
                 {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 0}}},
        FlowCase{"jump_alone_goes_to_row_0_of_the_target",
                 {{}, {.effect = FX_POSITION_JUMP, .param = 2}}, {}, 4, 3,
                 {{0, 0}, {0, 1}, {2, 0}}},
        FlowCase{"the_last_channel_names_the_jump_target",
                 {{.effect = FX_POSITION_JUMP, .param = 1}}, {{.effect = FX_POSITION_JUMP, .param = 2}}, 4, 2,
                 {{0, 0}, {2, 0}}},
        FlowCase{"a_jump_in_the_second_command_counts_too",
                 {{.effect = FX_SET_VOLUME, .param = 3, .effect2 = FX_POSITION_JUMP, .param2 = 2}}, {}, 4, 2,
                 {{0, 0}, {2, 0}}},
        FlowCase{"a_pattern_loop_beats_jump_and_break",
                 {{}, {}, {.effect = FX_PATTERN_LOOP, .param = 1, .effect2 = FX_PATTERN_BREAK, .param2 = 0}},
                 {{}, {}, {.effect = FX_POSITION_JUMP, .param = 2}}, 4, 7,
                 {{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {2, 0}}},
        FlowCase{"a_break_to_a_row_beyond_the_pattern_lands_on_row_0",
                 {{.effect = FX_PATTERN_BREAK, .param = 70}}, {}, 64, 2,
                 {{0, 0}, {1, 0}}},
        FlowCase{"a_loop_on_its_own_start_row_repeats_that_row",
                 {{}, {.effect = FX_PATTERN_LOOP, .param = 0, .effect2 = FX_PATTERN_LOOP, .param2 = 2}}, {}, 4, 5,
                 {{0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 2}}}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST(PatternLoop, PlaysTheSectionPPlusOneTimesAndCountsAfreshLater) {
    // The same pattern at two orders: the second pass meets the loop anew.
    ModulePtr module = fastSong(1, 1, 4, {0, 0});
    songCell(module.get(), 0, 1, 0) = {.effect = FX_PATTERN_LOOP, .param = 0};
    songCell(module.get(), 0, 2, 0) = {.effect = FX_PATTERN_LOOP, .param = 2};
    PlayerPtr player = playerStart(module.get());
    const Positions onePass = {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}};
    Positions expected = onePass;
    for (const Position& position : onePass) expected.push_back({1, position.second});
    EXPECT_EQ(playPositions(player.get(), 16), expected);
}

TEST(PatternLoop, NeverCountsAsTheSongComingBack) {
    ModulePtr module = fastSong(1, 1, 8, {0, 0});
    songCell(module.get(), 0, 1, 0) = {.effect = FX_PATTERN_LOOP, .param = 0};
    songCell(module.get(), 0, 5, 0) = {.effect = FX_PATTERN_LOOP, .param = 3};
    PlayerPtr player = playerStart(module.get());
    // Two orders of 8 rows, each with 3 repeats of a 5-row section; the last
    // tick's advance is the one that runs off the end.
    for (int tick = 0; tick < 2 * (8 + 3 * 5) - 1; ++tick) {
        playerProcessTick(player.get());
        ASSERT_EQ(player->songLooped, 0) << "tick " << tick;
    }
    // What follows does come back: the song runs off its end.
    playerProcessTick(player.get());
    EXPECT_EQ(player->songLooped, 1);
    EXPECT_EQ(player->orderIndex, 0);
    EXPECT_EQ(player->row, 0);
}

TEST(SongLooped, BackwardJumpToAPlayedRowSetsItAndForwardJumpsDoNot) {
    ModulePtr module = fastSong(1, 3, 4, {0, 1, 2});
    songCell(module.get(), 0, 1, 0) = {.effect = FX_POSITION_JUMP, .param = 2};  // forward
    songCell(module.get(), 2, 1, 0) = {.effect = FX_POSITION_JUMP, .param = 0};  // back to order 0
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playPositions(player.get(), 4), (Positions{{0, 0}, {0, 1}, {2, 0}, {2, 1}}));
    EXPECT_EQ(player->songLooped, 1);
    EXPECT_EQ(player->songEndReason, SONG_END_ROW_PLAYED_AGAIN);
    EXPECT_EQ(player->orderIndex, 0);
    // The map started afresh: the next round is not flagged until it comes back again.
    player->songLooped = 0;
    runTicks(player.get(), 4);
    EXPECT_EQ(player->songLooped, 1);
}

TEST(SongLooped, BackwardJumpToAnUnplayedRowIsNotALoop) {
    ModulePtr module = fastSong(1, 2, 8, {0, 1});
    songCell(module.get(), 0, 0, 0) = {.effect = FX_PATTERN_BREAK, .param = 4};
    songCell(module.get(), 1, 5, 0) = {.effect = FX_PATTERN_BREAK, .param = 1, .effect2 = FX_POSITION_JUMP, .param2 = 0};
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playPositions(player.get(), 4), (Positions{{0, 0}, {1, 4}, {1, 5}, {0, 1}}));
    EXPECT_EQ(player->songLooped, 0);
}

struct SongEndCase {
    const char* name;
    int restartPosition;
    std::vector<int> orders;
    int expectedOrder;
    int expectedTempo;
    int expectedGlobalVolume;
    int expectedSpeed;
};

class SongEndTable : public testing::TestWithParam<SongEndCase> {};

// Pattern 0 changes speed, tempo and global volume on its second row.
TEST_P(SongEndTable, RunsOffTheEndToTheRestartPosition) {
    const SongEndCase& test = GetParam();
    ModulePtr module = fastSong(2, 2, 2, {});
    for (int order : test.orders) module->orders[module->orderCount++] = order;
    module->restartPosition = test.restartPosition;
    songCell(module.get(), 0, 1, 0) = {.effect = FX_SET_TEMPO, .param = 200, .effect2 = FX_SET_SPEED, .param2 = 2};
    songCell(module.get(), 0, 1, 1) = {.effect = FX_GLOBAL_VOLUME, .param = 20};
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 2);
    ASSERT_EQ(player->tempo, 200);
    while (player->songLooped == 0 && player->historyCount < 100) playerProcessTick(player.get());
    EXPECT_EQ(player->songLooped, 1);
    EXPECT_EQ(player->songEndReason, SONG_END_PAST_LAST_ORDER);
    EXPECT_EQ(player->orderIndex, test.expectedOrder);
    EXPECT_EQ(player->row, 0);
    EXPECT_EQ(player->tempo, test.expectedTempo);
    EXPECT_EQ(player->speed, test.expectedSpeed);
    EXPECT_EQ(player->globalVolume, test.expectedGlobalVolume);
    EXPECT_DOUBLE_EQ(player->samplesPerTick, 44100 * 2.5 / test.expectedTempo);
}

INSTANTIATE_TEST_SUITE_P(
    Sequencer, SongEndTable,
    testing::Values(
        SongEndCase{"restart_0_keeps_speed_tempo_and_global_volume", 0, {0, 1}, 0, 200, 20, 2},
        SongEndCase{"restart_1_keeps_them", 1, {0, 1}, 1, 200, 20, 2},
        SongEndCase{"restart_on_an_unplayable_order_moves_on", 1, {0, 9, 1}, 2, 200, 20, 2},
        SongEndCase{"restart_past_every_playable_order_falls_back_to_the_first", 2, {0, 1, 9}, 0, 200, 20, 2},
        SongEndCase{"restart_beyond_the_orders_falls_back_to_the_first", 50, {0, 1}, 0, 200, 20, 2}),
    [](const testing::TestParamInfo<SongEndCase>& info) { return std::string(info.param.name); });

TEST(SongEnd, AJumpBeyondTheLastOrderEndsTheSong) {
    ModulePtr module = fastSong(1, 2, 4, {0, 1});
    songCell(module.get(), 0, 1, 0) = {.effect = FX_POSITION_JUMP, .param = 50};
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playPositions(player.get(), 3), (Positions{{0, 0}, {0, 1}, {0, 0}}));
    EXPECT_EQ(player->songLooped, 1);
}

TEST(Fade, TheLastPlayableOrderFadesByRow) {
    ModulePtr module = fastSong(1, 2, 64, {0, 1, 7});  // order 2 cannot be played
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playerFadeLevel(player.get()), 256);  // before the first tick
    const std::vector<int> levels =
        traceTicks(player.get(), 128, [](const Player& p) { return playerFadeLevel(&p); });
    for (int row = 0; row < 64; ++row) EXPECT_EQ(levels[row], 256) << "order 0 row " << row;
    EXPECT_EQ(levels[64], 256);
    EXPECT_EQ(levels[64 + 32], 256 - 32 * 256 / 65);
    EXPECT_EQ(levels[64 + 63], 8);
}

TEST(Fade, AnUnplayableSongNeverFades) {
    ModulePtr module = songCreate(1, 1, 4, {5});
    PlayerPtr player = playerStart(module.get());
    for (int level : traceTicks(player.get(), 4, [](const Player& p) { return playerFadeLevel(&p); }))
        EXPECT_EQ(level, 256);
}

TEST(Speed, ZeroMakesEveryTickARowStart) {
    ModulePtr module = fastSong(1, 1, 4, {0});
    module->initialSpeed = 0;
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1, .effect = FX_PORTA_UP, .param = 1};
    for (int row = 1; row < 4; ++row) songCell(module.get(), 0, row, 0) = {.effect = FX_PORTA_UP, .param = 1};
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playPositions(player.get(), 4), (Positions{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(player->channels[0].period, 1712);  // later-tick commands never ran
}

TEST(Orders, UnplayableOrdersAreSkipped) {
    // Pattern 3 has cells but lies beyond the pattern count; pattern 2 has none.
    ModulePtr module = fastSong(1, 4, 2, {5, 0, 3, 2, -1, 1});
    module->patternCount = 3;
    delete[] module->patterns[2].cells;
    module->patterns[2].cells = nullptr;
    module->patterns[2].rows = 0;
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(findPlayableOrder(player.get(), -3), 1);
    EXPECT_EQ(findPlayableOrder(player.get(), 2), 5);
    EXPECT_EQ(findPlayableOrder(player.get(), 6), -1);
    EXPECT_EQ(playPositions(player.get(), 5), (Positions{{1, 0}, {1, 1}, {5, 0}, {5, 1}, {1, 0}}));
}

TEST(Orders, ASongWithoutAPlayableOrderEndsAtOnceOnEveryTick) {
    ModulePtr module = fastSong(4, 1, 4, {3, 7});
    PlayerPtr player = playerStart(module.get());
    for (int tick = 0; tick < 3; ++tick) {
        player->songLooped = 0;
        playerProcessTick(player.get());
        EXPECT_EQ(player->songLooped, 1);
        EXPECT_EQ(player->songEndReason, SONG_END_NOTHING_PLAYABLE);
        EXPECT_EQ(player->channels[0].voice.playing, 0);
    }
    EXPECT_EQ(player->historyCount, 3u);
    playerSkipPattern(player.get(), 1);
    EXPECT_EQ(player->orderIndex, 0);
}

TEST(SkipPattern, MovesToTheNextOrPreviousPlayableOrder) {
    ModulePtr module = fastSong(1, 3, 4, {0, 9, 1, 2});
    songCell(module.get(), 0, 0, 0) = {.effect = FX_PATTERN_LOOP, .param = 0};
    songCell(module.get(), 0, 1, 0) = {.effect = FX_PATTERN_LOOP, .param = 3, .effect2 = FX_PATTERN_DELAY, .param2 = 2};
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 2);  // row 1 asks for a loop and a delay
    ASSERT_EQ(player->jumpPending, 2);
    ASSERT_EQ(player->channels[0].loopCount, 3);
    player->tickSamplesLeft = 300.5;
    player->songLooped = 0;

    playerSkipPattern(player.get(), 1);
    EXPECT_EQ(player->orderIndex, 2);
    EXPECT_EQ(player->row, 0);
    EXPECT_EQ(player->tick, 0);
    EXPECT_EQ(player->patternDelay, 0);
    EXPECT_EQ(player->jumpPending, 0);
    EXPECT_EQ(player->tickSamplesLeft, 0.0);
    EXPECT_EQ(player->channels[0].loopCount, 0);
    EXPECT_EQ(player->songLooped, 0);

    playerSkipPattern(player.get(), 1);
    EXPECT_EQ(player->orderIndex, 3);
    playerSkipPattern(player.get(), 1);  // the last order starts again
    EXPECT_EQ(player->orderIndex, 3);
    EXPECT_EQ(player->row, 0);
    playerSkipPattern(player.get(), -1);
    EXPECT_EQ(player->orderIndex, 2);
    playerSkipPattern(player.get(), -1);
    EXPECT_EQ(player->orderIndex, 0);
    playerSkipPattern(player.get(), -1);
    EXPECT_EQ(player->orderIndex, 0);
}

TEST(SkipPattern, NothingHappensWithoutAPlayableOrderThatWay) {
    ModulePtr module = fastSong(1, 1, 4, {9, 0});
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 2);
    playerSkipPattern(player.get(), -1);
    EXPECT_EQ(player->orderIndex, 1);
    EXPECT_EQ(player->row, 2);
    EXPECT_EQ(player->tick, 0);
}

TEST(Restart, GoesBackToTheStartKeepingChannelMemories) {
    ModulePtr module = fastSong(1, 2, 4, {0, 1});
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1, .effect = FX_S3M_VOLSLIDE, .param = 0x12,
                                       .effect2 = FX_SET_TEMPO, .param2 = 99};
    songCell(module.get(), 0, 1, 0) = {.effect = FX_PATTERN_LOOP, .param = 1};
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 3);
    player->playedFrames = 5000;
    player->songLooped = 1;
    playerRestart(player.get());
    EXPECT_EQ(player->orderIndex, 0);
    EXPECT_EQ(player->row, 0);
    EXPECT_EQ(player->tick, 0);
    EXPECT_EQ(player->tempo, 125);
    EXPECT_EQ(player->songLooped, 0);
    EXPECT_EQ(player->playedFrames, 0u);
    EXPECT_EQ(player->channels[0].voice.playing, 0);
    EXPECT_EQ(player->channels[0].volume, 0);
    EXPECT_EQ(player->channels[0].loopCount, 0);
    EXPECT_EQ(player->channels[0].slideMemory, 0x12);
}

}  // namespace
}  // namespace kov::test
