// Writes STM files from a compact description: tracker name and version,
// up to 31 samples, the order list and sparse cells in the format's own terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builders/damage.h"

namespace kov {

// Note byte: octave in the high nibble, semitone in the low one. Octave 2, C is note 49.
constexpr int stmNote(int octave, int semitone) { return octave << 4 | semitone; }
constexpr int STM_NOTE_OFF = 254;
constexpr int STM_NO_NOTE = 255;
constexpr int STM_NO_VOLUME = 65;
// Command number of a command letter: A = 1 … O = 15.
constexpr int stmCommand(char letter) { return letter - 'A' + 1; }

struct StmCell {
    int pattern = 0;
    int row = 0;
    int channel = 0;                // 0..3
    int note = STM_NO_NOTE;         // note byte; 251..253 mark an empty cell
    int instrument = 0;             // 0..31
    int volume = STM_NO_VOLUME;     // 0..127, split over two bytes; above 64: none
    int command = 0;                // 0..15
    int param = 0;
};

struct StmSample {
    std::string name;               // 12 bytes
    std::vector<int8_t> data;
    int loopStart = 0;
    int loopEnd = 65535;            // 65535: no loop
    int volume = 64;
    int rate = 8363;
    int lengthField = -1;           // stored length; -1: the data's length
};

struct StmSong {
    std::string title;              // 20 bytes
    std::string trackerName = "!Scream!";  // 8 bytes
    int endOfText = 26;
    int fileType = 2;
    int majorVersion = 2;
    int minorVersion = 21;
    int tempo = 0x60;               // speed 6 in the high nibble from version 2.21
    int patternCount = -1;          // -1: enough for the cells and the orders
    int globalVolume = 64;
    std::vector<StmSample> samples; // up to 31; the rest are empty
    std::vector<uint8_t> orders;    // up to 128 as stored; the rest are 99
    std::vector<StmCell> cells;
    Damage damage;
};

struct StmLayout {
    size_t sampleHeaders = 48;
    size_t orderList = 1040;
    size_t patterns = 1168;
    std::vector<size_t> sampleData;
    size_t size = 0;                // before damage
};

std::vector<uint8_t> buildStm(const StmSong& song, StmLayout* layout = nullptr);

}  // namespace kov
