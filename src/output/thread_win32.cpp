// Thread priority and the clock on Windows.
#include <windows.h>

#include "output/worker.h"

namespace kov {

void threadRaisePriority() {
    // The feeder must refill a returned buffer before the driver runs dry,
    // whatever the screen is doing.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

uint64_t systemMilliseconds() { return GetTickCount64(); }

}  // namespace kov
