// A module made of everything a damaged or malicious file could ask for: every
// effect code (and a few beyond the last) with every parameter on 32 channels,
// every note byte, instrument numbers above the sample count, samples without
// data, with one-frame loops and with rates that drive periods to both ends.
// The engine must keep every value in range and never leave a pattern or a
// sample; the sanitizer build runs the same test.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "song_builder.h"

namespace kov::test {
namespace {

constexpr int CODES = FX_LAST + 8;  // codes 0..60: unknown codes must do nothing
constexpr int ROWS = 64;
constexpr int TICKS = 100000;

// Codes that steer the whole song. They get patterns of their own, played
// last: a second command column full of them would only ever jump away.
bool isSongCode(int code) {
    switch (code) {
        case FX_POSITION_JUMP:
        case FX_PATTERN_BREAK:
        case FX_SET_SPEED:
        case FX_SET_TEMPO:
        case FX_SPEED_OR_TEMPO:
        case FX_PATTERN_LOOP:
        case FX_PATTERN_DELAY:
        case FX_GLOBAL_VOLUME:
            return true;
        default:
            return false;
    }
}

std::vector<int> patternCodes() {
    std::vector<int> codes;
    for (int code = 0; code < CODES; ++code)
        if (!isSongCode(code)) codes.push_back(code);
    for (int code : {FX_SET_TEMPO, FX_GLOBAL_VOLUME, FX_POSITION_JUMP, FX_PATTERN_BREAK, FX_PATTERN_LOOP,
                     FX_PATTERN_DELAY, FX_SET_SPEED, FX_SPEED_OR_TEMPO})
        codes.push_back(code);
    return codes;
}

ModulePtr hostileModule(int flags, int speed, int tempo) {
    ModulePtr module(moduleCreate());
    module->channelCount = MAX_CHANNELS;
    module->initialSpeed = speed;
    module->initialTempo = tempo;
    module->behaviourFlags = flags;
    // Pattern p is one effect code with its parameter running through 0..255
    // over rows and channels, a second command from the channel-level codes,
    // and note, instrument and volume bytes covering their whole ranges.
    const std::vector<int> codes = patternCodes();
    std::vector<int> secondCodes;
    for (int code = 0; code < CODES; ++code)
        if (!isSongCode(code)) secondCodes.push_back(code);
    const int patterns = int(codes.size());
    for (int p = 0; p < patterns; ++p) {
        moduleAllocPattern(module.get(), p, ROWS);
        for (int row = 0; row < ROWS; ++row) {
            for (int c = 0; c < MAX_CHANNELS; ++c) {
                const int n = row * MAX_CHANNELS + c;
                PatternCell& cell = songCell(module.get(), p, row, c);
                cell.note = uint8_t(n + p * 7);
                cell.instrument = uint8_t((row + c + p) % 12);
                cell.volume = uint8_t(n * 3 + p);
                cell.effect = uint8_t(codes[p]);
                cell.param = uint8_t(n);
                cell.effect2 = uint8_t(secondCodes[(p + 17 + row + c) % secondCodes.size()]);
                cell.param2 = uint8_t(255 - n);
            }
        }
    }
    module->patternCount = patterns;
    // Every pattern once, with orders naming missing patterns in between.
    const int strayOrders[] = {-1, 300, patterns + 5};
    for (int p = 0; p < patterns && module->orderCount < MAX_ORDERS; ++p) {
        module->orders[module->orderCount++] = p;
        if (p % 5 == 0) module->orders[module->orderCount++] = strayOrders[p % 3];
    }
    module->restartPosition = 3;

    songAddSample(module.get(), 1, 1000);
    // 2: no data at all. 3: a one-frame loop (finalisation switches it off).
    module->samples[2].volume = 64;
    songAddSample(module.get(), 3, 50, 64, 8363, 10, 11);
    songAddSample(module.get(), 4, 8, 64, 8363, 6, 8);    // a two-frame loop
    songAddSample(module.get(), 5, 1);                    // a single frame
    songAddSample(module.get(), 6, 300, 64, 1);           // periods at the top
    songAddSample(module.get(), 7, 300, 64, 2000000000);  // periods at the bottom
    songAddSample(module.get(), 8, 1 << 17, 64, 8363, 1000, 1 << 17);
    // Numbers 9..11 lie above the sample count.
    return module;
}

// Everything that must hold after any tick; the first breach is described.
std::string checkPlayer(const Player& player) {
    const Module& module = *player.module;
    std::ostringstream out;
    if (player.orderIndex < 0 || player.orderIndex >= module.orderCount) return "order out of range";
    const int pattern = module.orders[player.orderIndex];
    if (pattern < 0 || pattern >= module.patternCount) out << " pattern " << pattern;
    else if (player.row < 0 || player.row >= module.patterns[pattern].rows) out << " row " << player.row;
    if (player.tempo < 32 || player.tempo > 255) out << " tempo " << player.tempo;
    if (player.globalVolume < 0 || player.globalVolume > 64) out << " global volume " << player.globalVolume;
    const int fade = playerFadeLevel(&player);
    if (fade < 0 || fade > 256) out << " fade " << fade;
    for (int c = 0; c < module.channelCount; ++c) {
        const Channel& channel = player.channels[c];
        if (channel.volume < 0 || channel.volume > 64) out << " ch" << c << " volume " << channel.volume;
        if (channel.finalVolume < 0 || channel.finalVolume > 64) out << " ch" << c << " final " << channel.finalVolume;
        if (channel.pan < -64 || channel.pan > 64) out << " ch" << c << " pan " << channel.pan;
        if (channel.vibratoPos < 0 || channel.vibratoPos > 63) out << " ch" << c << " vibratoPos";
        if (channel.tremoloPos < 0 || channel.tremoloPos > 63) out << " ch" << c << " tremoloPos";
        if (channel.voice.playing) {
            if (!channel.voice.sample || !channel.voice.sample->hasData) out << " ch" << c << " plays nothing";
            else if (channel.voice.position >= channel.voice.sample->length) out << " ch" << c << " position " << channel.voice.position;
            if (channel.tickPeriod < 0) out << " ch" << c << " tick period " << channel.tickPeriod;
        }
    }
    return out.str();
}

struct HostileCase {
    const char* name;
    int flags;
    int speed;
    int tempo;
    bool pressKeys;  // skip patterns, restart and nudge like a restless user
};

class HostileModule : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileModule, RunsAHundredThousandTicksWithinBounds) {
    const HostileCase& test = GetParam();
    ModulePtr module = hostileModule(test.flags, test.speed, test.tempo);
    PlayerPtr player = playerStart(module.get());
    int rowStarts = 0;
    for (int tick = 0; tick < TICKS; ++tick) {
        player->outputClock += 882;
        playerProcessTick(player.get());
        rowStarts += player->tick == 0;
        player->songLooped = 0;
        const std::string breach = checkPlayer(*player);
        ASSERT_EQ(breach, "") << "tick " << tick;
        if (test.pressKeys && tick % 500 == 499) {
            if (findPlayableOrder(player.get(), player->orderIndex + 1) < 0) {
                playerRestart(player.get());
            } else {
                playerSkipPattern(player.get(), 1);
            }
            playerNudgeSpeed(player.get(), -1);
            playerSetTempo(player.get(), player->tempo + 1);
        }
    }
    EXPECT_GT(rowStarts, 0);
    EXPECT_NE(playerFindSnapshot(player.get(), player->outputClock), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, HostileModule,
    testing::Values(HostileCase{"no_flags_speed_0_tempo_255", 0, 0, 255, false},
                    HostileCase{"every_flag_speed_255_tempo_32", AMIGA_LIMITS | VIBRATO_FIRST_TICK | FAST_VOLUME_SLIDES,
                                255, 32, false},
                    HostileCase{"no_flags_with_keys", 0, 1, 125, true},
                    HostileCase{"every_flag_with_keys", AMIGA_LIMITS | VIBRATO_FIRST_TICK | FAST_VOLUME_SLIDES, 6, 20,
                                true}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::test
