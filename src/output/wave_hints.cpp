// Which of the PCMs that the sound system lists are sound devices a user would
// pick, and their descriptions on one line. Pure: the ALSA side hands the
// hints over as text, so the choice is the same whatever lists them.
#include <cstring>

#include "base/fixed_text.h"
#include "output/wave_devices.h"

namespace kov {

namespace {

// Plugins that convert sound for another PCM (rate converters, up- and
// down-mixers). They are listed beside the devices, but picking one only
// reaches the default device by a detour, and their descriptions name a
// library, not a place where the sound comes out.
constexpr const char* CONVERTER_PLUGINS[] = {
    "lavrate",    "lavrate_faster",   "lavrate_fast",     "lavrate_higher", "lavrate_high",
    "samplerate", "samplerate_best",  "samplerate_linear", "samplerate_medium", "samplerate_order",
    "speexrate",  "speexrate_best",   "speexrate_medium", "upmix",          "vdownmix",
};

bool isConverterPlugin(const char* name) {
    for (const char* converter : CONVERTER_PLUGINS)
        if (std::strcmp(name, converter) == 0) return true;
    return false;
}

}  // namespace

bool waveHintIsDevice(const WaveHint& hint) {
    if (!hint.name || hint.name[0] == '\0') return false;
    // No direction means both: such a PCM plays too.
    if (hint.ioid && std::strcmp(hint.ioid, "Output") != 0) return false;
    // "default" is device 0, which is always there; it is not numbered again.
    if (std::strcmp(hint.name, WAVE_DEFAULT_PCM) == 0) return false;
    return !isConverterPlugin(hint.name);
}

void waveHintDescription(const char* description, char* text, size_t textSize) {
    if (textSize == 0) return;
    text[0] = '\0';
    FixedText<512> joined;
    const char* line = description ? description : "";
    while (*line != '\0') {
        const char* end = line + std::strcspn(line, "\r\n");
        const char* first = line;
        const char* last = end;
        while (first < last && (*first == ' ' || *first == '\t')) ++first;
        while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
        if (last > first) {
            FixedText<512> piece;
            piece.setN(first, size_t(last - first));
            if (!joined.empty()) joined.append(", ");
            joined.append(piece.c_str());
        }
        line = *end != '\0' ? end + 1 : end;
    }
    copyText(text, textSize, joined.c_str());
}

}  // namespace kov
