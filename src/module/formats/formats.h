// One loader per file format; the load driver tries them in its table's order.
#pragma once

#include "module/load.h"

namespace kov {

int loadMod(Module* module, const FileImage& image, char* errorText, int errorSize);

}  // namespace kov
