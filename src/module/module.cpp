#include "module/module.h"

#include <array>
#include <cmath>
#include <new>

namespace kov {

namespace {

// Largest frame count a conversion accepts; keeps count + spare values in range.
constexpr uint32_t MAX_SAMPLE_FRAMES = 0x7FFFFFFFu - SAMPLE_SPARE_VALUES;

void releaseSampleData(Sample* sample) {
    delete[] sample->data;
    sample->data = nullptr;
    sample->dataFrames = 0;
}

// Allocates frames + spare zeroed values; on failure the sample is left empty.
bool allocateSampleData(Sample* sample, uint32_t frames, int is16Bit) {
    releaseSampleData(sample);
    sample->is16Bit = is16Bit;
    sample->length = 0;
    sample->hasData = 0;
    if (frames > MAX_SAMPLE_FRAMES) return false;
    sample->data = new (std::nothrow) int16_t[size_t(frames) + SAMPLE_SPARE_VALUES]();
    if (!sample->data) return false;
    sample->dataFrames = frames;
    sample->length = frames;
    sample->hasData = frames > 0;
    return true;
}

// ln of the Amiga period of note i + 1; note 49 is period 428.
const std::array<double, 120>& notePeriodLogs() {
    static const std::array<double, 120> logs = [] {
        std::array<double, 120> values{};
        for (int i = 0; i < 120; ++i) values[size_t(i)] = std::log(428.0 * std::pow(2.0, (48 - i) / 12.0));
        return values;
    }();
    return logs;
}

// The note whose period is nearest on a logarithmic scale; on a tie the lower note.
int nearestNote(int period) {
    const double target = std::log(double(period));
    const std::array<double, 120>& logs = notePeriodLogs();
    int best = 0;
    double bestDistance = std::fabs(target - logs[0]);
    for (int i = 1; i < 120; ++i) {
        const double distance = std::fabs(target - logs[size_t(i)]);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best + 1;
}

constexpr int CACHED_PERIODS = 4096;

const char* const EFFECT_NAMES[FX_LAST + 1] = {
    "",                  // 0
    "Arpeggio",          // 1
    "Portamento up",     // 2
    "Portamento down",   // 3
    "Fine porta up",     // 4
    "Fine porta down",   // 5
    "Fine porta up",     // 6 extra fine
    "Fine porta down",   // 7 extra fine
    "Portamento up",     // 8 S3M
    "Portamento down",   // 9 S3M
    "Tone portamento",   // 10
    "Vibrato",           // 11
    "Fine vibrato",      // 12
    "Porta+Volslide",    // 13
    "Vibrato+Volslide",  // 14
    "Tremolo",           // 15
    "Tremor",            // 16
    "Set panning",       // 17
    "Surround",          // 18
    "Sample offset",     // 19
    "Volume slide",      // 20
    "Volume slide",      // 21 S3M
    "Porta+Volslide",    // 22 S3M
    "Vibrato+Volslide",  // 23 S3M
    "Fine volslide",     // 24
    "Fine volslide",     // 25
    "",                  // 26 position jump: song-level, not shown
    "Set volume",        // 27
    "",                  // 28 pattern break
    "",                  // 29 set speed
    "",                  // 30 set tempo
    "",                  // 31 speed or tempo
    "Glissando",         // 32
    "Vibrato wave",      // 33
    "Tremolo wave",      // 34
    "Set finetune",      // 35
    "",                  // 36 pattern loop
    "Retrig note",       // 37
    "Retrig note",       // 38 S3M
    "Note cut",          // 39
    "Note delay",        // 40
    "",                  // 41 pattern delay
    "",                  // 42 global volume
    "",                  // 43 unused
    "Portamento",        // 44 AMF
    "Fine portamento",   // 45 AMF
    "Fine portamento",   // 46 AMF extra fine
    "Volume slide",      // 47 AMF
    "Fine volslide",     // 48 AMF
    "Porta+Volslide",    // 49 AMF
    "Vibrato+Volslide",  // 50 AMF
    "Portamento up",     // 51 FAR
    "Portamento down",   // 52 FAR
    "Fine portamento",   // 53 669
    "Portamento up",     // 54 669
    "Portamento down",   // 55 669
    "Tone portamento",   // 56 669
    "Vibrato",           // 57 669
    "Tone portamento",   // 58 FAR
};

}  // namespace

Module* moduleCreate() {
    Module* module = new (std::nothrow) Module();
    if (!module) return nullptr;
    // Left, right, right, left: the Amiga's channel layout.
    for (int i = 0; i < MAX_CHANNELS; ++i) module->channelPan[i] = (i % 4 == 0 || i % 4 == 3) ? -64 : 64;
    return module;
}

void moduleFree(Module* module) {
    if (!module) return;
    for (Sample& sample : module->samples) releaseSampleData(&sample);
    for (PatternSlot& slot : module->patterns) delete[] slot.cells;
    delete module;
}

int moduleSampledChannels(const Module* module) {
    const int channels = module->channelCount < MAX_CHANNELS ? module->channelCount : MAX_CHANNELS;
    int sampled = 0;
    for (int c = 0; c < channels; ++c) sampled += module->channelKind[c] != CHANNEL_ADLIB;
    return sampled;
}

int moduleAllocPattern(Module* module, int index, int rows) {
    if (index < 0 || index >= MAX_PATTERNS || rows < 1 || rows > MAX_ROWS) return -1;
    if (module->channelCount < 1 || module->channelCount > MAX_CHANNELS) return -1;
    PatternSlot& slot = module->patterns[index];
    delete[] slot.cells;
    slot.cells = nullptr;
    slot.rows = 0;
    const int cellCount = rows * module->channelCount;
    slot.cells = new (std::nothrow) PatternCell[cellCount]();
    if (!slot.cells) return -1;
    slot.rows = rows;
    module->memoryUsed += int64_t(5) * cellCount;
    return 0;
}

int sampleSetData8(Sample* sample, const uint8_t* bytes, uint32_t count, bool unsignedSource,
                   bool deltaSource) {
    if (!allocateSampleData(sample, count, 0)) return -1;
    int16_t* out = sample->data;
    if (deltaSource) {
        uint8_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            sum = uint8_t(sum + bytes[i]);
            out[i] = int16_t(int8_t(sum) * 256);
        }
    } else if (unsignedSource) {
        for (uint32_t i = 0; i < count; ++i) out[i] = int16_t((int(bytes[i]) - 128) * 256);
    } else {
        for (uint32_t i = 0; i < count; ++i) out[i] = int16_t(int8_t(bytes[i]) * 256);
    }
    return 0;
}

int sampleSetData16(Sample* sample, const uint8_t* bytes, uint32_t frames, bool unsignedSource,
                    bool bigEndianSource) {
    if (!allocateSampleData(sample, frames, 1)) return -1;
    int16_t* out = sample->data;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t b0 = bytes[2 * size_t(i)];
        const uint8_t b1 = bytes[2 * size_t(i) + 1];
        const uint16_t word = bigEndianSource ? uint16_t(b0 << 8 | b1) : uint16_t(b1 << 8 | b0);
        out[i] = unsignedSource ? int16_t(int(word) - 32768) : int16_t(word);
    }
    return 0;
}

