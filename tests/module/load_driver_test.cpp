#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "load_test_support.h"
#include "module/load.h"

namespace kov {
namespace {

using test::loadBytes;
using test::loadPath;
using test::TempFile;

TEST(LoadModule, FileMessages) {
    const auto missing = loadPath("/nonexistent/kov/no such file.mod");
    EXPECT_EQ(missing.module, nullptr);
    EXPECT_EQ(missing.error, "Could not open file (No such file or directory)");

    TempFile empty(".mod");
    empty.write({});
    const auto none = loadPath(empty.string());
    EXPECT_EQ(none.module, nullptr);
    EXPECT_EQ(none.error, "Invalid file size");

    const auto folder = loadPath(testing::TempDir());
    EXPECT_EQ(folder.module, nullptr);
    // Only a regular file is opened, with the system's reason for the others.
    EXPECT_EQ(folder.error.rfind("Could not open file (", 0), 0u) << folder.error;
}

TEST(LoadModule, SizeLimitIs64MiB) {
    // Sparse files: nothing is written but the sizes.
    TempFile file(".mod");
    file.write({});
    std::filesystem::resize_file(file.path, std::uintmax_t(MAX_FILE_SIZE) + 1);
    EXPECT_EQ(loadPath(file.string()).error, "Invalid file size");
    std::filesystem::resize_file(file.path, std::uintmax_t(MAX_FILE_SIZE));
    EXPECT_EQ(loadPath(file.string()).error, "Unknown module format");  // read, then probed
}

TEST(LoadModule, ReadErrorWhenTheFileGivesLessThanItsSize) {
    // Kernel attribute files announce a page but deliver a few bytes.
    const char* path = "/sys/kernel/uevent_seqnum";
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    if (!probe) GTEST_SKIP() << path << " cannot be read here";
    const auto announced = probe.tellg();
    probe.seekg(0);
    const std::string content{std::istreambuf_iterator<char>(probe), {}};
    if (announced <= 0 || std::streamoff(content.size()) >= std::streamoff(announced))
        GTEST_SKIP() << path << " delivers its announced size here";
    const auto loaded = loadPath(path);
    EXPECT_EQ(loaded.module, nullptr);
    EXPECT_EQ(loaded.error, "Read error");
}

TEST(LoadModule, LoadsAFileAndRecordsItsSize) {
    ModSong song;
    song.title = "from disk";
    song.orders = {0};
    song.samples.push_back({.name = "sine", .data = sineWave8(64)});
    const auto image = modBuild(song);
    TempFile file(".mod");
    file.write(image);
    const auto loaded = loadPath(file.string());
    ASSERT_NE(loaded.module, nullptr) << loaded.error;
    EXPECT_EQ(loaded.error, "");
    EXPECT_STREQ(loaded.module->name.c_str(), "from disk");
    EXPECT_EQ(loaded.module->fileSize, int32_t(image.size()));
    EXPECT_EQ(loaded.module->memoryUsed, 5 * 64 * 4 + 64);
}

TEST(LoadModuleFromMemory, UnknownAndInvalidImages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "Invalid file size"},
        {"2000 letters", std::vector<uint8_t>(2000, 'x'), "Unknown module format"},
        {"599 zero bytes", std::vector<uint8_t>(599, 0), "Unknown module format"},
        {"one byte", {1}, "Unknown module format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = loadBytes(c.bytes);
        EXPECT_EQ(loaded.module, nullptr);
        EXPECT_EQ(loaded.error, c.error);
    }
    std::vector<uint8_t> shortAmf(70, 0);
    std::memcpy(shortAmf.data(), "AMF", 3);
    shortAmf[3] = 14;
    EXPECT_EQ(loadBytes(shortAmf).error, "Unknown module format");
}

// Loaders of the tests' own, to drive the probing rules directly.
int callsSeen = 0;

int scribbleNotMine(Module* module, const FileImage&, char*, int) {
    ++callsSeen;
    module->name.set("left over");
    module->initialSpeed = 99;
    return LOAD_NOT_MINE;
}

int acceptFresh(Module* module, const FileImage& image, char*, int) {
    ++callsSeen;
    // A fresh module, never the one the previous loader scribbled on.
    if (!module->name.empty() || module->initialSpeed != 6) return LOAD_NOT_MINE;
    module->channelCount = 2;
    module->orderCount = 1;
    module->name.set("accepted");
    return image.size > 0 ? LOAD_OK : LOAD_NOT_MINE;
}

int failWithText(Module* module, const FileImage&, char* errorText, int errorSize) {
    ++callsSeen;
    module->channelCount = 4;
    moduleAllocPattern(module, 0, 64);  // left half built: the driver frees it
    copyText(errorText, size_t(errorSize), "Broken in its own way");
    return LOAD_FAILED;
}

int failSilently(Module*, const FileImage&, char*, int) {
    ++callsSeen;
    return LOAD_FAILED;
}

int acceptWithoutOrders(Module* module, const FileImage&, char*, int) {
    ++callsSeen;
    module->channelCount = 4;
    moduleAllocPattern(module, 0, 64);
    module->patternCount = 1;
    return LOAD_OK;
}

int notMine(Module*, const FileImage&, char*, int) {
    ++callsSeen;
    return LOAD_NOT_MINE;
}

// A 16-bit sample of 1000 frames looping to frame 600, an 8-bit one of 100
// frames without a loop, and a third that lies beyond sampleCount.
int acceptWithSamples(Module* module, const FileImage&, char*, int) {
    ++callsSeen;
    module->channelCount = 2;
    moduleAllocPattern(module, 0, 64);
    module->patternCount = 1;
    module->orderCount = 1;
    module->sampleCount = 2;
    std::vector<uint8_t> words(2000);
    for (size_t i = 0; i < words.size(); i += 2) words[i + 1] = uint8_t(i / 2);  // frame n holds n * 256
    sampleSetData16(&module->samples[1], words.data(), 1000, false, false);
    module->samples[1].looped = 1;
    module->samples[1].loopStart = 100;
    module->samples[1].loopEnd = 600;
    module->samples[1].volume = 80;
    const std::vector<uint8_t> bytes(100, 5);
    sampleSetData8(&module->samples[2], bytes.data(), 100, false, false);
    module->samples[2].volume = 40;
    sampleSetData8(&module->samples[3], bytes.data(), 100, false, false);
    module->samples[3].volume = 99;
    return LOAD_OK;
}

struct Outcome {
    ModulePtr module;
    std::string error;
};

Outcome probeWith(const std::vector<LoaderEntry>& loaders, int errorSize = 256) {
    std::vector<uint8_t> image(100 + FILE_IMAGE_PADDING, 0);
    char error[256];
    std::strcpy(error, "stale text");
    callsSeen = 0;
    Module* module = loadImageWith(FileImage{image.data(), 100}, loaders.data(), loaders.size(), error, errorSize);
    return {ModulePtr(module), error};
}

TEST(LoadImageWith, ProbingRules) {
    struct Case {
        const char* what;
        std::vector<LoaderEntry> loaders;
        bool loads;
        const char* error;
        int calls;
    } cases[] = {
        {"not mine passes on to a fresh module", {{"a", scribbleNotMine}, {"b", acceptFresh}}, true, "", 2},
        {"a failure stops probing with its text", {{"a", failWithText}, {"b", acceptFresh}}, false,
         "Broken in its own way", 1},
        {"a failure without text", {{"a", failSilently}, {"b", acceptFresh}}, false, "Unknown module format", 1},
        {"nobody's format", {{"a", notMine}, {"b", scribbleNotMine}}, false, "Unknown module format", 2},
        {"no loaders", {}, false, "Unknown module format", 0},
        {"no orders", {{"a", notMine}, {"b", acceptWithoutOrders}, {"c", acceptFresh}}, false,
         "Module has no orders", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = probeWith(c.loaders);
        EXPECT_EQ(outcome.module != nullptr, c.loads);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(callsSeen, c.calls);
        if (outcome.module) {
            EXPECT_STREQ(outcome.module->name.c_str(), "accepted");
            EXPECT_EQ(outcome.module->fileSize, 100);
        }
    }
}

TEST(LoadImageWith, MessagesAreCutToTheBuffer) {
    EXPECT_EQ(probeWith({{"a", notMine}}, 8).error, "Unknown");
    EXPECT_EQ(probeWith({{"a", acceptWithoutOrders}}, 7).error, "Module");
    EXPECT_EQ(probeWith({{"a", failWithText}}, 7).error, "Broken");
}

TEST(LoadImageWith, FinalisesSamplesAndCountsMemory) {
    const Outcome outcome = probeWith({{"a", acceptWithSamples}});
    ASSERT_NE(outcome.module, nullptr) << outcome.error;
    const Module& m = *outcome.module;
    const Sample& wide = m.samples[1];
    EXPECT_EQ(wide.length, 600u);  // data after the loop is dropped
    EXPECT_EQ(wide.volume, 64);
    EXPECT_EQ(wide.baseRate, 8363);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wide.data[600 + i], int16_t((100 + i) * 256)) << i;
    const Sample& narrow = m.samples[2];
    EXPECT_EQ(narrow.hasData, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(narrow.data[100 + i], 0) << i;
    // Only samples 1..sampleCount are finalised and counted.
    EXPECT_EQ(m.samples[3].volume, 99);
    EXPECT_EQ(m.samples[3].baseRate, 0);
    EXPECT_EQ(m.memoryUsed, 5 * 64 * 2 + 2 * 600 + 100);
}

}  // namespace
}  // namespace kov
