// The one option record, filled at start-up and read by everything afterwards.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"
#include "config/effect_def.h"

namespace kov {

constexpr int MAX_UNPACKERS = 10;
constexpr int COLOR_COUNT = 17;
constexpr int PALETTE_SIZE = 16;

// Index of each screen element in Settings::colors (its key in [Colors]).
enum ColorIndex {
    COLOR_HEADER = 0,
    COLOR_INFO1 = 1,
    COLOR_INFO2 = 2,
    COLOR_3D1 = 3,
    COLOR_3D2 = 4,
    COLOR_3D3 = 5,
    COLOR_TRACK = 6,
    COLOR_VOLUMEBAR1 = 7,
    COLOR_VOLUMEBAR2 = 8,
    COLOR_VOLUMEBAR3 = 9,
    COLOR_INSTR1 = 10,
    COLOR_INSTR2 = 11,
    COLOR_INSTR3 = 12,
    COLOR_CONTACT1 = 13,
    COLOR_CONTACT2 = 14,
    COLOR_HELP1 = 15,
    COLOR_HELP2 = 16,
};

struct PaletteColor {
    int red = 0, green = 0, blue = 0;  // 0..63
};

struct Settings {
    int sampleRate;
    int deviceNumber;  // 0 = the default device, n >= 1 = the n-th listed device
    int dosIrq;
    int dosPort;
    int dosDma;
    int mono;
    int force8Bit;
    int quality;
    int amplify;
    int bufferBytes;
    int panning;       // -1 = not given
    int effectNumber;  // negative = not given
    int noExtendedTempos;
    int noLooping;
    int shuffle;
    int screenLines;
    int quietScreen;
    int showHelp;
    FixedText<512> shellCommand;
    FixedText<512> wavPath;
    FixedText<512> configPath;
    FixedText<512> cmdLine;
    FixedText<512> defaultDir;
    FixedText<256> defaultExt;
    FixedText<40> channelId;
    // [StartUp] ModPitch=8363: MOD songs tuned to 8363 Hz at period 428 as
    // the other formats are, instead of the Amiga's clock.
    int classicModPitch;
    uint8_t colors[COLOR_COUNT];
    int vgaColorSet[PALETTE_SIZE];
    PaletteColor vgaColor[PALETTE_SIZE];
    FixedText<512> tempDir;
    int unpackerCount;
    FixedText<8> unpackerExt[MAX_UNPACKERS];
    FixedText<256> unpackerCommand[MAX_UNPACKERS];
    int defaultEffect;
    DigitalEffect effects[EFFECT_SLOTS];
    int showVersion;  // --version: print the banner line and end
    int listInfo;     // -v, --info: list the songs' lengths instead of playing them
    // -jN, [StartUp] Threads=N: threads for a render to a file (1..MAX_THREADS).
    int threads;
};

constexpr int MAX_THREADS = 32;
// Without -j: one thread per core, up to this many (more rarely pay off).
constexpr int DEFAULT_THREADS_LIMIT = 4;
// Limits a thread count given by the user to 1..MAX_THREADS.
int threadsWithinLimits(long value);

// Zero-fills the record and applies every default, the ten built-in effects included.
void setDefaults(Settings* settings);

}  // namespace kov
