// Small songs built directly in the format-neutral model, and a Player that
// the tests drive tick by tick the way the mixer would.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/player.h"
#include "module/load.h"
#include "module/module.h"

namespace kov::test {

struct PlayerDeleter {
    void operator()(Player* player) const {
        playerFree(player);
        delete player;
    }
};
using PlayerPtr = std::unique_ptr<Player, PlayerDeleter>;

// `channels` channels; `patterns` empty patterns of `rows` rows, played in the
// order given. Speed 6, tempo 125, global volume 64, no flags.
inline ModulePtr songCreate(int channels, int patterns, int rows, std::initializer_list<int> orders) {
    ModulePtr module(moduleCreate());
    module->channelCount = channels;
    for (int p = 0; p < patterns; ++p) moduleAllocPattern(module.get(), p, rows);
    module->patternCount = patterns;
    for (int order : orders) module->orders[module->orderCount++] = order;
    return module;
}

inline PatternCell& songCell(Module* module, int pattern, int row, int channel) {
    return *moduleCell(module, pattern, row, channel);
}

// Sample `number`: `frames` frames of a constant; looped over
// [loopStart, loopEnd) when loopEnd is above loopStart. Finalised as the load
// driver would.
inline void songAddSample(Module* module, int number, uint32_t frames, int volume = 64,
                          int baseRate = 8363, uint32_t loopStart = 0, uint32_t loopEnd = 0) {
    Sample& sample = module->samples[number];
    const std::vector<uint8_t> bytes(frames, 0x40);
    sampleSetData8(&sample, bytes.data(), frames, false, false);
    sample.volume = volume;
    sample.baseRate = baseRate;
    sample.looped = loopEnd > loopStart;
    sample.loopStart = loopStart;
    sample.loopEnd = loopEnd;
    sampleFinalise(&sample);
    if (number > module->sampleCount) module->sampleCount = number;
}

// A builder's file image through the load driver, as kov reads a file; a
// refusal fails the test with its message.
inline ModulePtr songLoad(const std::vector<uint8_t>& image) {
    char errorText[256] = "";
    ModulePtr module(loadModuleFromMemory(image.data(), image.size(), errorText, sizeof errorText));
    EXPECT_NE(module, nullptr) << errorText;
    return module;
}

inline PlayerPtr playerStart(const Module* module, int extendedTempos = 1) {
    PlayerPtr player(new Player);
    playerInit(player.get(), module, 44100, extendedTempos);
    return player;
}

// The snapshot of the tick processed last: the position that tick played.
inline const Snapshot& lastSnapshot(const Player* player) {
    return player->history[(player->historyCount - 1) % HISTORY_SIZE];
}

inline void runTicks(Player* player, int ticks) {
    for (int i = 0; i < ticks; ++i) playerProcessTick(player);
}

// One value per tick, read after the tick was processed.
template <typename Read>
std::vector<int> traceTicks(Player* player, int ticks, Read read) {
    std::vector<int> values;
    for (int i = 0; i < ticks; ++i) {
        playerProcessTick(player);
        values.push_back(read(*player));
    }
    return values;
}

}  // namespace kov::test
