// The silent device on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "output/output.h"
#include "output/output_state.h"
#include "output_test_support.h"

namespace kov::test {
namespace {

std::atomic<uint64_t> fakeNow{0};
uint64_t fakeTicks() { return fakeNow.load(); }

constexpr uint64_t FRAMES_PER_BUFFER = 918;  // 44100 Hz stereo 16-bit, automatic size

class SilentDevice : public OutputTest {
protected:
    char message[256] = "";

    void SetUp() override {
        OutputTest::SetUp();
        fakeNow = 1000;
        outputSetTickSourceForTest(fakeTicks);
        resetPattern(4);
    }

    // A device number past the end of the list cannot be opened, so the silent device runs.
    int open(FillCallback fill = patternFill) {
        OutputParams params;
        params.deviceNumber = 1000000;
        return openOutput(params, fill, &fillUserMarker, message, sizeof message);
    }

    // The timer keeps one to two buffers ahead of the clock.
    void expectCaughtUpWith(uint64_t position) {
        ASSERT_TRUE(waitUntil([&] { return outputFramesSubmitted() >= position + FRAMES_PER_BUFFER; }));
        ASSERT_TRUE(waitForPasses(2));
        EXPECT_LT(outputFramesSubmitted(), position + 2 * FRAMES_PER_BUFFER);
    }
};

// The system's number for a device that is not there: ENODEV from ALSA,
// MMSYSERR_BADDEVICEID from the wave functions.
#ifdef _WIN32
constexpr const char* NO_SUCH_DEVICE_MESSAGE = "No wave output device available (error 2: ";
#else
constexpr const char* NO_SUCH_DEVICE_MESSAGE = "No wave output device available (error 19: ";
#endif

TEST_F(SilentDevice, RunsWhenNoDeviceOpensAndSaysWhy) {
    ASSERT_EQ(open(), 1);
    // The reason in words follows the number; the ALSA tests check its text.
    EXPECT_EQ(std::string(message).rfind(NO_SUCH_DEVICE_MESSAGE, 0), 0u) << message;
    EXPECT_STREQ(outputDeviceName(), "No sound");
}

TEST_F(SilentDevice, PositionFollowsTheClockAndRenderingStaysAhead) {
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(outputPosition(), 0u);
    expectCaughtUpWith(0);
    fakeNow = 1500;
    EXPECT_EQ(outputPosition(), 22050u);
    expectCaughtUpWith(22050);
    fakeNow = 3000;
    EXPECT_EQ(outputPosition(), 88200u);
    expectCaughtUpWith(88200);
    EXPECT_EQ(uint64_t(fillCalls.load()) * FRAMES_PER_BUFFER, outputFramesSubmitted());
    EXPECT_EQ(fillUserSeen.load(), &fillUserMarker);  // handed through to the worker thread
}

TEST_F(SilentDevice, PauseHoldsTheClockAndTheRendering) {
    ASSERT_EQ(open(), 1);
    fakeNow = 2000;
    expectCaughtUpWith(44100);
    pauseOutput(1);
    const uint64_t rendered = outputFramesSubmitted();
    fakeNow = 7000;  // five seconds paused
    ASSERT_TRUE(waitForPasses(3));
    EXPECT_EQ(outputPosition(), 44100u);
    EXPECT_EQ(outputFramesSubmitted(), rendered);

    pauseOutput(0);
    EXPECT_EQ(outputPosition(), 44100u);
    fakeNow = 8000;
    EXPECT_EQ(outputPosition(), 88200u);
    expectCaughtUpWith(88200);
}

TEST_F(SilentDevice, SecondPauseChangesNothingAndOneResumeResumes) {
    ASSERT_EQ(open(), 1);
    fakeNow = 2000;
    pauseOutput(1);
    fakeNow = 3000;
    pauseOutput(1);  // must not restart the pause at 3000
    fakeNow = 4000;
    pauseOutput(0);
    EXPECT_EQ(outputPosition(), 44100u);
    fakeNow = 5000;
    EXPECT_EQ(outputPosition(), 88200u);
    expectCaughtUpWith(88200);
}

TEST_F(SilentDevice, CloseWhilePausedEndsTheTimer) {
    ASSERT_EQ(open(), 1);
    expectCaughtUpWith(0);
    pauseOutput(1);
    ASSERT_TRUE(waitForPasses(2));
    const int calls = fillCalls.load();
    EXPECT_EQ(closeOutput(), 0);
    EXPECT_EQ(outputWorkersRunning(), 0);
    EXPECT_STREQ(outputDeviceName(), "");
    EXPECT_EQ(fillCalls.load(), calls);
    // A later open starts a fresh clock.
    fakeNow = 5000;
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(outputPosition(), 0u);
}

// A fill callback that can be made to hang, as a stuck renderer would.
std::mutex gateMutex;
std::condition_variable gateChanged;
bool gateClosed = false;
bool fillWaiting = false;

void gatedFill(void* user, uint8_t* buffer, int frames) {
    std::unique_lock<std::mutex> hold(gateMutex);
    if (gateClosed) {
        fillWaiting = true;
        gateChanged.notify_all();
        gateChanged.wait(hold, [] { return !gateClosed; });
    }
    hold.unlock();
    patternFill(user, buffer, frames);
}

TEST_F(SilentDevice, WorkerThatOutlivesCloseKeepsItsBufferAndNeverRendersAgain) {
    outputSetJoinTimeoutForTest(20);
    ASSERT_EQ(open(gatedFill), 1);
    expectCaughtUpWith(0);
    {
        std::lock_guard<std::mutex> hold(gateMutex);
        gateClosed = true;
        fillWaiting = false;
    }
    fakeNow = 2000;
    {
        std::unique_lock<std::mutex> hold(gateMutex);
        ASSERT_TRUE(gateChanged.wait_for(hold, std::chrono::seconds(10), [] { return fillWaiting; }));
    }
    EXPECT_EQ(closeOutput(), 0);  // gives up waiting after 20 ms
    EXPECT_STREQ(outputDeviceName(), "");
    EXPECT_EQ(outputWorkersRunning(), 1);
    const int calls = fillCalls.load();
    {
        std::lock_guard<std::mutex> hold(gateMutex);
        gateClosed = false;
    }
    gateChanged.notify_all();
    // The hung call finishes into the device's buffer, which must still be
    // there; then the thread sees the stop and ends without another call.
    ASSERT_TRUE(waitUntil([] { return outputWorkersRunning() == 0; }));
    EXPECT_EQ(fillCalls.load(), calls + 1);
}

}  // namespace
}  // namespace kov::test
