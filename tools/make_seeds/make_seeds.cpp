// kov-make-seeds DIR: writes one small module file per format and variant
// (every MOD signature family and the 15-sample form, FLT8, S3M with 8- and
// 16-bit, signed and unsigned data, STM old and new, both 669 signatures, MTM,
// FAR and AMF 1.0 to 1.4) into DIR. Every file carries each command of its
// format at least once, so a fuzzer starts from songs that reach every effect
// of the engine instead of having to discover the formats' layouts first.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "builders/amf_builder.h"
#include "builders/f669_builder.h"
#include "builders/far_builder.h"
#include "builders/mod_builder.h"
#include "builders/mtm_builder.h"
#include "builders/s3m_builder.h"
#include "builders/stm_builder.h"
#include "builders/waveforms.h"

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

// (command, parameter) pairs of the MOD family, the E commands as 0xE with
// their sub-command in the parameter's high nibble. Shared by MOD and MTM.
struct ModCommand {
    int command;
    int param;
};
const ModCommand MOD_COMMANDS[] = {
    {0x0, 0x37}, {0x1, 0x08}, {0x2, 0x08}, {0x3, 0x10}, {0x4, 0x48}, {0x5, 0x02}, {0x6, 0x20},
    {0x7, 0x36}, {0x8, 0x40}, {0x8, 0xA4}, {0x9, 0x01}, {0xA, 0x0F}, {0xC, 0x30}, {0xE, 0x01},
    {0xE, 0x12}, {0xE, 0x23}, {0xE, 0x31}, {0xE, 0x42}, {0xE, 0x5C}, {0xE, 0x60}, {0xE, 0x61},
    {0xE, 0x73}, {0xE, 0x88}, {0xE, 0x93}, {0xE, 0xA4}, {0xE, 0xB4}, {0xE, 0xC3}, {0xE, 0xD2},
    {0xE, 0xE1}, {0xE, 0xF1}, {0xF, 0x05}, {0xF, 0x90},
};

Bytes modSeed(const std::string& signature, bool fifteenSamples) {
    ModSong song;
    song.title = "seed " + (fifteenSamples ? std::string("15 samples") : signature);
    song.fifteenSamples = fifteenSamples;
    if (!fifteenSamples) song.signature = signature;
    const int channels = fifteenSamples ? 4 : modSignatureChannels(signature);
    const bool flt8 = signature == "FLT8" && !fifteenSamples;
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 2), .loopStart = 16, .loopLength = 48});
    song.samples.push_back({.name = "noise", .data = noise8(40), .finetune = -3, .volume = 40});
    song.samples.push_back({.name = "square", .data = squareWave8(16), .finetune = 7, .loopLength = 16});
    // FLT8 stores two 4-channel halves per pattern and names them by order byte / 2.
    song.orders = flt8 ? std::vector<int>{0, 2, 0} : std::vector<int>{0, 1, 0};
    song.restart = 1;
    int row = 0;
    for (const ModCommand& c : MOD_COMMANDS) {
        song.cells.push_back({.row = row, .channel = row % channels, .note = 37 + row % 24,
                              .instrument = 1 + row % 3, .command = c.command, .param = c.param});
        row += 2;
    }
    song.cells.push_back({.pattern = 1, .row = 0, .channel = 0, .note = 49, .instrument = 1});
    song.cells.push_back({.pattern = 1, .row = 4, .channel = channels - 1, .note = 61, .instrument = 2,
                          .command = 0xD, .param = 0x16});
    song.cells.push_back({.pattern = 1, .row = 20, .channel = 0, .command = 0xB, .param = 0});
    return modBuild(song);
}

