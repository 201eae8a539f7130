// kov-make-bench-songs DIR: writes the songs that bench/compare_peers renders
// with KOV and with other players. They are long (over three minutes, so that
// the start of a process counts for little) and busy: every channel plays
// looped instruments with arpeggios, vibrato, slides and retriggers.
//   bench-4ch.mod   the demo song's themes played eight times over
//   bench-32ch.mod  the same song with its four channels copied eight times
#include <cstdio>
#include <string>
#include <vector>

#include "make_demo/demo_song.h"

namespace {

constexpr int SET_SPEED = 0xF;
constexpr int PATTERN_BREAK = 0xD;

// Intro, the two themes and the breakdown eight times, the first theme once
// more and the ending: about 3 minutes 25 seconds.
std::vector<int> longOrders() {
    std::vector<int> orders = {0};
    for (int i = 0; i < 8; ++i) orders.insert(orders.end(), {1, 2, 3});
    orders.insert(orders.end(), {1, 4});
    return orders;
}

kov::ModSong fourChannels() {
    kov::ModSong song = kov::demoSong();
    song.title = "KOV bench 4ch";
    song.orders = longOrders();
    return song;
}

// Every group of four channels plays the song's four; speed changes and the
// break stay in the first group, where the song has them.
kov::ModSong thirtyTwoChannels() {
    kov::ModSong song = fourChannels();
    song.title = "KOV bench 32ch";
    song.signature = kov::modSignatureFor(32);
    const std::vector<kov::ModSongCell> cells = song.cells;
    song.cells.clear();
    for (int group = 0; group < 8; ++group) {
        for (kov::ModSongCell cell : cells) {
            cell.channel += 4 * group;
            if (group > 0 && (cell.command == SET_SPEED || cell.command == PATTERN_BREAK)) {
                cell.command = 0;
                cell.param = 0;
            }
            song.cells.push_back(cell);
        }
    }
    return song;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kov-make-bench-songs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = writeFile(dir + "/bench-4ch.mod", kov::modBuild(fourChannels())) &&
                    writeFile(dir + "/bench-32ch.mod", kov::modBuild(thirtyTwoChannels()));
    return ok ? 0 : 1;
}
