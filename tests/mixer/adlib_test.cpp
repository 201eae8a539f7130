#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "builders/s3m_builder.h"
#include "builders/waveforms.h"
#include "mix_rig.h"
#include "module/load.h"

namespace kov {
namespace {

using test::mixRigStart;

ModulePtr loadSong(const S3mSong& song) {
    const std::vector<uint8_t> image = s3mBuild(song);
    char error[128] = "";
    ModulePtr module(loadModuleFromMemory(image.data(), image.size(), error, sizeof error));
    EXPECT_NE(module, nullptr) << error;
    return module;
}

std::vector<int16_t> render(const Module* module, int frames, const MixSettings& settings = {}) {
    auto rig = mixRigStart(module, settings);
    std::vector<int16_t> out(size_t(frames) * 2);
    rig->render(out.data(), frames);
    return out;
}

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

}  // namespace
}  // namespace kov
