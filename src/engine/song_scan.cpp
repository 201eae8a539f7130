// Whole-song questions answered by running the sequence ahead without mixing:
// how long a song lasts, and whether a MOD was written for a tracker that reads
// every Fxx as a speed.
#include <memory>
#include <new>

#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

constexpr double SPEED_ONLY_MIN_SECONDS = 480.0;
// Longer than any WAV render: a song still playing then counts as endless.
constexpr double SCAN_LIMIT_SECONDS = 1800.0;
// Any rate: only the tempo decides how long a tick lasts.
constexpr int SCAN_SAMPLE_RATE = 1000;

struct SpeedCommands {
    bool tempoSeen = false;      // some Fxx of 32 and more
    bool speedAndTempo = false;  // some row with both a speed and a tempo
};

SpeedCommands findSpeedCommands(const Module* module) {
    SpeedCommands found;
    const int channels = moduleChannelLimit(module);
    const int patternCount = module->patternCount < MAX_PATTERNS ? module->patternCount : MAX_PATTERNS;
    for (int p = 0; p < patternCount; ++p) {
        const PatternSlot& slot = module->patterns[p];
        if (!slot.cells || slot.rows <= 0 || slot.rows > MAX_ROWS) continue;
        for (int row = 0; row < slot.rows; ++row) {
            bool speed = false;
            bool tempo = false;
            for (int c = 0; c < channels; ++c) {
                const PatternCell& cell = *moduleCell(module, p, row, c);
                const int commands[2][2] = {{cell.effect, cell.param}, {cell.effect2, cell.param2}};
                for (const auto& command : commands) {
                    if (command[0] != FX_SPEED_OR_TEMPO || command[1] == 0) continue;
                    if (command[1] >= 32)
                        tempo = true;
                    else
                        speed = true;
                }
            }
            found.tempoSeen = found.tempoSeen || tempo;
            found.speedAndTempo = found.speedAndTempo || (speed && tempo);
        }
    }
    return found;
}

struct PlayerRelease {
    void operator()(Player* player) const {
        playerFree(player);
        delete player;
    }
};

}  // namespace

double songSeconds(const Module* module, int tempoReading, double limitSeconds) {
    std::unique_ptr<Player, PlayerRelease> player(new (std::nothrow) Player);
    if (!player) return 0.0;
    if (playerInit(player.get(), module, SCAN_SAMPLE_RATE, tempoReading) != 0) {
        // A failed creation leaves nothing to free.
        delete player.release();
        return 0.0;
    }
    double seconds = 0.0;
    while (!player->songLooped && seconds < limitSeconds) {
        playerProcessTick(player.get());
        seconds += 2.5 / player->tempo;
    }
    return seconds < limitSeconds ? seconds : limitSeconds;
}

// Conservative on purpose: a song that sets a speed and a tempo on one row was
// written for a tracker with tempos, and a song that is not unusually long or
// would not get shorter keeps the usual reading, so only the songs that
// clearly play too long change.
bool songLooksSpeedOnly(const Module* module) {
    if (!module || !(module->behaviourFlags & SPEEDS_ABOVE_31_POSSIBLE)) return false;
    const SpeedCommands commands = findSpeedCommands(module);
    if (!commands.tempoSeen || commands.speedAndTempo) return false;
    const double withTempos = songSeconds(module, TEMPOS_ALWAYS, SCAN_LIMIT_SECONDS);
    if (withTempos < SPEED_ONLY_MIN_SECONDS) return false;
    const double withSpeeds = songSeconds(module, TEMPOS_NEVER, withTempos);
    return withSpeeds < withTempos;
}

}  // namespace kov
