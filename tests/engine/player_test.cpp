// Creation, the pitch model, what a cell's note/instrument/volume bytes do,
// default panning and the main loop's control operations.
#include <gtest/gtest.h>

#include <string>

#include "song_builder.h"

namespace kov::test {
namespace {

TEST(PitchModel, NotePeriods) {
    struct Case {
        int note;
        int baseRate;
        int period;
    };
    const Case cases[] = {
        {48, 8363, 1712},       // note 49 at the standard rate
        {60, 8363, 856},        // an octave up halves the period
        {36, 8363, 3424},       // an octave down doubles it
        {49, 8363, 1616},       // one semitone up, rounded
        {48, 16726, 856},       // twice the rate sounds an octave higher
        {48, 0, 1712},          // no rate at all counts as the standard one
        {0, 8363, 27392},       // note 1: 1712 x 16
        {127, 8363, 18},         // the table ends at entry 127
        {200, 8363, 18},        // indexes above 127 use entry 127
        {48, 1, 10000000},      // very low rates stop at the upper bound
        {127, 100000000, 1},    // very high rates stop at 1
        {48, -8363, 1},         // a negative rate cannot give a negative period
    };
    for (const Case& c : cases)
        EXPECT_EQ(notePeriod(c.note, c.baseRate), c.period) << "note " << c.note << " rate " << c.baseRate;
}

TEST(PlayerInit, StartsAtTheSongStartWithTheModulesValues) {
    ModulePtr module = songCreate(4, 1, 4, {0});
    module->initialSpeed = 3;
    module->initialTempo = 20;  // below the range
    module->globalVolume = 40;
    module->channelPan[1] = 10;
    module->channelSurround[2] = 1;
    PlayerPtr player(new Player);
    ASSERT_EQ(playerInit(player.get(), module.get(), 48000, 1), 0);
    EXPECT_EQ(player->module, module.get());
    EXPECT_EQ(player->sampleRate, 48000);
    ASSERT_NE(player->visitedRows, nullptr);
    EXPECT_EQ(player->speed, 3);
    EXPECT_EQ(player->tempo, 32);
    EXPECT_DOUBLE_EQ(player->samplesPerTick, 48000 * 2.5 / 32);
    EXPECT_EQ(player->globalVolume, 40);
    EXPECT_EQ(player->channels[0].note, -1);
    EXPECT_EQ(player->channels[0].shownNote, -1);
    EXPECT_EQ(player->channels[0].pan, -64);
    EXPECT_EQ(player->channels[1].pan, 10);
    EXPECT_EQ(player->channels[2].surround, 1);
    EXPECT_EQ(player->channels[31].pan, -64);
    EXPECT_NE(player->randomState, 0u);
}

TEST(PlayerInit, TempoAboveTheRangeBecomes255) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    module->initialTempo = 300;
    PlayerPtr player = playerStart(module.get());
    EXPECT_EQ(player->tempo, 255);
}

// The oldest trackers' timer could run faster than tempo 255: such a first
// tempo is kept, up to the fastest one reference players accept.
TEST(PlayerInit, ATimerTempoMayPass255) {
    const int cases[][2] = {{300, 300}, {727, 727}, {14536, 727}};
    for (const auto& c : cases) {
        ModulePtr module = songCreate(1, 1, 4, {0});
        module->behaviourFlags = TIMER_TEMPO;
        module->initialTempo = c[0];
        PlayerPtr player = playerStart(module.get());
        EXPECT_EQ(player->tempo, c[1]);
        EXPECT_DOUBLE_EQ(player->samplesPerTick, 44100 * 2.5 / c[1]);
    }
}

TEST(PlayerFree, ReleasesTheVisitedRowMap) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    PlayerPtr player = playerStart(module.get());
    playerFree(player.get());
    EXPECT_EQ(player->visitedRows, nullptr);
    playerFree(player.get());  // a second release is harmless
}

TEST(PlayerSetTempo, StaysWithin32And255) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    PlayerPtr player = playerStart(module.get());
    const int cases[][2] = {{31, 32}, {32, 32}, {150, 150}, {255, 255}, {256, 255}, {-5, 32}};
    for (const auto& c : cases) {
        playerSetTempo(player.get(), c[0]);
        EXPECT_EQ(player->tempo, c[1]);
        EXPECT_DOUBLE_EQ(player->samplesPerTick, 44100 * 2.5 / c[1]);
    }
    // 22050 Hz at tempo 150: ticks of 367.5 frames.
    player->sampleRate = 22050;
    playerSetTempo(player.get(), 150);
    EXPECT_DOUBLE_EQ(player->samplesPerTick, 367.5);
}

// Sample 1: 64, 8363 Hz. Sample 2: volume 30, 16726 Hz. Sample 3 has no data.
struct NoteCase {
    const char* name;
    std::vector<PatternCell> rows;
    int playing;
    int period;
    int volume;
    int sample;  // number of the channel's sample, 0 for none
    int shownInstrument;
    int note;
};

