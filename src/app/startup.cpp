#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/options.h"
#include "app/playlist.h"
#include "base/files.h"
#include "base/version.h"
#include "config/config_file.h"
#include "config/settings.h"

namespace kov {

namespace {

constexpr int ENVIRONMENT_VALUE_SIZE = 1024;

void findExecutableDirectory(AppState* app, const char* argv0) {
    app->executableDirectory.clear();
    char path[4096];
    if (!executablePath(path, sizeof path) && !locateProgram(argv0, path, sizeof path)) return;
    size_t length = directoryPartLength(path);
    // A cut directory would be some other directory: better none.
    if (length > 0 && length < EXECUTABLE_DIRECTORY_SIZE) app->executableDirectory.setN(path, length);
}

// The option string of CmdLine, or else of the KOV variable. A KOV value that
// does not fit its buffer is ignored whole rather than cut: a cut word could
// be an option with another meaning (a shorter -r file name).
void scanOptionString(AppState* app, int pass) {
    if (!app->settings.cmdLine.empty()) {
        splitWords(app->settings.cmdLine.c_str(), dispatchWord, app, pass);
        endArgumentSource(app, pass);
        return;
    }
    std::string found;
    if (!environmentValue("KOV", &found)) return;
    const char* value = found.c_str();
    char buffer[ENVIRONMENT_VALUE_SIZE];
    size_t length = strnlen(value, sizeof buffer);
    if (length >= sizeof buffer) {
        if (pass == 0) appendError(app, "KOV", "Environment variable too long, ignored");
        return;
    }
    std::memcpy(buffer, value, length + 1);
    splitWords(buffer, dispatchWord, app, pass);
    endArgumentSource(app, pass);
}

// Names taken so far were found relative to the start directory; they keep
// naming the same files after DefaultDir becomes current.
void enterDefaultDirectory(Playlist* playlist, const char* dir) {
    char startDirectory[4096];
    currentDirectory(startDirectory, sizeof startDirectory);
    if (changeDirectory(dir) != 0 || startDirectory[0] == '\0') return;
    for (int i = 0; i < playlist->count; ++i) {
        PlaylistEntry* entry = &playlist->entries[i];
        if (pathIsAbsolute(entry->path.c_str())) continue;
        char absolute[4096];
        int n = std::snprintf(absolute, sizeof absolute, "%s%c%s", startDirectory, PREFERRED_SEPARATOR,
                              entry->path.c_str());
        if (n > 0 && n < PLAYLIST_PATH_SIZE) entry->path.set(absolute);
    }
}

void reportConfigProblem(void* app, const char* subject, const char* message) {
    appendError(static_cast<AppState*>(app), subject, message);
}

}  // namespace

int startUp(AppState* app, int argc, char** argv) {
    Settings* settings = &app->settings;
    findExecutableDirectory(app, argc > 0 ? argv[0] : nullptr);
    setDefaults(settings);
    readConfigFile(settings, app->executableDirectory.c_str(), reportConfigProblem, app);
    // Options first, from every source, so that the command line wins; then
    // the file words.
    for (int pass = 0; pass < 2; ++pass) {
        scanOptionString(app, pass);
        if (pass == 1 && !settings->defaultDir.empty())
            enterDefaultDirectory(&app->playlist, settings->defaultDir.c_str());
        for (int i = 1; i < argc; ++i) dispatchCommandLineArgument(app, argv[i], pass);
        endArgumentSource(app, pass);
        if (pass == 0 && settings->showVersion) {
            std::printf("%s\n", KOV_BANNER);
            return 0;
        }
    }
    return -1;
}

}  // namespace kov
