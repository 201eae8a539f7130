// A MOD file through the loader into the engine: the format's rules reach the
// engine only as module flags and effect codes.
#include <gtest/gtest.h>

#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "module/load.h"
#include "song_builder.h"

namespace kov::test {
namespace {

ModulePtr loadModSong(const ModSong& song) {
    const std::vector<uint8_t> image = modBuild(song);
    char errorText[256] = "";
    ModulePtr module(loadModuleFromMemory(image.data(), image.size(), errorText, sizeof errorText));
    EXPECT_NE(module, nullptr) << errorText;
    return module;
}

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

}  // namespace
}  // namespace kov::test