class NoteTable : public testing::TestWithParam<NoteCase> {};

TEST_P(NoteTable, ChannelAfterTheLastRow) {
    const NoteCase& test = GetParam();
    ModulePtr module = songCreate(1, 1, 4, {0});
    songAddSample(module.get(), 1, 2000);
    songAddSample(module.get(), 2, 2000, 30, 16726);
    module->samples[3].volume = 50;
    module->sampleCount = 3;
    for (size_t row = 0; row < test.rows.size(); ++row) songCell(module.get(), 0, int(row), 0) = test.rows[row];
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), int(test.rows.size()) * 6);
    const Channel& channel = player->channels[0];
    EXPECT_EQ(channel.voice.playing, test.playing);
    EXPECT_EQ(channel.period, test.period);
    EXPECT_EQ(channel.volume, test.volume);
    EXPECT_EQ(channel.voice.sample, test.sample ? &module->samples[test.sample] : nullptr);
    EXPECT_EQ(channel.shownInstrument, test.shownInstrument);
    EXPECT_EQ(channel.note, test.note);
}

INSTANTIATE_TEST_SUITE_P(
    TriggerNote, NoteTable,
    testing::Values(
        NoteCase{"note_with_instrument_starts_the_sample", {{.note = 49, .instrument = 1}}, 1, 1712, 64, 1, 1, 48},
        NoteCase{"volume_byte_overrides_the_sample_volume",
                 {{.note = 49, .instrument = 1, .volume = 20}}, 1, 1712, 20, 1, 1, 48},
        NoteCase{"volume_byte_above_64_gives_64",
                 {{.note = 49, .instrument = 2, .volume = 100}}, 1, 856, 64, 2, 2, 48},
        NoteCase{"instrument_alone_on_a_playing_channel_resets_volume_not_pitch",
                 {{.note = 49, .instrument = 1, .volume = 20}, {.instrument = 2}}, 1, 1712, 30, 1, 1, 48},
        NoteCase{"instrument_alone_on_a_silent_channel_only_selects_the_sample",
                 {{.instrument = 2}}, 0, 0, 30, 2, 0, -1},
        NoteCase{"instrument_alone_without_data_selects_nothing", {{.instrument = 3}}, 0, 0, 50, 0, 0, -1},
        NoteCase{"note_alone_uses_the_last_instrument_and_its_rate",
                 {{.note = 49, .instrument = 2, .volume = 10}, {.note = 37}}, 1, 1712, 10, 2, 2, 36},
        NoteCase{"instrument_above_the_sample_count_counts_as_none",
                 {{.note = 49, .instrument = 1}, {.note = 37, .instrument = 200}}, 1, 3424, 64, 1, 1, 36},
        NoteCase{"note_without_any_instrument_does_nothing", {{.note = 49}}, 0, 0, 0, 0, 0, -1},
        NoteCase{"note_off_with_a_volume_stops_and_stores_it",
                 {{.note = 49, .instrument = 1}, {.note = NOTE_OFF, .volume = 40}}, 0, 1712, 40, 1, 1, 48},
        NoteCase{"note_255_stops_too", {{.note = 49, .instrument = 1}, {.note = 255}}, 0, 1712, 0, 1, 1, 48},
        NoteCase{"note_off_with_an_instrument_stops", {{.note = 49, .instrument = 1}, {.note = NOTE_OFF, .instrument = 2}},
                 0, 1712, 0, 1, 1, 48},
        NoteCase{"a_sample_without_data_does_not_play",
                 {{.note = 49, .instrument = 3}}, 0, 1712, 50, 3, 3, 48},
        NoteCase{"tone_porta_note_on_a_playing_channel_only_sets_the_target",
                 {{.note = 49, .instrument = 1}, {.note = 37, .instrument = 2, .effect2 = FX_TONE_PORTA}},
                 1, 1712, 30, 1, 1, 48}),
    [](const testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

TEST(TriggerNote, ANewNoteResetsTheCountersAndTheWavePositions) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    songAddSample(module.get(), 1, 2000);
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1, .effect = FX_TREMOR, .param = 0x11};
    songCell(module.get(), 0, 1, 0) = {.note = 49, .instrument = 1};
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 3);
    Channel& channel = player->channels[0];
    ASSERT_EQ(channel.tremorOn, 0);
    channel.vibratoPos = 17;
    channel.tremoloPos = 9;
    channel.retrigCount = 2;
    channel.voice.position = 500;
    channel.voice.positionFrac = 77;
    runTicks(player.get(), 4);
    EXPECT_EQ(channel.tremorOn, 1);
    EXPECT_EQ(channel.tremorCount, 0);
    EXPECT_EQ(channel.vibratoPos, 0);
    EXPECT_EQ(channel.tremoloPos, 0);
    EXPECT_EQ(channel.retrigCount, 0);
    EXPECT_EQ(channel.voice.position, 0u);
    EXPECT_EQ(channel.voice.positionFrac, 0u);
    EXPECT_EQ(channel.tickPeriod, 1712);
    EXPECT_EQ(channel.portaTarget, 1712);
}

