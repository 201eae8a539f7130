// The WAV file output: header, chunking, writing in blocks, and what happens
// when the disk is full or the 32-bit size fields run out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "output/output.h"
#include "output/output_state.h"
#include "output/wav_file.h"
#include "output_test_support.h"

namespace kov::test {
namespace {

std::vector<int> chunkFrames;

// Frames of one write block at 16-bit stereo.
constexpr int BLOCK_FRAMES = int(WAV_BLOCK_BYTES / 4);

void recordingFill(void* user, uint8_t* buffer, int frames) {
    chunkFrames.push_back(frames);
    patternFill(user, buffer, frames);
}

class WavFile : public OutputTest {
protected:
    ScratchDir dir;
    std::string path = (dir / "out.wav");
    char message[256] = "";

    int open(int sampleRate, int channels, int bits, const char* file = nullptr) {
        resetPattern(channels * bits / 8);
        chunkFrames.clear();
        OutputParams params;
        params.sampleRate = sampleRate;
        params.channels = channels;
        params.bits = bits;
        params.wavPath = file ? file : path.c_str();
        const int result = openOutput(params, recordingFill, &fillUserMarker, message, sizeof message);
        return result != 0 ? result : beginWavFile(params.wavPath, message, sizeof message);
    }

    // The names in the directory, which the file being written is one of.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            found.push_back(entry.path().filename().string());
        return found;
    }
};

struct HeaderCase {
    int sampleRate, channels, bits, frames;
    uint32_t bytesPerSecond, bytesPerFrame;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.sampleRate << "Hz_" << c.channels << "ch_" << c.bits << "bit_" << c.frames << "frames";
}

class WavHeader : public WavFile, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(WavHeader, HeaderDescribesTheFormatAndTheFinalSizes) {
    const HeaderCase& c = GetParam();
    ASSERT_EQ(open(c.sampleRate, c.channels, c.bits), 0);
    // Until the close the file is written beside its target, and its sizes read 0.
    const std::vector<std::string> writing = names();
    ASSERT_EQ(writing.size(), 1u);
    // A short name of its own, so that a target of the longest name allowed has one too.
    EXPECT_EQ(writing[0].rfind(".kov-", 0), 0u) << writing[0];
    EXPECT_EQ(writing[0].size(), 11u) << writing[0];
    std::vector<uint8_t> bytes = readBytes(dir / writing[0]);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(le32(bytes, 4), 36u);
    EXPECT_EQ(le32(bytes, 40), 0u);

    ASSERT_EQ(renderToWavFile(c.frames), 0);
    ASSERT_EQ(closeOutput(), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"out.wav"});
    bytes = readBytes(path);
    const uint32_t dataBytes = uint32_t(c.frames) * c.bytesPerFrame;
    ASSERT_EQ(bytes.size(), 44u + dataBytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), dataBytes + 36);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1u);
    EXPECT_EQ(le16(bytes, 22), uint32_t(c.channels));
    EXPECT_EQ(le32(bytes, 24), uint32_t(c.sampleRate));
    EXPECT_EQ(le32(bytes, 28), c.bytesPerSecond);
    EXPECT_EQ(le16(bytes, 32), c.bytesPerFrame);
    EXPECT_EQ(le16(bytes, 34), uint32_t(c.bits));
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(le32(bytes, 40), dataBytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), patternBytesFrom(0, dataBytes));
    EXPECT_EQ(outputPosition(), uint64_t(c.frames));
}

INSTANTIATE_TEST_SUITE_P(Cases, WavHeader,
                         ::testing::Values(HeaderCase{22050, 1, 8, 100, 22050, 1},
                                           HeaderCase{44100, 2, 16, 1000, 176400, 4}));

struct ChunkCase {
    int channels, bits;
    std::vector<int> chunks;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.channels << "ch_" << c.bits << "bit"; }

class WavChunks : public WavFile, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(WavChunks, RendersInChunksOfSixteenKilobytes) {
    const ChunkCase& c = GetParam();
    ASSERT_EQ(open(44100, c.channels, c.bits), 0);
    ASSERT_EQ(renderToWavFile(10000), 0);
    EXPECT_EQ(chunkFrames, c.chunks);
    EXPECT_EQ(outputPosition(), 10000u);
    EXPECT_EQ(fillUserSeen.load(), &fillUserMarker);
}

INSTANTIATE_TEST_SUITE_P(Cases, WavChunks,
                         ::testing::Values(ChunkCase{2, 16, {4096, 4096, 1808}},
                                           ChunkCase{1, 16, {8192, 1808}},
                                           ChunkCase{1, 8, {10000}}));

