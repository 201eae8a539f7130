#include "output/worker.h"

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

}  // namespace kov
