// The program's entry up to a complete playlist.
#pragma once

namespace kov {

struct Settings;

// Fills settings from the defaults, the configuration file, the option string
// (CmdLine or else the KOV variable) and the command line, and fills the
// playlist. Returns -1 when the run goes on, or the exit code when the
// program ends here (--version).
int startUp(int argc, char** argv, Settings* settings);

}  // namespace kov
