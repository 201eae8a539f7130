// The project's own demo song: a short four-channel MOD composed in code, with
// synthesised instruments, so that the player has something to play out of
// the box (examples/demo.mod is this song's image).
#pragma once

#include <cstdint>
#include <vector>

namespace kov {

std::vector<uint8_t> demoSongImage();

}  // namespace kov
