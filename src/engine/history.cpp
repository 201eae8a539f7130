// The ring of position snapshots that keeps the screen in step with the sound
// being heard rather than the sound being mixed ahead.
#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

void historyRecord(Player* player) {
    Snapshot* snapshot = &player->history[player->historyCount % HISTORY_SIZE];
    snapshot->clock = player->outputClock;
    snapshot->orderIndex = player->orderIndex;
    snapshot->pattern = player->pattern;
    snapshot->row = player->row;
    snapshot->speed = player->speed;
    snapshot->tempo = player->tempo;
    snapshot->timeMs =
        player->sampleRate > 0 ? int32_t(player->playedFrames * 1000 / uint64_t(player->sampleRate)) : 0;
    const int channels = moduleChannelLimit(player->module);
    for (int c = 0; c < channels; ++c) {
        Channel& channel = player->channels[c];
        // The voice is read as a copy: nothing of the mixer's live state is kept.
        const Voice voice = channel.voice;
        SnapshotChannel& entry = snapshot->channels[c];
        entry.instrument = channel.shownInstrument;
        entry.note = channel.shownInstrument != 0 ? channel.shownNote : -1;
        entry.volume = channel.finalVolume;
        entry.pan = channel.pan;
        entry.surround = channel.surround;
        entry.effect = channel.shownEffect;
        // The peak covers the frames mixed since the previous snapshot.
        entry.peak = voice.peak;
        voiceClearPeak(&channel.voice);
        entry.playing = voice.playing && voice.sample;
        entry.muted = channel.muted;
    }
    player->historyCount += 1;
}

const Snapshot* playerFindSnapshot(const Player* player, uint64_t clock) {
    const uint32_t count = player->historyCount;
    if (count == 0) return nullptr;
    const uint32_t kept = count < uint32_t(HISTORY_SIZE) ? count : uint32_t(HISTORY_SIZE);
    for (uint32_t k = 0; k < kept; ++k) {
        const Snapshot* snapshot = &player->history[(count - 1 - k) % HISTORY_SIZE];
        if (snapshot->clock <= clock) return snapshot;
    }
    // Sound older than every kept tick: show the oldest rather than nothing.
    return &player->history[(count - kept) % HISTORY_SIZE];
}

}  // namespace kov
