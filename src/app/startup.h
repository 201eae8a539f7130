// The program's entry up to a complete playlist.
#pragma once

namespace kov {

struct AppState;

// Fills the app's settings from the defaults, the configuration file, the
// option string (CmdLine or else the KOV variable) and the command line, and
// fills its playlist. Returns -1 when the run goes on, or the exit code when
// the program ends here (--version).
int startUp(AppState* app, int argc, char** argv);

}  // namespace kov
