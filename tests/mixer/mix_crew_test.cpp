// Threads that share a chunk's channels must not change a single output byte:
// each song renders with 1, 2 and 4 threads and the bytes are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "mix_rig.h"
#include "mixer/mix_crew.h"

namespace kov {
namespace {

// Every channel sounds: short loops, a note every two rows, and on the way
// vibrato, volume slides, portamento, sample offsets and an unlooped noise
// that ends between two ticks.
std::vector<uint8_t> denseMod(int channels, int tempo = 125) {
    ModSong song;
    song.signature = modSignatureFor(channels);
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(48), 6), .loopLength = 288});
    song.samples.push_back({.name = "saw", .data = repeatWave(sawWave8(40), 30), .volume = 50, .loopStart = 200,
                            .loopLength = 1000});
    song.samples.push_back({.name = "square", .data = repeatWave(squareWave8(64, 0.7), 4), .loopLength = 256});
    song.samples.push_back({.name = "noise", .data = noise8(900, 0.8), .finetune = 3});
    song.orders = {0};
    const int commands[] = {0x4, 0xA, 0x3, 0x9, 0x0, 0x1, 0xC, 0x6};
    const int params[] = {0x46, 0x0F, 0x20, 0x02, 0x37, 0x03, 0x28, 0x30};
    for (int c = 0; c < channels; ++c)
        for (int row = c % 2; row < 64; row += 2) {
            const int k = (c + row / 2) % 8;
            song.cells.push_back({.pattern = 0, .row = row, .channel = c, .note = 25 + (c * 5 + row) % 48,
                                  .instrument = 1 + (c + row) % 4, .command = commands[k], .param = params[k]});
        }
    // The first cell sets the tempo, which sets the frames of a tick.
    if (tempo != 125) song.cells[0].command = 0xF, song.cells[0].param = tempo;
    return modBuild(song);
}

// Sixteen sampled channels beside nine AdLib ones.
constexpr int SAMPLED = 16;
std::vector<uint8_t> adlibAndSamples() {
    S3mSong song;
    song.channelSettings.fill(255);
    for (int c = 0; c < SAMPLED; ++c) song.channelSettings[size_t(c)] = uint8_t(c % 2 ? 8 + c / 2 : c / 2);
    for (int v = 0; v < 9; ++v) song.channelSettings[size_t(SAMPLED + v)] = s3mAdlibChannel(v);
    song.samples.push_back({.name = "sine", .data8 = repeatWave(sineWave8(64), 8), .looped = true, .loopEnd = 512});
    song.samples.push_back({.name = "organ", .type = S3M_ADLIB_MELODIC,
                            .adlibRegs = {0x22, 0x21, 0x10, 0x00, 0xF0, 0xF3, 0x0F, 0x4F, 0x01, 0x02, 0x0F, 0x00}});
    song.orders = {0};
    for (int c = 0; c < SAMPLED + 9; ++c)
        for (int row = 0; row < 64; row += 4)
            song.events.push_back({.pattern = 0, .row = row, .channel = c,
                                   .note = s3mNote(3 + (c + row / 4) % 3, (c * 5 + row) % 12),
                                   .instrument = c < SAMPLED ? 1 : 2, .command = s3mCommand(row % 8 ? 'D' : 'H'),
                                   .info = row % 8 ? 0x02 : 0x46});
    return s3mBuild(song);
}

struct CrewCase {
    const char* name;
    std::vector<uint8_t> (*song)();
    int stereo;
    int bits;
    int interpolate;
    int filterOn;
    const char* effect;  // null for none
    int mutedChannel;    // -1 for none
};

