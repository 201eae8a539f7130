#include "module/load.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "base/files.h"
#include "base/fixed_text.h"
#include "module/formats/formats.h"

namespace kov {

namespace {

// Probing order. AMF, S3M, MTM and FAR carry signatures at fixed places; 669
// and STM are recognised by signatures plus plausible header values; the
// 15-sample MOD has no signature at all and is recognised only by plausibility,
// so MOD comes last.
const LoaderEntry LOADERS[] = {
    {"AMF", loadAmf},
    {"S3M", loadS3m},
    {"MTM", loadMtm},
    {"FAR", loadFar},
    {"669", load669},
    {"STM", loadStm},
    {"MOD", loadMod},
};

struct ImageBuffer {
    uint8_t* bytes = nullptr;
    ~ImageBuffer() { delete[] bytes; }
};

void setError(char* errorText, int errorSize, const char* message) {
    if (errorText && errorSize > 0) copyText(errorText, size_t(errorSize), message);
}

}  // namespace

Module* loadImageWith(const FileImage& image, const LoaderEntry* loaders, size_t loaderCount, char* errorText,
                      int errorSize) {
    setError(errorText, errorSize, "");
    for (size_t i = 0; i < loaderCount; ++i) {
        const LoaderEntry& loader = loaders[i];
        Module* module = moduleCreate();
        if (!module) {
            setError(errorText, errorSize, "Not enough memory");
            return nullptr;
        }
        const int result = loader.load(module, image, errorText, errorSize);
        if (result == LOAD_OK) {
            module->fileSize = image.size;
            for (int i = 1; i <= module->sampleCount && i <= MAX_SAMPLES; ++i) {
                Sample& sample = module->samples[i];
                sampleFinalise(&sample);
                module->memoryUsed += int64_t(sample.length) * (sample.is16Bit ? 2 : 1);
            }
            if (module->orderCount > 0) return module;
            moduleFree(module);
            setError(errorText, errorSize, "Module has no orders");
            return nullptr;
        }
        moduleFree(module);
        if (result == LOAD_FAILED) {
            // A loader that claims the file but writes no text still fails with a message.
            if (errorText && errorSize > 0 && errorText[0] == '\0')
                setError(errorText, errorSize, "Unknown module format");
            return nullptr;
        }
    }
    if (!errorText || errorSize <= 0 || errorText[0] == '\0')
        setError(errorText, errorSize, "Unknown module format");
    return nullptr;
}

namespace {

Module* probe(const FileImage& image, char* errorText, int errorSize) {
    return loadImageWith(image, LOADERS, std::size(LOADERS), errorText, errorSize);
}

}  // namespace

Module* loadModule(const char* path, char* errorText, int errorSize) {
    int error = 0;
    std::FILE* file = openBinaryFileForReading(path, &error);
    if (!file) {
        if (error == NOT_REGULAR_FILE)
            setError(errorText, errorSize, "Not a regular file");
        else if (errorText && errorSize > 0)
            formatText(errorText, size_t(errorSize), "Could not open file (%s)", systemErrorText(error));
        return nullptr;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 1 || size > MAX_FILE_SIZE || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        setError(errorText, errorSize, "Invalid file size");
        return nullptr;
    }
    ImageBuffer buffer;
    buffer.bytes = new (std::nothrow) uint8_t[size_t(size) + FILE_IMAGE_PADDING];
    if (!buffer.bytes) {
        std::fclose(file);
        setError(errorText, errorSize, "Not enough memory");
        return nullptr;
    }
    const size_t got = std::fread(buffer.bytes, 1, size_t(size), file);
    std::fclose(file);
    if (got != size_t(size)) {
        setError(errorText, errorSize, "Read error");
        return nullptr;
    }
    std::memset(buffer.bytes + size, 0, FILE_IMAGE_PADDING);
    return probe(FileImage{buffer.bytes, int32_t(size)}, errorText, errorSize);
}

Module* loadModuleFromMemory(const uint8_t* data, size_t size, char* errorText, int errorSize) {
    if (size < 1 || size > size_t(MAX_FILE_SIZE)) {
        setError(errorText, errorSize, "Invalid file size");
        return nullptr;
    }
    ImageBuffer buffer;
    buffer.bytes = new (std::nothrow) uint8_t[size + FILE_IMAGE_PADDING];
    if (!buffer.bytes) {
        setError(errorText, errorSize, "Not enough memory");
        return nullptr;
    }
    std::memcpy(buffer.bytes, data, size);
    std::memset(buffer.bytes + size, 0, FILE_IMAGE_PADDING);
    return probe(FileImage{buffer.bytes, int32_t(size)}, errorText, errorSize);
}

}  // namespace kov
