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

}  // namespace
}  // namespace kov::test
