// The include order of the source tree. Every `#include "folder/..."` of a
// file under the given root must name the file's own folder or a folder of a
// lower layer; an include against the order, and a folder that has no place
// in it, are reported as "file:line: ..." and fail the check.
//
// Usage: layer_check <root>   (the root is src/, or a fixture tree)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers of src/, lowest first: each layer may use every layer before it.
// Folders of one layer stay apart from each other. This is the one place
// where the order is written; src/CMakeLists.txt repeats it as a comment.
const std::vector<std::vector<std::string>> LAYERS = {
    {"base"},              // text helpers, the file-system boundary
    {"config", "module"},  // the settings and their reader; the song model and its loaders
    {"engine"},            // the player: sequencing and position history
    {"mixer"},             // rendering a player, digital effects
    {"output"},            // the lock, the device, the WAV writer
    {"console"},           // terminal, player screen, text screens
    {"app"},               // start-up, playlist, main loop
};

// -1 for a folder that has no layer.
int layerOf(const std::string& folder) {
    for (size_t i = 0; i < LAYERS.size(); ++i)
        if (std::find(LAYERS[i].begin(), LAYERS[i].end(), folder) != LAYERS[i].end()) return int(i);
    return -1;
}

// The folder of `#include "folder/rest"`, or empty when the line is no such include.
std::string includedFolder(const std::string& line, std::string* path) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return "";
    const size_t end = line.find('"', i + 1);
    if (end == std::string::npos) return "";
    *path = line.substr(i + 1, end - i - 1);
    const size_t slash = path->find('/');
    return slash == std::string::npos ? "" : path->substr(0, slash);
}

bool isSource(const fs::path& file) {
    const std::string ext = file.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".c";
}

// Reports every breach in one file; returns their number.
int checkFile(const fs::path& root, const fs::path& file) {
    const std::string relative = fs::relative(file, root).generic_string();
    const std::string folder = relative.substr(0, relative.find('/'));
    const int layer = layerOf(folder);
    if (layer < 0) {
        std::printf("%s: folder %s has no place in the layer order\n", relative.c_str(), folder.c_str());
        return 1;
    }
    std::ifstream in(file);
    std::string line;
    int breaches = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string path;
        const std::string target = includedFolder(line, &path);
        if (target.empty() || target == folder) continue;
        const int targetLayer = layerOf(target);
        const char* why = targetLayer < 0         ? "a folder outside the layer order"
                          : targetLayer > layer  ? "a layer above it"
                          : targetLayer == layer ? "a folder of its own layer"
                                                 : nullptr;
        if (!why) continue;
        std::printf("%s:%d: %s includes %s, %s\n", relative.c_str(), number, folder.c_str(), path.c_str(), why);
        ++breaches;
    }
    return breaches;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layer_check <root>\n");
        return 2;
    }
    const fs::path root(argv[1]);
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        std::fprintf(stderr, "layer_check: %s is not a directory\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && isSource(entry.path()) && entry.path().parent_path() != root)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int breaches = 0;
    for (const fs::path& file : files) breaches += checkFile(root, file);
    if (breaches > 0) {
        std::printf("%d include(s) against the layer order\n", breaches);
        return 1;
    }
    std::printf("%zu files follow the layer order\n", files.size());
    return 0;
}
