// Life cycle of a Player, the pitch model and the control operations of the
// main loop.
#include "engine/player.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/text.h"
#include "engine/engine_internal.h"

namespace kov {

namespace {

// Any non-zero value; fixed, so that two renders of a song are identical.
constexpr uint32_t RANDOM_SEED = 0x6D2B79F5u;
constexpr int PITCH_FACTORS = 128;

struct PitchTable {
    double factor[PITCH_FACTORS];
    PitchTable() {
        for (int i = 0; i < PITCH_FACTORS; ++i) factor[i] = std::pow(2.0, (48 - i) / 12.0);
    }
};

int signOf(int value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

bool channelIndexValid(int channel) { return channel >= 0 && channel < MAX_CHANNELS; }

}  // namespace

const double* pitchFactorTable() {
    static const PitchTable table;
    return table.factor;
}

int notePeriod(int note, int baseRate) {
    const double* factor = pitchFactorTable();
    const int index = clampValue(note, 0, PITCH_FACTORS - 1);
    const double base = baseRate != 0 ? PERIOD_RATE_PRODUCT / baseRate : 1712.0;
    const double period = base * factor[index];
    if (period < 1.0) return 1;
    if (period > 10000000.0) return 10000000;
    return int(period + 0.5);
}

namespace {

// Speed, tempo and global volume as the module starts them.
void playerResetSongSettings(Player* player) {
    const Module* module = player->module;
    player->speed = module->initialSpeed;
    player->globalVolume = clampValue(module->globalVolume, 0, 64);
    playerSetTempo(player, module->initialTempo);
    if ((module->behaviourFlags & TIMER_TEMPO) && module->initialTempo > player->tempo) {
        player->tempo = clampValue(module->initialTempo, 32, MAX_TIMER_TEMPO);
        player->samplesPerTick = player->sampleRate * 2.5 / player->tempo;
    }
}

}  // namespace

int playerInit(Player* player, const Module* module, int sampleRate, int tempoReading) {
    pitchFactorTable();
    // The Player is plain data. The snapshot ring is most of its size and is
    // read only below historyCount, so it is left as it is: zeroing it touched
    // 600 KB for every player (song scans make several before the first note)
    // and cost a short render a few percent of its time.
    static_assert(std::is_standard_layout_v<Player> && std::is_trivially_copyable_v<Player>);
    std::memset(static_cast<void*>(player), 0, offsetof(Player, history));
    const size_t afterHistory = offsetof(Player, history) + sizeof player->history;
    std::memset(reinterpret_cast<char*>(player) + afterHistory, 0, sizeof(Player) - afterHistory);
    if (!module) return -1;
    player->module = module;
    player->sampleRate = sampleRate;
    player->extendedTempos = tempoReading != TEMPOS_NEVER;
    player->periodClock = (module->behaviourFlags & AMIGA_CLOCK) ? AMIGA_PERIOD_CLOCK : MIXER_CLOCK;
    player->randomState = RANDOM_SEED;

    player->visitedRows = new (std::nothrow) uint8_t[VISITED_ROWS_BYTES]();
    // The caller releases the block without playerFree after a failure.
    if (!player->visitedRows) return -1;
    int fmVoices = 0;
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        Channel& channel = player->channels[i];
        const bool adlib = i < moduleChannelLimit(module) && module->channelKind[i] == CHANNEL_ADLIB;
        channel.adlib = adlib;
        if (adlib && fmVoices == FM_RHYTHM_VOICE) fmVoices += FM_RHYTHM_VOICES;
        channel.fmVoice = adlib && fmVoices < FM_VOICES ? fmVoices++ : -1;
        channel.fmDrum = adlib ? clampValue(module->channelDrum[i], 0, ADLIB_DRUMS) : ADLIB_MELODIC;
        channel.note = -1;
        channel.shownNote = -1;
        channel.delayTick = -1;
        channel.pan = clampValue(module->channelPan[i], -64, 64);
        channel.surround = module->channelSurround[i] != 0;
    }
    // Decided before the first tick, from the whole song: a quick run of its
    // sequence each way.
    if (tempoReading == TEMPOS_USUALLY && songLooksSpeedOnly(module)) player->extendedTempos = 0;
    playerRestart(player);
    return 0;
}

void playerRestart(Player* player) {
    playerResetSongSettings(player);
    player->tick = 0;
    player->patternDelay = 0;
    player->pendingTempo = 0;
    player->jumpPending = 0;
    player->songLooped = 0;
    player->songEndReason = SONG_END_NONE;
    player->playedFrames = 0;
    player->tickSamplesLeft = 0.0;
    playerForgetPath(player);
    player->loopRow = 0;
    player->loopCount = 0;
    for (Channel& channel : player->channels) {
        voiceStop(&channel.voice);
        channel.volume = 0;
        channel.loopCount = 0;
        channel.loopRow = 0;
        channel.effectMemory = 0;
        channel.startOffset = 0;
        channel.fmPortaWaits = 0;
    }
    playerSetPosition(player, player->songStart, 0, false);
}

void playerUseClassicModPitch(Player* player) { player->periodClock = MIXER_CLOCK; }

void playerFree(Player* player) {
    delete[] player->visitedRows;
    player->visitedRows = nullptr;
}

void playerSetTempo(Player* player, int tempo) {
    player->tempo = clampValue(tempo, 32, 255);
    player->samplesPerTick = player->sampleRate * 2.5 / player->tempo;
}

void playerApplyPanning(Player* player, int separation) {
    const Module* module = player->module;
    if (module->hasPanning) return;
    const int channels = moduleChannelLimit(module);
    for (int i = 0; i < channels; ++i) {
        Channel& channel = player->channels[i];
        if (separation >= 100) {
            channel.surround = 1;
            channel.pan = 0;
        } else {
            channel.surround = 0;
            channel.pan = signOf(module->channelPan[i]) * clampValue(separation, 0, 64);
        }
    }
}

void playerNudgeSpeed(Player* player, int delta) {
    if (delta > 0 && player->speed <= 254) player->speed += 1;
    if (delta < 0 && player->speed > 1) player->speed -= 1;
}

void channelNudgePan(Player* player, int channel, int delta) {
    if (!channelIndexValid(channel)) return;
    Channel& target = player->channels[channel];
    target.surround = 0;
    target.pan = clampValue(target.pan + 4 * signOf(delta), -64, 64);
}

void channelSetPan(Player* player, int channel, int pan) {
    if (!channelIndexValid(channel)) return;
    player->channels[channel].pan = clampValue(pan, -64, 64);
    player->channels[channel].surround = 0;
}

void channelSetSurround(Player* player, int channel) {
    if (!channelIndexValid(channel)) return;
    player->channels[channel].surround = 1;
}

void channelToggleMute(Player* player, int channel) {
    if (channel < 0 || channel >= moduleChannelLimit(player->module)) return;
    player->channels[channel].muted = !player->channels[channel].muted;
}

void playerToggleSolo(Player* player, int channel, int* soloChannel) {
    const int channels = moduleChannelLimit(player->module);
    if (channel == *soloChannel) {
        for (int i = 0; i < channels; ++i) player->channels[i].muted = 0;
        *soloChannel = -1;
        return;
    }
    for (int i = 0; i < channels; ++i) player->channels[i].muted = i != channel;
    *soloChannel = channel;
}

}  // namespace kov
