// Inside the Windows console layer: one key-down event of the console's input
// queue turned into a key code of readKey.
#pragma once

#include <cstdint>

namespace kov {

// The virtual key decides first (Enter, Escape, the cursor and page keys,
// F1..F12), so that Shift+Enter still gives 13; Shift, Ctrl, Alt and Caps
// Lock alone give 0. Otherwise the typed character: 3 (Ctrl+C) gives 27 and
// sets *ctrlC, 32..126, 8 and 9 give themselves, anything else 0.
int consoleKeyFromEvent(int virtualKey, uint16_t character, bool* ctrlC);

}  // namespace kov
