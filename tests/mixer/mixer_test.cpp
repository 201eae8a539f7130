#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mix_rig.h"

namespace kov {
namespace {

using test::MixRig;
using test::mixRigStart;
using test::songAddSample;
using test::songCell;
using test::songCreate;

// The value every frame of songAddSample's constant samples holds: 0x40 as a
// signed byte, times 256.
constexpr int32_t CONSTANT_SAMPLE = 0x40 * 256;

using RigPtr = std::unique_ptr<MixRig>;

std::vector<int16_t> render16(MixRig* rig, int frames) {
    std::vector<int16_t> out(size_t(frames) * (rig->mixer.stereo ? 2 : 1));
    rig->render(out.data(), frames);
    return out;
}

// One channel playing a looped constant sample from row 0 at full volume.
ModulePtr constantSong(int channels = 1) {
    ModulePtr module = songCreate(channels, 1, 64, {0});
    songAddSample(module.get(), 1, 1000, 64, 8363, 0, 1000);
    for (int c = 0; c < channels; ++c) {
        songCell(module.get(), 0, 0, c).note = 49;
        songCell(module.get(), 0, 0, c).instrument = 1;
    }
    return module;
}

int32_t expectedOutput(int64_t mixValue, int64_t gain) {
    const int64_t y = (mixValue * gain) >> 22;
    return int32_t(y > 32767 ? 32767 : y < -32768 ? -32768 : y);
}

TEST(MixerLevels, ConstantSampleAtEachPanAndMode) {
    // Full volume is 64 x 64; the default output gain for up to four channels
    // is 22527. Centre adds 32 x s to each side, one side 64 x s.
    struct Case {
        const char* name;
        int stereo;
        int pan;
        int surround;
        int64_t left, right;  // expected mix values
    } cases[] = {
        {"centre", 1, 0, 0, 32 * CONSTANT_SAMPLE, 32 * CONSTANT_SAMPLE},
        {"left", 1, -64, 0, 64 * CONSTANT_SAMPLE, 0},
        {"right", 1, 64, 0, 0, 64 * CONSTANT_SAMPLE},
        {"half right", 1, 32, 0, 16 * CONSTANT_SAMPLE, 48 * CONSTANT_SAMPLE},
        {"surround", 1, -64, 1, 32 * CONSTANT_SAMPLE, -32 * CONSTANT_SAMPLE},
        {"mono ignores pan", 0, -64, 0, 32 * CONSTANT_SAMPLE, 0},
        {"mono ignores surround", 0, 0, 1, 32 * CONSTANT_SAMPLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModulePtr module = constantSong();
        module->channelPan[0] = c.pan;
        module->channelSurround[0] = c.surround;
        RigPtr rig = mixRigStart(module.get(), {.stereo = c.stereo});
        const std::vector<int16_t> out = render16(rig.get(), 100);
        for (int j = 0; j < 100; ++j) {
            if (c.stereo) {
                ASSERT_EQ(out[2 * j], expectedOutput(c.left, 22527)) << j;
                ASSERT_EQ(out[2 * j + 1], expectedOutput(c.right, 22527)) << j;
            } else {
                ASSERT_EQ(out[j], expectedOutput(c.left, 22527)) << j;
            }
        }
    }
}

TEST(MixerLevels, OutputGainFollowsChannelCountInterpolationAndAmplify) {
    struct Case {
        int channels;
        int interpolate;
        int amplify;
        int64_t gain;
    } cases[] = {
        {4, 0, 32, 22527},   // up to four channels: factor 0.34375
        {8, 0, 32, 11263},   // 1.375 / 8
        {8, 1, 32, 11263},   // interpolation keeps the channel-count gain
        {4, 0, 64, 45054},
        {32, 0, 32, 2815},   // 1.375 / 32
    };
    for (const Case& c : cases) {
        ModulePtr module = constantSong(c.channels);
        for (int i = 1; i < c.channels; ++i) songCell(module.get(), 0, 0, i) = PatternCell{};
        module->channelPan[0] = -64;
        RigPtr rig = mixRigStart(module.get(), {.interpolate = c.interpolate, .amplify = c.amplify});
        const std::vector<int16_t> out = render16(rig.get(), 4);
        EXPECT_EQ(out[0], expectedOutput(64 * CONSTANT_SAMPLE, c.gain)) << c.channels << " " << c.amplify;
    }
}

// Switching interpolation on changes how samples are read, not the loudness:
// eight channels of a sine, each an octave or a fifth apart, render at the
// same RMS either way.
TEST(MixerLevels, InterpolationKeepsTheLoudnessOfAnEightChannelSong) {
    ModulePtr module = songCreate(8, 1, 64, {0});
    Sample& sample = module->samples[1];
    std::vector<uint8_t> sine(256);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = uint8_t(int8_t(std::lround(100 * std::sin(i * M_PI / 128))));
    sampleSetData8(&sample, sine.data(), uint32_t(sine.size()), false, false);
    sample.volume = 64;
    sample.baseRate = 8363;
    sample.looped = true;
    sample.loopStart = 0;
    sample.loopEnd = uint32_t(sine.size());
    sampleFinalise(&sample);
    module->sampleCount = 1;
    for (int c = 0; c < 8; ++c) {
        songCell(module.get(), 0, 0, c).note = 25 + 7 * c;
        songCell(module.get(), 0, 0, c).instrument = 1;
    }
    auto rms = [&](int interpolate) {
        RigPtr rig = mixRigStart(module.get(), {.interpolate = interpolate});
        const std::vector<int16_t> out = render16(rig.get(), 44100 / 2);
        double sum = 0;
        for (int16_t value : out) sum += double(value) * value;
        return std::sqrt(sum / double(out.size()));
    };
    const double plain = rms(0);
    const double interpolated = rms(1);
    ASSERT_GT(plain, 1000.0);
    EXPECT_NEAR(20 * std::log10(interpolated / plain), 0.0, 0.5);
}

TEST(MixerConversion, EightBitSilenceAndClipping) {
    ModulePtr silent = songCreate(1, 1, 64, {0});
    RigPtr rig = mixRigStart(silent.get(), {.bits = 8});
    std::vector<uint8_t> out(200);
    rig->render(out.data(), 100);
    for (uint8_t value : out) ASSERT_EQ(value, 128);

    // A constant sample amplified far beyond full scale clips on both sides.
    ModulePtr loud = constantSong();
    loud->channelSurround[0] = 1;
    RigPtr clipped = mixRigStart(loud.get(), {.bits = 8, .amplify = 1000});
    clipped->render(out.data(), 100);
    EXPECT_EQ(out[0], 255);  // 32767 >> 8, plus 128
    EXPECT_EQ(out[1], 0);    // -32768 >> 8, plus 128

    RigPtr clipped16 = mixRigStart(loud.get(), {.amplify = 1000});
    const std::vector<int16_t> out16 = render16(clipped16.get(), 10);
    EXPECT_EQ(out16[0], 32767);
    EXPECT_EQ(out16[1], -32768);
}

// Runs the first tick the way mixerRender would, then fixes the channel's
// period so that the step is exact: 14317056 / period / rate frames per
// output frame (rate 9321 with period 1536 steps 1, rate 3072 with period 9321
// steps 0.5, rate 27963 with period 64 steps 8).
void startWithPeriod(Player* player, int period) {
    playerProcessTick(player);
    player->tickSamplesLeft += player->samplesPerTick;
    player->channels[0].period = period;
    player->channels[0].tickPeriod = period;
    voiceSetPeriod(&player->channels[0].voice, period);
}

// A ramp sample (frame i holds i x 256), heard on the left only.
ModulePtr rampSong(uint32_t frames, uint32_t loopStart = 0, uint32_t loopEnd = 0) {
    ModulePtr module = songCreate(1, 1, 64, {0});
    Sample& sample = module->samples[1];
    std::vector<uint8_t> bytes(frames);
    for (uint32_t i = 0; i < frames; ++i) bytes[i] = uint8_t(i);
    sampleSetData8(&sample, bytes.data(), frames, false, false);
    sample.volume = 64;
    sample.looped = loopEnd > loopStart;
    sample.loopStart = loopStart;
    sample.loopEnd = loopEnd;
    sampleFinalise(&sample);
    module->sampleCount = 1;
    module->channelPan[0] = -64;
    songCell(module.get(), 0, 0, 0).note = 49;
    songCell(module.get(), 0, 0, 0).instrument = 1;
    return module;
}

// The left output of a ramp frame whose value is s.
int32_t heard(int32_t s) { return expectedOutput(64 * int64_t(s), 22527); }

std::vector<int32_t> renderLeft(MixRig* rig, int frames) {
    const std::vector<int16_t> out = render16(rig, frames);
    std::vector<int32_t> left;
    for (int j = 0; j < frames; ++j) left.push_back(out[2 * j]);
    return left;
}

TEST(MixerPositions, UnloopedSampleStopsMidChunk) {
    ModulePtr module = rampSong(100);
    RigPtr rig = mixRigStart(module.get(), {.sampleRate = 9321});
    startWithPeriod(rig->player.get(), 1536);
    const std::vector<int32_t> left = renderLeft(rig.get(), 150);
    for (int j = 0; j < 100; ++j) ASSERT_EQ(left[j], heard(j * 256)) << j;
    for (int j = 100; j < 150; ++j) ASSERT_EQ(left[j], 0) << j;
    EXPECT_EQ(rig->player->channels[0].voice.playing, 0);
}

TEST(MixerPositions, LoopedSampleWithStepSpanningSeveralLoops) {
    // Loop over frames 10..12 and a step of 8 frames: positions 0, 8, then
    // 16 -> 10, 18 -> 12, 20 -> 11, 19 -> 10, ...
    ModulePtr module = rampSong(13, 10, 13);
    RigPtr rig = mixRigStart(module.get(), {.sampleRate = 27963});
    startWithPeriod(rig->player.get(), 64);
    const std::vector<int32_t> left = renderLeft(rig.get(), 9);
    const int expected[9] = {0, 8, 10, 12, 11, 10, 12, 11, 10};
    for (int j = 0; j < 9; ++j) EXPECT_EQ(left[j], heard(expected[j] * 256)) << j;
    EXPECT_EQ(rig->player->channels[0].voice.playing, 1);
}

TEST(MixerPositions, InterpolationOnARamp) {
    // Half a frame per output frame: every second value lies halfway between
    // two frames.
    ModulePtr module = rampSong(100);
    MixSettings setup{.sampleRate = 3072, .interpolate = 1};
    RigPtr rig = mixRigStart(module.get(), setup);
    startWithPeriod(rig->player.get(), 9321);
    const std::vector<int32_t> left = renderLeft(rig.get(), 40);
    for (int j = 0; j < 40; ++j) ASSERT_EQ(left[j], heard(j * 128)) << j;

    RigPtr plain = mixRigStart(module.get(), {.sampleRate = 3072});
    startWithPeriod(plain->player.get(), 9321);
    const std::vector<int32_t> held = renderLeft(plain.get(), 40);
    for (int j = 0; j < 40; ++j) ASSERT_EQ(held[j], heard(j / 2 * 256)) << j;
}

TEST(MixerPositions, MutedChannelAdvancesSilentlyAndResumesInPlace) {
    ModulePtr module = rampSong(100);
    RigPtr rig = mixRigStart(module.get(), {.sampleRate = 9321});
    startWithPeriod(rig->player.get(), 1536);
    rig->player->channels[0].muted = 1;
    rig->player->channels[0].voice.peak = 500;
    const std::vector<int32_t> silent = renderLeft(rig.get(), 30);
    for (int32_t value : silent) ASSERT_EQ(value, 0);
    EXPECT_EQ(rig->player->channels[0].voice.position, 30u);
    EXPECT_EQ(rig->player->channels[0].voice.peak, 0);
    rig->player->channels[0].muted = 0;
    const std::vector<int32_t> left = renderLeft(rig.get(), 5);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(left[j], heard((30 + j) * 256));

    // Muted past the end: a looped sample wraps, an unlooped one stops.
    rig->player->channels[0].muted = 1;
    renderLeft(rig.get(), 80);
    EXPECT_EQ(rig->player->channels[0].voice.playing, 0);
    ModulePtr looped = rampSong(100, 40, 100);
    RigPtr loop = mixRigStart(looped.get(), {.sampleRate = 9321});
    startWithPeriod(loop->player.get(), 1536);
    loop->player->channels[0].muted = 1;
    renderLeft(loop.get(), 130);  // 130 = 100 + 30: 30 frames into the 60-frame loop
    EXPECT_EQ(loop->player->channels[0].voice.playing, 1);
    EXPECT_EQ(loop->player->channels[0].voice.position, 70u);
}

TEST(MixerPositions, PeakIsTheLoudestScaledValueSinceTheLastSnapshot) {
    ModulePtr module = rampSong(100);
    RigPtr rig = mixRigStart(module.get(), {.sampleRate = 9321});
    startWithPeriod(rig->player.get(), 1536);
    renderLeft(rig.get(), 50);
    // Loudest value 49 x 256 at full volume: 12544 x 4096 / 4096.
    EXPECT_EQ(rig->player->channels[0].voice.peak, 49 * 256);
}

// A render nobody watches keeps no peaks, and sounds the same.
TEST(MixerPositions, WithoutPeaksTheSoundIsTheSameAndNoPeakIsKept) {
    ModulePtr module = rampSong(100, 40, 100);
    for (const int interpolate : {0, 1}) {
        RigPtr watched = mixRigStart(module.get(), {.sampleRate = 7000, .interpolate = interpolate});
        RigPtr unwatched = mixRigStart(module.get(), {.sampleRate = 7000, .interpolate = interpolate, .peaks = 0});
        startWithPeriod(watched->player.get(), 1536);
        startWithPeriod(unwatched->player.get(), 1536);
        const std::vector<int32_t> heardWatched = renderLeft(watched.get(), 300);
        EXPECT_EQ(renderLeft(unwatched.get(), 300), heardWatched) << interpolate;
        EXPECT_GT(watched->player->channels[0].voice.peak, 0) << interpolate;
        EXPECT_EQ(unwatched->player->channels[0].voice.peak, 0) << interpolate;
    }
}

// Sample 1 is rampSong's 100-frame ramp, looped over 40..100 or not; sample 2
// falls (frame i holds -(i + 1) x 256) over 30 frames, looped over 10..20,
// unlooped, or without data.
enum class Pending { LOOPED, UNLOOPED, EMPTY };

ModulePtr swapSong(bool firstLooped, Pending second) {
    ModulePtr module = firstLooped ? rampSong(100, 40, 100) : rampSong(100);
    Sample& sample = module->samples[2];
    if (second != Pending::EMPTY) {
        std::vector<uint8_t> bytes(30);
        for (int i = 0; i < 30; ++i) bytes[size_t(i)] = uint8_t(-(i + 1));
        sampleSetData8(&sample, bytes.data(), 30, false, false);
        sample.looped = second == Pending::LOOPED;
        sample.loopStart = sample.looped ? 10 : 0;
        sample.loopEnd = sample.looped ? 20 : 0;
        sampleFinalise(&sample);
    }
    module->sampleCount = 2;
    return module;
}

struct PendingCase {
    const char* name;
    bool firstLooped;
    Pending second;
    int before;  // frames played before the pending sample is set
    int swapAt;  // the frame where the first sample's loop (or the sample) ends
};

// The value heard at frame j: the first sample until swapAt, then the second
// from its loop start, or silence when it cannot loop.
int32_t pendingExpected(const PendingCase& c, int j) {
    if (j < c.swapAt) return heard((j < 100 ? j : 40 + (j - 100) % 60) * 256);
    if (c.second != Pending::LOOPED) return 0;
    return heard(-(10 + (j - c.swapAt) % 10 + 1) * 256);
}

class MixerPendingSample : public ::testing::TestWithParam<PendingCase> {};

TEST_P(MixerPendingSample, TakesOverWhereThePlayingSampleEnds) {
    const PendingCase& c = GetParam();
    ModulePtr module = swapSong(c.firstLooped, c.second);
    RigPtr rig = mixRigStart(module.get(), {.sampleRate = 9321});
    startWithPeriod(rig->player.get(), 1536);  // one frame per output frame
    Voice& voice = rig->player->channels[0].voice;
    std::vector<int32_t> left = renderLeft(rig.get(), c.before);
    voiceSetPending(&voice, &module->samples[2]);
    const std::vector<int32_t> rest = renderLeft(rig.get(), c.swapAt - c.before + 35);
    left.insert(left.end(), rest.begin(), rest.end());
    for (int j = 0; j < int(left.size()); ++j) ASSERT_EQ(left[size_t(j)], pendingExpected(c, j)) << j;
    EXPECT_EQ(voice.sample, &module->samples[2]);
    EXPECT_EQ(voice.pending, nullptr);
    EXPECT_EQ(voice.playing, c.second == Pending::LOOPED ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixerPendingSample,
    ::testing::Values(PendingCase{"loop_end_to_a_loop", true, Pending::LOOPED, 0, 100},
                      PendingCase{"sample_end_to_a_loop", false, Pending::LOOPED, 0, 100},
                      // Set inside the loop: the loop plays to its end first.
                      PendingCase{"next_loop_end_not_at_once", true, Pending::LOOPED, 130, 160},
                      PendingCase{"loop_end_to_no_loop_stops", true, Pending::UNLOOPED, 0, 100},
                      PendingCase{"loop_end_to_no_data_stops", true, Pending::EMPTY, 0, 100},
                      PendingCase{"sample_end_to_no_loop_stops", false, Pending::UNLOOPED, 0, 100}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

TEST(MixerPendingSample, MutedVoiceSwapsTooAndAStartForgetsIt) {
    // Muted, the chunk advances in one go: 105 frames end the loop at 100
    // and go 5 frames into the pending loop.
    ModulePtr module = swapSong(true, Pending::LOOPED);
    RigPtr rig = mixRigStart(module.get(), {.sampleRate = 9321});
    startWithPeriod(rig->player.get(), 1536);
    Channel& channel = rig->player->channels[0];
    channel.muted = 1;
    voiceSetPending(&channel.voice, &module->samples[2]);
    renderLeft(rig.get(), 105);
    EXPECT_EQ(channel.voice.sample, &module->samples[2]);
    EXPECT_EQ(channel.voice.position, 15u);
    EXPECT_EQ(channel.voice.playing, 1);

    // A start plays its own sample to its end: a pending one is dropped.
    voiceSetPending(&channel.voice, &module->samples[1]);
    voiceStart(&channel.voice, &module->samples[2], 0);
    EXPECT_EQ(channel.voice.pending, nullptr);
    renderLeft(rig.get(), 25);  // 0..24: past the loop end at 20 once
    EXPECT_EQ(channel.voice.sample, &module->samples[2]);
    EXPECT_EQ(channel.voice.position, 15u);
}

TEST(MixerTicks, ZeroFramesChangesNothing) {
    ModulePtr module = constantSong();
    RigPtr rig = mixRigStart(module.get(), {});
    int16_t untouched = 12345;
    rig->render(&untouched, 0);
    rig->render(&untouched, -3);
    EXPECT_EQ(untouched, 12345);
    EXPECT_EQ(rig->player->historyCount, 0u);
    EXPECT_EQ(rig->player->outputClock, 0u);
}

// A tick lasts its exact length cut down to whole frames, with no fraction
// carried over: a song at tempo 133 would otherwise drift a frame a tick late.
TEST(MixerTicks, TicksLastTheirLengthCutDownToWholeFrames) {
    struct Case {
        int sampleRate;
        int tempo;
        std::vector<uint64_t> lengths;
    } cases[] = {
        {44100, 125, {882, 882, 882, 882}},
        {22050, 150, {367, 367, 367, 367}},  // 367.5 frames per tick
        {44100, 133, {828, 828, 828, 828}},  // 828.95 frames per tick
    };
    for (const Case& c : cases) {
        ModulePtr module = constantSong();
        module->initialTempo = c.tempo;
        RigPtr rig = mixRigStart(module.get(), {.sampleRate = c.sampleRate});
        render16(rig.get(), 5000);
        ASSERT_GE(rig->player->historyCount, 5u);
        for (size_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_EQ(rig->player->history[i + 1].clock - rig->player->history[i].clock, c.lengths[i]) << i;
    }
}

// A small song with notes, slides and vibrato on two channels.
ModulePtr busySong() {
    ModulePtr module = songCreate(2, 1, 64, {0});
    songAddSample(module.get(), 1, 300, 50, 8363, 100, 300);
    for (int row = 0; row < 64; row += 8) {
        PatternCell& a = songCell(module.get(), 0, row, 0);
        a.note = uint8_t(40 + row / 4);
        a.instrument = 1;
        a.effect = FX_VIBRATO;
        a.param = 0x48;
        PatternCell& b = songCell(module.get(), 0, row + 4, 1);
        b.note = 55;
        b.instrument = 1;
        b.effect = FX_VOLSLIDE;
        b.param = 0x02;
    }
    return module;
}

TEST(MixerTicks, OneFrameCallsEqualOneLongCall) {
    ModulePtr module = busySong();
    for (int interpolate = 0; interpolate <= 1; ++interpolate) {
        RigPtr whole = mixRigStart(module.get(), {.interpolate = interpolate});
        RigPtr pieces = mixRigStart(module.get(), {.interpolate = interpolate});
        const std::vector<int16_t> expected = render16(whole.get(), 6000);
        std::vector<int16_t> got(expected.size());
        for (int j = 0; j < 6000; ++j) pieces->render(&got[2 * size_t(j)], 1);
        EXPECT_EQ(got, expected) << interpolate;
        EXPECT_EQ(pieces->player->historyCount, whole->player->historyCount);
    }
}

TEST(MixerTicks, FadeScalesTheVolumeOnlyBelow256) {
    ModulePtr module = constantSong();
    module->channelPan[0] = -64;
    RigPtr rig = mixRigStart(module.get(), {});
    startWithPeriod(rig->player.get(), 1712);
    rig->mixer.fadeLevel = 256;
    EXPECT_EQ(render16(rig.get(), 1)[0], heard(CONSTANT_SAMPLE));
    rig->mixer.fadeLevel = 128;
    EXPECT_EQ(render16(rig.get(), 1)[0], expectedOutput(int64_t((4096 * 128 / 256) * 2 * 64 / 128) *
                                                              CONSTANT_SAMPLE >> 6, 22527));
}

TEST(MixerTicks, FadeFollowsTheLastPlayableOrderOnlyWhenAsked) {
    // Speed 1: one tick per row; order 1 is the last one that plays.
    ModulePtr module = songCreate(1, 2, 4, {0, 1, 9});
    module->initialSpeed = 1;
    for (int fadeAtEnd = 0; fadeAtEnd <= 1; ++fadeAtEnd) {
        RigPtr rig = mixRigStart(module.get(), {.fadeAtEnd = fadeAtEnd});
        std::vector<int> levels;
        for (int tick = 0; tick < 8; ++tick) {
            render16(rig.get(), 882);  // exactly one tick at 44100 Hz and tempo 125
            levels.push_back(rig->mixer.fadeLevel);
        }
        const std::vector<int> faded{256, 256, 256, 256, 256, 256 - 256 / 5, 256 - 2 * 256 / 5, 256 - 3 * 256 / 5};
        EXPECT_EQ(levels, fadeAtEnd ? faded : std::vector<int>(8, 256));
    }
}

TEST(MixerInit, TakesTheSettingsAndFreeReleasesEverything) {
    DigitalEffect echo;
    echo.kind = 'R';
    echo.level = 40;
    echo.tapCount = 1;
    echo.tapDelay[0] = 100;
    echo.tapGain[0] = 50;
    Mixer mixer;
    ASSERT_EQ(mixerInit(&mixer, {.sampleRate = 48000, .stereo = 0, .bits = 8, .interpolate = 1, .amplify = 0,
                                 .fadeAtEnd = 1, .filterOn = 1, .effect = &echo}),
              0);
    EXPECT_EQ(mixer.sampleRate, 48000);
    EXPECT_EQ(mixer.stereo, 0);
    EXPECT_EQ(mixer.bits, 8);
    EXPECT_EQ(mixer.interpolate, 1);
    EXPECT_EQ(mixer.amplify, 32);  // 0 means normal
    EXPECT_EQ(mixer.masterVolume, 64);
    EXPECT_EQ(mixer.fadeAtEnd, 1);
    EXPECT_EQ(mixer.fadeLevel, 256);
    EXPECT_EQ(mixer.filterOn, 1);
    EXPECT_EQ(mixer.mixFrames, MIX_FRAMES);
    ASSERT_NE(mixer.mixBuffer, nullptr);
    EXPECT_EQ(mixer.effect, &echo);
    EXPECT_EQ(mixer.effectState.channels, 1);
    EXPECT_EQ(mixer.effectState.tapSamples[0], 4800);
    ASSERT_NE(mixer.effectState.delayLine[0], nullptr);

    mixerSetEffect(&mixer, nullptr);
    EXPECT_EQ(mixer.effect, nullptr);
    EXPECT_EQ(mixer.effectState.delayLine[0], nullptr);
    mixerSetEffect(&mixer, &echo);
    mixerFree(&mixer);
    EXPECT_EQ(mixer.mixBuffer, nullptr);
    EXPECT_EQ(mixer.effectState.delayLine[0], nullptr);
    EXPECT_EQ(mixer.effect, nullptr);
    mixerFree(&mixer);  // a second release is harmless
}

TEST(MixerControls, MasterVolumeStopsAtItsBounds) {
    Mixer mixer;
    ASSERT_EQ(mixerInit(&mixer, {}), 0);
    mixerNudgeMasterVolume(&mixer, 1);
    EXPECT_EQ(mixer.masterVolume, 64);
    mixerSetMasterVolume(&mixer, 1);
    mixerNudgeMasterVolume(&mixer, -1);
    mixerNudgeMasterVolume(&mixer, -1);
    EXPECT_EQ(mixer.masterVolume, 0);
    mixerNudgeMasterVolume(&mixer, 1);
    EXPECT_EQ(mixer.masterVolume, 1);
    for (int k = 1; k <= 10; ++k) {
        mixerSetMasterVolume(&mixer, k * 64 / 10);
        EXPECT_EQ(mixer.masterVolume, k * 64 / 10);
    }
    mixerSetMasterVolume(&mixer, 99);
    EXPECT_EQ(mixer.masterVolume, 64);
    mixerSetMasterVolume(&mixer, -1);
    EXPECT_EQ(mixer.masterVolume, 0);
    mixerFree(&mixer);
}

}  // namespace
}  // namespace kov
