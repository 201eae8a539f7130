// A Player and the Mixer that renders it, set up and released together.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../engine/song_builder.h"
#include "mixer/mixer.h"

namespace kov::test {

struct MixRig {
    PlayerPtr player;
    Mixer mixer{};
    MixRig() = default;
    MixRig(const MixRig&) = delete;
    MixRig& operator=(const MixRig&) = delete;
    ~MixRig() { mixerFree(&mixer); }

    void render(void* buffer, int frames) { mixerRender(&mixer, player.get(), buffer, frames); }
};

// The song at the settings' rate, with extended tempos.
inline std::unique_ptr<MixRig> mixRigStart(const Module* module, const MixSettings& settings) {
    auto rig = std::make_unique<MixRig>();
    rig->player.reset(new Player);
    EXPECT_EQ(playerInit(rig->player.get(), module, settings.sampleRate, 1), 0);
    EXPECT_EQ(mixerInit(&rig->mixer, settings), 0);
    return rig;
}

}  // namespace kov::test
