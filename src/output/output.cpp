// The output layer: which output is open, the player lock and the clock.
#include "output/output.h"

#include <algorithm>
#include <mutex>

#include "base/fixed_text.h"
#include "output/output_state.h"
#include "output/silent_device.h"
#include "output/wav_file.h"
#include "output/wave_devices.h"
#include "output/worker.h"

namespace kov {

namespace {

// The player lock. Every fill call runs inside it; the main thread takes it to
// attach or detach a Player, for key actions on it and to copy display data
// out. Every hold is short: the feeder holds it only while it renders one
// buffer, never while it waits for the device or writes to it; nothing is
// drawn, waited for or loaded while it is held, and no thread takes it twice.
std::mutex playerLock;

std::atomic<int> workersRunning{0};

OutputState state;

}  // namespace

OutputState& outputState() { return state; }

uint64_t outputTickCount() {
    const TickSource source = state.tickSource.load();
    return source ? source() : systemMilliseconds();
}

int outputFramesPerBuffer(int sampleRate, int channels, int bits, int bufferBytes) {
    const int bytesPerFrame = channels * bits / 8;
    const int bytesPerSecond = sampleRate * bytesPerFrame;
    int total = bufferBytes > 0 ? bufferBytes : bytesPerSecond / 6;
    total = std::max(total, 2048 * bytesPerFrame);
    total = std::min(total, 2 * bytesPerSecond);
    return total / 8 / bytesPerFrame;
}

int openOutput(const OutputParams& params, FillCallback fill, void* fillUser, char* errorText,
               int errorTextSize) {
    if (state.kind != OUTPUT_CLOSED) closeOutput();
    state.fill = fill;
    state.fillUser = fillUser;
    state.sampleRate = params.sampleRate;
    state.channels = params.channels;
    state.bits = params.bits;
    state.bytesPerFrame = params.channels * params.bits / 8;
    state.framesPerBuffer =
        outputFramesPerBuffer(params.sampleRate, params.channels, params.bits, params.bufferBytes);
    state.framesSubmitted = 0;
    state.paused = 0;
    state.deviceNumber = params.deviceNumber;
    state.deviceLost = false;

    if (params.wavPath && params.wavPath[0]) return wavOpen();

    const int error = waveOpen(params.deviceNumber, errorText, errorTextSize);
    if (error == 0) return 0;
    if (error < 0) return -1;
    if (errorText && errorTextSize > 0)
        formatText(errorText, size_t(errorTextSize), "No wave output device available (error %u: %s)",
                   unsigned(error), waveErrorReason(error));
    return silentStart() == 0 ? 1 : -1;
}

int closeOutput() {
    int result = 0;
    switch (state.kind) {
    case OUTPUT_WAV_FILE: result = wavClose(); break;
    case OUTPUT_SILENT: silentClose(); break;
    case OUTPUT_WAVE: waveClose(); break;
    default: break;
    }
    state.kind = OUTPUT_CLOSED;
    state.paused = 0;
    return result;
}

int closeOutputWhenPlayed() {
    if (state.kind == OUTPUT_WAVE && !state.paused) waveDrain();
    return closeOutput();
}

int outputCheckDevice(char* errorText, int errorTextSize) {
    if (state.kind != OUTPUT_WAVE) return 0;
    char reason[128];
    if (!waveLost(reason, sizeof reason)) return 0;
    uint64_t position = 0, rendered = 0;
    waveAbandon(&position, &rendered);
    state.kind = OUTPUT_CLOSED;
    state.deviceLost = true;
    if (errorText && errorTextSize > 0)
        formatText(errorText, size_t(errorTextSize), "device lost (%s), continuing without sound", reason);
    if (silentStart(position, rendered) != 0) return -1;
    if (state.paused) silentPause(1);
    return 1;
}

int outputRetryDevice() {
    if (state.kind != OUTPUT_SILENT || !state.deviceLost || state.paused) return 0;
    const uint64_t position = silentPosition();
    silentClose();
    const uint64_t submitted = state.framesSubmitted;
    char ignored[256];
    if (waveOpen(state.deviceNumber, ignored, sizeof ignored, position, submitted) == 0) {
        state.deviceLost = false;
        return 1;
    }
    state.kind = OUTPUT_CLOSED;
    return silentStart(position, submitted) == 0 ? 0 : -1;
}

void pauseOutput(int on) {
    on = on ? 1 : 0;
    if (on == state.paused) return;
    state.paused = on;
    if (state.kind == OUTPUT_SILENT) silentPause(on);
    if (state.kind == OUTPUT_WAVE) wavePause(on);
}

uint64_t outputPosition() {
    switch (state.kind) {
    case OUTPUT_SILENT: return silentPosition();
    case OUTPUT_WAVE: return wavePosition();
    default: return state.framesSubmitted;
    }
}

const char* outputDeviceName() {
    switch (state.kind) {
    case OUTPUT_WAVE: return WAVE_DEVICE_NAME;
    case OUTPUT_WAV_FILE: return "WAV file";
    case OUTPUT_SILENT: return "No sound";
    default: return "";
    }
}

// A plain mutex needs no creation, so the lock is real from the start and
// taking it before the first openOutput is harmless.
void lockPlayer() { playerLock.lock(); }
void unlockPlayer() { playerLock.unlock(); }

uint64_t outputFramesSubmitted() {
    switch (state.kind) {
    case OUTPUT_SILENT: return silentFramesSubmitted();
    case OUTPUT_WAVE: return waveFramesSubmitted();
    default: return state.framesSubmitted;
    }
}

uint64_t outputWorkerPasses() {
    switch (state.kind) {
    case OUTPUT_SILENT: return silentPasses();
    case OUTPUT_WAVE: return wavePasses();
    default: return 0;
    }
}

int outputWorkersRunning() { return workersRunning.load(); }
void outputWorkerStarted() { ++workersRunning; }
void outputWorkerEnded() { --workersRunning; }

void outputSetTickSourceForTest(TickSource source) { state.tickSource.store(source); }
void outputSetWavLimitForTest(uint64_t dataBytes) { state.wavLimitOverride = dataBytes; }
void outputSetJoinTimeoutForTest(int milliseconds) { state.joinTimeoutMs = milliseconds; }
void outputSetRaisePriorityForTest(bool raise) { state.raisePriority = raise; }

void outputResetForTest() {
    closeOutput();
    state.sampleRate = state.channels = state.bits = 0;
    state.bytesPerFrame = state.framesPerBuffer = 0;
    state.framesSubmitted = 0;
    state.fill = nullptr;
    state.fillUser = nullptr;
    state.wav = WavFileState{};
    state.tickSource.store(nullptr);
    state.wavLimitOverride = 0;
    state.joinTimeoutMs = 2000;
    state.raisePriority = true;
}

}  // namespace kov
