#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "mix_rig.h"
#include "mixer/fm_voices.h"

namespace kov {
namespace {

using test::mixRigStart;

ModulePtr loadSong(const S3mSong& song) { return test::songLoad(s3mBuild(song)); }

std::vector<int16_t> render(const Module* module, int frames, const MixSettings& settings = {}) {
    auto rig = mixRigStart(module, settings);
    std::vector<int16_t> out(size_t(frames) * 2);
    rig->render(out.data(), frames);
    return out;
}

// Frames per tick at the rig's 44100 Hz, speed 6 and tempo 125.
constexpr int TICK = 882;
constexpr int ROW = 6 * TICK;

// FM voices of the kind the format's instruments hold. A modulator at full
// attenuation leaves the carrier's sine nearly alone; both sustain at once.
S3mSampleSpec fmSine() {
    return {.name = "sine", .type = S3M_ADLIB_MELODIC,
            .adlibRegs = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x00, 0x00}};
}
// A slow release: after a key-off the note fades over rows.
S3mSampleSpec fmSlowRelease() {
    return {.name = "release", .type = S3M_ADLIB_MELODIC,
            .adlibRegs = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x05, 0x05, 0x00, 0x00, 0x00, 0x00}};
}
// Decays from the attack to a sustain level 24 dB down, so that a new
// attack shows.
S3mSampleSpec fmDecaying() {
    return {.name = "decay", .type = S3M_ADLIB_MELODIC,
            .adlibRegs = {0x21, 0x21, 0x3F, 0x00, 0xF4, 0xF4, 0x8F, 0x8F, 0x00, 0x00, 0x00, 0x00}};
}
// Additive: the modulator (an octave up, a little quieter) is heard too.
S3mSampleSpec fmOrgan() {
    return {.name = "organ", .type = S3M_ADLIB_MELODIC,
            .adlibRegs = {0x22, 0x21, 0x10, 0x00, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x01, 0x00}};
}

// A song of AdLib channels A1.. (one per voice given) playing the instruments.
S3mSong adlibSong(int channels, std::vector<S3mSampleSpec> samples) {
    S3mSong song;
    song.channelSettings.fill(255);
    for (int c = 0; c < channels; ++c) song.channelSettings[size_t(c)] = s3mAdlibChannel(c);
    song.orders = {0};
    song.samples = std::move(samples);
    return song;
}

// The left output of frames [from, from + count) as values -1..1.
std::vector<double> leftOf(const std::vector<int16_t>& stereo, int from, int count) {
    std::vector<double> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) values[size_t(i)] = stereo[size_t(from + i) * 2] / 32768.0;
    return values;
}

double rmsDb(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v * v;
    return 10.0 * std::log10(sum / double(values.size()) + 1e-30);
}

std::vector<double> hannWindowed(const std::vector<double>& values) {
    std::vector<double> windowed(values);
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i) windowed[i] *= 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
    return windowed;
}

// Power at one frequency (Goertzel).
double powerOf(const std::vector<double>& values, double hertz) {
    const double k = 2.0 * std::cos(2.0 * M_PI * hertz / 44100.0);
    double s1 = 0.0, s2 = 0.0;
    for (double value : values) {
        const double s0 = value + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

double powerAt(const std::vector<double>& values, double hertz) { return powerOf(hannWindowed(values), hertz); }

// The strongest frequency from an octave and a bit below expected to as far
// above it (so that an octave's error shows), in steps of 0.2 %.
double spectralPeak(const std::vector<double>& values, double expected) {
    const std::vector<double> windowed = hannWindowed(values);
    double best = 0.0, bestHertz = 0.0;
    for (double hertz = expected / 2.1; hertz < expected * 2.1; hertz *= 1.002) {
        const double power = powerOf(windowed, hertz);
        if (power > best) {
            best = power;
            bestHertz = hertz;
        }
    }
    return bestHertz;
}

bool adlibBuilt() { return mixerPlaysAdlib(); }

S3mSampleSpec pcmSine() {
    return {.name = "pcm", .data8 = repeatWave(sineWave8(32), 8), .looped = true, .loopEnd = 256};
}

TEST(AdlibGain, AdlibChannelsLeaveTheSampledChannelsLevelAlone) {
    S3mSong song;
    song.channelSettings.fill(255);
    song.orders = {0};
    song.samples = {pcmSine()};
    for (int c = 0; c < 4; ++c) {
        song.channelSettings[size_t(c)] = uint8_t(c % 2 ? 8 + c : c);
        song.events.push_back({.row = 0, .channel = c, .note = s3mNote(4, c), .instrument = 1});
    }
    ModulePtr sampledOnly = loadSong(song);
    // Two more channels, AdLib ones, with commands but no FM note.
    song.channelSettings[4] = s3mAdlibChannel(0);
    song.channelSettings[5] = s3mAdlibChannel(1);
    song.events.push_back({.row = 1, .channel = 4, .command = s3mCommand('D'), .info = 0x01});
    song.events.push_back({.row = 1, .channel = 5, .volume = 20});
    ModulePtr withAdlib = loadSong(song);
    ASSERT_EQ(withAdlib->channelCount, 6);
    EXPECT_EQ(render(sampledOnly.get(), 20000), render(withAdlib.get(), 20000));
}

TEST(AdlibSound, AnAdlibOnlySongSoundsTheSameTwice) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    S3mSong song = adlibSong(1, {fmSine()});
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1}};
    ModulePtr module = loadSong(song);
    const std::vector<int16_t> first = render(module.get(), 8 * ROW);
    EXPECT_GT(rmsDb(leftOf(first, 2 * ROW, 4 * ROW)), -30.0);
    EXPECT_EQ(first, render(module.get(), 8 * ROW));
}

