#include "output/worker.h"

#include "base/fixed_text.h"
#include "output/wave_devices.h"

#include <algorithm>
#include <chrono>

namespace kov {

bool workerSleep(OutputWorker& worker, int milliseconds) {
    std::unique_lock<std::mutex> hold(worker.wakeMutex);
    const bool wasPaused = worker.paused.load();
    worker.wake.wait_for(hold, std::chrono::milliseconds(milliseconds), [&worker, wasPaused] {
        return worker.stopRequested.load() || (wasPaused && !worker.paused.load());
    });
    return worker.stopRequested.load();
}

void workerWake(OutputWorker& worker) {
    // Taking the mutex places the notification after a sleeper's last look at
    // the flags, so it cannot be lost.
    { std::lock_guard<std::mutex> hold(worker.wakeMutex); }
    worker.wake.notify_all();
}

bool workerRender(OutputWorker& worker, uint8_t* buffer, int frames) {
    lockPlayer();
    const bool stopping = worker.stopRequested.load();
    if (!stopping) worker.fill(worker.fillUser, buffer, frames);
    unlockPlayer();
    return !stopping;
}

void workerMarkFinished(OutputWorker& worker) {
    {
        std::lock_guard<std::mutex> hold(worker.wakeMutex);
        worker.finished = true;
    }
    worker.wake.notify_all();
}

bool workerStop(OutputWorker& worker, int timeoutMs) {
    OutputState& state = outputState();
    if (timeoutMs < 0) timeoutMs = state.joinTimeoutMs;
    {
        std::lock_guard<std::mutex> hold(worker.wakeMutex);
        worker.stopRequested.exchange(true);
    }
    worker.wake.notify_all();
    bool ended;
    {
        std::unique_lock<std::mutex> hold(worker.wakeMutex);
        ended = worker.wake.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                     [&worker] { return worker.finished; });
    }
    if (state.worker.joinable()) {
        if (ended)
            state.worker.join();
        else
            state.worker.detach();
    }
    return ended;
}

namespace {

// The reason given for a device lost by the watch.
const char STALL_REASON[] = "no sound taken for 2 seconds";

}  // namespace

void stallWatchStart(StallWatch& watch, uint64_t now) {
    watch.lastProgress.store(now);
    watch.watchedSince = now;
    watch.lastWatch = now;
}

bool stallWatchLost(StallWatch& watch, uint64_t now, bool paused) {
    if (now - watch.lastWatch > WATCH_GAP_MS || paused) watch.watchedSince = now;
    watch.lastWatch = now;
    const uint64_t last = std::max(watch.lastProgress.load(), watch.watchedSince);
    return now >= last && now - last >= STALL_MS;
}

void heardClockStart(HeardClock& clock, uint64_t frame, uint64_t now) {
    heardClockNote(clock, frame, now);
    clock.lastPosition = frame;
}

uint64_t heardClockPosition(HeardClock& clock, uint64_t now, int sampleRate, uint64_t framesSubmitted) {
    const uint64_t tick = clock.tick.load();
    uint64_t position = clock.frame.load();
    if (now > tick) position += (now - tick) * uint64_t(sampleRate) / 1000;
    position = std::max(std::min(position, framesSubmitted), clock.lastPosition);
    clock.lastPosition = position;
    return position;
}

bool waveDeviceLost(int lostError, StallWatch& watch, bool paused, char* reason, int reasonSize) {
    if (lostError != 0) {
        copyText(reason, size_t(reasonSize), waveErrorReason(lostError));
        return true;
    }
    if (!stallWatchLost(watch, outputTickCount(), paused)) return false;
    copyText(reason, size_t(reasonSize), STALL_REASON);
    return true;
}

}  // namespace kov
