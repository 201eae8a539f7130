// What every module the load driver hands out promises its readers (the
// engine, the mixer, the screen). A broken promise is a loader fault even when
// no sanitizer notices it, so the fuzz programs stop on it.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "module/module.h"

namespace kov {

[[noreturn]] inline void moduleCheckFailed(const char* what) {
    std::fprintf(stderr, "loaded module breaks its model: %s\n", what);
    std::abort();
}

inline void checkCell(const PatternCell& cell) {
    if (cell.note > 120 && cell.note != NOTE_OFF) moduleCheckFailed("note byte");
    if (cell.volume > 64 && cell.volume != VOLUME_NONE) moduleCheckFailed("cell volume");
    if (cell.effect > FX_LAST || cell.effect2 > FX_LAST) moduleCheckFailed("effect code");
}

inline void checkSample(const Sample& sample) {
    if (sample.length > sample.dataFrames) moduleCheckFailed("sample length beyond its data");
    if (bool(sample.hasData) != (sample.data != nullptr && sample.length > 0)) moduleCheckFailed("hasData");
    // Finalisation clamps the volume of a sample that can sound; one without
    // data keeps what its header said.
    if (sample.hasData && (sample.volume < 0 || sample.volume > 64)) moduleCheckFailed("sample volume");
    if (sample.looped) {
        // Finalisation cuts a looped sample at its loop end.
        if (sample.loopStart >= sample.loopEnd || sample.loopEnd != sample.length ||
            sample.loopEnd - sample.loopStart == 1)
            moduleCheckFailed("sample loop");
    }
}

inline void checkLoadedModule(const Module& module) {
    if (module.channelCount < 1 || module.channelCount > MAX_CHANNELS) moduleCheckFailed("channel count");
    if (module.orderCount < 1 || module.orderCount > MAX_ORDERS) moduleCheckFailed("order count");
    if (module.patternCount < 0 || module.patternCount > MAX_PATTERNS) moduleCheckFailed("pattern count");
    if (module.sampleCount < 0 || module.sampleCount > MAX_SAMPLES) moduleCheckFailed("sample count");
    if (module.globalVolume < 0 || module.globalVolume > 64) moduleCheckFailed("global volume");
    if (module.memoryUsed < 0) moduleCheckFailed("memory figure");
    for (int c = 0; c < MAX_CHANNELS; ++c)
        if (module.channelPan[c] < -64 || module.channelPan[c] > 64) moduleCheckFailed("channel pan");
    for (const PatternSlot& slot : module.patterns) {
        if (slot.rows < 0 || slot.rows > MAX_ROWS || (slot.rows == 0) != (slot.cells == nullptr))
            moduleCheckFailed("pattern slot");
        for (int i = 0; i < slot.rows * module.channelCount; ++i) checkCell(slot.cells[i]);
    }
    for (int i = 1; i <= module.sampleCount; ++i) checkSample(module.samples[i]);
    if (module.samples[0].data != nullptr) moduleCheckFailed("sample slot 0 filled");
    for (int i = module.sampleCount + 1; i <= MAX_SAMPLES; ++i)
        if (module.samples[i].data != nullptr) moduleCheckFailed("data beyond the sample count");
}

}  // namespace kov
