// One checksum over a whole rendered song guards the chain from the loader to
// the converted samples. A change of this value must be deliberate and
// explained in the commit that makes it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "engine/player.h"
#include "mixer/mixer.h"
#include "module/load.h"

namespace kov {
namespace {

// Builds a small four-channel song in memory, loads it once, and renders it to 16-bit stereo under
// several mixer settings, comparing a hash of the bytes with a stored value each time. The renders
// share the loaded module, so one that altered it would shift the checksums after it. Player and
// mixer are set up afresh for each render, because playback position and filter or echo memory
// would otherwise carry over.
std::vector<uint8_t> goldenSong() {
    ModSong song;
    song.title = "golden";
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 16), .loopLength = 512});
    song.samples.push_back({.name = "square", .data = repeatWave(squareWave8(64, 0.6), 8), .volume = 48,
                            .loopStart = 128, .loopLength = 384});
    song.samples.push_back({.name = "noise", .data = noise8(2000, 0.8), .finetune = -3});
    song.orders = {0, 1, 0};
    const int melody[8] = {37, 41, 44, 49, 48, 44, 41, 39};
    for (int i = 0; i < 8; ++i) {
        song.cells.push_back({.pattern = 0, .row = 8 * i, .channel = 0, .note = melody[i], .instrument = 1,
                              .command = 0x4, .param = 0x46});
        // Pattern 1 plays the melody backwards and an octave lower: at i = 0 the note is 39 - 12 =
        // 27.
        song.cells.push_back({.pattern = 1, .row = 8 * i, .channel = 1, .note = melody[7 - i] - 12,
                              .instrument = 2, .command = 0xA, .param = 0x02});
    }
    // Rows 4, 12, up to 60 go to pattern 0, and rows 0, 8, up to 56 to pattern 1.
    for (int row = 0; row < 64; row += 4)
        song.cells.push_back({.pattern = row % 8 ? 0 : 1, .row = row, .channel = 2, .note = 61, .instrument = 3,
                              .command = 0xC, .param = 0x20});
    // Pattern 0 is played twice, so these slides meet an unused channel the first time and the
    // note left by pattern 1 the second time.
    song.cells.push_back({.pattern = 0, .row = 16, .channel = 3, .note = 49, .instrument = 1, .command = 0x3});
    song.cells.push_back({.pattern = 0, .row = 20, .channel = 3, .note = 56, .command = 0x3, .param = 0x08});
    song.cells.push_back({.pattern = 1, .row = 0, .channel = 3, .note = 37, .instrument = 2, .command = 0x0,
                          .param = 0x47});
    song.cells.push_back({.pattern = 1, .row = 32, .channel = 0, .command = 0x8, .param = 0x20});
    song.cells.push_back({.pattern = 1, .row = 48, .channel = 3, .command = 0xE, .param = 0x93});
    return modBuild(song);
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ull;
    // The multiplication after each byte makes the result depend on byte order; unsigned overflow
    // wraps modulo 2^64 by definition.
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

struct Render {
    int interpolate;
    int filterOn;
    const char* effect;  // null for none
    uint64_t checksum;
};

TEST(GoldenRender, FourChannelSongToSixteenBitStereo) {
    const std::vector<uint8_t> image = goldenSong();
    char error[256];
    ModulePtr module(loadModuleFromMemory(image.data(), image.size(), error, 256));
    ASSERT_NE(module, nullptr) << error;

    const Render renders[] = {
        {0, 0, nullptr, 0x888a4d7de392ab73},
        {1, 1, nullptr, 0x9f0ce23a611dd49e},
        {0, 0, "Hall_reverb R 90  70 15  90 -30  110 25  130 -15  200 25", 0xc6547a3e6fd5ae8e},
    };
    for (const Render& r : renders) {
        DigitalEffect effect;
        if (r.effect) {
            ASSERT_EQ(parseEffectDefinition(&effect, r.effect), 0);
        }
        std::unique_ptr<Player> player(new Player);
        ASSERT_EQ(playerInit(player.get(), module.get(), 44100, 1), 0);
        Mixer mixer;
        ASSERT_EQ(mixerInit(&mixer, {.sampleRate = 44100,
                                     .stereo = 1,
                                     .bits = 16,
                                     .interpolate = r.interpolate,
                                     .amplify = 32,
                                     .filterOn = r.filterOn,
                                     .effect = r.effect ? &effect : nullptr}),
                  0);
        std::vector<uint8_t> bytes;
        // A frame takes 4 bytes: two channels of 16 bits.
        std::vector<uint8_t> chunk(4 * 4410);
        // The flag is read only between pieces, so the last piece is kept whole, including what is
        // rendered after the song wraps.
        while (!player->songLooped) {
            mixerRender(&mixer, player.get(), chunk.data(), 4410);
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        mixerFree(&mixer);
        playerFree(player.get());
        // 3 orders of 64 rows at speed 6 and 882 frames per tick, plus the
        // rest of the 4410-frame piece in which the song ended.
        EXPECT_EQ(bytes.size(), 4u * 4410 * 231);
        // A mismatch prints the new hash in hexadecimal, the notation of the table above.
        EXPECT_EQ(fnv1a(bytes), r.checksum) << std::hex << fnv1a(bytes);
    }
}

}  // namespace
}  // namespace kov
