#include "config/effect_def.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "base/text.h"

namespace kov {

// Double blanks separate the (delay, gain) pairs for the reader's sake only.
const char* const BUILTIN_EFFECT_DEFINITIONS[BUILTIN_EFFECT_COUNT] = {
    "Lowpass_filter F 1",
    "Soft_lowpass_filter F 2",
    "Hall_reverb R 90  70 15  90 -30  110 25  130 -15  200 25",
    "Room_reverb R 30  10 20  25 30  35 -20  45 40",
    "Huge_reverb R 35  10 -30  18 40  25 -40  45 30  100 20  150 -30",
    "Metallic_reverb R 60  30 30  40 -25  50 25  80 25",
    "Distant_echo R 75  160 30  300 50",
    "Short_echo R 40  240 100",
    "Long_echo R 80  300 80",
    "Dead_bass R 100 0 -100",
};

namespace {

constexpr int MAX_EFFECT_NUMBERS = 18;
constexpr int MAX_TAP_DELAY = 2000;

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Finds the next word of text; returns its start and sets *end past it, or
// null when only white space is left.
const char* nextWord(const char* text, const char** end) {
    while (isBlank(*text)) ++text;
    if (*text == '\0') return nullptr;
    const char* p = text;
    while (*p != '\0' && !isBlank(*p)) ++p;
    *end = p;
    return text;
}

// Reads one decimal integer as %d does (white space, sign, digits); false when
// none is there. Values beyond int saturate instead of overflowing.
bool readInteger(const char** text, int* value) {
    char* end = nullptr;
    long number = std::strtol(*text, &end, 10);
    if (end == *text) return false;
    *value = static_cast<int>(clampValue<long>(number, INT_MIN, INT_MAX));
    *text = end;
    return true;
}

}  // namespace

int parseEffectDefinition(DigitalEffect* effect, const char* text) {
    *effect = DigitalEffect{};
    if (!text) return -1;
    const char* nameEnd = nullptr;
    const char* name = nextWord(text, &nameEnd);
    if (!name) return -1;
    const char* kindEnd = nullptr;
    const char* kindWord = nextWord(nameEnd, &kindEnd);
    if (!kindWord) return -1;

    int numbers[MAX_EFFECT_NUMBERS];
    int count = 0;
    const char* cursor = kindEnd;
    while (count < MAX_EFFECT_NUMBERS && readInteger(&cursor, &numbers[count])) ++count;

    switch (upperAscii(static_cast<unsigned char>(kindWord[0]))) {
        case 'F':
            if (count < 1 || (numbers[0] != 1 && numbers[0] != 2)) return -1;
            effect->kind = 'F';
            effect->filterMode = numbers[0];
            break;
        case 'R':
            if (count < 3) return -1;
            effect->kind = 'R';
            effect->level = numbers[0];
            effect->tapCount = (count - 1) / 2;
            for (int tap = 0; tap < effect->tapCount; ++tap) {
                effect->tapDelay[tap] = clampValue(numbers[1 + 2 * tap], 0, MAX_TAP_DELAY);
                effect->tapGain[tap] = numbers[2 + 2 * tap];
            }
            break;
        default:
            return -1;
    }
    // Underscores let a name of several words stay one word of the definition.
    effect->name.setN(name, static_cast<size_t>(nameEnd - name));
    for (char* c = effect->name.data(); *c; ++c)
        if (*c == '_') *c = ' ';
    return 0;
}

}  // namespace kov
