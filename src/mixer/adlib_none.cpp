// The AdLib chip in a build without the emulator library: none can be made,
// and AdLib channels stay silent.
#include "mixer/adlib_chip.h"

namespace kov {

struct AdlibChip {};

bool adlibChipAvailable() { return false; }
AdlibChip* adlibChipCreate(int) { return nullptr; }
void adlibChipFree(AdlibChip*) {}
void adlibChipWrite(AdlibChip*, int, int) {}
void adlibChipMix(AdlibChip*, int32_t*, int, bool, int64_t, int, int32_t*) {}

}  // namespace kov
