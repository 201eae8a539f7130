// What the program asks of the processor for work shared between threads:
// how many cores there are, and a wait on a counter that another thread
// raises, cheap enough to run once per tick of a render.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kov {

// The cores this process may run on, at least 1 (the standard library's
// count, which is 0 when the system does not say).
inline int processorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? int(count) : 1;
}

// Tells the processor that this thread is spinning, so that the core's other
// hardware thread runs on and the loop does not flood the memory system.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Iterations a waiter spins before it sleeps: a few microseconds, about what a
// share of one tick's mixing takes, and far less than a sleep and wake-up
// through the kernel costs. When the other side is slower (or the core is
// taken by another process) the waiter sleeps and costs nothing.
constexpr int SPIN_ROUNDS = 4000;

// Waits until counter no longer holds seen and returns what it holds then.
// The load is an acquire: what the raising thread wrote before its release
// increment is visible afterwards. Takes no lock of its own (the sleep is
// the atomic's own wait, a futex on Linux).
inline uint32_t waitForChange(const std::atomic<uint32_t>& counter, uint32_t seen) {
    for (int i = 0; i < SPIN_ROUNDS; ++i) {
        const uint32_t value = counter.load(std::memory_order_acquire);
        if (value != seen) return value;
        cpuRelax();
    }
    uint32_t value;
#ifdef _WIN32
    // The Windows runtime's atomic wait lost wake-ups here (a render with two
    // threads hung with both asleep), so a waiter there gives its time slice
    // away instead: it never sleeps past a change, at the cost of a busy core
    // while a render waits for its threads.
    while ((value = counter.load(std::memory_order_acquire)) == seen) std::this_thread::yield();
#else
    while ((value = counter.load(std::memory_order_acquire)) == seen) counter.wait(seen, std::memory_order_acquire);
#endif
    return value;
}

}  // namespace kov
