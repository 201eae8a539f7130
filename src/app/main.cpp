#include <cstdio>

#include "base/version.h"

int main() {
    std::printf("%s\n", kov::KOV_BANNER);
    return 1;
}
