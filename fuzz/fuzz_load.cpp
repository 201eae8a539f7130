// The load driver alone: any bytes either give a module that keeps the
// model's promises or fail with one line of text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "module/load.h"
#include "module_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char error[256];
    kov::Module* module = kov::loadModuleFromMemory(data, size, error, sizeof error);
    if (!module) {
        if (error[0] == '\0') kov::moduleCheckFailed("a failed load without a message");
        return 0;
    }
    if (error[0] != '\0') kov::moduleCheckFailed("a loaded module with an error message");
    kov::checkLoadedModule(*module);
    kov::moduleFree(module);
    return 0;
}
