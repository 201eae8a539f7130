/*
 * Passes pairs of a virtual key and a typed character to consoleKeyFromEvent and checks the key
 * code it returns, 0 for events that give no key, together with the Ctrl+C flag it writes.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/key_event_win32.h"

namespace kov {
namespace {

TEST(ConsoleKeyEvent, VirtualKeysFirstThenTheTypedCharacter) {
    struct Case {
        int virtualKey;
        // Zero where the key types nothing, as with the arrows and function keys, so that the
        // virtual key has to decide.
        uint16_t character;
        int key;
        bool ctrlC;
    };
    const Case cases[] = {
        {13, 13, KEY_ENTER, false},
        {13, 10, KEY_ENTER, false},      // Shift+Enter or Ctrl+Enter
        {27, 27, KEY_ESCAPE, false},
        {33, 0, KEY_PGUP, false},
        {34, 0, KEY_PGDN, false},
        {35, 0, KEY_END, false},
        {36, 0, KEY_HOME, false},
        {37, 0, KEY_LEFT, false},
        {38, 0, KEY_UP, false},
        {39, 0, KEY_RIGHT, false},
        {40, 0, KEY_DOWN, false},
        {112, 0, KEY_F1, false},
        {122, 0, 4362, false},           // F11
        {123, 0, KEY_F12, false},
        {16, 0, 0, false},               // Shift, Ctrl, Alt and Caps Lock alone
        {17, 0, 0, false},
        {18, 0, 0, false},
        {20, 0, 0, false},
        {'C', 3, KEY_ESCAPE, true},      // Ctrl+C: the character decides
        {'P', 'p', 'p', false},
        {'P', 'P', 'P', false},
        {'7', '7', '7', false},
        {8, 8, 8, false},
        {9, 9, 9, false},
        {'A', 0xE4, 0, false},           // beyond 126
        {'A', 1, 0, false},              // Ctrl+A
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the case fails if the function leaves
        // the flag unwritten, whether true or false is due.
        bool ctrlC = !c.ctrlC;
        EXPECT_EQ(consoleKeyFromEvent(c.virtualKey, c.character, &ctrlC), c.key) << c.virtualKey;
        EXPECT_EQ(ctrlC, c.ctrlC) << c.virtualKey;
    }
}

}  // namespace
}  // namespace kov
