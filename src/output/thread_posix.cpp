// Thread scheduling for the sound card's feeder.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>

#include "output/worker.h"

namespace kov {

void threadRaisePriority() {
    // A modest real-time priority: ahead of every ordinary thread, so a busy
    // screen cannot starve the sound, yet below the kernel's own real-time threads.
    sched_param param{};
    param.sched_priority =
        std::min(sched_get_priority_min(SCHED_FIFO) + 9, sched_get_priority_max(SCHED_FIFO));
    // Without the right to real-time scheduling this is refused; the feeder
    // then runs at normal priority.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

uint64_t systemMilliseconds() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace kov
