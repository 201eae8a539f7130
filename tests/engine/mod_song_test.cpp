// A MOD file through the loader into the engine: the format's rules reach the
// engine only as module flags and effect codes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "module/load.h"
#include "song_builder.h"

namespace kov::test {
namespace {

ModulePtr loadModSong(const ModSong& song) { return songLoad(modBuild(song)); }

TEST(ModSong, PortamentoStopsAtTheAmigaLimitAndFxxFollowsTheTempoSwitch) {
    ModSong song;
    song.samples.push_back({.name = "saw", .data = sawWave8(2000)});
    song.orders = {0};
    song.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0x2, .param = 0xFF});
    song.cells.push_back({.row = 0, .channel = 1, .command = 0xF, .param = 0x20});
    ModulePtr module = loadModSong(song);
    ASSERT_NE(module, nullptr);

    const struct {
        int extendedTempos;
        int speed;
        int tempo;
    } cases[] = {{1, 6, 32}, {0, 32, 125}};
    for (const auto& c : cases) {
        PlayerPtr player = playerStart(module.get(), c.extendedTempos);
        const std::vector<int> periods =
            traceTicks(player.get(), 4, [](const Player& p) { return p.channels[0].period; });
        EXPECT_EQ(periods, (std::vector<int>{1712, 2732, 3424, 3424})) << "extended " << c.extendedTempos;
        EXPECT_EQ(player->speed, c.speed);
        EXPECT_EQ(player->tempo, c.tempo);
    }
}

ModSong oneSampleSong() {
    ModSong song;
    song.samples.push_back({.name = "saw", .data = sawWave8(2000), .loopLength = 2000});
    song.orders = {0};
    return song;
}

// MOD breaks name their row in two decimal digits.
int breakParam(int row) { return (row / 10) << 4 | row % 10; }

// The rows started until the song ends (or maxTicks pass), and the ticks taken.
struct RowTrace {
    std::vector<int> rows;
    int ticks = 0;
};

RowTrace traceRowsToTheEnd(Player* player, int maxTicks) {
    RowTrace trace;
    while (!player->songLooped && trace.ticks < maxTicks) {
        const bool rowStart = player->tick == 0;
        playerProcessTick(player);
        trace.ticks += 1;
        if (rowStart) trace.rows.push_back(lastSnapshot(player).row);
    }
    return trace;
}

TEST(ModSong, APortamentoUpFromBelowTheAmigaRangeRisesSmoothly) {
    ModSong song = oneSampleSong();
    song.cells.push_back({.row = 0, .channel = 0, .period = modPeriodForName("A#0"), .instrument = 1,
                          .command = 0x1, .param = 0x01});
    ModulePtr module = loadModSong(song);
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    const std::vector<int> periods = traceTicks(player.get(), 6, [](const Player& p) { return p.channels[0].period; });
    ASSERT_GT(periods[0], AMIGA_PERIOD_MAX);
    EXPECT_EQ(periods, (std::vector<int>{3843, 3839, 3835, 3831, 3827, 3823}));
}

// Row 0 breaks to row 63 of the next order, which is past the last one; row 63
// breaks to 62 and so on: every break runs past the end to the restart
// position, and only the break back to row 0 comes to a row played already.
TEST(ModSong, RunningPastTheLastOrderEndsOnlyAtARowPlayedAgain) {
    ModSong song = oneSampleSong();
    song.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xD, .param = breakParam(63)});
    for (int row = 1; row < 64; ++row)
        song.cells.push_back({.row = row, .channel = 0, .command = 0xD, .param = breakParam(row - 1)});
    song.cells.push_back({.row = 63, .channel = 1, .command = 0xF, .param = 8});
    ModulePtr module = loadModSong(song);
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());

    const RowTrace trace = traceRowsToTheEnd(player.get(), 5000);
    std::vector<int> expectedRows = {0};
    for (int row = 63; row >= 1; --row) expectedRows.push_back(row);
    EXPECT_EQ(trace.rows, expectedRows);
    EXPECT_EQ(trace.ticks, 6 + 63 * 8);
    EXPECT_EQ(player->songLooped, 1);
    EXPECT_EQ(player->songEndReason, SONG_END_PAST_LAST_ORDER);

    // Played on (looping), the song keeps the speed it had reached.
    player->songLooped = 0;
    EXPECT_EQ(player->speed, 8);
    EXPECT_EQ(traceRowsToTheEnd(player.get(), 9).rows, (std::vector<int>{0, 63}));
    EXPECT_EQ(player->speed, 8);
}

// Two loop commands on one channel share its counter: E62 runs out, E63 sets
// it to 3 again, and E62 loops once more with the count it had the first time.
TEST(ModSong, LoopsSharingACounterEndWhenTheirStateComesBack) {
    ModSong song = oneSampleSong();
    song.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xE, .param = 0x60});
    song.cells.push_back({.row = 1, .channel = 0, .command = 0xE, .param = 0x62});
    song.cells.push_back({.row = 2, .channel = 0, .command = 0xE, .param = 0x63});
    ModulePtr module = loadModSong(song);
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    const RowTrace trace = traceRowsToTheEnd(player.get(), 100000);
    EXPECT_EQ(trace.rows, (std::vector<int>{0, 1, 0, 1, 0, 1, 2, 0, 1}));
    EXPECT_EQ(player->songLooped, 1);
    EXPECT_EQ(player->songEndReason, SONG_END_LOOP_REPEATS);
}

