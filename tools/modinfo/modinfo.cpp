// kov-modinfo [--patterns] FILE...: loads each file as the player would and
// prints what the loader made of it, so a loader can be checked against a
// real file. Exit code 1 when any file did not load.
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "module/load.h"
#include "module/module.h"

namespace kov {
namespace {

constexpr int EFFECT_WIDTH = 16;  // the longest effect name

// Three characters, named as the player screen names notes.
void noteText(int note, int octaveOffset, char out[4]) {
    static const char NAMES[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (note == 0) {
        copyText(out, 4, "---");
    } else if (note == NOTE_OFF) {
        copyText(out, 4, "^^^");
    } else if (note > 120) {
        copyText(out, 4, "???");
    } else {
        const int semitone = (note - 1) % 12;
        int octave = (note - 1) / 12 - octaveOffset;
        if (octave < 0) octave = 0;
        if (octave > 9) octave = 9;
        formatText(out, 4, "%c%c%d", NAMES[2 * semitone], NAMES[2 * semitone + 1], octave);
    }
}

// Effects that the screen leaves unnamed (jumps, breaks, speed) still show here.
void effectText(int effect, int param, char* out, size_t size) {
    if (effect == 0) {
        formatText(out, size, "%-*s --", EFFECT_WIDTH, "");
        return;
    }
    const char* name = effectName(effect);
    if (name[0] != '\0')
        formatText(out, size, "%-*s %02X", EFFECT_WIDTH, name, param);
    else
        formatText(out, size, "effect %-*d %02X", EFFECT_WIDTH - 7, effect, param);
}

void printCell(const Module& module, const PatternCell& cell) {
    char note[4];
    noteText(cell.note, module.octaveOffset, note);
    char instrument[8];
    if (cell.instrument != 0)
        formatText(instrument, sizeof instrument, "%3d", cell.instrument);
    else
        copyText(instrument, sizeof instrument, " --");
    char volume[8];
    if (cell.volume != VOLUME_NONE)
        formatText(volume, sizeof volume, "%2d", cell.volume);
    else
        copyText(volume, sizeof volume, "--");
    char effect[40];
    effectText(cell.effect, cell.param, effect, sizeof effect);
    std::printf("%s %s %s %s", note, instrument, volume, effect);
    if (cell.effect2 != 0) {
        effectText(cell.effect2, cell.param2, effect, sizeof effect);
        std::printf(" + %s", effect);
    }
}

void printPatterns(const Module& module) {
    for (int p = 0; p < module.patternCount && p < MAX_PATTERNS; ++p) {
        const PatternSlot& slot = module.patterns[p];
        if (slot.rows == 0 || !slot.cells) {
            std::printf("\npattern %d: not stored\n", p);
            continue;
        }
        std::printf("\npattern %d: %d rows\n", p, slot.rows);
        for (int row = 0; row < slot.rows; ++row) {
            std::printf("  %4d", row);
            for (int c = 0; c < module.channelCount; ++c) {
                std::printf(" | ");
                printCell(module, *moduleCell(&module, p, row, c));
            }
            std::printf("\n");
        }
    }
}

void printSamples(const Module& module) {
    std::printf("  samples      %d\n", module.sampleCount);
    std::printf("    %3s  %-32s %8s  %-17s %6s %6s %4s\n", "#", "name", "length", "loop", "volume", "rate", "bits");
    for (int i = 1; i <= module.sampleCount && i <= MAX_SAMPLES; ++i) {
        const Sample& sample = module.samples[i];
        char loop[24];
        if (sample.looped)
            formatText(loop, sizeof loop, "%u..%u", sample.loopStart, sample.loopEnd);
        else
            copyText(loop, sizeof loop, "none");
        if (sample.kind == SAMPLE_ADLIB) {
            // An FM voice: no data, its register bytes on a line of their own.
            std::printf("    %3d  %-32s %8u  %-17s %6d %6d %4s\n", i, sample.name.c_str(), sample.length, "none",
                        sample.volume, sample.baseRate, "FM");
            std::printf("         AdLib registers");
            for (uint8_t value : sample.adlibRegs) std::printf(" %02X", value);
            std::printf("\n");
            continue;
        }
        std::printf("    %3d  %-32s %8u  %-17s %6d %6d %4d\n", i, sample.name.c_str(), sample.length, loop,
                    sample.volume, sample.baseRate, sample.is16Bit ? 16 : 8);
    }
}

void printModule(const char* path, const Module& module, bool withPatterns) {
    std::printf("%s\n", path);
    std::printf("  format       %s\n", module.formatTag.c_str());
    std::printf("  name         %s\n", module.name.c_str());
    std::printf("  channels     %d\n", module.channelCount);
    std::printf("  speed        %d\n", module.initialSpeed);
    std::printf("  tempo        %d\n", module.initialTempo);
    std::printf("  global vol   %d\n", module.globalVolume);
    std::printf("  restart      %d\n", module.restartPosition);
    std::printf("  orders       %d:", module.orderCount);
    for (int i = 0; i < module.orderCount && i < MAX_ORDERS; ++i) std::printf(" %d", module.orders[i]);
    std::printf("\n");
    std::printf("  patterns     %d\n", module.patternCount);
    std::printf("  file size    %d bytes\n", module.fileSize);
    std::printf("  memory       %lld bytes\n", static_cast<long long>(module.memoryUsed));
    printSamples(module);
    if (withPatterns) printPatterns(module);
}

}  // namespace
}  // namespace kov

int main(int argc, char** argv) {
    bool withPatterns = false;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--patterns") == 0)
            withPatterns = true;
        else
            ++files;
    }
    if (files == 0) {
        std::fprintf(stderr, "usage: kov-modinfo [--patterns] FILE...\n");
        return 1;
    }
    int status = 0;
    bool first = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--patterns") == 0) continue;
        char error[256];
        kov::Module* module = kov::loadModule(argv[i], error, sizeof error);
        if (!module) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", argv[i], error);
            status = 1;
            continue;
        }
        if (!first) std::printf("\n");
        first = false;
        kov::printModule(argv[i], *module, withPatterns);
        kov::moduleFree(module);
    }
    return status;
}
