#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "engine/player.h"
#include "mixer/fm_voices.h"
#include "song_builder.h"

namespace kov {
namespace {

using test::PlayerPtr;
using test::playerStart;
using test::runTicks;

ModulePtr loadSong(const S3mSong& song) { return test::songLoad(s3mBuild(song)); }

// One AdLib channel that carries every song-level command of the song.
TEST(AdlibChannels, KeepTheirCommandsAndAnAdlibOnlySongLastsItsRows) {
    S3mSong song;
    song.channelSettings.fill(255);
    song.channelSettings[0] = s3mAdlibChannel(0);
    song.orders = {0, 1};
    song.events = {
        {.row = 0, .channel = 0, .command = s3mCommand('A'), .info = 3},
        {.row = 1, .channel = 0, .command = s3mCommand('V'), .info = 32},
        {.row = 2, .channel = 0, .command = s3mCommand('T'), .info = 250},
        {.row = 15, .channel = 0, .command = s3mCommand('C'), .info = 0},
        // Order 1 plays rows 0..7 twice (a loop), then jumps back to order 0,
        // which ends the song.
        {.pattern = 1, .row = 0, .channel = 0, .command = s3mCommand('S'), .info = 0xB0},
        {.pattern = 1, .row = 7, .channel = 0, .command = s3mCommand('S'), .info = 0xB1},
        {.pattern = 1, .row = 8, .channel = 0, .command = s3mCommand('B'), .info = 0},
    };
    ModulePtr module = loadSong(song);
    ASSERT_NE(module, nullptr);

    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 3 * 3);
    EXPECT_EQ(player->speed, 3);
    EXPECT_EQ(player->globalVolume, 32);
    EXPECT_EQ(player->tempo, 250);

    // Rows 0 and 1 at tempo 125, then 14 + 16 + 1 rows at tempo 250, 3 ticks each.
    const double expected = 2 * 3 * 0.02 + (14 + 16 + 1) * 3 * 0.01;
    EXPECT_NEAR(songSeconds(module.get(), TEMPOS_USUALLY, 60.0), expected, 0.001);
}

// Each kind of channel plays only its own kind of instrument, as in the
// tracker that wrote the format; an FM voice is keyed off by ^^.
TEST(AdlibChannels, PlayOnlyFmInstrumentsAndKeyOffOnNoteOff) {
    S3mSong song;
    song.channelSettings.fill(255);
    song.channelSettings[0] = 0;
    song.channelSettings[1] = s3mAdlibChannel(0);
    song.orders = {0};
    song.samples = {{.name = "pcm", .data8 = sineWave8(32), .looped = true, .loopEnd = 32},
                    {.name = "fm", .type = S3M_ADLIB_MELODIC}};
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 2},
                   {.row = 0, .channel = 1, .note = s3mNote(4, 9), .instrument = 1},
                   {.row = 1, .channel = 0, .note = s3mNote(4, 9), .instrument = 1},
                   {.row = 1, .channel = 1, .note = s3mNote(4, 9), .instrument = 2},
                   {.row = 2, .channel = 1, .note = S3M_NOTE_OFF}};
    ModulePtr module = loadSong(song);
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    const Channel& sampled = player->channels[0];
    const Channel& fm = player->channels[1];
    EXPECT_EQ(sampled.fmVoice, -1);
    EXPECT_EQ(fm.fmVoice, 0);

    runTicks(player.get(), 1);
    EXPECT_EQ(sampled.voice.playing, 0);
    EXPECT_EQ(fm.voice.playing, 0);
    EXPECT_EQ(fmTarget(fm.voice).keyOn, 0);

    runTicks(player.get(), 6);
    EXPECT_EQ(sampled.voice.playing, 1);
    EXPECT_EQ(fmTarget(fm.voice).keyOn, 1);
    EXPECT_GT(fmTarget(fm.voice).fnum, 0);
    const int strikes = fm.voice.strikes;

    runTicks(player.get(), 6);
    EXPECT_EQ(fmTarget(fm.voice).keyOn, 0);
    EXPECT_EQ(fm.voice.strikes, strikes);
}

// A note-off or a note cut keys an FM voice off and leaves the channel's
// volume alone (a note without an instrument sounds at it); the cut also
// silences the voice (volume 0 to the chip) until the next note. On a
// sampled channel the volume goes to 0.
TEST(AdlibChannels, NoteOffAndCutKeepAnFmChannelsVolume) {
    struct Case {
        const char* name;
        S3mEventSpec stop;
        int fmVoiceVolume;  // after the stop
    } cases[] = {{"^^", {.row = 1, .note = S3M_NOTE_OFF}, 40},
                 {"SC1", {.row = 1, .command = s3mCommand('S'), .info = 0xC1}, 0}};
    for (const Case& c : cases) {
        S3mSong song;
        song.channelSettings.fill(255);
        song.channelSettings[0] = 0;
        song.channelSettings[1] = s3mAdlibChannel(0);
        song.orders = {0};
        song.samples = {{.name = "pcm", .data8 = sineWave8(32), .looped = true, .loopEnd = 32},
                        {.name = "fm", .type = S3M_ADLIB_MELODIC}};
        for (int channel = 0; channel < 2; ++channel) {
            song.events.push_back(
                {.row = 0, .channel = channel, .note = s3mNote(4, 9), .instrument = 1 + channel, .volume = 40});
            S3mEventSpec stop = c.stop;
            stop.channel = channel;
            song.events.push_back(stop);
            song.events.push_back({.row = 3, .channel = channel, .note = s3mNote(4, 9)});
        }
        ModulePtr module = loadSong(song);
        ASSERT_NE(module, nullptr);
        PlayerPtr player = playerStart(module.get());
        const Channel& sampled = player->channels[0];
        const Channel& fm = player->channels[1];
        runTicks(player.get(), 8);
        EXPECT_EQ(sampled.volume, 0) << c.name;
        EXPECT_EQ(fm.voice.playing, 0) << c.name;
        EXPECT_EQ(fm.volume, 40) << c.name;
        EXPECT_EQ(fm.voice.volume, c.fmVoiceVolume) << c.name;
        runTicks(player.get(), 12);
        EXPECT_EQ(fm.voice.playing, 1) << c.name;
        EXPECT_EQ(fm.voice.volume, 40) << c.name;
    }
}