TEST(AdlibSound, EachNoteSoundsAtItsPitch) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        const char* name;
        int octave, semitone;
    } cases[] = {{"A-2", 2, 9}, {"C-3", 3, 0}, {"C-4", 4, 0}, {"A-4", 4, 9},
                 {"C-5", 5, 0}, {"G-5", 5, 7}, {"C-6", 6, 0}, {"B-6", 6, 11}};
    for (const Case& c : cases) {
        S3mSong song = adlibSong(1, {fmSine()});
        song.events = {{.row = 0, .channel = 0, .note = s3mNote(c.octave, c.semitone), .instrument = 1}};
        ModulePtr module = loadSong(song);
        const std::vector<int16_t> out = render(module.get(), 2 * ROW + 16384);
        const double pitch = 440.0 * std::pow(2.0, ((c.octave - 4) * 12 + c.semitone - 9) / 12.0);
        EXPECT_NEAR(spectralPeak(leftOf(out, 2 * ROW, 16384), pitch), pitch, pitch * 0.01) << c.name;
    }
}

TEST(AdlibSound, NoteOffAndCutSilenceTheVoiceWithinATick) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        const char* name;
        S3mEventSpec stop;
        int silentFromTick;  // of row 4
    } cases[] = {
        {"^^", {.row = 4, .channel = 0, .note = S3M_NOTE_OFF}, 1},
        {"SC1", {.row = 4, .channel = 0, .command = s3mCommand('S'), .info = 0xC1}, 2},
        {"SC3", {.row = 4, .channel = 0, .command = s3mCommand('S'), .info = 0xC3}, 4},
    };
    for (const Case& c : cases) {
        S3mSong song = adlibSong(1, {fmSine()});
        song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1}, c.stop};
        ModulePtr module = loadSong(song);
        const std::vector<int16_t> out = render(module.get(), 6 * ROW);
        const double before = rmsDb(leftOf(out, 4 * ROW - TICK, TICK));
        const double after = rmsDb(leftOf(out, 4 * ROW + c.silentFromTick * TICK, TICK));
        EXPECT_GT(before, -30.0) << c.name;
        EXPECT_LT(after, before - 60.0) << c.name;
    }
    // SC0 cuts nothing: the voice sounds on as the reference plays it.
    S3mSong song = adlibSong(1, {fmSine()});
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1},
                   {.row = 4, .channel = 0, .command = s3mCommand('S'), .info = 0xC0}};
    ModulePtr module = loadSong(song);
    EXPECT_GT(rmsDb(leftOf(render(module.get(), 6 * ROW), 4 * ROW + TICK, TICK)), -30.0);
}

// The reference player renders these songs' volume 32 this far below volume
// 64 (measured once with openmpt123: a sine voice -20.07 and -43.43 dBFS, the
// additive one -18.11 and -39.89 dBFS).
TEST(AdlibSound, VolumeThirtyTwoIsAsFarBelowSixtyFourAsTheReferenceHasIt) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        const char* name;
        S3mSampleSpec instrument;
        double referenceDb;
    } cases[] = {{"sine", fmSine(), 23.36}, {"additive", fmOrgan(), 21.78}};
    for (const Case& c : cases) {
        double level[2];
        for (int i = 0; i < 2; ++i) {
            S3mSong song = adlibSong(1, {c.instrument});
            song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1, .volume = i ? 32 : 64}};
            ModulePtr module = loadSong(song);
            level[i] = rmsDb(leftOf(render(module.get(), 6 * ROW), 2 * ROW, 4 * ROW));
        }
        EXPECT_NEAR(level[0] - level[1], c.referenceDb, 1.0) << c.name;
    }
}

