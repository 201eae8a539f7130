// The project's own demo song: a short four-channel MOD composed in code, with
// synthesised instruments, so that the player has something to play out of
// the box (examples/demo.mod is this song's image).
#pragma once

#include <cstdint>
#include <vector>

#include "builders/mod_builder.h"

namespace kov {

// The song as the MOD builder describes it, for programs that vary it.
ModSong demoSong();

std::vector<uint8_t> demoSongImage();

}  // namespace kov