// Melodic voices pass by voices 6..8 (the rhythm section); a drum
// instrument sounds only on a drum channel, a melodic one on either kind.
TEST(AdlibChannels, DrumsKeepToDrumChannelsAndMelodyToItsVoices) {
    S3mSong song;
    song.channelSettings.fill(255);
    for (int c = 0; c < 9; ++c) song.channelSettings[size_t(c)] = s3mAdlibChannel(c);
    song.channelSettings[9] = s3mAdlibDrumChannel(S3M_ADLIB_SNARE);
    song.orders = {0};
    song.samples = {{.name = "snare", .type = S3M_ADLIB_SNARE}, {.name = "melody", .type = S3M_ADLIB_MELODIC}};
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 1},
                   {.row = 0, .channel = 9, .note = s3mNote(4, 0), .instrument = 1},
                   {.row = 1, .channel = 9, .note = s3mNote(4, 0), .instrument = 2}};
    ModulePtr module = loadSong(song);
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    const int voices[10] = {0, 1, 2, 3, 4, 5, 9, 10, 11, 12};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(player->channels[c].fmVoice, voices[c]) << c;
    EXPECT_EQ(player->channels[0].fmDrum, ADLIB_MELODIC);
    EXPECT_EQ(player->channels[9].fmDrum, ADLIB_SNARE);
    runTicks(player.get(), 1);
    EXPECT_EQ(player->channels[0].voice.playing, 0);
    EXPECT_EQ(player->channels[9].voice.playing, 1);
    runTicks(player.get(), 6);
    EXPECT_EQ(player->channels[9].voice.playing, 1);
    EXPECT_EQ(player->channels[9].voice.sample, &module->samples[2]);
}

// TonePortamentoWithAdlibNote: in the tracker's own files a note with a tone
// portamento on an AdLib channel does not slide; the channel takes the note
// at the next row's start, unless that row brings another such note. Other
// trackers' files slide as on a sampled channel.
struct AdlibPortaCase {
    const char* name;
    int version;
    std::vector<S3mEventSpec> events;  // channel 0, after C-4 on row 0
    std::vector<int> rowPeriods;        // the FM voice's period on each row's first and last tick, rows 1..
};

class AdlibTonePortamento : public testing::TestWithParam<AdlibPortaCase> {};

TEST_P(AdlibTonePortamento, NoteWaitsForTheNextRow) {
    const AdlibPortaCase& c = GetParam();
    S3mSong song;
    song.trackerVersion = c.version;
    song.channelSettings.fill(255);
    song.channelSettings[0] = s3mAdlibChannel(0);
    song.orders = {0};
    song.samples = {{.name = "fm", .type = S3M_ADLIB_MELODIC}};
    song.events = c.events;
    song.events.push_back({.row = 0, .note = s3mNote(4, 0), .instrument = 1});
    ModulePtr module = loadSong(song);
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 6);
    std::vector<int> periods;
    for (size_t row = 0; row < c.rowPeriods.size() / 2; ++row) {
        runTicks(player.get(), 1);
        periods.push_back(player->channels[0].voice.period);
        runTicks(player.get(), 5);
        periods.push_back(player->channels[0].voice.period);
    }
    EXPECT_EQ(periods, c.rowPeriods);
}

constexpr int C4_PERIOD = 1712, E4_PERIOD = 1359, G4_PERIOD = 1143;

S3mEventSpec portaNote(int row, int note, int info = 0x04) {
    return {.row = row, .note = note, .command = s3mCommand('G'), .info = info};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdlibTonePortamento,
    testing::Values(
        AdlibPortaCase{"takes_the_note_on_the_next_row", 0x1320,
                       {portaNote(1, s3mNote(4, 4)), {.row = 2, .command = s3mCommand('G'), .info = 0}},
                       {C4_PERIOD, C4_PERIOD, E4_PERIOD, E4_PERIOD, E4_PERIOD, E4_PERIOD}},
        AdlibPortaCase{"a_second_note_waits_again", 0x1320,
                       {portaNote(1, s3mNote(4, 4)), portaNote(2, s3mNote(4, 7))},
                       {C4_PERIOD, C4_PERIOD, C4_PERIOD, C4_PERIOD, G4_PERIOD, G4_PERIOD}},
        // Lxy with a note waits as well.
        AdlibPortaCase{"with_a_volume_slide", 0x1320,
                       {{.row = 1, .note = s3mNote(4, 7), .command = s3mCommand('L'), .info = 0x01}},
                       {C4_PERIOD, C4_PERIOD, G4_PERIOD, G4_PERIOD}},
        AdlibPortaCase{"other_trackers_slide", 0x3216,
                       {portaNote(1, s3mNote(4, 4)), {.row = 2, .command = s3mCommand('G'), .info = 0}},
                       {C4_PERIOD, C4_PERIOD - 5 * 16, C4_PERIOD - 5 * 16, C4_PERIOD - 10 * 16, C4_PERIOD - 10 * 16,
                        C4_PERIOD - 10 * 16}}),
    [](const testing::TestParamInfo<AdlibPortaCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov
