// The load driver: a file path in, a finished Module or one line of text out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/module.h"

namespace kov {

constexpr int LOAD_OK = 0;
constexpr int LOAD_NOT_MINE = -1;  // not this loader's format; no text written
constexpr int LOAD_FAILED = -2;    // this format, but broken; the text says why

constexpr int32_t MAX_FILE_SIZE = 67108864;  // 64 MiB
constexpr int FILE_IMAGE_PADDING = 16;       // zero bytes after the data

// The whole file in memory, followed by FILE_IMAGE_PADDING zero bytes.
struct FileImage {
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

using LoaderFunction = int (*)(Module* module, const FileImage& image, char* errorText, int errorSize);

struct LoaderEntry {
    const char* name;
    LoaderFunction load;
};

// Loads a module file; on failure returns null with one message in errorText.
Module* loadModule(const char* path, char* errorText, int errorSize);

// The same from bytes already in memory (they are copied into a padded image).
Module* loadModuleFromMemory(const uint8_t* data, size_t size, char* errorText, int errorSize);

// Offers an image to the given loaders in order and finishes the module the
// way loadModule does (samples finalised, file size, memory figure, orders
// checked). loadModule uses it with the table of all formats; tests use it
// with loaders of their own.
Module* loadImageWith(const FileImage& image, const LoaderEntry* loaders, size_t loaderCount, char* errorText,
                      int errorSize);

}  // namespace kov
