// Runs one loader, or the whole driver, on bytes a builder made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/load.h"
#include "module/module.h"

namespace kov {

struct ModuleDeleter {
    void operator()(Module* module) const { moduleFree(module); }
};
using ModulePtr = std::unique_ptr<Module, ModuleDeleter>;

struct LoaderRun {
    int result = LOAD_NOT_MINE;
    std::string error;
    ModulePtr module;
};

// Calls the loader directly, with the zero padding the driver gives every image.
inline LoaderRun runLoader(LoaderFunction loader, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> padded(bytes);
    padded.resize(bytes.size() + FILE_IMAGE_PADDING, 0);
    LoaderRun run;
    run.module.reset(moduleCreate());
    char error[256] = "";
    run.result = loader(run.module.get(), FileImage{padded.data(), int32_t(bytes.size())}, error, sizeof error);
    run.error = error;
    return run;
}

struct DriverRun {
    ModulePtr module;
    std::string error;
};

inline DriverRun runDriver(const std::vector<uint8_t>& bytes) {
    DriverRun run;
    char error[256] = "";
    run.module.reset(loadModuleFromMemory(bytes.data(), bytes.size(), error, sizeof error));
    run.error = error;
    return run;
}

}  // namespace kov
