// Software mixing of all channels of a Player into 8- or 16-bit PCM.
#pragma once

#include "engine/player.h"

namespace kov {

// Writes frames x output channels samples into buffer, running the sequencer's
// ticks between chunks. Called only with the player lock held.
void playerRender(Player* player, void* buffer, int frames);

}  // namespace kov