void PrintTo(const CrewCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> dense32() { return denseMod(32); }
std::vector<uint8_t> dense12() { return denseMod(12); }

// The whole song, in pieces that end inside ticks.
std::vector<uint8_t> renderAll(const Module* module, const CrewCase& c, const DigitalEffect* effect, int threads) {
    auto rig = test::mixRigStart(module, {.sampleRate = 44100,
                                          .stereo = c.stereo,
                                          .bits = c.bits,
                                          .interpolate = c.interpolate,
                                          .filterOn = c.filterOn,
                                          .effect = effect,
                                          .threads = threads,
                                          // Every chunk is shared, the smallest too.
                                          .shareFrom = 1});
    // Without its threads the test would compare the one-thread path with itself.
    EXPECT_EQ(mixCrewThreads(rig->mixer.crew), threads);
    if (c.mutedChannel >= 0) rig->player->channels[c.mutedChannel].muted = 1;
    const size_t frameBytes = size_t(c.stereo ? 2 : 1) * size_t(c.bits / 8);
    constexpr int PIECE = 1000;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> piece(PIECE * frameBytes);
    while (!rig->player->songLooped) {
        rig->render(piece.data(), PIECE);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    // Chunks too small to share are mixed by the calling thread alone.
    if (threads > 1) {
        EXPECT_GT(mixCrewSharedRounds(rig->mixer.crew), 100u) << "the crew never mixed";
    }
    return bytes;
}

class MixCrewRender : public ::testing::TestWithParam<CrewCase> {};

TEST_P(MixCrewRender, BytesDoNotDependOnTheThreadCount) {
    const CrewCase& c = GetParam();
    ModulePtr module = test::songLoad(c.song());
    ASSERT_NE(module, nullptr);
    DigitalEffect effect;
    if (c.effect) {
        ASSERT_EQ(parseEffectDefinition(&effect, c.effect), 0);
    }
    const std::vector<uint8_t> alone = renderAll(module.get(), c, c.effect ? &effect : nullptr, 1);
    ASSERT_GT(alone.size(), 100000u);
    // A silent render would compare equal for any thread count.
    ASSERT_NE(alone.size(), size_t(std::count(alone.begin(), alone.end(), alone[0])));
    for (int threads : {2, 4}) {
        const std::vector<uint8_t> shared = renderAll(module.get(), c, c.effect ? &effect : nullptr, threads);
        ASSERT_EQ(shared.size(), alone.size()) << threads << " threads";
        EXPECT_TRUE(shared == alone) << threads << " threads: the bytes differ";
    }
}

constexpr const char* HALL = "Hall_reverb R 90  70 15  90 -30  110 25  130 -15  200 25";

INSTANTIATE_TEST_SUITE_P(
    Songs, MixCrewRender,
    ::testing::Values(CrewCase{"dense32", dense32, 1, 16, 0, 0, nullptr, -1},
                      CrewCase{"dense32_interpolated_muted", dense32, 1, 16, 1, 0, nullptr, 5},
                      CrewCase{"dense32_reverb_filter", dense32, 1, 16, 1, 1, HALL, -1},
                      CrewCase{"dense12_mono_8bit", dense12, 0, 8, 1, 0, nullptr, -1},
                      CrewCase{"adlib_and_samples_reverb", adlibAndSamples, 1, 16, 0, 1, HALL, -1}),
    [](const ::testing::TestParamInfo<CrewCase>& info) { return std::string(info.param.name); });

// Handing a chunk over costs more than mixing a short one, so by default a
// crew shares only chunks of many channel frames: a tick of 32 channels at
// the usual tempo stays on the rendering thread, one of a slow tempo (a
// tick of 3445 frames at 32 BPM) is shared.
struct ShareCase {
    const char* name;
    int channels;
    int tempo;
    bool shared;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class MixCrewDefault : public ::testing::TestWithParam<ShareCase> {};

TEST_P(MixCrewDefault, SharesOnlyChunksOfManyChannelFrames) {
    const ShareCase& c = GetParam();
    ModulePtr module = test::songLoad(denseMod(c.channels, c.tempo));
    ASSERT_NE(module, nullptr);
    auto rig = test::mixRigStart(module.get(), {.sampleRate = 44100, .stereo = 1, .bits = 16, .threads = 2});
    ASSERT_EQ(mixCrewThreads(rig->mixer.crew), 2);
    std::vector<uint8_t> piece(4 * 44100);
    for (int second = 0; second < 4; ++second) rig->render(piece.data(), 44100);
    if (c.shared)
        EXPECT_GT(mixCrewSharedRounds(rig->mixer.crew), 30u);
    else
        EXPECT_EQ(mixCrewSharedRounds(rig->mixer.crew), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tempos, MixCrewDefault,
                         ::testing::Values(ShareCase{"ch32_125bpm", 32, 125, false},
                                           ShareCase{"ch32_32bpm", 32, 32, true},
                                           ShareCase{"ch12_32bpm", 12, 32, false}),
                         [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov
