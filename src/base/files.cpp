#include "base/files.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace kov {

size_t directoryPartLength(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (isDirectoryDelimiter(path[i])) length = i + 1;
    return length;
}

// Names that differ only in case all compare equal without case; the plain
// byte order then picks one of them the same way every time.
bool nameComesFirst(const char* a, const char* b) {
    int order = compareNoCase(a, b);
    return order != 0 ? order < 0 : std::strcmp(a, b) < 0;
}

namespace {

struct NameSearch {
    const char* wanted;
    FixedText<256> best;
    bool found = false;
};

void considerName(const char* name, bool isDirectory, void* user) {
    NameSearch* search = static_cast<NameSearch*>(user);
    if (isDirectory || !equalsNoCase(name, search->wanted)) return;
    if (!search->found || nameComesFirst(name, search->best.c_str())) {
        search->best.set(name);
        search->found = true;
    }
}

void collectName(const char* name, bool isDirectory, void* user) {
    std::vector<DirectoryName>* names = static_cast<std::vector<DirectoryName>*>(user);
    DirectoryName entry;
    entry.name.set(name);
    entry.isDirectory = isDirectory;
    names->push_back(entry);
}

void loadCache(DirectoryCache* cache, const char* dir) {
    cache->dir.set(dir);
    cache->names.clear();
    cache->loaded = true;
    cache->readable = readDirectory(dir, collectName, &cache->names) == 0;
    std::sort(cache->names.begin(), cache->names.end(),
              [](const DirectoryName& a, const DirectoryName& b) {
                  return nameComesFirst(a.name.c_str(), b.name.c_str());
              });
}

// The exact name when the directory holds it as a file, else the first file
// equal to it without case.
const char* findInCache(const DirectoryCache* cache, const char* wanted) {
    auto first = std::lower_bound(cache->names.begin(), cache->names.end(), wanted,
                                  [](const DirectoryName& entry, const char* name) {
                                      return compareNoCase(entry.name.c_str(), name) < 0;
                                  });
    const char* match = nullptr;
    for (auto it = first; it != cache->names.end() && equalsNoCase(it->name.c_str(), wanted); ++it) {
        if (it->isDirectory) continue;
        if (std::strcmp(it->name.c_str(), wanted) == 0) return it->name.c_str();
        if (!match) match = it->name.c_str();
    }
    return match;
}

}  // namespace

bool resolveFileName(const char* path, char* out, size_t size, DirectoryCache* cache) {
    if (size == 0) return false;
    out[0] = '\0';
    size_t pathLength = std::strlen(path);
    size_t dirLength = directoryPartLength(path);
    // A name that differs only in case is as long as the name itself.
    if (pathLength == dirLength || pathLength >= size) return false;
    char dir[4096];
    if (dirLength >= sizeof dir) return false;
    if (dirLength == 0)
        copyText(dir, sizeof dir, ".");
    else
        copyText(dir, dirLength + 1, path);
    const char* wanted = path + dirLength;

    // The exact name first; a cache already holding the directory answers
    // that too, and one is read only when a name must be searched for.
    bool cached = cache && cache->loaded && cache->dir == dir;
    if (!(cached && cache->readable) && pathIsFile(path)) {
        copyText(out, size, path);
        return true;
    }
    const char* found = nullptr;
    NameSearch search;
    search.wanted = wanted;
    if (cache) {
        if (!cached) loadCache(cache, dir);
        if (cache->readable) found = findInCache(cache, wanted);
    } else if (readDirectory(dir, considerName, &search) == 0 && search.found) {
        found = search.best.c_str();
    }
    if (!found) return false;
    copyText(out, dirLength + 1, path);
    copyText(out + dirLength, size - dirLength, found);
    return true;
}

}  // namespace kov
