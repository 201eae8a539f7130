// What the mixer asks of a channel's voice before it mixes it.
#pragma once

#include "engine/voice.h"

namespace kov {

// Whether the voice has anything to mix: it plays a sample that has data, at
// a period that gives a frequency. A voice that does not sound costs nothing.
inline bool voiceSounds(const Voice& voice) {
    return voice.playing && voice.sample && voice.sample->hasData && voice.period > 0;
}

}  // namespace kov
