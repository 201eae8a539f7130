// The load driver and then the whole render path: a module that loads is
// played for two seconds, as the player would, in one output mode.
//
// Every combination would cost eight renders per input and slow the campaign
// tenfold, so each input picks one from a hash of its bytes (the same input
// always picks the same, so a finding replays): one of the eight output
// formats (8 or 16 bits, mono or stereo, interpolated or not), each with a
// sample rate of its own between the lowest (4000 Hz, the largest sample
// steps) and the highest (60000 Hz) the player accepts; one of the ten
// built-in digital effects or none (eight of them are reverbs or echoes); the
// filter key on or off. Over a campaign every combination runs many times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/effect_def.h"
#include "engine/player.h"
#include "mixer/mixer.h"
#include "module/load.h"
#include "module_checks.h"

namespace {

using namespace kov;

struct RenderMode {
    int bits;
    int stereo;
    int interpolate;
    int sampleRate;
};

constexpr RenderMode MODES[] = {
    {16, 1, 1, 44100}, {16, 1, 0, 22050}, {16, 0, 1, 11025}, {16, 0, 0, 60000},
    {8, 1, 1, 4000},   {8, 1, 0, 48000},  {8, 0, 1, 32000},  {8, 0, 0, 8000},
};
constexpr int MODE_COUNT = int(sizeof MODES / sizeof MODES[0]);
constexpr int SECONDS = 2;
constexpr int CHUNK_FRAMES = 4410;  // what a sound card buffer asks for at a time
constexpr int AMPLIFY = 32;

// The built-in effects, parsed once; slot 0 is none.
struct BuiltinEffects {
    DigitalEffect effects[EFFECT_SLOTS];
    BuiltinEffects() {
        for (int i = 0; i < BUILTIN_EFFECT_COUNT; ++i)
            parseEffectDefinition(&effects[i + 1], BUILTIN_EFFECT_DEFINITIONS[i]);
    }
};

uint32_t hashBytes(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void renderTwoSeconds(const Module* module, uint32_t choice) {
    static const BuiltinEffects builtin;
    const RenderMode& mode = MODES[choice % MODE_COUNT];
    const int effect = int(choice / MODE_COUNT % EFFECT_SLOTS);
    // The Player is large (its history ring): one block, set up afresh by
    // playerInit for every input.
    static Player* const player = new Player;
    if (playerInit(player, module, mode.sampleRate, 1) != 0) return;
    Mixer mixer;
    if (mixerInit(&mixer, {.sampleRate = mode.sampleRate,
                           .stereo = mode.stereo,
                           .bits = mode.bits,
                           .interpolate = mode.interpolate,
                           .amplify = AMPLIFY,
                           .fadeAtEnd = 1,
                           .filterOn = int(choice >> 16 & 1),
                           .effect = effect != 0 ? &builtin.effects[effect] : nullptr}) != 0) {
        playerFree(player);
        return;
    }
    static int16_t buffer[CHUNK_FRAMES * 2];
    for (int left = SECONDS * mode.sampleRate; left > 0; left -= CHUNK_FRAMES)
        mixerRender(&mixer, player, buffer, left < CHUNK_FRAMES ? left : CHUNK_FRAMES);
    // The screen's look-ups into the position history, old and new.
    playerFindSnapshot(player, 0);
    playerFindSnapshot(player, player->outputClock / 2);
    playerFindSnapshot(player, player->outputClock);
    mixerFree(&mixer);
    playerFree(player);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char error[256];
    Module* module = loadModuleFromMemory(data, size, error, sizeof error);
    if (!module) return 0;
    checkLoadedModule(*module);
    renderTwoSeconds(module, hashBytes(data, size));
    moduleFree(module);
    return 0;
}
