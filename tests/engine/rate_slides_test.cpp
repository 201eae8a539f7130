// Slides of the formats whose trackers kept a playback rate in Hz (669,
// FAR), tick by tick, against the rates measured in independent renders of
// the same builder fixtures (the pitch of a 32-frame sine, times 32).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builders/f669_builder.h"
#include "builders/far_builder.h"
#include "builders/waveforms.h"
#include "song_builder.h"

namespace kov::test {
namespace {

struct RateCase {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
    int firstTick;              // the tick of the first expected rate
    std::vector<double> rates;  // Hz, one per tick from firstTick
};

std::vector<int8_t> sineLoop() { return repeatWave(sineWave8(32), 64); }

// Speed 4: a note (stored 1..84) on row 0 and, on row 4, a slide towards
// another one with command 3x.
std::vector<uint8_t> farTonePortamento(int from, int to, int value) {
    FarSong song;
    song.speed = 4;
    song.orders = {0};
    song.patterns = {{.rows = 64, .breakRow = 63}};
    song.cells.push_back({.row = 0, .channel = 0, .note = from, .instrument = 0, .volume = 16});
    song.cells.push_back({.row = 4, .channel = 0, .note = to, .instrument = 0, .volume = 0, .command = 3, .value = value});
    song.samples.push_back({.number = 1, .name = "sine", .data = sineLoop(), .loopEnd = 2048, .looped = true});
    return farBuild(song);
}

std::vector<uint8_t> farCommand(int command, int value) {
    FarSong song;
    song.speed = 8;
    song.orders = {0};
    song.patterns = {{.rows = 64, .breakRow = 63}};
    song.cells.push_back({.row = 0, .channel = 0, .note = 25, .instrument = 0, .volume = 16});
    song.cells.push_back({.row = 1, .channel = 0, .command = command, .value = value});
    song.samples.push_back({.number = 1, .name = "sine", .data = sineLoop(), .loopEnd = 2048, .looped = true});
    return farBuild(song);
}

// Speed 8: note 24 (8363 Hz) on row 0, then the cells given.
std::vector<uint8_t> song669(std::vector<F669CellSpec> cells) {
    F669Song song;
    song.orders = {0};
    song.patternSpeeds = {8};
    song.samples.push_back({.fileName = "SINE.SMP", .data = sineLoop(), .loopStart = 0, .loopEnd = 2048});
    song.cells.push_back({.row = 0, .channel = 0, .note = 24, .instrument = 0, .volume = 15});
    for (F669CellSpec& cell : cells) song.cells.push_back(cell);
    return f669Build(song);
}

std::vector<double> steps(double first, double step, int count) {
    std::vector<double> rates;
    for (int i = 0; i < count; ++i) rates.push_back(first + step * i);
    return rates;
}
std::vector<double> alternate(double a, double b, int count) {
    std::vector<double> rates;
    for (int i = 0; i < count; ++i) rates.push_back(i % 2 == 0 ? a : b);
    return rates;
}

class RateSlides : public testing::TestWithParam<RateCase> {};

TEST_P(RateSlides, FollowTheReferenceRates) {
    const RateCase& test = GetParam();
    ModulePtr module = songLoad(test.image());
    ASSERT_NE(module, nullptr);
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), test.firstTick);
    for (size_t i = 0; i < test.rates.size(); ++i) {
        playerProcessTick(player.get());
        const double rate = MIXER_CLOCK / player->channels[0].tickPeriod;
        EXPECT_NEAR(rate, test.rates[i], test.rates[i] * 0.003) << "tick " << test.firstTick + i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Far, RateSlides,
    testing::Values(
        // 567 Hz a tick for each step of x, on the row's later ticks only.
        RateCase{"tone_porta_up_567_hertz_a_tick", [] { return farTonePortamento(25, 37, 1); }, 15,
                 {16726, 16726, 17293, 17859, 18426, 18426, 18426}},
        RateCase{"tone_porta_down_four_steps", [] { return farTonePortamento(37, 25, 4); }, 16,
                 {33453, 31184, 28915, 26646, 26646}},
        RateCase{"tone_porta_stops_at_its_target", [] { return farTonePortamento(13, 14, 4); }, 16,
                 {8362, 8861, 8861, 8861, 8861}},
        RateCase{"porta_up_once_on_the_first_tick", [] { return farCommand(1, 1); }, 7,
                 {16726, 16867, 16867, 16867, 16867, 16867, 16867, 16867, 16867, 16867}},
        RateCase{"porta_down_once_by_four_steps", [] { return farCommand(2, 4); }, 7,
                 {16726, 16160, 16160, 16160, 16160, 16160, 16160, 16160, 16160, 16160}}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Composer669, RateSlides,
    testing::Values(
        // 80 Hz a tick for each step, the row's first tick included, going on
        // after the row until a note comes.
        RateCase{"porta_up_goes_on_after_its_row", [] { return song669({{.row = 1, .channel = 0, .command = f669Command(0, 2)}}); },
                 7, steps(8362, 160, 16)},
        RateCase{"porta_down", [] { return song669({{.row = 1, .channel = 0, .command = f669Command(1, 1)}}); }, 8,
                 steps(8282, -80, 12)},
        RateCase{"a_new_note_ends_the_slide",
                 [] {
                     return song669({{.row = 1, .channel = 0, .command = f669Command(0, 2)},
                                     {.row = 3, .channel = 0, .note = 24, .instrument = 0, .volume = 15}});
                 },
                 22, {8362 + 160 * 15, 8362 + 160 * 16, 8362, 8362, 8362}},
        // Half the step of a plain slide, from the row of the new note on.
        RateCase{"tone_porta_40_hertz_a_tick",
                 [] {
                     return song669({{.row = 1, .channel = 0, .note = 36, .instrument = 0, .volume = 15,
                                      .command = f669Command(2, 1)}});
                 },
                 8, steps(8402, 40, 20)},
        RateCase{"frequency_adjust_once_and_not_again",
                 [] {
                     return song669({{.row = 1, .channel = 0, .command = f669Command(3, 4)},
                                     {.row = 3, .channel = 0, .command = f669Command(3, 4)}});
                 },
                 7, {8362, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682, 8682,
                     8682, 8682, 8682}},
        // Every other tick 669 Hz higher for each step of depth.
        RateCase{"vibrato_is_a_trill_that_goes_on",
                 [] { return song669({{.row = 1, .channel = 0, .command = f669Command(4, 1)}}); }, 8,
                 alternate(8362, 9030, 24)},
        RateCase{"vibrato_depth_fifteen",
                 [] { return song669({{.row = 1, .channel = 0, .command = f669Command(4, 15)}}); }, 8,
                 alternate(8362, 18384, 8)}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::test
