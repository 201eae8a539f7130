// Inside the output layer: the sound card output (ALSA on Linux, the
// multimedia wave functions on Windows).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov {

// What outputDeviceName() says while the sound card output is open.
extern const char WAVE_DEVICE_NAME[];

// Opens device deviceNumber (0 or less: the system default, n: device n - 1 of
// the list) for the open format and starts its feeder thread. 0 = playing;
// above 0 = the device could not be opened, the value is the system's error
// number; -1 = "Not enough memory" in errorText, nothing open. A device
// that takes over from another starts at the frame being heard and the
// frames rendered so far, so the position and the count run on.
int waveOpen(int deviceNumber, char* errorText, int errorTextSize, uint64_t position = 0,
             uint64_t framesSubmitted = 0);
void waveClose();
// At the natural end of the run: stops rendering and lets the device play
// what it was given, waiting at most the length of its buffers and
// WAVE_DRAIN_MARGIN_MS more. Then waveClose.
void waveDrain();
constexpr int WAVE_DRAIN_MARGIN_MS = 250;
// The reason for an error number of waveOpen, in words.
const char* waveErrorReason(int error);
// Whether the open device is gone: an error no recovery mends, or no sound
// taken for about two seconds while it should have been. reason says which.
bool waveLost(char* reason, int reasonSize);
// Stops using a lost device without waiting long for its feeder; says where
// it was: the frame being heard and the frames rendered.
void waveAbandon(uint64_t* position, uint64_t* framesRendered);
void wavePause(int on);
uint64_t wavePosition();
uint64_t waveFramesSubmitted();
uint64_t wavePasses();

// --- ALSA (wave_alsa.cpp, wave_hints.cpp) ---

// The PCM that device 0, the system default, opens.
constexpr const char WAVE_DEFAULT_PCM[] = "default";

// One PCM as the sound system lists it; a missing field is null.
struct WaveHint {
    const char* name;
    const char* description;
    const char* ioid;  // "Output", "Input", or null for both directions
};
// A PCM that plays sound and that a user would pick: it gets a number for -c.
bool waveHintIsDevice(const WaveHint& hint);
// A multi-line description on one line: its lines, trimmed, joined by ", ".
void waveHintDescription(const char* description, char* text, size_t textSize);

// PCM name of device index (0-based); index -1 is "default". 0, or -1 when out of range.
int waveDevicePcmName(int index, char* text, int textSize);

// The frame being heard: frames submitted minus the device's delay, or, when
// the delay is unknown, minus the 8 buffers of the ring (0 when fewer were
// submitted). Never less than lastPosition.
uint64_t waveHeardPosition(uint64_t submitted, bool delayKnown, int64_t delay, int framesPerBuffer,
                           uint64_t lastPosition);

// --- Windows (wave_winmm.cpp) ---

// The driver's 32-bit sample counter extended to 64 bits: a counter that
// falls back by more than 2^31 has wrapped, and wrapBase grows by 2^32; a
// smaller step back is only a late answer.
uint64_t waveExtendSampleCount(uint32_t count, uint32_t* lastCount, uint64_t* wrapBase);

}  // namespace kov
