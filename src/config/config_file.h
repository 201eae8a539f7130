// The optional configuration file KOV.INI.
#pragma once

#include <cstdio>

namespace kov {

struct Settings;

// Told of an entry that is refused although it is well-formed (subject: the
// key, as "Effect3"), for the error log.
using ConfigProblem = void (*)(void* user, const char* subject, const char* message);

// Reads the system's configuration file, then the user's on top of it (a key
// of the user's wins; an [Unpack] section of the user's replaces the
// system's archive rules); 1 when a file was read, 0 when none was found.
int readConfigFile(Settings* settings, const char* executableDirectory, ConfigProblem report = nullptr,
                   void* reportUser = nullptr);

// Applies the lines of an open configuration text to settings, as
// readConfigFile does once it has found the file; the caller closes it.
void readConfigLines(Settings* settings, FILE* file, ConfigProblem report = nullptr, void* reportUser = nullptr);

// Where the system-wide file is looked for (the system configuration
// directory of the prefix the program was built for, "/etc/kov/" for the
// package); null brings that back. Tests point it at a directory of their own.
void setSystemConfigDirectory(const char* directory);

// Skips leading white space and cuts trailing white space in place.
char* trimBlanks(char* text);

}  // namespace kov
