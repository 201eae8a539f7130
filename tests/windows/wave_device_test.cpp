// The wave output device for real, under Wine: CTest points ALSA (which
// Wine's driver plays to) at a configuration whose default device writes
// what it receives to a file, or at one without any device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output/output.h"
#include "output/output_state.h"

namespace kov::test {
namespace {

uint32_t patternState = 0;

// A sound no device makes up: a counter in every byte.
void patternFill(void*, uint8_t* buffer, int frames) {
    for (int i = 0; i < frames * 4; ++i) {
        const uint32_t n = patternState++;
        buffer[i] = uint8_t(n * 7 + (n >> 8));
    }
}

std::vector<uint8_t> expectedPattern(size_t bytes) {
    patternState = 0;
    std::vector<uint8_t> bytesOut(bytes);
    patternFill(nullptr, bytesOut.data(), int(bytes / 4));
    return bytesOut;
}

template <typename Done>
bool waitUntil(Done done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(WaveDevice, TheDeviceHearsExactlyWhatTheFillCallbackRendered) {
    const char* capture = std::getenv("KOV_CAPTURE_FILE");
    if (!capture) GTEST_SKIP() << "run by CTest with a capturing ALSA configuration";
    std::remove(capture);
    ASSERT_GE(waveDeviceCount(), 1);
    OutputParams params;  // 44100 Hz, stereo, 16-bit, the default device
    patternState = 0;
    char message[256] = "";
    ASSERT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 0) << message;
    EXPECT_STREQ(outputDeviceName(), "Win32");
    const int framesPerBuffer = outputState().framesPerBuffer;
    EXPECT_EQ(framesPerBuffer, 918);
    // The 8 buffers go out at once; the clock moves once the driver plays them.
    ASSERT_TRUE(waitUntil([] { return outputFramesSubmitted() >= 16 * 918; }, 60));
    ASSERT_TRUE(waitUntil([] { return outputPosition() > 0; }, 30));
    EXPECT_LE(outputPosition(), outputFramesSubmitted());
    closeOutput();

    std::ifstream file(capture, std::ios::binary);
    const std::vector<uint8_t> captured((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Wine's driver fills a period it did not get in time with silence: only
    // the primed buffers at the start are sure to be whole.
    const size_t compared = size_t(4 * framesPerBuffer * 4);
    ASSERT_GE(captured.size(), compared);
    const std::vector<uint8_t> expected = expectedPattern(compared);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin()));
}

// A device that stops taking sound without refusing anything, as a sound
// server that hangs: CTest's device drains a pipe until the flag file is
// there. The driver then hands no buffer back, and after two seconds the
// device is given up for the silent device, which plays on from there.
TEST(WaveDevice, ADriverThatStopsTakingSoundIsLostAndTheSilentDeviceGoesOn) {
    const char* flag = std::getenv("KOV_STALL_FLAG");
    if (!flag) GTEST_SKIP() << "run by CTest with an ALSA configuration whose device can stall";
    std::remove(flag);
    OutputParams params;
    char message[256] = "";
    ASSERT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 0) << message;
    ASSERT_TRUE(waitUntil([] { return outputFramesSubmitted() >= 32 * 918; }, 60));
    EXPECT_EQ(outputCheckDevice(message, sizeof message), 0) << message;

    { std::ofstream(flag) << "stall\n"; }
    const auto stalled = std::chrono::steady_clock::now();
    int result = 0;
    uint64_t before = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            before = outputPosition();
            result = outputCheckDevice(message, sizeof message);
            return result != 0;
        },
        60));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stalled).count();
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(message, "device lost (no sound taken for 2 seconds), continuing without sound");
    EXPECT_GE(seconds, 2.0);
    EXPECT_STREQ(outputDeviceName(), "No sound");
    const uint64_t after = outputPosition();
    EXPECT_GE(after, before);
    const uint64_t submitted = outputFramesSubmitted();
    EXPECT_TRUE(waitUntil([&] { return outputFramesSubmitted() > submitted && outputPosition() > after; }, 10));

    // Between modules the device is tried again, but not while its driver
    // still hangs on the lost one: that would hang the program with it.
    EXPECT_EQ(outputRetryDevice(), 0);
    EXPECT_STREQ(outputDeviceName(), "No sound");

    std::remove(flag);  // the driver takes sound again and lets the lost device go
    EXPECT_TRUE(waitUntil([] { return outputRetryDevice() == 1; }, 30));
    EXPECT_STREQ(outputDeviceName(), "Win32");
    const uint64_t retried = outputFramesSubmitted();
    EXPECT_TRUE(waitUntil([&] { return outputFramesSubmitted() > retried + 16 * 918; }, 30));
    EXPECT_EQ(outputCheckDevice(message, sizeof message), 0) << message;
    closeOutput();
}

TEST(WaveDevice, WithoutAnyDeviceTheSilentDeviceRunsAndSaysWhy) {
    if (!std::getenv("KOV_NO_DEVICE")) GTEST_SKIP() << "run by CTest with an ALSA configuration without devices";
    ASSERT_EQ(waveDeviceCount(), 0);
    OutputParams params;
    char message[256] = "";
    ASSERT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 1);
    EXPECT_EQ(std::string(message).rfind("No wave output device available (error ", 0), 0u) << message;
    EXPECT_STREQ(outputDeviceName(), "No sound");
    closeOutput();
}

}  // namespace
}  // namespace kov::test