TEST(AdlibSound, PitchEffectsActThroughThePeriod) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    // Tone portamento from A-4 up to A-5, and an octave arpeggio on A-4.
    S3mSong slide = adlibSong(1, {fmSine()});
    slide.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1},
                    {.row = 2, .channel = 0, .note = s3mNote(5, 9), .command = s3mCommand('G'), .info = 0xFF},
                    {.row = 3, .channel = 0, .command = s3mCommand('G')}};
    ModulePtr slid = loadSong(slide);
    const std::vector<int16_t> out = render(slid.get(), 6 * ROW);
    EXPECT_NEAR(spectralPeak(leftOf(out, 0, 2 * ROW), 440.0), 440.0, 4.4);
    EXPECT_NEAR(spectralPeak(leftOf(out, 4 * ROW, 2 * ROW), 880.0), 880.0, 8.8);

    S3mSong arpeggio = adlibSong(1, {fmSine()});
    arpeggio.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1, .command = s3mCommand('J'), .info = 0x0C}};
    for (int row = 1; row < 8; ++row) arpeggio.events.push_back({.row = row, .channel = 0, .command = s3mCommand('J')});
    ModulePtr arpeggiated = loadSong(arpeggio);
    const std::vector<int16_t> played = render(arpeggiated.get(), 8 * ROW);
    // Within each row: the note, the note, an octave up.
    const double expected[3] = {440.0, 440.0, 880.0};
    for (int tick = 0; tick < 6; ++tick) {
        const std::vector<double> heard = leftOf(played, 3 * ROW + tick * TICK + 90, 700);
        EXPECT_NEAR(spectralPeak(heard, expected[tick % 3]), expected[tick % 3], expected[tick % 3] * 0.02)
            << "tick " << tick;
    }
}

TEST(AdlibSound, ASongOfSamplesAndFmVoicesPlaysBoth) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    S3mSong song = adlibSong(2, {pcmSine(), fmSine()});
    song.channelSettings[0] = 0;  // a sampled channel, then AdLib A2
    // The sample plays C-4 (261 Hz), the FM voice A-4 (440 Hz).
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 1},
                   {.row = 0, .channel = 1, .note = s3mNote(4, 9), .instrument = 2}};
    ModulePtr module = loadSong(song);
    const std::vector<double> heard = leftOf(render(module.get(), 6 * ROW), 2 * ROW, 4 * ROW);
    const double sampled = powerAt(heard, 261.3), fm = powerAt(heard, 439.4), between = powerAt(heard, 350.0);
    EXPECT_GT(sampled, 100.0 * between);
    EXPECT_GT(fm, 100.0 * between);
}

TEST(AdlibSound, MuteAndSoloActOnAdlibChannels) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    S3mSong song = adlibSong(2, {fmSine()});
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1},
                   {.row = 0, .channel = 1, .note = s3mNote(5, 0), .instrument = 1}};
    ModulePtr module = loadSong(song);
    struct Case {
        const char* name;
        int soloChannel;  // -1: channel 1 muted instead
        bool a4Heard, c5Heard;
    } cases[] = {{"channel 1 muted", -1, true, false}, {"channel 1 solo", 1, false, true}};
    for (const Case& c : cases) {
        auto rig = mixRigStart(module.get(), {});
        std::vector<int16_t> out(size_t(6 * ROW) * 2);
        rig->render(out.data(), ROW);
        int solo = -1;
        if (c.soloChannel < 0)
            channelToggleMute(rig->player.get(), 1);
        else
            playerToggleSolo(rig->player.get(), c.soloChannel, &solo);
        rig->render(out.data() + size_t(ROW) * 2, 5 * ROW);
        const std::vector<double> heard = leftOf(out, 2 * ROW, 4 * ROW);
        const double a4 = powerAt(heard, 439.4), c5 = powerAt(heard, 522.5), total = a4 + c5;
        EXPECT_EQ(a4 > total / 1000.0, c.a4Heard) << c.name;
        EXPECT_EQ(c5 > total / 1000.0, c.c5Heard) << c.name;
        // The volume bars follow: a silenced channel shows no level.
        const Snapshot& last = rig->player->history[(rig->player->historyCount - 1) % HISTORY_SIZE];
        EXPECT_EQ(last.channels[0].peak > 0, c.a4Heard) << c.name;
        EXPECT_EQ(last.channels[1].peak > 0, c.c5Heard) << c.name;
    }
}

