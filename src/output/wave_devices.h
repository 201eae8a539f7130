// Inside the output layer: the ALSA name of a listed device.
#pragma once

namespace kov {

// PCM name of device index (0-based); index -1 is "default". 0, or -1 when out of range.
int waveDevicePcmName(int index, char* text, int textSize);

}  // namespace kov
