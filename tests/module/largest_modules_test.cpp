// The largest module each loader can be made to produce, built in memory:
// every count at the most its format allows and sample data up to the 64 MiB
// file limit, or shared between samples where the format lets several
// headers point at one block (S3M, STM). Each either loads whole or fails
// with "Not enough memory"; nothing in between, and never a crash.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "builders/amf_builder.h"
#include "builders/f669_builder.h"
#include "builders/far_builder.h"
#include "builders/mod_builder.h"
#include "builders/mtm_builder.h"
#include "builders/s3m_builder.h"
#include "builders/stm_builder.h"
#include "load_test_support.h"

namespace kov {
namespace {

using test::loadBytes;

// What the loaded module must hold.
struct Expected {
    int channels = 0;
    int patterns = 0;
    int rows = 0;  // of every pattern
    int samples = 0;
    uint32_t framesPerSample = 0;  // 0: the frames are only counted in total
    int64_t totalFrames = 0;
    bool sixteenBit = false;
    bool sharedBlock = false;  // every sample made from the same bytes
};

struct Built {
    std::vector<uint8_t> image;
    Expected expected;
};

constexpr size_t FILE_LIMIT = size_t(MAX_FILE_SIZE);

// Sample data of the file-limited formats: the image is filled up to the
// limit with a ramp, so that every byte is sample data.
void fillToLimit(std::vector<uint8_t>& image) {
    const size_t start = image.size();
    image.resize(FILE_LIMIT);
    for (size_t i = start; i < FILE_LIMIT; ++i) image[i] = uint8_t(i * 7);
}

// Lengths of count samples sharing bytes of data: equal parts, the last
// one taking the rest.
std::vector<uint32_t> splitLengths(size_t bytes, int count) {
    std::vector<uint32_t> lengths(size_t(count), uint32_t(bytes / size_t(count)));
    lengths.back() = uint32_t(bytes - bytes / size_t(count) * size_t(count - 1));
    return lengths;
}

// 39 channels stored (32 kept), 256 patterns, 31 samples of the longest
// length field (65535 words).
Built largestMod() {
    ModSong song;
    song.signature = "39CH";
    for (int i = 0; i < 128; ++i) song.orders.push_back(i == 127 ? 255 : i);
    for (int i = 0; i < 31; ++i) song.samples.push_back({.lengthWords = uint16_t(65535)});
    Built built{modBuild(song), {.channels = 32, .patterns = 256, .rows = 64, .samples = 31,
                                 .framesPerSample = 131070, .totalFrames = 31 * 131070}};
    built.image.resize(built.image.size() + 31 * 131070, 0x55);
    return built;
}

// 32 channels, 256 orders and patterns, 256 samples of the longest length
// (4194304 16-bit frames) whose pointers all name the same block: an 8 MiB
// file that asks for 2 GiB of sample memory.
Built largestS3m() {
    S3mSong song;
    for (int c = 0; c < 32; ++c) song.channelSettings[size_t(c)] = uint8_t(c % 16);
    for (int i = 0; i < 256; ++i) song.orders.push_back(uint8_t(i < 254 ? i : 0));
    song.patternCount = 256;
    std::vector<int16_t> block(4194304);
    for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i * 13);
    song.samples.push_back({.sixteenBit = true, .data16 = std::move(block)});
    for (int i = 1; i < 256; ++i) song.samples.push_back({.sixteenBit = true, .lengthField = 4194304});
    S3mLayout layout;
    Built built{s3mBuild(song, &layout), {.channels = 32, .patterns = 256, .rows = 64, .samples = 256,
                                          .framesPerSample = 4194304, .totalFrames = int64_t(256) * 4194304,
                                          .sixteenBit = true, .sharedBlock = true}};
    const uint32_t paragraph = uint32_t(layout.sampleData[0] / 16);
    for (size_t record : layout.instruments) {
        built.image[record + 13] = uint8_t(paragraph >> 16);
        built.image[record + 14] = uint8_t(paragraph);
        built.image[record + 15] = uint8_t(paragraph >> 8);
    }
    return built;
}

// 255 patterns and 31 samples of 65535 bytes, all pointing at one block.
Built largestStm() {
    StmSong song;
    song.patternCount = 255;
    song.orders = {0, 1, 2};
    song.samples.push_back({.data = std::vector<int8_t>(65535, 3)});
    for (int i = 1; i < 31; ++i) song.samples.push_back({.lengthField = uint16_t(65535)});
    StmLayout layout;
    Built built{stmBuild(song, &layout), {.channels = 4, .patterns = 255, .rows = 64, .samples = 31,
                                          .framesPerSample = 65535, .totalFrames = 31 * 65535,
                                          .sharedBlock = true}};
    const unsigned paragraph = unsigned(layout.sampleData[0] / 16);
    for (size_t i = 0; i < 31; ++i) {
        built.image[layout.sampleHeaders + 32 * i + 14] = uint8_t(paragraph);
        built.image[layout.sampleHeaders + 32 * i + 15] = uint8_t(paragraph >> 8);
    }
    return built;
}

// 64 samples, 128 patterns, samples up to the file limit.
Built largest669() {
    F669Song song;
    for (int i = 0; i < 128; ++i) song.orders.push_back(uint8_t(i));
    song.patternCount = 128;
    const size_t dataStart = 497 + 64 * 25 + 128 * 1536;
    for (uint32_t length : splitLengths(FILE_LIMIT - dataStart, 64))
        song.samples.push_back({.lengthField = length});
    Built built{f669Build(song), {.channels = 8, .patterns = 128, .rows = 64, .samples = 64,
                                  .totalFrames = int64_t(FILE_LIMIT - dataStart)}};
    EXPECT_EQ(built.image.size(), dataStart);
    fillToLimit(built.image);
    return built;
}

// 32 channels, 256 patterns, 255 samples up to the file limit.
Built largestMtm() {
    MtmSong song;
    song.channels = 32;
    for (int i = 0; i < 128; ++i) song.orders.push_back(i);
    song.patterns.assign(256, {});
    const size_t dataStart = 66 + 255 * 37 + 128 + 256 * 64;
    for (uint32_t length : splitLengths(FILE_LIMIT - dataStart, 255)) song.samples.push_back({.length = length});
    Built built{mtmBuild(song), {.channels = 32, .patterns = 256, .rows = 64, .samples = 255,
                                 .totalFrames = int64_t(FILE_LIMIT - dataStart)}};
    EXPECT_EQ(built.image.size(), dataStart);
    fillToLimit(built.image);
    return built;
}

// 256 patterns of the most rows a stored length gives (256), 64 samples.
Built largestFar() {
    FarSong song;
    // The song length is one byte: 255 orders at most.
    for (int i = 0; i < 255; ++i) song.orders.push_back(i);
    song.patterns.assign(256, {.rows = 256});
    for (int k = 1; k <= 64; ++k) song.samples.push_back({.number = k, .data = std::vector<int8_t>(4096, int8_t(k))});
    return {farBuild(song), {.channels = 16, .patterns = 256, .rows = 256, .samples = 64, .framesPerSample = 4096,
                             .totalFrames = 64 * 4096}};
}

// 32 channels, 255 orders of 256 rows (version 1.4), 255 instruments up to
// the file limit.
Built largestAmf() {
    AmfSong song;
    song.channels = 32;
    song.orders.assign(255, {.rows = 256});
    const size_t dataStart = 75 + 255 * (2 + 2 * 32) + 255 * 65;
    const std::vector<uint32_t> lengths = splitLengths(FILE_LIMIT - dataStart, 255);
    for (uint32_t k = 1; k <= 255; ++k) song.instruments.push_back({.dataIndex = k, .length = lengths[k - 1]});
    Built built{amfBuild(song), {.channels = 32, .patterns = 255, .rows = 256, .samples = 255,
                                 .totalFrames = int64_t(FILE_LIMIT - dataStart)}};
    EXPECT_EQ(built.image.size(), dataStart);
    fillToLimit(built.image);
    return built;
}

struct LargestCase {
    const char* name;
    std::function<Built()> build;
};

void PrintTo(const LargestCase& largest, std::ostream* out) { *out << largest.name; }

class LargestModule : public testing::TestWithParam<LargestCase> {};

TEST_P(LargestModule, LoadsWholeOrRunsOutOfMemory) {
    const Built built = GetParam().build();
    ASSERT_LE(built.image.size(), FILE_LIMIT);
    const auto loaded = loadBytes(built.image);
    if (!loaded.module) {
        EXPECT_EQ(loaded.error, "Not enough memory");
        return;
    }
    const Module& module = *loaded.module;
    const Expected& expected = built.expected;
    EXPECT_EQ(module.channelCount, expected.channels);
    ASSERT_EQ(module.patternCount, expected.patterns);
    for (int p = 0; p < expected.patterns; ++p) ASSERT_EQ(module.patterns[p].rows, expected.rows) << p;
    ASSERT_EQ(module.sampleCount, expected.samples);
    int64_t frames = 0;
    for (int k = 1; k <= expected.samples; ++k) {
        const Sample& sample = module.samples[k];
        if (expected.framesPerSample != 0) {
            ASSERT_EQ(sample.length, expected.framesPerSample) << k;
        }
        EXPECT_EQ(sample.is16Bit != 0, expected.sixteenBit);
        frames += sample.length;
    }
    EXPECT_EQ(frames, expected.totalFrames);
    const int64_t cells = int64_t(expected.patterns) * expected.rows * expected.channels;
    EXPECT_EQ(module.memoryUsed, 5 * cells + frames * (expected.sixteenBit ? 2 : 1));
    if (expected.sharedBlock) {
        const Sample& first = module.samples[1];
        const Sample& last = module.samples[expected.samples];
        for (uint32_t frame : {0u, first.length / 2, first.length - 1})
            EXPECT_EQ(first.data[frame], last.data[frame]) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LargestModule,
    testing::Values(LargestCase{"MOD", largestMod}, LargestCase{"S3M", largestS3m}, LargestCase{"STM", largestStm},
                    LargestCase{"669", largest669}, LargestCase{"MTM", largestMtm}, LargestCase{"FAR", largestFar},
                    LargestCase{"AMF", largestAmf}),
    [](const testing::TestParamInfo<LargestCase>& info) { return std::string("Format") + info.param.name; });

// Sanitizers reserve far more address space than a limit a test could set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Bytes of address space the process maps now.
uint64_t mappedBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// The failure path itself: with 1 GiB of address space to spare, the S3M
// file that asks for 2 GiB of samples fails cleanly, in a child process
// whose address space is limited.
TEST(LargestModule, RunsOutOfMemoryWithTheMessage) {
    if (SANITIZED) GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
    const Built built = largestS3m();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = mappedBytes() + (uint64_t(1) << 30);
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        char error[256] = "";
        Module* module = loadModuleFromMemory(built.image.data(), built.image.size(), error, sizeof error);
        if (module) _exit(1);
        _exit(std::strcmp(error, "Not enough memory") == 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the load ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it loaded anyway, 2: another message, 3: no limit could be set";
}

}  // namespace
}  // namespace kov
