// One loader per file format; the load driver tries them in its table's order.
#pragma once

#include "module/load.h"

namespace kov {

int loadAmf(Module* module, const FileImage& image, char* errorText, int errorSize);
int loadS3m(Module* module, const FileImage& image, char* errorText, int errorSize);
int loadMtm(Module* module, const FileImage& image, char* errorText, int errorSize);
int loadFar(Module* module, const FileImage& image, char* errorText, int errorSize);
int load669(Module* module, const FileImage& image, char* errorText, int errorSize);
int loadStm(Module* module, const FileImage& image, char* errorText, int errorSize);
int loadMod(Module* module, const FileImage& image, char* errorText, int errorSize);

}  // namespace kov
