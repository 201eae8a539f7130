// Inside the output layer: the silent device, which renders and discards the
// sound at the pace of the clock.
#pragma once

#include <cstdint>

namespace kov {

// 0 running, or -1 when its buffer or its thread cannot be had. A device that
// takes over from another starts its clock at the frame being heard and its
// count at the frames rendered, so both run on without a jump.
int silentStart(uint64_t position = 0, uint64_t framesSubmitted = 0);
void silentClose();
void silentPause(int on);
uint64_t silentPosition();
uint64_t silentFramesSubmitted();
uint64_t silentPasses();

}  // namespace kov
