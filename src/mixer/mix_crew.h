// Inside the mixer: the threads that share the channels of each chunk of a
// render with the thread that called mixerRender.
//
// Every channel's voice is its own: mixing one reads the Mixer's settings and
// writes only that channel's voice, so channels can be mixed on different
// threads at once. Each thread adds its channels into a buffer of its own; the
// rendering thread then adds the buffers to its own in a fixed order. The mix
// is made of 32-bit integer sums that never come near overflow, so the total is
// the same whichever thread mixed a channel and however many threads there
// are: the output does not depend on the thread count.
#pragma once

#include <cstdint>

#include "mixer/mix_loops.h"

namespace kov {

struct Channel;
struct Mixer;
struct MixCrew;

// Mixes frames of one channel's sounding voice into mix at step (mixer.cpp).
void mixChannel(const Mixer* mixer, uint64_t step, Channel* channel, int32_t* mix, int frames, MixLoop loop);

// Starts threads - 1 threads, each with its own mix buffer of frames x 2
// values; the caller's thread is the crew's first member. A chunk is shared
// when it holds at least shareFrom channel frames; smaller ones the caller
// mixes alone. Null when threads is below 2 or a thread or a buffer cannot be
// had (nothing is left running).
MixCrew* mixCrewCreate(int threads, int frames, int shareFrom);
// Stops and joins the threads and frees the buffers; null is harmless.
void mixCrewFree(MixCrew* crew);
int mixCrewThreads(const MixCrew* crew);
// Chunks handed to the crew so far (small ones are mixed by the caller alone).
uint64_t mixCrewSharedRounds(const MixCrew* crew);

// Adds frames of the channels mixer->sounding[0, count) into mix
// (outputChannels values a frame) at their steps in mixer->steps, as calling
// mixChannel for each of them in turn would. Allocates nothing and takes no
// lock: the hand-off is three atomics (see mix_crew.cpp).
void mixCrewMix(MixCrew* crew, const Mixer* mixer, Channel* channels, int count, int32_t* mix, int frames,
                int outputChannels, MixLoop loop);

}  // namespace kov
