// Running one loader, or the whole driver, on a builder-made image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/load.h"
#include "module/module.h"

namespace kov::loader_test {

struct ModuleDeleter {
    void operator()(Module* module) const { moduleFree(module); }
};
using ModulePtr = std::unique_ptr<Module, ModuleDeleter>;

// One loader's own result, before the driver finalises the samples.
struct LoaderRun {
    int result = 0;
    std::string error;
    ModulePtr module;
};

inline LoaderRun runLoader(LoaderFunction load, const std::vector<uint8_t>& bytes) {
    // Padded with zeros as the driver pads its images.
    std::vector<uint8_t> padded(bytes);
    padded.resize(bytes.size() + FILE_IMAGE_PADDING, 0);
    LoaderRun run;
    run.module.reset(moduleCreate());
    char error[256] = "";
    run.result = load(run.module.get(), FileImage{padded.data(), int32_t(bytes.size())}, error, sizeof error);
    run.error = error;
    return run;
}

// Through the driver: probing, finalisation, the order check.
struct DriverRun {
    ModulePtr module;
    std::string error;
};

inline DriverRun loadBytes(const std::vector<uint8_t>& bytes) {
    DriverRun run;
    char error[256] = "";
    run.module.reset(loadModuleFromMemory(bytes.data(), bytes.size(), error, sizeof error));
    run.error = error;
    return run;
}

}  // namespace kov::loader_test
