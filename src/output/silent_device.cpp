// The silent device: a timer thread renders one to two buffers ahead of the
// clock and throws the sound away, so that playback, the screen and the keys
// behave as with a sound card. The clock is the answer to "what is heard now".
#include "output/silent_device.h"

#include <memory>
#include <new>

#include "output/output_state.h"
#include "output/worker.h"

namespace kov {

struct SilentDevice {
    OutputWorker worker;
    int sampleRate = 0;
    int framesPerBuffer = 0;
    uint64_t startPosition = 0;  // where the clock starts: the frame heard when it took over
    std::unique_ptr<uint8_t[]> scratch;
    // Milliseconds of outputTickCount; written by pauseOutput, read by the timer.
    std::atomic<uint64_t> startTick{0};
    std::atomic<uint64_t> pauseTick{0};
    std::atomic<uint64_t> pausedTicks{0};
};

namespace {

uint64_t framesAt(const SilentDevice& device, uint64_t now) {
    const uint64_t elapsed = now - device.startTick.load() - device.pausedTicks.load();
    return device.startPosition + elapsed * uint64_t(device.sampleRate) / 1000;
}

void silentRun(SilentDevice& device) {
    OutputWorker& worker = device.worker;
    const uint64_t framesPerBuffer = uint64_t(device.framesPerBuffer);
    while (!worker.stopRequested.load()) {
        ++worker.passes;
        if (worker.paused.load()) {
            workerSleep(worker, 20);
            continue;
        }
        const uint64_t target = framesAt(device, outputTickCount());
        while (worker.framesSubmitted.load() < target + framesPerBuffer) {
            if (!workerRender(worker, device.scratch.get(), device.framesPerBuffer)) break;
            worker.framesSubmitted += framesPerBuffer;
        }
        workerSleep(worker, 10);
    }
}

}  // namespace

int silentStart(uint64_t position, uint64_t framesSubmitted) {
    OutputState& state = outputState();
    auto device = std::make_shared<SilentDevice>();
    device->startPosition = position;
    device->worker.framesSubmitted = framesSubmitted;
    device->worker.fill = state.fill;
    device->worker.fillUser = state.fillUser;
    device->sampleRate = state.sampleRate;
    device->framesPerBuffer = state.framesPerBuffer;
    device->scratch.reset(new (std::nothrow)
                              uint8_t[size_t(state.framesPerBuffer) * size_t(state.bytesPerFrame)]);
    if (!device->scratch) return -1;
    device->startTick = outputTickCount();
    state.silent = device;
    state.kind = OUTPUT_SILENT;
    if (!workerStart(device, silentRun)) {
        state.silent.reset();
        state.kind = OUTPUT_CLOSED;
        return -1;
    }
    return 0;
}

void silentClose() {
    OutputState& state = outputState();
    if (!state.silent) return;
    workerStop(state.silent->worker);
    state.framesSubmitted = state.silent->worker.framesSubmitted.load();
    state.silent.reset();
}

void silentPause(int on) {
    SilentDevice& device = *outputState().silent;
    // The order matters to the timer, which reads paused first: it must never
    // see the device running with a stale pause span.
    if (on) {
        device.pauseTick = outputTickCount();
        device.worker.paused = true;
    } else {
        device.pausedTicks += outputTickCount() - device.pauseTick.load();
        device.worker.paused = false;
        workerWake(device.worker);
    }
}

uint64_t silentPosition() {
    const SilentDevice& device = *outputState().silent;
    return framesAt(device, device.worker.paused.load() ? device.pauseTick.load() : outputTickCount());
}

uint64_t silentFramesSubmitted() { return outputState().silent->worker.framesSubmitted.load(); }

uint64_t silentPasses() { return outputState().silent->worker.passes.load(); }

}  // namespace kov
