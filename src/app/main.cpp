// The entry: start-up makes the settings and the playlist, the main loop plays.
#include "app/main_loop.h"
#include "app/settings.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    static kov::Settings settings;
    const int code = kov::startUp(argc, argv, &settings);
    if (code >= 0) return code;
    return kov::runMainLoop(&settings);
}
