// The MOD effect commands, shared by the formats that took them over (MTM).
#pragma once

#include <cstdint>

namespace kov {

struct TranslatedEffect {
    uint8_t effect;
    uint8_t param;
};

// Translates MOD command 0..15 with its parameter into an internal effect
// code. surroundAt164: command 8 with parameter 164 means surround (MOD
// does this, MTM does not).
TranslatedEffect translateModEffect(int command, int param, bool surroundAt164);

// The same for the 15-sample form, whose speed command F reads only its low
// nibble and which has no tempo command, and whose break D always goes to
// the next pattern's first row.
TranslatedEffect translateFifteenSampleEffect(int command, int param);

}  // namespace kov
