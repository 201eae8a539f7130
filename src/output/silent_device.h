// Inside the output layer: the silent device, which renders and discards the
// sound at the pace of the clock.
#pragma once

#include <cstdint>

namespace kov {

// 0 running, or -1 when its buffer or its thread cannot be had.
int silentStart();
void silentClose();
void silentPause(int on);
uint64_t silentPosition();
uint64_t silentFramesSubmitted();
uint64_t silentPasses();

}  // namespace kov