TEST_F(WavFile, FramesReachTheFileABlockAtATime) {
    ASSERT_EQ(open(44100, 2, 16), 0);
    // Until the end the file is written beside its target.
    ASSERT_EQ(names().size(), 1u);
    const std::string writing = dir / names()[0];
    ASSERT_EQ(renderToWavFile(BLOCK_FRAMES - 1), 0);
    EXPECT_EQ(readBytes(writing).size(), 44u);
    ASSERT_EQ(renderToWavFile(1), 0);
    EXPECT_EQ(readBytes(writing).size(), 44u + WAV_BLOCK_BYTES);
    ASSERT_EQ(renderToWavFile(1000), 0);
    EXPECT_EQ(outputPosition(), uint64_t(BLOCK_FRAMES + 1000));
    // The close writes the frames still held back before the final header.
    ASSERT_EQ(closeOutput(), 0);
    const std::vector<uint8_t> bytes = readBytes(path);
    const uint32_t dataBytes = WAV_BLOCK_BYTES + 4000;
    ASSERT_EQ(bytes.size(), 44u + dataBytes);
    EXPECT_EQ(le32(bytes, 40), dataBytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), patternBytesFrom(0, dataBytes));
}

TEST_F(WavFile, FileThatCannotBeCreatedIsReported) {
    const std::string missing = (dir / "no-such-dir/out.wav");
    EXPECT_EQ(open(44100, 2, 16, missing.c_str()), -1);
    EXPECT_EQ(std::string(message), "Cannot create " + missing + " (No such file or directory)");
    EXPECT_EQ(renderToWavFile(100), -1);
    EXPECT_EQ(closeOutput(), 0);
}

TEST_F(WavFile, OpeningTheOutputCreatesNoFile) {
    OutputParams params;
    params.wavPath = path.c_str();
    ASSERT_EQ(openOutput(params, recordingFill, nullptr, message, sizeof message), 0);
    EXPECT_STREQ(outputDeviceName(), "WAV file");
    EXPECT_EQ(renderToWavFile(100), -1) << "nothing to write into yet";
    EXPECT_EQ(closeOutput(), 0);
    EXPECT_TRUE(names().empty());
}

// What may be replaced: nothing, an empty file, a WAV file, a device or a
// pipe (never read: it would wait). Anything else is refused.
TEST_F(WavFile, OnlyWhatHoldsNothingToLoseIsATarget) {
    const std::string fifo = (dir / "pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string content;  // "-" = nothing there
        int result;
    } cases[] = {
        {"missing.wav", "-", 0},
        {"empty.wav", "", 0},
        {"old.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), 0},
        {"song.mod", std::string(2000, 'M'), -1},
        {"short.wav", "RIFF", -1},
        {"riff.avi", std::string("RIFF\0\0\0\0AVI LIST", 16), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / c.name);
        if (c.content != "-") std::ofstream(file, std::ios::binary) << c.content;
        message[0] = '\0';
        EXPECT_EQ(checkWavTarget(file.c_str(), message, sizeof message), c.result);
        EXPECT_STREQ(message, c.result == 0 ? "" : "exists and is not a WAV file, not overwritten");
    }
    EXPECT_EQ(checkWavTarget("/dev/null", message, sizeof message), 0);
    EXPECT_EQ(checkWavTarget(fifo.c_str(), message, sizeof message), 0);
}

TEST_F(WavFile, AFileThatIsNotAWavFileIsNeverReplaced) {
    std::ofstream(path, std::ios::binary) << "a module";
    EXPECT_EQ(open(44100, 2, 16), -1);
    EXPECT_EQ(std::string(message), path + ": exists and is not a WAV file, not overwritten");
    EXPECT_EQ(closeOutput(), 0);
    const std::vector<uint8_t> kept = readBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "a module");
    EXPECT_EQ(names(), std::vector<std::string>{"out.wav"});
}

TEST_F(WavFile, FullDeviceIsAFailureNeverASuccess) {
    ASSERT_EQ(open(44100, 2, 16, "/dev/full"), 0);
    EXPECT_EQ(renderToWavFile(3 * BLOCK_FRAMES), -1);
    EXPECT_EQ(renderToWavFile(1000), -1);
    EXPECT_EQ(outputPosition(), 0u);
    // Not even the final header can be written.
    EXPECT_EQ(closeOutput(), -1);
    EXPECT_EQ(wavFileError(), ENOSPC);
}

// A render broken off by a signal: the part becomes the file where none
// stood, and is deleted where one stood (also one that appeared meanwhile).
TEST_F(WavFile, AnInterruptedFileNeverTakesThePlaceOfAnother) {
    for (const bool fileStood : {false, true}) {
        SCOPED_TRACE(fileStood ? "a file stood there" : "nothing stood there");
        std::filesystem::remove(path);
        ASSERT_EQ(open(44100, 2, 16), 0);
        ASSERT_EQ(renderToWavFile(BLOCK_FRAMES + 100), 0);
        if (fileStood) std::ofstream(path, std::ios::binary) << "RIFF\x24\0\0\0WAVE the old sound";
        EXPECT_EQ(endWavFileInterrupted(), fileStood ? 1 : 0);
        EXPECT_EQ(closeOutput(), 0);
        EXPECT_EQ(names(), std::vector<std::string>{"out.wav"});
        const std::vector<uint8_t> bytes = readBytes(path);
        if (fileStood) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("RIFF\x24\0\0\0WAVE the old sound"));
        } else {
            ASSERT_EQ(bytes.size(), 44u + 4u * (BLOCK_FRAMES + 100));
            EXPECT_EQ(le32(bytes, 40), 4u * (BLOCK_FRAMES + 100));
            EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), patternBytesFrom(0, bytes.size() - 44).begin()));
        }
    }
}

