// Shared by the output tests: a deterministic fill callback, and waiting for
// a worker thread with a deadline instead of fixed sleeps.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/files.h"
#include "../support/scratch.h"
#include "output/output.h"
#include "output/output_state.h"

namespace kov::test {

// Byte n of the stream is n mod 251: no period lines up with a frame or a
// buffer, so a lost, repeated or shifted buffer always shows.
inline std::atomic<uint64_t> patternBytes{0};
inline std::atomic<int> fillCalls{0};
inline std::atomic<int> fillBytesPerFrame{4};

// What the fixtures hand openOutput as the fill callback's user pointer, and
// the pointer the callback last received.
inline int fillUserMarker = 0;
inline std::atomic<void*> fillUserSeen{nullptr};

inline void patternFill(void* user, uint8_t* buffer, int frames) {
    fillUserSeen = user;
    const size_t bytes = size_t(frames) * size_t(fillBytesPerFrame.load());
    uint64_t next = patternBytes.fetch_add(bytes);
    for (size_t i = 0; i < bytes; ++i) buffer[i] = uint8_t((next + i) % 251);
    ++fillCalls;
}

inline std::vector<uint8_t> patternBytesFrom(uint64_t first, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t((first + i) % 251);
    return bytes;
}

inline void resetPattern(int bytesPerFrame) {
    patternBytes = 0;
    fillCalls = 0;
    fillUserSeen = nullptr;
    fillBytesPerFrame = bytesPerFrame;
}

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returns once the worker has started at least `count` more loop passes.
inline bool waitForPasses(int count) {
    const uint64_t start = outputWorkerPasses();
    return waitUntil([&] { return outputWorkerPasses() >= start + uint64_t(count); });
}

// Every output test starts and ends with the output closed and the knobs at rest.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override { outputResetForTest(); }
    void TearDown() override { outputResetForTest(); }
};

}  // namespace kov::test
