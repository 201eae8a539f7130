// Digital-effect definitions: one line of text per effect, as built in or as
// written in the configuration file.
#pragma once

#include "base/fixed_text.h"

namespace kov {

constexpr int EFFECT_SLOTS = 11;  // slot 0 is always empty and means no effect
constexpr int MAX_EFFECT_TAPS = 8;
constexpr int BUILTIN_EFFECT_COUNT = 10;

struct DigitalEffect {
    FixedText<40> name;  // '_' of the definition shown as blanks
    char kind = 0;       // 'F' filter, 'R' reverb/echo, 0 empty slot
    int filterMode = 0;  // 'F': 1 or 2
    int level = 0;       // 'R': feedback level in percent
    int tapCount = 0;    // 'R': 1..8
    int tapDelay[MAX_EFFECT_TAPS] = {};  // milliseconds, 0..2000
    int tapGain[MAX_EFFECT_TAPS] = {};   // percent, may be negative
};

constexpr int EFFECT_INVALID = -1;
constexpr int EFFECT_RUNAWAY = -2;

// Parses "name kind numbers..."; 0 when valid, otherwise the record is left
// empty and the result says why: EFFECT_INVALID when the text is not a
// definition, EFFECT_RUNAWAY when it is one whose feedback would never die
// away (it would build up to full-scale noise or a constant offset).
int parseEffectDefinition(DigitalEffect* effect, const char* text);

// The definitions of effects 1..10 used when the configuration names none.
extern const char* const BUILTIN_EFFECT_DEFINITIONS[BUILTIN_EFFECT_COUNT];

}  // namespace kov
