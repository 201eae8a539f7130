#include "base/files.h"

#include <cstring>

#include "base/fixed_text.h"
#include "base/text.h"

namespace kov {

size_t directoryPartLength(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : 0;
}

namespace {

struct NameSearch {
    const char* wanted;
    FixedText<256> best;
    bool found = false;
};

// Names that differ only in case all compare equal without case; the plain
// byte order then picks one of them the same way every time.
bool comesFirst(const char* a, const char* b) {
    int order = compareNoCase(a, b);
    return order != 0 ? order < 0 : std::strcmp(a, b) < 0;
}

void considerName(const char* name, bool isDirectory, void* user) {
    NameSearch* search = static_cast<NameSearch*>(user);
    if (isDirectory || !equalsNoCase(name, search->wanted)) return;
    if (std::strlen(name) >= search->best.capacity) return;
    if (!search->found || comesFirst(name, search->best.c_str())) {
        search->best.set(name);
        search->found = true;
    }
}

}  // namespace

bool resolveFileName(const char* path, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    size_t pathLength = std::strlen(path);
    size_t dirLength = directoryPartLength(path);
    if (pathLength == dirLength || pathLength >= size) return false;
    if (pathIsFile(path)) {
        copyText(out, size, path);
        return true;
    }
    char dir[4096];
    if (dirLength >= sizeof dir) return false;
    if (dirLength == 0)
        copyText(dir, sizeof dir, ".");
    else
        copyText(dir, dirLength + 1, path);
    NameSearch search;
    search.wanted = path + dirLength;
    if (readDirectory(dir, considerName, &search) != 0 || !search.found) return false;
    if (dirLength + search.best.size() >= size) return false;
    copyText(out, dirLength + 1, path);
    copyText(out + dirLength, size - dirLength, search.best.c_str());
    return true;
}

}  // namespace kov
