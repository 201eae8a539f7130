// Software mixing of the channels of a Player into 8- or 16-bit PCM. The
// Mixer holds everything about how the song is heard: the output format, the
// amplification and master volume, the fade at the song's end, the low-pass
// filter, the digital effect and the mix buffer. The Player it renders keeps
// the song's position and the frame clocks.
#pragma once

#include <cstdint>

#include "engine/player.h"
#include "mixer/effects.h"

namespace kov {

constexpr int MIX_FRAMES = 4096;  // largest chunk rendered at once

// Channel frames a chunk must hold before its channels are shared between
// threads. The vector loops mix a channel frame in well under a nanosecond,
// so a tick of 32 channels is some microseconds of work: less than waking
// another thread and gathering its buffer costs. Only chunks far longer
// than a tick at a usual tempo are shared.
constexpr int MIX_SHARE_FROM = 65536;

// What a Mixer starts with; filled by designated initialisers.
struct MixSettings {
    int sampleRate = 44100;
    int stereo = 1;
    int bits = 16;        // 8 or 16
    int interpolate = 0;  // quality mode: linear interpolation
    int amplify = 32;     // 32 = normal; 0 or less means normal too
    int fadeAtEnd = 0;    // fade the sound out while the last playable order plays
    int filterOn = 0;
    const DigitalEffect* effect = nullptr;  // null = none
    // Threads that share the channels of each chunk (a render to a file); 1 =
    // the calling thread alone. The output is the same for every count.
    int threads = 1;
    // Whether the voices' peaks are kept up to date: only a screen shows
    // them, and the mix loops are faster without.
    int peaks = 1;
    // Channel frames (sounding channels x frames) a chunk must hold to be
    // shared between the threads; 0 or less = MIX_SHARE_FROM.
    int shareFrom = 0;
};

struct AdlibChip;
struct MixCrew;

// A channel's step through its sample per output frame (32.32 fixed point)
// and the period and clock it was worked out for: the division behind it
// costs more than mixing a short tick, and a period mostly holds for many.
struct ChannelStep {
    int period;
    double periodClock;
    uint64_t step;
};

// The OPL registers as last written (the chip starts with all of them 0),
// so that only changes reach the chip, and the strike counts the voices last
// followed.
struct AdlibShadow {
    uint8_t registers[512];
    int32_t strikes[FM_VOICES];
};

struct Mixer {
    int sampleRate;
    int stereo;
    int bits;
    int interpolate;
    int amplify;
    int masterVolume;  // 0..64, starts at 64; changed by keys; the screen shows it
    int filterOn;
    int fadeAtEnd;
    int fadeLevel;  // 0..256, recomputed every tick; 256 = no fade
    int peaks;      // the voices' peaks are kept (MixSettings::peaks)
    int32_t filterState[2];
    DigitalEffectState effectState;
    const DigitalEffect* effect;
    int32_t* mixBuffer;
    int mixFrames;
    AdlibChip* adlibChip;  // null in a build without the emulator
    AdlibShadow adlibShadow;
    MixCrew* crew;  // the threads sharing the channels; null = the calling thread mixes them all
    ChannelStep steps[MAX_CHANNELS];  // by channel; a channel's entry is valid while its voice sounds
    int sounding[MAX_CHANNELS];       // the chunk's channels with a voice to mix, in channel order
};

// Sets the Mixer up from settings; 0 on success, -1 when its buffer cannot be
// had (the Mixer then holds nothing to free).
int mixerInit(Mixer* mixer, const MixSettings& settings);
// Releases the buffer and the effect's delay lines; a second call is harmless.
void mixerFree(Mixer* mixer);

// Whether AdLib instruments can be played (the build has the emulator).
bool mixerPlaysAdlib();

// Writes frames x output channels samples of player's song into buffer,
// running the sequencer's ticks between chunks and advancing the Player's
// frame clocks. Called only with the player lock held. With a crew, the
// sequencer, the AdLib voices, the effect and the filter stay on the calling
// thread; only the sampled channels are shared out.
void mixerRender(Mixer* mixer, Player* player, void* buffer, int frames);

// Control operations run by the main loop under the player lock.
// Selects an effect (null = none) and restarts it from silence.
void mixerSetEffect(Mixer* mixer, const DigitalEffect* effect);
void mixerSetMasterVolume(Mixer* mixer, int volume);
void mixerNudgeMasterVolume(Mixer* mixer, int delta);

}  // namespace kov