Bytes s3mSeed(int variant) {
    S3mSong song;
    song.title = "seed S3M " + std::to_string(variant);
    song.sampleFormat = variant == 1 ? 1 : 2;
    if (variant == 3) {
        song.panTable = true;
        song.flags = 64;
        for (int c = 0; c < 32; ++c) song.pans[size_t(c)] = uint8_t(32 | (c * 5) % 16);
        for (int c = 4; c < 8; ++c) song.channelSettings[size_t(c)] = uint8_t(c < 6 ? c : c + 4);
    }
    if (variant == 4) {
        song.trackerVersion = 0x1300;
        song.masterVolume = 0x30;  // mono
        song.initialTempo = 200;
        song.initialSpeed = 3;
        song.globalVolume = 48;
    }
    if (variant == 2) {
        song.samples.push_back({.name = "sine16", .sixteenBit = true, .data16 = repeatWave(sineWave16(32), 2),
                                .looped = true, .loopStart = 8, .loopEnd = 64});
        song.samples.push_back({.name = "short16", .sixteenBit = true, .data16 = sineWave16(20), .volume = 30,
                                .rate = 22050});
    } else {
        song.samples.push_back({.name = "sine", .data8 = repeatWave(sineWave8(32), 2), .looped = true,
                                .loopStart = 8, .loopEnd = 64});
        song.samples.push_back({.name = "noise", .data8 = noise8(40), .volume = 30, .rate = 22050});
    }
    song.samples.push_back({.name = "adlib", .type = 2});
    song.orders = {0, 254, 1, 0, 255, 1};
    int row = 0;
    const int channels = variant == 3 ? 8 : 4;
    // Every command letter once, then every S sub-command.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        static const int INFO[26] = {0x05, 0x02, 0x12, 0x0F, 0xF2, 0xE3, 0x20, 0x46, 0x31, 0x37, 0x04, 0x40, 0x10,
                                     0x02, 0x01, 0x11, 0x43, 0x46, 0x00, 0x90, 0x35, 0x30, 0x01, 0xA4, 0x11, 0x00};
        song.events.push_back({.row = row % 64, .channel = row % channels, .note = s3mNote(3 + row % 3, row % 12),
                               .instrument = 1 + row % 2, .volume = row % 3 ? -1 : 40,
                               .command = s3mCommand(letter), .info = INFO[letter - 'A']});
        row += 2;
    }
    for (int sub = 0; sub < 16; ++sub)
        song.events.push_back({.pattern = 1, .row = sub * 3, .channel = sub % channels,
                               .note = sub % 4 == 3 ? S3M_NOTE_OFF : s3mNote(4, sub % 12), .instrument = 1,
                               .command = s3mCommand('S'), .info = sub << 4 | 2});
    song.events.push_back({.pattern = 1, .row = 50, .channel = 1, .command = s3mCommand('X'), .info = 0x60});
    return s3mBuild(song);
}

// AdLib channels beside sampled ones: FM notes with the pitch, volume and
// retrigger commands, note offs and cuts, an FM instrument on a sampled
// channel and a sample on an AdLib one.
Bytes s3mAdlibSeed() {
    S3mSong song;
    song.title = "seed S3M AdLib";
    song.channelSettings.fill(255);
    song.channelSettings[0] = 0;
    for (int voice = 0; voice < 9; ++voice) song.channelSettings[size_t(1 + voice)] = s3mAdlibChannel(voice);
    song.samples.push_back({.name = "sine", .data8 = repeatWave(sineWave8(32), 2), .looped = true, .loopEnd = 64});
    song.samples.push_back({.name = "organ", .type = S3M_ADLIB_MELODIC,
                            .adlibRegs = {0x22, 0x21, 0x10, 0x00, 0xF0, 0xF3, 0x0F, 0x4F, 0x01, 0x02, 0x0F, 0x00}});
    song.samples.push_back({.name = "bell", .type = S3M_ADLIB_MELODIC,
                            .adlibRegs = {0xE7, 0x81, 0x4F, 0x80, 0xF2, 0xA2, 0x34, 0x25, 0x00, 0x03, 0x06, 0x00},
                            .volume = 48, .rate = 16000});
    song.orders = {0, 1};
    static const int COMMANDS[8][2] = {{'H', 0x46}, {'F', 0x08}, {'E', 0xF2}, {'J', 0x37},
                                       {'D', 0x04}, {'Q', 0x33}, {'S', 0xC3}, {'G', 0x20}};
    for (int row = 0; row < 64; row += 4) {
        const int channel = 1 + row / 4 % 9;
        const int* command = COMMANDS[row / 4 % 8];
        song.events.push_back({.row = row, .channel = channel, .note = s3mNote(1 + row % 7, row % 12),
                               .instrument = 2 + row / 4 % 2, .volume = row % 3 ? -1 : row,
                               .command = s3mCommand(char(command[0])), .info = command[1]});
    }
    song.events.push_back({.row = 0, .channel = 0, .note = s3mNote(4, 0), .instrument = 2});
    song.events.push_back({.row = 8, .channel = 2, .note = s3mNote(4, 0), .instrument = 1});
    song.events.push_back({.pattern = 1, .row = 0, .channel = 1, .note = S3M_NOTE_OFF});
    song.events.push_back({.pattern = 1, .row = 2, .channel = 9, .note = s3mNote(9, 11), .instrument = 2});
    song.events.push_back({.pattern = 1, .row = 4, .channel = 9, .note = s3mNote(0, 0), .instrument = 3,
                           .command = s3mCommand('V'), .info = 20});
    return s3mBuild(song);
}