TEST(TriggerNote, TonePortaTargetKeepsTheTargetPeriod) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    songAddSample(module.get(), 1, 2000);
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1};
    songCell(module.get(), 0, 1, 0) = {.note = 37, .effect = FX_TONE_PORTA};
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 7);
    EXPECT_EQ(player->channels[0].portaTarget, 3424);
    EXPECT_EQ(player->channels[0].period, 1712);
}

TEST(DefaultPanning, SeparationFollowsTheModulesPanSigns) {
    ModulePtr module = songCreate(5, 1, 4, {0});
    module->channelPan[4] = 0;
    PlayerPtr player = playerStart(module.get());
    struct Case {
        int separation;
        int pans[5];
        int surround;
    };
    const Case cases[] = {
        {63, {-63, 63, 63, -63, 0}, 0},
        {0, {0, 0, 0, 0, 0}, 0},
        {-5, {0, 0, 0, 0, 0}, 0},
        {99, {-64, 64, 64, -64, 0}, 0},
        {100, {0, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        playerApplyPanning(player.get(), c.separation);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(player->channels[i].pan, c.pans[i]) << "separation " << c.separation << " channel " << i;
            EXPECT_EQ(player->channels[i].surround, c.surround);
        }
    }
    EXPECT_EQ(player->channels[5].surround, 0);  // beyond the module's channels
}

TEST(DefaultPanning, AModuleWithItsOwnPansKeepsThem) {
    ModulePtr module = songCreate(2, 1, 4, {0});
    module->hasPanning = 1;
    module->channelPan[0] = -20;
    PlayerPtr player = playerStart(module.get());
    playerApplyPanning(player.get(), 100);
    EXPECT_EQ(player->channels[0].pan, -20);
    EXPECT_EQ(player->channels[0].surround, 0);
}

TEST(Controls, SpeedStopsAtItsBounds) {
    ModulePtr module = songCreate(1, 1, 4, {0});
    PlayerPtr player = playerStart(module.get());
    player->speed = 255;
    playerNudgeSpeed(player.get(), 1);
    EXPECT_EQ(player->speed, 255);
    player->speed = 2;
    playerNudgeSpeed(player.get(), -1);
    playerNudgeSpeed(player.get(), -1);
    EXPECT_EQ(player->speed, 1);
    playerNudgeSpeed(player.get(), 1);
    EXPECT_EQ(player->speed, 2);
}

TEST(Controls, PanSurroundMuteAndSolo) {
    ModulePtr module = songCreate(4, 1, 4, {0});
    PlayerPtr player = playerStart(module.get());
    Channel* channels = player->channels;

    channelSetSurround(player.get(), 1);
    EXPECT_EQ(channels[1].surround, 1);
    EXPECT_EQ(channels[1].pan, 64);
    channelNudgePan(player.get(), 1, 1);
    EXPECT_EQ(channels[1].surround, 0);
    EXPECT_EQ(channels[1].pan, 64);
    channelNudgePan(player.get(), 1, -1);
    EXPECT_EQ(channels[1].pan, 60);
    channelSetPan(player.get(), 0, 0);
    EXPECT_EQ(channels[0].pan, 0);
    channelSetSurround(player.get(), 0);
    channelSetPan(player.get(), 0, -64);
    EXPECT_EQ(channels[0].pan, -64);
    EXPECT_EQ(channels[0].surround, 0);
    for (int i = 0; i < 20; ++i) channelNudgePan(player.get(), 0, -1);
    EXPECT_EQ(channels[0].pan, -64);
    channelNudgePan(player.get(), 40, 1);  // out of range: ignored
    channelSetPan(player.get(), -1, 0);

    channelToggleMute(player.get(), 2);
    EXPECT_EQ(channels[2].muted, 1);
    channelToggleMute(player.get(), 2);
    EXPECT_EQ(channels[2].muted, 0);
    channelToggleMute(player.get(), 4);  // beyond the module's channels
    EXPECT_EQ(channels[4].muted, 0);

    int solo = -1;
    playerToggleSolo(player.get(), 2, &solo);
    EXPECT_EQ(solo, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(channels[i].muted, i != 2) << i;
    playerToggleSolo(player.get(), 1, &solo);
    EXPECT_EQ(solo, 1);
    EXPECT_EQ(channels[1].muted, 0);
    EXPECT_EQ(channels[2].muted, 1);
    playerToggleSolo(player.get(), 1, &solo);
    EXPECT_EQ(solo, -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(channels[i].muted, 0) << i;
    EXPECT_EQ(channels[5].muted, 0);
}

}  // namespace
}  // namespace kov::test
