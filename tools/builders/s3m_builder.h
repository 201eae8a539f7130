// Writes S3M images from a compact description in the file's own terms:
// header values, channel settings and pan table, instruments with their data,
// order bytes as stored (markers and end marks included) and sparse events
// that are packed here. Damage spoils the finished image.
//
//   S3mSong song;
//   song.title = "demo";
//   song.samples.push_back({.name = "sine", .data8 = repeatWave(sineWave8(32), 8),
//                           .looped = true, .loopEnd = 256});
//   song.orders = {0};
//   song.events.push_back({.row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 1,
//                          .command = s3mCommand('A'), .info = 3});
//   std::vector<uint8_t> image = s3mBuild(song);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builders/damage.h"

namespace kov {

// Note byte: octave in the high nibble, semitone in the low one. C-4 is note 49.
constexpr int s3mNote(int octave, int semitone) { return octave << 4 | semitone; }
constexpr int S3M_NOTE_OFF = 254;
// Command byte of a command letter: A = 1 … Z = 26.
constexpr int s3mCommand(char letter) { return letter - 'A' + 1; }
// Channel settings: 0..7 left and 8..15 right sample channels, 16..24 the
// AdLib melody channels A1..A9, 25..29 the AdLib drums, 255 unused.
constexpr uint8_t s3mAdlibChannel(int voice) { return uint8_t(16 + voice); }
constexpr int S3M_SAMPLED = 1;
constexpr int S3M_ADLIB_MELODIC = 2;
// The AdLib drums, each on its own channel setting (25 + type - 3).
constexpr int S3M_ADLIB_BASS_DRUM = 3;
constexpr int S3M_ADLIB_SNARE = 4;
constexpr int S3M_ADLIB_TOM = 5;
constexpr int S3M_ADLIB_CYMBAL = 6;
constexpr int S3M_ADLIB_HI_HAT = 7;
constexpr uint8_t s3mAdlibDrumChannel(int type) { return uint8_t(25 + type - S3M_ADLIB_BASS_DRUM); }

struct S3mEventSpec {
    int pattern = 0;
    int row = 0;          // rows past 63 are written too, for the row limit
    int channel = 0;      // source channel 0..31
    int note = -1;        // note byte; -1: none (255 when an instrument is given)
    int instrument = -1;  // -1: none (0 when a note is given)
    int volume = -1;      // -1: no volume byte
    int command = -1;     // command byte, see s3mCommand; -1: none
    int info = 0;
};

struct S3mSampleSpec {
    std::string name{};          // 28 bytes
    int type = S3M_SAMPLED;      // S3M_ADLIB_MELODIC and the drums: an FM voice; others keep only the name
    std::array<uint8_t, 12> adlibRegs{};  // FM voices only, written instead of length and loop
    bool sixteenBit = false;     // data16 instead of data8
    std::vector<int8_t> data8{};   // signed; written unsigned when the song says so
    std::vector<int16_t> data16{};
    bool looped = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    int volume = 64;
    uint32_t rate = 8363;
    std::optional<uint32_t> lengthField{};  // stored length in frames when it should not match the data
};

struct S3mSong {
    std::string title{};         // 28 bytes
    int fileType = 16;
    int flags = 0;               // bit 64: fast volume slides
    int trackerVersion = 0x1320;
    int sampleFormat = 2;        // 2: unsigned data, 1: signed
    int globalVolume = 64;
    int initialSpeed = 6;
    int initialTempo = 125;
    int masterVolume = 0xB0;     // bit 128: stereo
    // Source channels 0..3 play left, right, left, right; the rest are off.
    std::array<uint8_t, 32> channelSettings = {0,   8,   1,   9,   255, 255, 255, 255, 255, 255, 255,
                                               255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                               255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    bool panTable = false;       // marker 252 and the table after the pointers
    std::array<uint8_t, 32> pans = {};
    std::vector<uint8_t> orders{};  // as stored: 254 markers and 255 ends included
    std::optional<int> patternCount{};  // default: enough for the events and the orders
    std::vector<int> patternsWithoutData{};  // these get pointer 0
    // Store each packed pattern's byte count without its own two bytes, as
    // some trackers did.
    bool packedCountWithoutItself = false;
    std::vector<S3mEventSpec> events{};
    std::vector<S3mSampleSpec> samples{};
    Damage damage{};
};

// Where the builder put each region, for tests that spoil or cut one of them.
struct S3mLayout {
    size_t orderList = 0;
    size_t instrumentPointers = 0;
    size_t patternPointers = 0;
    size_t panTable = 0;           // where the table is or would be
    std::vector<size_t> instruments{};
    std::vector<size_t> patterns{};  // 0 for a pattern without data
    std::vector<size_t> sampleData{};
    size_t size = 0;               // before damage
};

// Builds the image. Throws std::invalid_argument for an event outside the
// written patterns or source channels.
std::vector<uint8_t> s3mBuild(const S3mSong& song, S3mLayout* layout = nullptr);

}  // namespace kov