// An inner loop on channel 0 inside an outer one on channel 1: the inner
// jump comes back three times, each time with another outer count, so the
// song plays on to its end.
TEST(ModSong, NestedLoopsOnTwoChannelsPlayThrough) {
    ModSong song = oneSampleSong();
    song.cells.push_back({.row = 0, .channel = 1, .note = 49, .instrument = 1, .command = 0xE, .param = 0x60});
    song.cells.push_back({.row = 1, .channel = 0, .command = 0xE, .param = 0x60});
    song.cells.push_back({.row = 2, .channel = 0, .command = 0xE, .param = 0x61});
    song.cells.push_back({.row = 3, .channel = 1, .command = 0xE, .param = 0x62});
    ModulePtr module = loadModSong(song);
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    const RowTrace trace = traceRowsToTheEnd(player.get(), 100000);
    std::vector<int> expectedRows;
    for (int pass = 0; pass < 3; ++pass) expectedRows.insert(expectedRows.end(), {0, 1, 2, 1, 2, 3});
    for (int row = 4; row < 64; ++row) expectedRows.push_back(row);
    EXPECT_EQ(trace.rows, expectedRows);
    EXPECT_EQ(player->songEndReason, SONG_END_PAST_LAST_ORDER);
}

// Fxx on rows 0 and 1 of one pattern played `orders` times. Row 0 sets
// speed 31 (and, when asked, a tempo on channel 1); row 1 sets `rowOne`.
struct SpeedSong {
    const char* name;
    const char* signature;
    int orders;
    int rowOne;
    int rowZeroTempo;  // 0: none
    bool speedOnly;    // what the quick scan should decide
};

void PrintTo(const SpeedSong& song, std::ostream* out) { *out << song.name; }

ModulePtr loadSpeedSong(const SpeedSong& test) {
    ModSong song = oneSampleSong();
    song.signature = test.signature;
    song.orders.assign(size_t(test.orders), 0);
    song.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xF, .param = 31});
    if (test.rowZeroTempo != 0) song.cells.push_back({.row = 0, .channel = 1, .command = 0xF, .param = test.rowZeroTempo});
    song.cells.push_back({.row = 1, .channel = 0, .command = 0xF, .param = test.rowOne});
    return loadModSong(song);
}

class SpeedOnlyTable : public testing::TestWithParam<SpeedSong> {};

// A song the rule leaves alone keeps its length to the tick; one it takes
// is played exactly as -e plays it. -e always reads speeds.
TEST_P(SpeedOnlyTable, DecidedAtCreationFromTheWholeSong) {
    const SpeedSong& test = GetParam();
    ModulePtr module = loadSpeedSong(test);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(songLooksSpeedOnly(module.get()), test.speedOnly);
    EXPECT_EQ(playerStart(module.get(), TEMPOS_USUALLY)->extendedTempos, test.speedOnly ? 0 : 1);
    EXPECT_EQ(playerStart(module.get(), TEMPOS_NEVER)->extendedTempos, 0);
    EXPECT_EQ(playerStart(module.get(), TEMPOS_ALWAYS)->extendedTempos, 1);

    const double usual = songSeconds(module.get(), TEMPOS_USUALLY, 3600.0);
    const double tempos = songSeconds(module.get(), TEMPOS_ALWAYS, 3600.0);
    const double speeds = songSeconds(module.get(), TEMPOS_NEVER, 3600.0);
    EXPECT_EQ(usual, test.speedOnly ? speeds : tempos);
    if (test.speedOnly) {
        EXPECT_LT(speeds, tempos);
    }
}

// Read with tempos, 4 orders of speed 31 at tempo 32 last over 10 minutes;
// read with speeds (32 ticks at tempo 125) under 3.
INSTANTIATE_TEST_SUITE_P(
    ModSong, SpeedOnlyTable,
    testing::Values(SpeedSong{"long_and_shorter_as_speeds", "M.K.", 4, 0x20, 0, true},
                    SpeedSong{"the_other_signature_of_the_kind", "M!K!", 4, 0x20, 0, true},
                    SpeedSong{"a_signature_of_trackers_with_tempos", "FLT4", 4, 0x20, 0, false},
                    SpeedSong{"under_8_minutes_with_tempos", "M.K.", 3, 0x20, 0, false},
                    SpeedSong{"a_row_sets_both_a_speed_and_a_tempo", "M.K.", 4, 0x20, 0x7D, false},
                    // Tempo 64 at speed 31 against speed 64: longer read as speeds.
                    SpeedSong{"longer_read_as_speeds", "M.K.", 7, 0x40, 0, false}),
    [](const testing::TestParamInfo<SpeedSong>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::test
