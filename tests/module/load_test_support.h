// Shared by the loader tests: owning module pointers, loading builder images
// through the driver or through one loader alone, and temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module/load.h"
#include "module/module.h"

namespace kov::test {

struct Loaded {
    ModulePtr module;
    std::string error;
};

// Through the whole driver: probing, finalisation, memory figure, order check.
inline Loaded loadBytes(const std::vector<uint8_t>& bytes) {
    char error[256] = "untouched";
    Module* module = loadModuleFromMemory(bytes.data(), bytes.size(), error, sizeof error);
    return {ModulePtr(module), error};
}

inline Loaded loadPath(const std::string& path) {
    char error[256] = "untouched";
    Module* module = loadModule(path.c_str(), error, sizeof error);
    return {ModulePtr(module), error};
}

// One loader alone on a padded image, as the driver would call it (no
// finalisation). The module is kept even when the loader refuses the image.
struct LoaderRun {
    int result = LOAD_NOT_MINE;
    ModulePtr module;
    std::string error;
};

inline LoaderRun runLoader(LoaderFunction load, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> padded(bytes);
    padded.resize(bytes.size() + FILE_IMAGE_PADDING, 0);
    LoaderRun run;
    run.module.reset(moduleCreate());
    char error[256] = "";
    run.result = load(run.module.get(), FileImage{padded.data(), int32_t(bytes.size())}, error, sizeof error);
    run.error = error;
    return run;
}

// Through the driver, named for what the format tests check with it.
using DriverRun = Loaded;
inline DriverRun runDriver(const std::vector<uint8_t>& bytes) { return loadBytes(bytes); }

// A path in the temporary directory named after the running test, removed
// again when the object goes.
struct TempFile {
    std::filesystem::path path;

    explicit TempFile(const std::string& suffix) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("kov_") + info->test_suite_name() + "_" + info->name() + suffix;
        for (char& c : name)
            if (c == '/') c = '_';
        path = std::filesystem::path(testing::TempDir()) / name;
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    void write(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    std::string string() const { return path.string(); }
};

}  // namespace kov::test
