// The output layer's own rules: buffer sizes, names, the player lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "output/output.h"
#include "output/output_state.h"
#include "output_test_support.h"

namespace kov::test {
namespace {

struct BufferCase {
    int sampleRate, channels, bits, bufferBytes;
    int framesPerBuffer;
};

void PrintTo(const BufferCase& c, std::ostream* os) {
    *os << c.sampleRate << "Hz_" << c.channels << "ch_" << c.bits << "bit_" << c.bufferBytes << "bytes";
}

class BufferSize : public ::testing::TestWithParam<BufferCase> {};

TEST_P(BufferSize, FramesPerBufferFollowTheSizeRules) {
    const BufferCase& c = GetParam();
    EXPECT_EQ(outputFramesPerBuffer(c.sampleRate, c.channels, c.bits, c.bufferBytes), c.framesPerBuffer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferSize,
    ::testing::Values(BufferCase{44100, 2, 16, 0, 918},        // a sixth of a second: 29400 bytes
                      BufferCase{8000, 1, 8, 0, 256},          // raised to 2048 bytes
                      BufferCase{44100, 2, 16, 1000000, 11025},  // lowered to two seconds
                      BufferCase{44100, 2, 16, -5, 918},       // negative means automatic
                      BufferCase{22050, 2, 16, 40000, 1250}));  // taken as asked

using OutputLayer = OutputTest;

TEST_F(OutputLayer, OpenUsesTheBufferRuleAndNamesTheOutput) {
    ScratchDir dir;
    const std::string path = dir / "out.wav";
    EXPECT_STREQ(outputDeviceName(), "");
    OutputParams params;
    params.wavPath = path.c_str();
    char message[256] = "";
    ASSERT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 0);
    EXPECT_STREQ(outputDeviceName(), "WAV file");
    EXPECT_EQ(outputState().framesPerBuffer, 918);
    EXPECT_EQ(closeOutput(), 0);
    EXPECT_STREQ(outputDeviceName(), "");
}

TEST_F(OutputLayer, OpeningAgainClosesWhatWasOpen) {
    ScratchDir dir;
    const std::string first = dir / "first.wav";
    const std::string second = dir / "second.wav";
    resetPattern(4);
    OutputParams params;
    params.wavPath = first.c_str();
    char message[256] = "";
    ASSERT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 0);
    ASSERT_EQ(beginWavFile(first.c_str(), message, sizeof message), 0);
    ASSERT_EQ(renderToWavFile(10), 0);
    params.wavPath = second.c_str();
    ASSERT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 0);
    // The first file was finished with its final sizes.
    const std::vector<uint8_t> bytes = readBytes(first);
    ASSERT_EQ(bytes.size(), 84u);
    EXPECT_EQ(le32(bytes, 40), 40u);
    EXPECT_EQ(outputPosition(), 0u);
}

TEST_F(OutputLayer, PlayerLockWorksBeforeTheFirstOpen) {
    lockPlayer();  // must not block
    std::atomic<bool> otherHadIt{false};
    std::thread other([&] {
        lockPlayer();
        otherHadIt = true;
        unlockPlayer();
    });
    // The lock is real even before an output is open: the other thread waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherHadIt.load());
    unlockPlayer();
    other.join();
    EXPECT_TRUE(otherHadIt.load());
}

}  // namespace
}  // namespace kov::test
