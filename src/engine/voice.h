// A channel's voice: the sample the mixer plays for it and where it is in it.
// The mixer owns the play state: it advances the position, raises the peak,
// ends an unlooped sample and, at the end of what plays, lets the pending
// sample take over. The engine drives a voice only through the calls below;
// it may read a voice, and a snapshot copies what it shows.
#pragma once

#include <cstdint>

#include "module/module.h"

namespace kov {

struct Voice {
    const Sample* sample;   // what plays, or played last; may be null
    const Sample* pending;  // takes over where sample's loop (or sample) ends; null = none
    uint32_t positionFrac;  // play position, 32.32 fixed point: the fraction
    uint32_t position;      // and the frame index
    int playing;
    int peak;     // loudest scaled value mixed since the peak was last cleared
    int period;   // what is heard: MIXER_CLOCK / period Hz; 0 or less is silent
    int volume;   // 0..64
    int strikes;  // counts starts: an FM voice attacks again when it changes
};

// Plays sample from frame offset (fraction 0), whether or not it was playing;
// a pending sample is forgotten. Every start counts as a strike.
void voiceStart(Voice* voice, const Sample* sample, uint32_t offset);

// Silences the voice where it is; the sample stays and a pending one is
// forgotten (nothing plays to an end any more).
void voiceStop(Voice* voice);

// The sample a silent voice holds, for a later start. A playing voice keeps
// its sample: what sounds changes only by a start, or by a pending sample at
// the end of what plays.
void voiceSetSample(Voice* voice, const Sample* sample);

// The sample that takes over when the playing one reaches the end of its loop,
// or its end when it has no loop; null cancels. The mixer then goes on from
// the new sample's loop start (carrying whatever it had already gone past the
// end), or stops the voice, on that sample, when it has no loop or no data.
// The mixer clears the pending sample when it takes over.
void voiceSetPending(Voice* voice, const Sample* sample);

// What the mixer uses from the next frame it mixes on: the period heard and
// the volume 0..64 (tremolo, tremor and, except on an FM voice, the global
// volume applied).
void voiceSetPeriod(Voice* voice, int period);
void voiceSetVolume(Voice* voice, int volume);

// The peak starts again from 0 (after a snapshot took it).
void voiceClearPeak(Voice* voice);

}  // namespace kov
