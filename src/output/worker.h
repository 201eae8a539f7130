// Inside the output layer: what a device's worker thread (the sound card's
// feeder or the silent device's timer) shares with closeOutput and pauseOutput.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "output/output.h"
#include "output/output_state.h"

namespace kov {

struct OutputWorker {
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> paused{false};  // changed by pauseOutput, then workerWake
    std::atomic<uint64_t> framesSubmitted{0};
    std::atomic<uint64_t> passes{0};
    // Copied at open, so a thread that outlives its close never reads the
    // callback of a later open.
    FillCallback fill = nullptr;
    void* fillUser = nullptr;

    // Only for waking the worker from its sleeps; never held while rendering
    // and never together with the player lock.
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool finished = false;  // under wakeMutex
};

// Sleeps up to milliseconds; a stop request, or a resume when the worker went
// to sleep paused, ends the sleep at once. Returns stopRequested.
bool workerSleep(OutputWorker& worker, int milliseconds);
void workerWake(OutputWorker& worker);
// Renders frames into buffer under the player lock, unless a stop has been
// requested: once closeOutput asked, the callback is never called again.
bool workerRender(OutputWorker& worker, uint8_t* buffer, int frames);
void workerMarkFinished(OutputWorker& worker);

// Starts run(device) on state.worker. The thread holds its own reference to
// the device. False when no thread could be created.
template <typename Device>
bool workerStart(std::shared_ptr<Device> device, void (*run)(Device&)) {
    outputWorkerStarted();
    try {
        outputState().worker = std::thread([device = std::move(device), run]() mutable {
            run(*device);
            workerMarkFinished(device->worker);
            device.reset();
            outputWorkerEnded();
        });
    } catch (const std::system_error&) {
        outputWorkerEnded();
        return false;
    }
    return true;
}

// Asks the worker to stop and waits for it, at most the join time-out. A
// worker that does not end in time is let go: it keeps its device and
// releases it when it ends. Returns whether the worker ended. A negative
// timeout is the layer's join time-out.
bool workerStop(OutputWorker& worker, int timeoutMs = -1);

// Asks for real-time scheduling for the calling thread; silently skipped when refused.
void threadRaisePriority();

// Milliseconds of the system's monotonic clock (Windows: the tick count).
uint64_t systemMilliseconds();

}  // namespace kov