// Tick levels from the reference player (openmpt123) on the same songs: a
// key-off lets the instrument's release run (about 1.1 dB a tick here), and
// the volume stays, so that a later note without an instrument sounds at it.
TEST(AdlibEnvelope, KeyOffLetsTheReleaseRunAndKeepsTheVolume) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        const char* name;
        int tick;          // of the song, 6 to a row
        double reference;  // dBFS, left output
    } cases[] = {
        {"the note", 6, -20.1},           {"the key-off's tick", 12, -20.6},
        {"a tick later", 13, -21.6},      {"a row later", 18, -27.1},
        {"three rows later", 30, -40.4},  {"a note alone after it", 36, -20.1},
    };
    S3mSong song = adlibSong(1, {fmSlowRelease()});
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1},
                   {.row = 2, .channel = 0, .note = S3M_NOTE_OFF},
                   {.row = 6, .channel = 0, .note = s3mNote(4, 9)}};
    ModulePtr module = loadSong(song);
    const std::vector<int16_t> out = render(module.get(), 7 * ROW);
    for (const Case& c : cases) EXPECT_NEAR(rmsDb(leftOf(out, c.tick * TICK, TICK)), c.reference, 1.0) << c.name;
}

// A note cut silences the voice within the tick, whatever its release, and
// keeps the volume for a later note without an instrument (reference levels
// as above).
TEST(AdlibEnvelope, ANoteCutSilencesAtOnceAndKeepsTheVolume) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        const char* name;
        int tick;
        double reference;
    } cases[] = {{"before the cut", 7, -20.0}, {"the tick after SC2", 9, -69.5}, {"a note alone after it", 18, -20.0}};
    S3mSong song = adlibSong(1, {fmSlowRelease()});
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1},
                   {.row = 1, .channel = 0, .command = s3mCommand('S'), .info = 0xC2},
                   {.row = 3, .channel = 0, .note = s3mNote(4, 9)}};
    ModulePtr module = loadSong(song);
    const std::vector<int16_t> out = render(module.get(), 4 * ROW);
    for (const Case& c : cases) EXPECT_NEAR(rmsDb(leftOf(out, c.tick * TICK, TICK)), c.reference, 1.5) << c.name;
}

// Channel volumes scale the carrier's loudness above full attenuation,
// rounded to the chip's 0.75 dB steps as the reference rounds them: its
// levels for a sine voice held at each volume.
TEST(AdlibEnvelope, EachVolumeSoundsAtTheReferenceLevel) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        int volume;
        double reference;  // dBFS, left output
    } cases[] = {{64, -20.09}, {60, -23.05}, {56, -26.10}, {48, -32.12}, {40, -38.16},
                 {32, -43.44}, {24, -49.50}, {16, -55.57}, {8, -61.68}, {2, -66.26}};
    for (const Case& c : cases) {
        S3mSong song = adlibSong(1, {fmSine()});
        song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1, .volume = c.volume}};
        ModulePtr module = loadSong(song);
        const std::vector<int16_t> out = render(module.get(), 2 * ROW);
        EXPECT_NEAR(rmsDb(leftOf(out, ROW, ROW)), c.reference, 0.35) << c.volume;
    }
}

// The global volume scales the chip's output, as the reference has it (V32
// measured 6.0 dB down there), instead of adding to the carriers' attenuation.
TEST(AdlibEnvelope, GlobalVolumeScalesTheOutput) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        int globalVolume;
        double dbDown;
    } cases[] = {{64, 0.0}, {32, 6.02}, {16, 12.04}};
    for (const Case& c : cases) {
        S3mSampleSpec quiet = fmSine();
        quiet.volume = 32;
        S3mSong song = adlibSong(1, {quiet});
        song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1},
                       {.row = 2, .channel = 0, .command = s3mCommand('V'), .info = c.globalVolume}};
        ModulePtr module = loadSong(song);
        const std::vector<int16_t> out = render(module.get(), 4 * ROW);
        const double before = rmsDb(leftOf(out, ROW, ROW)), after = rmsDb(leftOf(out, 3 * ROW, ROW));
        EXPECT_NEAR(before - after, c.dbDown, 0.3) << c.globalVolume;
    }
}

