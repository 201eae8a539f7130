// kov-make-demo FILE: writes the demo song (examples/demo.mod is its output).
#include <cstdio>

#include "make_demo/demo_song.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kov-make-demo FILE\n");
        return 2;
    }
    const std::vector<uint8_t> image = kov::demoSongImage();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