Bytes stmSeed(int minorVersion) {
    StmSong song;
    song.title = "seed STM";
    song.minorVersion = minorVersion;
    song.tempo = minorVersion >= 21 ? 0x60 : 60;
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 2), .loopStart = 16, .loopEnd = 64});
    song.samples.push_back({.name = "noise", .data = noise8(40), .volume = 50, .rate = 16000});
    song.orders = {0, 1, 0};
    static const int PARAMS[15] = {0x40, 0x01, 0x10, 0x0F, 0x08, 0x08, 0x10, 0x46, 0x31, 0x37, 0x04, 0x40, 0, 0, 0x11};
    for (int c = 1; c <= 15; ++c)
        song.cells.push_back({.row = c * 3, .channel = c % 4, .note = stmNote(1 + c % 3, c % 12),
                              .instrument = 1 + c % 2, .volume = c % 2 ? 48 : STM_NO_VOLUME, .command = c,
                              .param = PARAMS[c - 1]});
    song.cells.push_back({.pattern = 1, .row = 0, .channel = 0, .note = STM_NOTE_OFF});
    song.cells.push_back({.pattern = 1, .row = 2, .channel = 1, .note = stmNote(2, 0), .instrument = 2});
    for (int mark = STM_FIRST_ONE_BYTE_CELL; mark <= STM_LAST_ONE_BYTE_CELL; ++mark)
        song.cells.push_back({.pattern = 1, .row = mark - 248, .channel = 2, .note = mark});
    return stmBuild(song);
}

Bytes f669Seed(const char* signature) {
    F669Song song;
    song.signature = signature;
    song.message = "seed 669";
    song.samples.push_back({.fileName = "SINE.SMP", .data = repeatWave(sineWave8(32), 2), .loopStart = 16,
                            .loopEnd = 64});
    song.samples.push_back({.fileName = "NOISE.SMP", .data = noise8(40)});
    song.orders = {0, 1, 0};
    song.loopOrder = 1;
    song.patternSpeeds = {4, 2};
    song.breakRows = {63, 40};
    for (int command = 0; command < 6; ++command)
        song.cells.push_back({.row = command * 4, .channel = command, .note = 20 + command, .instrument = command % 2,
                              .volume = 10 + command, .command = f669Command(command, 3)});
    song.cells.push_back({.pattern = 1, .row = 1, .channel = 7, .volume = 8});
    song.cells.push_back({.pattern = 1, .row = 3, .channel = 6, .note = 30, .instrument = 1,
                          .command = f669Command(5, 0)});
    return f669Build(song);
}

Bytes mtmSeed(bool sixteenBit) {
    MtmSong song;
    song.title = sixteenBit ? "seed MTM 16" : "seed MTM";
    song.channels = 6;
    song.rowsPerTrack = 48;
    song.pans = {0, 15, 4, 11, 7, 8};
    if (sixteenBit) {
        song.samples.push_back({.name = "sine16", .data16 = repeatWave(sineWave16(32), 2), .loopStart = 32,
                                .loopEnd = 128});
    } else {
        song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 2), .loopStart = 16,
                                .loopEnd = 64, .finetune = 3});
    }
    song.samples.push_back({.name = "noise", .data = noise8(40), .finetune = -5, .volume = 48});
    song.orders = {0, 1, 0};
    song.patterns = {{1, 2, 0, 3, 0, 1}, {2, 3, 1, 0, 0, 0}};
    int row = 0, track = 1;
    for (const ModCommand& c : MOD_COMMANDS) {
        song.entries.push_back({.track = track, .row = row, .note = 12 + row % 30, .instrument = 1 + row % 2,
                                .command = c.command, .param = c.param});
        row += 4;
        if (row >= 48) {
            row %= 48;
            row += 1;
            ++track;
        }
    }
    return mtmBuild(song);
}

Bytes farSeed(bool sixteenBit) {
    FarSong song;
    song.title = sixteenBit ? "seed FAR 16" : "seed FAR";
    song.speed = 3;
    song.pans = {0, 15, 3, 12, 7, 8, 1, 14};
    song.message = "message";
    song.orders = {0, 1, 0};
    song.loopOrder = 1;
    song.patterns = {{.rows = 64, .breakRow = 40}, {.rows = 16}, {.rows = 0}, {.rows = 4}};
    for (int command = 1; command < 16; ++command)
        song.cells.push_back({.row = command * 4, .channel = command, .note = 10 + command * 3,
                              .instrument = command % 2, .volume = command, .command = command, .value = 2});
    song.cells.push_back({.pattern = 1, .row = 2, .channel = 0, .note = 30, .command = 0xF, .value = 0});
    if (sixteenBit)
        song.samples.push_back({.number = 1, .name = "sine16", .data16 = repeatWave(sineWave16(32), 2),
                                .loopStart = 32, .loopEnd = 128, .looped = true});
    else
        song.samples.push_back({.number = 1, .name = "sine", .data = repeatWave(sineWave8(32), 2), .loopStart = 16,
                                .loopEnd = 64, .looped = true});
    song.samples.push_back({.number = 2, .name = "noise", .data = noise8(40), .volume = 10});
    song.samples.push_back({.number = 40, .name = "far away", .data = squareWave8(16)});
    return farBuild(song);
}