// A retrigger leaves the FM envelope running, as the reference does: only
// its volume change is heard. With no volume change the render is the same
// as without the command.
TEST(AdlibEnvelope, ARetriggerDoesNotStrikeTheVoiceAgain) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    auto renderWith = [](int command, int info) {
        S3mSong song = adlibSong(1, {fmDecaying()});
        for (int row = 0; row < 3; ++row)
            song.events.push_back({.row = row, .channel = 0, .note = row == 0 ? s3mNote(4, 9) : -1,
                                   .instrument = row == 0 ? 1 : -1, .command = command, .info = info});
        ModulePtr module = loadSong(song);
        return render(module.get(), 3 * ROW);
    };
    const std::vector<int16_t> plain = renderWith(-1, 0);
    EXPECT_EQ(renderWith(s3mCommand('Q'), 0x02), plain);
    // Q42 takes 8 off the volume every second tick: two rows in, the volume
    // is 16 below where the plain note is, and no attack has lifted it.
    const std::vector<int16_t> quieter = renderWith(s3mCommand('Q'), 0x42);
    EXPECT_LT(rmsDb(leftOf(quieter, 2 * ROW, ROW)), rmsDb(leftOf(plain, 2 * ROW, ROW)) - 10.0);
}

// Drum instruments on the drum channels of their kind, each alone: the drum
// sounds through the rhythm section (its key bit in register 0xBD, its
// operator loaded) and is keyed off by ^^; on a melody channel the same
// instrument is silent, as in the reference player.
TEST(AdlibDrums, EachDrumSoundsThroughTheRhythmSection) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    struct Case {
        const char* name;
        int type;
        int keyBit;
        int carrierLevelRegister;  // 0x40 + the drum's operator
    } cases[] = {{"bass drum", S3M_ADLIB_BASS_DRUM, 0x10, 0x53}, {"snare", S3M_ADLIB_SNARE, 0x08, 0x54},
                 {"tom", S3M_ADLIB_TOM, 0x04, 0x52},             {"cymbal", S3M_ADLIB_CYMBAL, 0x02, 0x55},
                 {"hi-hat", S3M_ADLIB_HI_HAT, 0x01, 0x51}};
    for (const Case& c : cases) {
        S3mSampleSpec drum = {.name = "drum", .type = c.type,
                              .adlibRegs = {0x01, 0x01, 0x00, 0x05, 0xF6, 0xF6, 0x46, 0x46, 0x00, 0x00, 0x00, 0x00}};
        S3mSong song = adlibSong(1, {drum});
        song.channelSettings[1] = s3mAdlibDrumChannel(c.type);
        song.events = {{.row = 0, .channel = 0, .note = s3mNote(3, 0), .instrument = 1},
                       {.row = 2, .channel = 1, .note = s3mNote(3, 0), .instrument = 1, .volume = 32},
                       {.row = 3, .channel = 1, .note = S3M_NOTE_OFF}};
        ModulePtr module = loadSong(song);
        auto rig = mixRigStart(module.get(), {});
        std::vector<int16_t> out(size_t(4 * ROW) * 2);
        rig->render(out.data(), 2 * ROW + TICK);
        const uint8_t* registers = rig->mixer.adlibShadow.registers;
        EXPECT_EQ(registers[0xBD], 0x20 | c.keyBit) << c.name;
        // Volume 32 attenuates the carrier's level 5 about halfway to 63.
        EXPECT_EQ(registers[c.carrierLevelRegister], fmLevel(0x05, 32)) << c.name;
        rig->render(out.data() + size_t(2 * ROW + TICK) * 2, 2 * ROW - TICK);
        EXPECT_EQ(registers[0xBD], 0x20) << c.name;
        EXPECT_LT(rmsDb(leftOf(out, 0, 2 * ROW)), -90.0) << c.name << " on a melody channel";
        EXPECT_GT(rmsDb(leftOf(out, 2 * ROW, TICK)), -50.0) << c.name << " on its drum channel";
    }
}

// A melodic instrument on a drum channel plays as on a melody channel (the
// reference does the same), on a voice outside the rhythm section.
TEST(AdlibDrums, AMelodicInstrumentOnADrumChannelPlaysAsMelody) {
    if (!adlibBuilt()) GTEST_SKIP() << "built without the AdLib library";
    S3mSong song = adlibSong(0, {fmSine()});
    song.channelSettings[0] = s3mAdlibDrumChannel(S3M_ADLIB_SNARE);
    song.events = {{.row = 0, .channel = 0, .note = s3mNote(4, 9), .instrument = 1}};
    ModulePtr module = loadSong(song);
    const std::vector<double> heard = leftOf(render(module.get(), 4 * ROW), 2 * ROW, 2 * ROW);
    EXPECT_NEAR(rmsDb(heard), -20.1, 0.5);
    EXPECT_NEAR(spectralPeak(heard, 440.0), 440.0, 4.4);
}

}  // namespace
}  // namespace kov
