// The entry: start-up makes the settings and the playlist, the main loop plays.
#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    // Too large for the stack, and it lives for the whole run anyway.
    static kov::AppState app;
    int code = kov::startUp(&app, argc, argv);
    if (code < 0) code = kov::runMainLoop(&app);
    kov::appStateFree(&app);
    return code;
}