void sampleFinalise(Sample* sample) {
    if (sample->length > sample->dataFrames) sample->length = sample->dataFrames;
    if (!sample->data || sample->length == 0) {
        // Volume and rate stay as the header gave them.
        sample->hasData = 0;
        sample->looped = 0;
        sample->length = 0;
        return;
    }
    sample->hasData = 1;
    if (sample->looped) {
        if (sample->loopEnd > sample->length) sample->loopEnd = sample->length;
        const uint32_t loopLength = sample->loopEnd - sample->loopStart;
        if (sample->loopStart < sample->loopEnd && loopLength != 1) {
            // Data after the loop is never heard; the guard frames repeat the
            // loop's start so the mixer can read past the end unchecked.
            sample->length = sample->loopEnd;
            for (uint32_t i = 0; i < SAMPLE_GUARD_FRAMES; ++i)
                sample->data[sample->loopEnd + i] = sample->data[sample->loopStart + i % loopLength];
        } else {
            sample->looped = 0;
        }
    }
    if (!sample->looped)
        for (uint32_t i = 0; i < SAMPLE_GUARD_FRAMES; ++i) sample->data[sample->length + i] = 0;
    if (sample->volume < 0) sample->volume = 0;
    if (sample->volume > 64) sample->volume = 64;
    if (sample->baseRate == 0) sample->baseRate = 8363;
}

int periodToNote(int period) {
    if (period < 1) return 0;
    // Every cell of a pattern asks this, so the 12-bit periods that MOD-like
    // formats store are answered from a table filled once by the same rule.
    static const std::array<uint8_t, CACHED_PERIODS> cached = [] {
        std::array<uint8_t, CACHED_PERIODS> table{};
        for (int p = 1; p < CACHED_PERIODS; ++p) table[size_t(p)] = uint8_t(nearestNote(p));
        return table;
    }();
    return period < CACHED_PERIODS ? cached[size_t(period)] : nearestNote(period);
}

int finetuneToRate(int finetune) {
    return int(8363.0 * std::pow(2.0, finetune / 96.0) + 0.5);
}

void copyName(NameText& destination, const uint8_t* source, int fieldWidth) {
    char text[33];
    int n = 0;
    if (fieldWidth >= 1)
        while (n < fieldWidth && n < 32 && source[n] != 0) {
            text[n] = source[n] < 32 ? ' ' : char(source[n]);
            ++n;
        }
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
    destination.set(text);
}

const char* effectName(int code) {
    if (code < 0 || code > FX_LAST) return "";
    return EFFECT_NAMES[code];
}

}  // namespace kov
