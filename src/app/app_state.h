// Program-wide state of the player application, kept in this one place. It
// lives for the whole run; resetAppState brings it back to its start values.
#pragma once

#include <cstdint>

#include "app/playlist.h"
#include "base/fixed_text.h"

namespace kov {

struct Player;
struct Settings;

constexpr int ERROR_LOG_SIZE = 4096;
constexpr int EXECUTABLE_DIRECTORY_SIZE = 512;

// Every recoverable problem of the run, one "subject: message" line each,
// printed once at the end or after the usage screen.
extern FixedText<ERROR_LOG_SIZE> errorLog;
extern int filterOn;
extern int fakeVolumeBars;
extern int currentEffect;
// Written by the fill callback and read by the main loop, both under the
// player lock.
extern uint64_t framesRendered;
extern Player* activePlayer;
extern int soloChannel;  // -1 = none
extern int outputBits;   // 8 or 16
extern Playlist playlist;
// The record start-up fills; the option scanner and the file expansion read
// it. Null until start-up begins.
extern Settings* appSettings;
// Directory of the running program, ending in `/`; empty when unknown.
extern FixedText<EXECUTABLE_DIRECTORY_SIZE> executableDirectory;

// Appends "subject: message\n"; what does not fit is dropped silently.
void appendError(const char* subject, const char* message);

// Frees the playlist and sets every field above to its start value.
void resetAppState();

}  // namespace kov
