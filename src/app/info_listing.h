// -v / --info: the playlist's songs with their lengths, without playing any.
#pragma once

namespace kov {

struct AppState;

// Prints one line per module of the app's playlist (length, format,
// channels, title, file name) and a total, in playlist order; the files are
// read and their songs run through on every core at once. Archives are
// unpacked as the player unpacks them, listed, and their files deleted again.
// Opens no sound device and no screen. Returns the exit code: 0 when every
// file loaded, else 1 (the problems go to the error log).
int runInfoListing(AppState* app);

}  // namespace kov
