// The snapshot ring: what a tick records and which snapshot a heard frame finds.
#include <gtest/gtest.h>

#include <cstdint>

#include "song_builder.h"

namespace kov::test {
namespace {

// Ticks with clocks step, 2 x step, ...: the mixer would advance outputClock
// by a tick's frames between them.
void runClockedTicks(Player* player, int ticks, uint64_t step) {
    for (int i = 0; i < ticks; ++i) {
        player->outputClock = step * uint64_t(i + 1);
        playerProcessTick(player);
    }
}

TEST(History, NothingBeforeTheFirstTick) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(playerFindSnapshot(player.get(), 0), nullptr);
    EXPECT_EQ(playerFindSnapshot(player.get(), UINT64_MAX), nullptr);
}

TEST(History, FindsTheNewestSnapshotAtOrBeforeTheClock) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    PlayerPtr player = playerStart(module.get());
    runClockedTicks(player.get(), 10, 1000);
    const struct {
        uint64_t heard;
        uint64_t found;
    } cases[] = {
        {3000, 3000},         // an exact match selects that tick
        {3999, 3000},         // between ticks: the one that started last
        {10000, 10000},       // the newest
        {UINT64_MAX, 10000},  // far ahead
        {999, 1000},          // older than all: the oldest
        {0, 1000},
    };
    for (const auto& c : cases) {
        const Snapshot* snapshot = playerFindSnapshot(player.get(), c.heard);
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->clock, c.found) << "heard " << c.heard;
    }
}

TEST(History, KeepsOnlyTheNewest512Ticks) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    PlayerPtr player = playerStart(module.get());
    runClockedTicks(player.get(), 600, 100);
    EXPECT_EQ(player->historyCount, 600u);
    // Ticks 0..87 were overwritten: the oldest kept is tick 88 (clock 8900).
    EXPECT_EQ(playerFindSnapshot(player.get(), 0)->clock, 8900u);
    EXPECT_EQ(playerFindSnapshot(player.get(), 8850)->clock, 8900u);
    EXPECT_EQ(playerFindSnapshot(player.get(), 8950)->clock, 8900u);
    EXPECT_EQ(playerFindSnapshot(player.get(), 9000)->clock, 9000u);
    EXPECT_EQ(playerFindSnapshot(player.get(), 60000)->clock, 60000u);
}

TEST(History, RecordsTheTickThatStarts) {
    ModulePtr module = songCreate(5, 2, 4, {1});
    songAddSample(module.get(), 1, 2000);
    module->globalVolume = 32;
    songCell(module.get(), 1, 0, 0) = {.note = 49, .instrument = 1, .volume = 40, .effect = FX_VIBRATO,
                                       .param = 0x11, .effect2 = FX_TONE_PORTA};
    songCell(module.get(), 1, 0, 1) = {.effect = FX_SET_SPEED, .param = 5, .effect2 = FX_SET_VOLUME, .param2 = 20};
    songCell(module.get(), 1, 0, 2) = {.effect = FX_GLOBAL_VOLUME, .param = 48};
    songCell(module.get(), 1, 0, 3) = {.instrument = 1, .effect2 = FX_ARPEGGIO, .param2 = 0x12};
    songCell(module.get(), 1, 0, 4) = {.note = 37, .instrument = 1, .effect = FX_NOTE_DELAY, .param = 3};
    PlayerPtr player = playerStart(module.get());
    player->outputClock = 777;
    player->playedFrames = 44100 * 2 + 441;
    player->channels[0].voice.peak = 1234;
    player->channels[0].muted = 1;
    player->channels[0].surround = 1;
    playerProcessTick(player.get());

    const Snapshot& snapshot = lastSnapshot(player.get());
    EXPECT_EQ(snapshot.clock, 777u);
    EXPECT_EQ(snapshot.orderIndex, 0);
    EXPECT_EQ(snapshot.pattern, 1);
    EXPECT_EQ(snapshot.row, 0);
    EXPECT_EQ(snapshot.speed, 5);
    EXPECT_EQ(snapshot.tempo, 125);
    EXPECT_EQ(snapshot.timeMs, 2010);

    const SnapshotChannel& sounding = snapshot.channels[0];
    EXPECT_EQ(sounding.instrument, 1);
    EXPECT_EQ(sounding.note, 48);
    EXPECT_EQ(sounding.volume, 40 * 48 / 64);
    EXPECT_EQ(sounding.pan, -64);
    EXPECT_EQ(sounding.surround, 1);
    EXPECT_EQ(sounding.effect, FX_VIBRATO);
    EXPECT_EQ(sounding.peak, 1234);
    EXPECT_EQ(player->channels[0].voice.peak, 0);  // reset as it was copied
    EXPECT_EQ(sounding.playing, 1);
    EXPECT_EQ(sounding.muted, 1);

    // Song-level codes are not shown; the second command is shown instead.
    EXPECT_EQ(snapshot.channels[1].effect, FX_SET_VOLUME);
    EXPECT_EQ(snapshot.channels[1].note, -1);
    EXPECT_EQ(snapshot.channels[1].playing, 0);
    EXPECT_EQ(snapshot.channels[2].effect, 0);
    EXPECT_EQ(snapshot.channels[3].effect, FX_ARPEGGIO);
    // A selected sample that does not play yet has no note to show.
    EXPECT_EQ(snapshot.channels[3].instrument, 0);
    EXPECT_EQ(snapshot.channels[3].playing, 0);
    // A delayed note shows its delay and nothing sounds yet.
    EXPECT_EQ(snapshot.channels[4].effect, FX_NOTE_DELAY);
    EXPECT_EQ(snapshot.channels[4].playing, 0);
    // Entries beyond the module's channels stay empty.
    EXPECT_EQ(snapshot.channels[5].pan, 0);
    EXPECT_EQ(snapshot.channels[31].note, 0);
}

TEST(History, TimeRestartsOnlyWithTheSong) {
    ModulePtr module = songCreate(1, 2, 4, {0, 1});
    PlayerPtr player = playerStart(module.get());
    player->playedFrames = 44100;
    playerSkipPattern(player.get(), 1);
    playerProcessTick(player.get());
    EXPECT_EQ(lastSnapshot(player.get()).timeMs, 1000);
    playerRestart(player.get());
    playerProcessTick(player.get());
    EXPECT_EQ(lastSnapshot(player.get()).timeMs, 0);
}

}  // namespace
}  // namespace kov::test
