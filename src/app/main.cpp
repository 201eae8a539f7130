// The entry: start-up makes the settings and the playlist, the main loop plays.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "base/files.h"

int main(int argc, char** argv) {
    // Too large for the stack, and it lives for the whole run anyway.
    static kov::AppState app;
    // The words as the system holds them, in UTF-8.
    std::vector<std::string> words = kov::systemArguments(argc, argv);
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    int code = kov::startUp(&app, static_cast<int>(words.size()), arguments.data());
    if (code < 0) code = kov::runMainLoop(&app);
    kov::appStateFree(&app);
    return code;
}
