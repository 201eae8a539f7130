// kov-make-bench-songs DIR: writes the songs that bench/compare_peers renders
// with KOV and with other players. They are long (over three minutes, so that
// the start of a process counts for little) and as dense as real music, where
// the mixer spends its time: every channel sounds all the time on looped
// instruments of a few hundred bytes to a few kilobytes, a new note comes
// every row or two, and vibrato with volume slides or arpeggios change the
// pitch and the volume on every tick.
//   bench-4ch.mod   four channels
//   bench-32ch.mod  thirty-two channels
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"

namespace {

constexpr int ROWS = 64;
constexpr int PATTERNS = 8;
constexpr int ORDERS = 42;  // 4 ticks a row at tempo 125: 42 patterns last 3 minutes 35 seconds

enum Command { ARPEGGIO = 0x0, VIBRATO = 0x4, VIBRATO_VOLUME_SLIDE = 0x6, SET_SPEED = 0xF };

// Six looped instruments from 256 bytes to 3 kilobytes, below full scale so
// that 32 channels together do not spend the song clipping.
std::vector<kov::ModSongSample> instruments() {
    const double level = 0.6;
    std::vector<int8_t> pad = kov::sineWave8(128, level);
    const std::vector<int8_t> saw = kov::sawWave8(128, level / 3);
    for (size_t i = 0; i < pad.size(); ++i) pad[i] = int8_t(pad[i] * 2 / 3 + saw[i]);
    return {
        {.name = "sine", .data = kov::repeatWave(kov::sineWave8(64, level), 4), .loopLength = 256},
        {.name = "saw", .data = kov::repeatWave(kov::sawWave8(100, level), 4), .volume = 48, .loopLength = 400},
        {.name = "square", .data = kov::repeatWave(kov::squareWave8(50, level), 12), .volume = 40,
         .loopLength = 600},
        {.name = "pad", .data = kov::repeatWave(pad, 10), .volume = 56, .loopLength = 1280},
        {.name = "noise", .data = kov::noise8(2048, level / 2, 9), .volume = 32, .loopLength = 2048},
        {.name = "bell", .data = kov::repeatWave(kov::sineWave8(32, level), 100), .volume = 50, .loopStart = 256,
         .loopLength = 2944},
    };
}

// Notes of A minor from C-1 to B-3, the range every MOD player plays.
int noteFor(uint32_t value) {
    static constexpr int SCALE[] = {0, 2, 3, 5, 7, 8, 10};
    const int octave = int(value / 7 % 3);
    return 37 + 12 * octave + SCALE[value % 7];
}

// Even channels strike a note on every row, odd ones on every second row.
// Rows with a note alternate vibrato with an arpeggio; every other row slides
// the volume down or up under the vibrato, so that something changes on every
// tick.
kov::ModSong denseSong(int channels) {
    kov::ModSong song;
    song.title = "KOV bench " + std::to_string(channels) + "ch";
    song.signature = kov::modSignatureFor(channels);
    song.samples = instruments();
    for (int order = 0; order < ORDERS; ++order) song.orders.push_back(order % PATTERNS);
    uint32_t seed = 12345;
    for (int pattern = 0; pattern < PATTERNS; ++pattern)
        for (int channel = 0; channel < channels; ++channel)
            for (int row = 0; row < ROWS; ++row) {
                seed = seed * 1664525u + 1013904223u;
                kov::ModSongCell cell{.pattern = pattern, .row = row, .channel = channel};
                const bool strike = row % (1 + channel % 2) == 0;
                if (strike) {
                    cell.note = noteFor(seed >> 16);
                    cell.instrument = 1 + (channel + pattern + row / 16) % 6;
                }
                if (row % 16 == 0) {
                    cell.command = VIBRATO;
                    cell.param = 0x46 + 0x10 * (channel % 4);
                } else if (strike && row % 4 == 2) {
                    cell.command = ARPEGGIO;
                    cell.param = row % 8 == 2 ? 0x37 : 0x47;
                } else {
                    cell.command = VIBRATO_VOLUME_SLIDE;
                    cell.param = strike ? 0x02 : 0x10;
                }
                song.cells.push_back(cell);
            }
    // Speed 4 at tempo 125: a row lasts 80 ms.
    for (kov::ModSongCell& cell : song.cells)
        if (cell.pattern == 0 && cell.row == 0 && cell.channel == 0) {
            cell.command = SET_SPEED;
            cell.param = 4;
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
    const bool ok = writeFile(dir + "/bench-4ch.mod", kov::modBuild(denseSong(4))) &&
                    writeFile(dir + "/bench-32ch.mod", kov::modBuild(denseSong(32)));
    return ok ? 0 : 1;
}