// Holds the file size limit of the process for one test; writes past it fail
// with EFBIG like writes to a full disk.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
    }
};

// The file takes the first block, 2500 frames of the second and half of the
// next frame, then fails: the old file at the target stays as it was.
TEST_F(WavFile, WriteFailureStopsTheRunAndLeavesTheOldFileAsItWas) {
    const std::string old = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + "the old sound";
    std::ofstream(path, std::ios::binary) << old;
    ASSERT_EQ(open(44100, 2, 16), 0);
    const uint32_t room = WAV_BLOCK_BYTES + 10002;
    {
        FileSizeLimit limit(44 + room);
        // The failure shows when the second block is written: by the call that fills it.
        int calls = 0;
        int result = 0;
        while ((result = renderToWavFile(1000)) == 0) ++calls;
        EXPECT_EQ(result, -1);
        EXPECT_EQ(calls, 2 * BLOCK_FRAMES / 1000);
        const int callsAfterFailure = fillCalls.load();
        EXPECT_EQ(renderToWavFile(1000), -1);
        EXPECT_EQ(fillCalls.load(), callsAfterFailure);
        EXPECT_EQ(outputPosition(), uint64_t(BLOCK_FRAMES + 2500));
        EXPECT_EQ(closeOutput(), -1);
        EXPECT_EQ(wavFileError(), EFBIG);
    }
    const std::vector<uint8_t> kept = readBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
    EXPECT_EQ(names(), std::vector<std::string>{"out.wav"});
}

TEST_F(WavFile, FramesTheCloseCannotWriteFailTheCloseAndLeaveNothing) {
    ASSERT_EQ(open(44100, 2, 16), 0);
    {
        FileSizeLimit limit(44 + 10002);
        EXPECT_EQ(renderToWavFile(6000), 0);  // still held back
        EXPECT_EQ(closeOutput(), -1);
    }
    EXPECT_TRUE(names().empty());
}

struct LimitCase {
    uint64_t limitBytes;
    int framesPerCall;
    std::vector<int> results;  // of renderToWavFile(framesPerCall), one per call
    uint32_t dataBytes;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << "limit_" << c.limitBytes << "bytes"; }

class WavLimit : public WavFile, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(WavLimit, RunStopsCleanlyAtTheLargestDescribableSize) {
    const LimitCase& c = GetParam();
    outputSetWavLimitForTest(c.limitBytes);
    ASSERT_EQ(open(44100, 2, 16), 0);
    std::vector<int> results;
    for (size_t i = 0; i < c.results.size(); ++i) results.push_back(renderToWavFile(c.framesPerCall));
    EXPECT_EQ(results, c.results);
    // Once full, nothing more is rendered.
    const int calls = fillCalls.load();
    EXPECT_EQ(renderToWavFile(1000), 1);
    EXPECT_EQ(fillCalls.load(), calls);
    ASSERT_EQ(closeOutput(), 0);
    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 44u + c.dataBytes);
    EXPECT_EQ(le32(bytes, 40), c.dataBytes);
    EXPECT_EQ(le32(bytes, 4), c.dataBytes + 36);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), patternBytesFrom(0, c.dataBytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, WavLimit,
                         ::testing::Values(LimitCase{10002, 1000, {0, 0, 1}, 10000},  // whole frames only
                                           LimitCase{8000, 1000, {0, 1}, 8000},       // filled exactly
                                           LimitCase{3, 1000, {1}, 0},                // not one frame fits
                                           // past a block: the rest of the last one is written at once
                                           LimitCase{WAV_BLOCK_BYTES + 8002, 40000, {0, 1}, WAV_BLOCK_BYTES + 8000}));

TEST(WavLimitDefault, LargestDataFitsBothSizeFields) {
    // The default limit is what the RIFF field (data + 36) can still hold, in whole frames.
    outputResetForTest();
    ScratchDir dir;
    const std::string path = (dir / "out.wav");
    OutputParams params;
    params.wavPath = path.c_str();
    char message[256];
    ASSERT_EQ(openOutput(params, patternFill, nullptr, message, sizeof message), 0);
    ASSERT_EQ(beginWavFile(path.c_str(), message, sizeof message), 0);
    EXPECT_EQ(outputState().wav.dataLimit, (0xFFFFFFFFull - 36) / 4 * 4);
    outputResetForTest();
}

}  // namespace
}  // namespace kov::test