Bytes amfSeed(int version) {
    AmfSong song;
    song.title = "seed AMF " + std::to_string(version);
    song.version = version;
    song.channels = version >= 13 ? 6 : 4;
    song.pans = {-64, 64, 100, 0, -20, 30};
    song.tempo = 140;
    song.speed = 5;
    song.orders = {{.rows = 64, .tracks = {1, 2, 3, 0, 1, 2}}, {.rows = 32, .tracks = {2, 3, 1, 1}},
                   {.rows = 256, .tracks = {3}}};
    // Commands 127..151 spread over three tracks, with notes and volumes.
    int row = 0;
    for (int command = 127; command <= 151; ++command) {
        static const int ARGUMENTS[25] = {40, 1, 4, 0xFC, 50, 0xFA, 0, 16, 0x46, 0x37, 0x48, 4, 0xFE, 8, 1,
                                          0, 3, 1, 0x02, 0xFF, 2, 3, 150, 0x01, 100};
        const int track = 1 + (command - 127) % 3;
        song.entries.push_back({.track = track, .row = row, .command = 40 + row % 40, .argument = 48});
        song.entries.push_back({.track = track, .row = row, .command = command, .argument = ARGUMENTS[command - 127]});
        row += 2;
    }
    song.entries.push_back({.track = 2, .row = 60, .command = 0});
    song.entries.push_back({.track = 3, .row = 255});
    song.instruments.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 2), .loopStart = 16, .loopEnd = 64});
    song.instruments.push_back({.name = "noise", .data = noise8(40), .rate = 16000, .volume = 50});
    song.instruments.push_back({.type = 0, .name = "empty"});
    return amfBuild(song);
}

struct Seed {
    std::string name;
    Bytes bytes;
};

std::vector<Seed> allSeeds() {
    std::vector<Seed> seeds;
    for (const char* signature : {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "OKTA", "CD81", "OCTA", "1CHN",
                                  "6CHN", "12CH", "16CN", "32CH", "39CH", "TDZ3"}) {
        std::string name = signature;
        for (char& c : name)
            if (c == '.' || c == '!' || c == '&') c = '_';
        seeds.push_back({"mod_" + name + ".mod", modSeed(signature, false)});
    }
    seeds.push_back({"mod_15_samples.nst", modSeed("", true)});
    seeds.push_back({"s3m_unsigned.s3m", s3mSeed(0)});
    seeds.push_back({"s3m_signed.s3m", s3mSeed(1)});
    seeds.push_back({"s3m_16bit.s3m", s3mSeed(2)});
    seeds.push_back({"s3m_pan_table_fast_slides.s3m", s3mSeed(3)});
    seeds.push_back({"s3m_old_tracker_mono.s3m", s3mSeed(4)});
    seeds.push_back({"s3m_adlib.s3m", s3mAdlibSeed()});
    seeds.push_back({"stm_2_21.stm", stmSeed(21)});
    seeds.push_back({"stm_2_10.stm", stmSeed(10)});
    seeds.push_back({"669_if.669", f669Seed("if")});
    seeds.push_back({"669_JN.669", f669Seed("JN")});
    seeds.push_back({"mtm_8bit.mtm", mtmSeed(false)});
    seeds.push_back({"mtm_16bit.mtm", mtmSeed(true)});
    seeds.push_back({"far_8bit.far", farSeed(false)});
    seeds.push_back({"far_16bit.far", farSeed(true)});
    for (int version = 8; version <= 14; ++version)
        seeds.push_back({"amf_" + std::to_string(version / 10) + "_" + std::to_string(version % 10) + ".amf",
                         amfSeed(version)});
    return seeds;
}

}  // namespace
}  // namespace kov

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kov-make-seeds DIR\n");
        return 1;
    }
    try {
        for (const kov::Seed& seed : kov::allSeeds()) {
            const std::string path = std::string(argv[1]) + "/" + seed.name;
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (!file || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file) != seed.bytes.size() ||
                std::fclose(file) != 0) {
                std::fprintf(stderr, "kov-make-seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kov-make-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
