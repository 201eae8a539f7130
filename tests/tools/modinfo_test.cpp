#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "../support/command.h"
#include "../support/files.h"
#include "builders/mod_builder.h"
#include "builders/s3m_builder.h"
#include "builders/waveforms.h"

namespace kov {
namespace {

struct ToolRun {
    std::string out, err;
    int status = -1;
};

std::filesystem::path tempPath(const std::string& suffix) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kov_modinfo_") + info->test_suite_name() + "_" + info->name() + suffix;
    // Parameterised tests have a `/` in their names.
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::path(testing::TempDir()) / name;
}

ToolRun runModinfo(const std::string& arguments) {
    const std::filesystem::path errPath = tempPath(".err");
    const std::string command = std::string("'") + KOV_MODINFO + "' " + arguments + " 2>'" + errPath.string() + "'";
    const test::CommandResult result = test::runCommand(command);
    ToolRun run{result.output, test::readFile(errPath.string()), result.status};
    std::filesystem::remove(errPath);
    return run;
}

bool contains(const std::string& text, const char* pattern) {
    return std::regex_search(text, std::regex(pattern));
}

class Modinfo : public testing::Test {
protected:
    void SetUp() override {
        ModSong song;
        song.title = "Modinfo check";
        song.orders = {0, 1, 0};
        song.restart = 1;
        song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 4), .finetune = -1,
                                .volume = 48, .loopStart = 32, .loopLength = 64});
        song.samples.push_back({.name = "noise", .data = noise8(100)});
        song.cells = {
            {.row = 0, .channel = 0, .note = 49, .instrument = 1, .command = 0xC, .param = 0x20},
            {.row = 1, .channel = 3, .period = modPeriodForName("A#3"), .instrument = 2, .command = 0xF,
             .param = 0x7D},
            {.pattern = 1, .row = 63, .channel = 1, .command = 0xD, .param = 0x10},
        };
        const std::vector<uint8_t> image = modBuild(song);
        path = tempPath(".mod");
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        fileSize = image.size();
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::filesystem::path path;
    size_t fileSize = 0;
};

TEST_F(Modinfo, PrintsTheHeaderAndTheSamples) {
    const ToolRun run = runModinfo("'" + path.string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string& out = run.out;
    EXPECT_TRUE(contains(out, "format +MOD\n")) << out;
    EXPECT_TRUE(contains(out, "name +Modinfo check\n"));
    EXPECT_TRUE(contains(out, "channels +4\n"));
    EXPECT_TRUE(contains(out, "speed +6\n"));
    EXPECT_TRUE(contains(out, "tempo +125\n"));
    EXPECT_TRUE(contains(out, "global vol +64\n"));
    EXPECT_TRUE(contains(out, "restart +1\n"));
    EXPECT_TRUE(contains(out, "orders +3: 0 1 0\n"));
    EXPECT_TRUE(contains(out, ("file size +" + std::to_string(fileSize) + " bytes\n").c_str()));
    // 2 patterns of 256 cells, 5 bytes each; the sine cut to its loop end, the noise whole.
    EXPECT_TRUE(contains(out, "memory +2756 bytes\n"));
    EXPECT_TRUE(contains(out, "\n +1 +sine +96 +32\\.\\.96 +48 +8303 +8\n"));
    EXPECT_TRUE(contains(out, "\n +2 +noise +100 +none +64 +8363 +8\n"));
    EXPECT_TRUE(contains(out, "\n +31 +0 +none +0 +8363 +8\n"));
    EXPECT_FALSE(contains(out, "pattern 0"));
}

TEST_F(Modinfo, PrintsPatternsWhenAsked) {
    const ToolRun run = runModinfo("--patterns '" + path.string() + "'");
    EXPECT_EQ(run.status, 0);
    const std::string& out = run.out;
    EXPECT_TRUE(contains(out, "\npattern 0: 64 rows\n +0 \\| C-2 +1 -- Set volume +20 \\| --- +-- -- +-- \\|")) << out;
    EXPECT_TRUE(contains(out, "\n +1 \\|.*\\| A#3 +2 -- effect 31 +7D\n"));
    EXPECT_TRUE(contains(out, "\npattern 1: 64 rows\n"));
    EXPECT_TRUE(contains(out, "\n +63 \\| --- +-- -- +-- \\| --- +-- -- effect 28 +0A \\|"));
    EXPECT_FALSE(contains(out, "pattern 2"));
}

TEST_F(Modinfo, ReportsFailuresAndGoesOn) {
    const std::string missing = (path.parent_path() / "kov no such file.mod").string();
    const ToolRun run = runModinfo("'" + missing + "' '" + path.string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, missing + ": Could not open file (No such file or directory)\n");
    EXPECT_TRUE(contains(run.out, "name +Modinfo check\n"));

    const ToolRun usage = runModinfo("");
    EXPECT_EQ(usage.status, 1);
    EXPECT_TRUE(contains(usage.err, "usage: kov-modinfo"));
}

TEST(ModinfoAdlib, PrintsAnFmInstrumentWithItsRegisters) {
    S3mSong song;
    song.orders = {0};
    song.samples.push_back({.name = "organ", .type = S3M_ADLIB_MELODIC,
                            .adlibRegs = {0x01, 0x21, 0x8F, 0x00, 0xF2, 0xF3, 0x47, 0x56, 0x01, 0x02, 0x0C, 0x00},
                            .volume = 50, .rate = 8000});
    const std::vector<uint8_t> image = s3mBuild(song);
    const std::filesystem::path path = tempPath(".s3m");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    const ToolRun run = runModinfo("'" + path.string() + "'");
    std::filesystem::remove(path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "\n +1 +organ +0 +none +50 +8000 +FM\n +AdLib registers 01 21 8F 00 F2 F3 47 56 01 "
                                  "02 0C 00\n"))
        << run.out;
}

// Noise of the largest size the loader takes, and one byte more: each ends
// with a load message for the file (how long it takes is the benchmarks'
// business, not a test's).
struct NoiseCase {
    const char* name;
    size_t size;
    const char* message;
};

void PrintTo(const NoiseCase& noise, std::ostream* out) { *out << noise.name; }

class ModinfoNoise : public testing::TestWithParam<NoiseCase> {};

TEST_P(ModinfoNoise, EndsWithALoadMessage) {
    const std::filesystem::path path = tempPath(".bin");
    {
        std::vector<uint8_t> noise(GetParam().size);
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& byte : noise) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = uint8_t(state >> 24);
        }
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
        ASSERT_TRUE(out.good());
    }
    const ToolRun run = runModinfo("'" + path.string() + "'");
    std::filesystem::remove(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, path.string() + ": " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(LargestFiles, ModinfoNoise,
                         testing::Values(NoiseCase{"AtTheLimit", 67108864, "Unknown module format"},
                                         NoiseCase{"OneByteOver", 67108865, "Invalid file size"}),
                         [](const testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov
