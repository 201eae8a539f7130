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

// Tells a sound device that has stopped taking sound from one that is only
// slow or held: the feeder notes each time the device took sound (or was not
// expected to), and the main thread, looking now and then, calls the device
// lost after STALL_MS without any. A main thread that did not look for
// longer than WATCH_GAP_MS was itself stopped (Ctrl+Z, SIGSTOP, a machine
// asleep), and so was the feeder: the device then gets its full time again.
struct StallWatch {
    std::atomic<uint64_t> lastProgress{0};  // written by the feeder
    uint64_t watchedSince = 0;              // main thread only
    uint64_t lastWatch = 0;                 // main thread only
};

constexpr uint64_t STALL_MS = 2000;
constexpr uint64_t WATCH_GAP_MS = 500;

// At open and after a resume: the device's time counts from now.
void stallWatchStart(StallWatch& watch, uint64_t now);
// Feeder: the device took sound now, or was held on purpose.
inline void stallWatchProgress(StallWatch& watch, uint64_t now) { watch.lastProgress.store(now); }
// Main thread: whether the device has taken nothing for STALL_MS of the time
// the program ran. While paused it is never lost.
bool stallWatchLost(StallWatch& watch, uint64_t now, bool paused);
// Main thread: whether a device is lost, by the error that ended its feeder
// (nonzero) or by the watch, with the reason for the log.
bool waveDeviceLost(int lostError, StallWatch& watch, bool paused, char* reason, int reasonSize);

// Where the listener is. Only the feeder asks the device, so a device that
// hangs in a call never hangs the screen: it notes the frame the device said
// it was playing and when, and the main thread goes on from there by the
// clock, never past what reached the device and never back.
struct HeardClock {
    std::atomic<uint64_t> frame{0};  // written by the feeder, and by a resume
    std::atomic<uint64_t> tick{0};
    uint64_t lastPosition = 0;  // main thread only
};

void heardClockStart(HeardClock& clock, uint64_t frame, uint64_t now);
// Feeder (or a resume): the device is playing frame now.
inline void heardClockNote(HeardClock& clock, uint64_t frame, uint64_t now) {
    clock.frame.store(frame);
    clock.tick.store(now);
}
// Main thread: the frame being heard now.
uint64_t heardClockPosition(HeardClock& clock, uint64_t now, int sampleRate, uint64_t framesSubmitted);

// Asks for real-time scheduling for the calling thread; silently skipped when refused.
void threadRaisePriority();

// Milliseconds of the system's monotonic clock (Windows: the tick count).
uint64_t systemMilliseconds();

}  // namespace kov
