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

// The taps feed the delayed output back into the delay line, scaled by the
// level; in percent units a loop gain of 10000 is 1. The loop decays only
// when the largest gain it can have stays below 1 (|level| x the sum of |gain|
// at most 1, which the built-in reverbs reach exactly) and a constant signal
// is not amplified without bound (level x the sum of gains below 1).
bool feedbackDecays(const DigitalEffect& effect) {
    long long absoluteSum = 0;
    long long sum = 0;
    for (int tap = 0; tap < effect.tapCount; ++tap) {
        absoluteSum += std::llabs(static_cast<long long>(effect.tapGain[tap]));
        sum += effect.tapGain[tap];
    }
    const long long level = effect.level;
    return std::llabs(level) * absoluteSum <= 10000 && level * sum < 10000;
}

}  // namespace

int parseEffectDefinition(DigitalEffect* effect, const char* text) {
    *effect = DigitalEffect{};
    if (!text) return EFFECT_INVALID;
    const char* nameEnd = nullptr;
    const char* name = nextWord(text, &nameEnd);
    if (!name) return EFFECT_INVALID;
    const char* kindEnd = nullptr;
    const char* kindWord = nextWord(nameEnd, &kindEnd);
    if (!kindWord) return EFFECT_INVALID;

    int numbers[MAX_EFFECT_NUMBERS];
    int count = 0;
    const char* cursor = kindEnd;
    while (count < MAX_EFFECT_NUMBERS && readInteger(&cursor, &numbers[count])) ++count;

    switch (upperAscii(static_cast<unsigned char>(kindWord[0]))) {
        case 'F':
            if (count < 1 || (numbers[0] != 1 && numbers[0] != 2)) return EFFECT_INVALID;
            effect->kind = 'F';
            effect->filterMode = numbers[0];
            break;
        case 'R':
            if (count < 3) return EFFECT_INVALID;
            effect->kind = 'R';
            effect->level = numbers[0];
            effect->tapCount = (count - 1) / 2;
            for (int tap = 0; tap < effect->tapCount; ++tap) {
                effect->tapDelay[tap] = clampValue(numbers[1 + 2 * tap], 0, MAX_TAP_DELAY);
                effect->tapGain[tap] = numbers[2 + 2 * tap];
            }
            if (!feedbackDecays(*effect)) {
                *effect = DigitalEffect{};
                return EFFECT_RUNAWAY;
            }
            break;
        default:
            return EFFECT_INVALID;
    }
    // Underscores let a name of several words stay one word of the definition.
    effect->name.setN(name, static_cast<size_t>(nameEnd - name));
    for (char* c = effect->name.data(); *c; ++c)
        if (*c == '_') *c = ' ';
    return 0;
}

}  // namespace kov
