// The optional configuration file KOV.INI.
#pragma once

namespace kov {

struct Settings;

// Finds and reads the configuration file; 1 when one was read, 0 when none was found.
int readConfigFile(Settings* settings, const char* executableDirectory);

// Skips leading white space and cuts trailing white space in place.
char* trimBlanks(char* text);

}  // namespace kov
