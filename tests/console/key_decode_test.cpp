/*
 * Turns bytes, as a terminal would send them, into key codes through a KeyDecoder and compares
 * them with the keys expected. Tests describe their input as bursts with arrival times; decode
 * replays them, asks for keys before it supplies more bytes, and finally moves the clock on so
 * that an undecided ESC gets settled. Two tables hold most of the cases: one for sequences that
 * give exactly one key, the other for input that is skipped, split or timed. One test drives the
 * decoder by hand to check its waiting times.
 */
#include "console/key_decode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"

namespace kov {
namespace {

// Bytes that arrive together, at a time in milliseconds.
struct Burst {
    std::string bytes;
    // Times must not decrease from one burst to the next, because they serve as the decoder's
    // clock.
    uint64_t atMs;
};

// The two lists run in parallel: ctrlC[i] is the flag reported together with keys[i].
struct Decoded {
    std::vector<int> keys;
    std::vector<bool> ctrlC;
};

// Reads the way readKey does: the next key from what is buffered, and more
// bytes only when no key is complete, at most as many as fit. After the last
// burst the clock moves on so that a pending lone ESC is decided.
Decoded decode(const std::vector<Burst>& bursts) {
    KeyDecoder decoder;
    keyDecoderReset(&decoder);
    Decoded out;
    std::string input;
    auto drain = [&](uint64_t now) {
        for (;;) {
            bool ctrlC = false;
            // Asking before feeding matters for timing. With ESC at 1000 and 't' at 1000 +
            // ESCAPE_WAIT_MS, this call settles the ESC as KEY_ESCAPE first; if 't' were already
            // in the buffer, the pair would read as Alt+t and give 't' alone.
            const int key = keyDecoderNext(&decoder, now, &ctrlC);
            if (key != 0) {
                out.keys.push_back(key);
                out.ctrlC.push_back(ctrlC);
                continue;
            }
            if (input.empty()) return;
            // Long input goes in by portions: 200 pasted characters are fed as far as there is
            // room, the keys are taken out, and the rest follows. The loop relies on the decoder
            // having room whenever it has no complete key; with n at 0 it would never end.
            const size_t n = std::min(input.size(), static_cast<size_t>(keyDecoderRoom(&decoder)));
            keyDecoderFeed(&decoder, reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(n), now);
            input.erase(0, n);
        }
    };
    uint64_t last = 1000;
    for (const Burst& burst : bursts) {
        input += burst.bytes;
        last = burst.atMs;
        drain(last);
    }
    // One second is well past the pause, so an ESC at the very end still becomes a key and an
    // unfinished sequence is given up. Without this step a trailing ESC would not show in the
    // result.
    drain(last + 1000);
    return out;
}

Decoded decodeOne(const std::string& bytes) { return decode({{bytes, 1000}}); }

struct KeyCase {
    // The name becomes part of the test's name, which Google Test limits to letters, digits and
    // underscores, and it must be unique within the suite.
    const char* name;
    std::string bytes;
    int key;
};
// Google Test finds this function through the argument's type and prints the readable name in its
// messages instead of a dump of the structure.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }


class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, DecodesToExactlyOneKey) {
    const KeyCase& c = GetParam();
    const Decoded decoded = decodeOne(c.bytes);
    // This has to be an ASSERT, because the next lines read element 0 and would index an empty
    // list if no key came out.
    ASSERT_EQ(decoded.keys.size(), 1u) << c.name;
    EXPECT_EQ(decoded.keys[0], c.key) << c.name;
    EXPECT_FALSE(decoded.ctrlC[0]) << c.name;
}

// A std::string rather than a literal, so that ESC + "[A" joins text; two plain literals cannot be
// added.
const std::string ESC = "\x1b";

// Every row of the terminal's key list, and the modifier forms of the same keys.
INSTANTIATE_TEST_SUITE_P(
    TerminalKeys, KeyTable,
    testing::Values(
        KeyCase{"CR", "\r", KEY_ENTER}, KeyCase{"LF", "\n", KEY_ENTER},
        KeyCase{"DEL", "\x7f", 8}, KeyCase{"BS", "\x08", 8}, KeyCase{"Tab", "\t", 9},
        KeyCase{"CsiUp", ESC + "[A", KEY_UP}, KeyCase{"CsiDown", ESC + "[B", KEY_DOWN},
        KeyCase{"CsiRight", ESC + "[C", KEY_RIGHT}, KeyCase{"CsiLeft", ESC + "[D", KEY_LEFT},
        KeyCase{"Ss3Up", ESC + "OA", KEY_UP}, KeyCase{"Ss3Down", ESC + "OB", KEY_DOWN},
        KeyCase{"Ss3Right", ESC + "OC", KEY_RIGHT}, KeyCase{"Ss3Left", ESC + "OD", KEY_LEFT},
        KeyCase{"PageUp", ESC + "[5~", KEY_PGUP}, KeyCase{"PageDown", ESC + "[6~", KEY_PGDN},
        KeyCase{"HomeCsiH", ESC + "[H", KEY_HOME}, KeyCase{"HomeSs3H", ESC + "OH", KEY_HOME},
        KeyCase{"Home1", ESC + "[1~", KEY_HOME}, KeyCase{"Home7", ESC + "[7~", KEY_HOME},
        KeyCase{"EndCsiF", ESC + "[F", KEY_END}, KeyCase{"EndSs3F", ESC + "OF", KEY_END},
        KeyCase{"End4", ESC + "[4~", KEY_END}, KeyCase{"End8", ESC + "[8~", KEY_END},
        KeyCase{"F1Ss3", ESC + "OP", KEY_F1}, KeyCase{"F2Ss3", ESC + "OQ", KEY_F1 + 1},
        KeyCase{"F3Ss3", ESC + "OR", KEY_F1 + 2}, KeyCase{"F4Ss3", ESC + "OS", KEY_F1 + 3},
        KeyCase{"F1Tilde", ESC + "[11~", KEY_F1}, KeyCase{"F2Tilde", ESC + "[12~", KEY_F1 + 1},
        KeyCase{"F3Tilde", ESC + "[13~", KEY_F1 + 2}, KeyCase{"F4Tilde", ESC + "[14~", KEY_F1 + 3},
        KeyCase{"F1Linux", ESC + "[[A", KEY_F1}, KeyCase{"F2Linux", ESC + "[[B", KEY_F1 + 1},
        KeyCase{"F3Linux", ESC + "[[C", KEY_F1 + 2}, KeyCase{"F4Linux", ESC + "[[D", KEY_F1 + 3},
        KeyCase{"F5Linux", ESC + "[[E", KEY_F1 + 4},
        KeyCase{"F5", ESC + "[15~", KEY_F1 + 4}, KeyCase{"F6", ESC + "[17~", KEY_F1 + 5},
        KeyCase{"F7", ESC + "[18~", KEY_F1 + 6}, KeyCase{"F8", ESC + "[19~", KEY_F1 + 7},
        KeyCase{"F9", ESC + "[20~", KEY_F1 + 8}, KeyCase{"F10", ESC + "[21~", KEY_F1 + 9},
        KeyCase{"F11", ESC + "[23~", KEY_F1 + 10}, KeyCase{"F12", ESC + "[24~", KEY_F12},
        KeyCase{"ShiftUp", ESC + "[1;2A", KEY_UP}, KeyCase{"CtrlRight", ESC + "[1;5C", KEY_RIGHT},
        KeyCase{"AltCtrlLeft", ESC + "[1;7D", KEY_LEFT}, KeyCase{"ShiftHome", ESC + "[1;2H", KEY_HOME},
        KeyCase{"CtrlEnd", ESC + "[1;5F", KEY_END}, KeyCase{"AltPageUp", ESC + "[5;3~", KEY_PGUP},
        KeyCase{"CtrlPageDown", ESC + "[6;5~", KEY_PGDN}, KeyCase{"ShiftF1", ESC + "[1;2P", KEY_F1},
        KeyCase{"CtrlF4", ESC + "[1;5S", KEY_F1 + 3}, KeyCase{"ShiftF5", ESC + "[15;2~", KEY_F1 + 4},
        KeyCase{"CtrlShiftF12", ESC + "[24;6~", KEY_F12}, KeyCase{"Ss3ShiftF2", ESC + "O2Q", KEY_F1 + 1}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyDecode, PrintableCharactersAreThemselves) {
    std::string all;
    for (int c = 32; c <= 126; ++c) all.push_back(static_cast<char>(c));
    const Decoded decoded = decodeOne(all);
    // 32 to 126 inclusive makes 95 characters, and c - 32 is the place of character c in the
    // result.
    ASSERT_EQ(decoded.keys.size(), 95u);
    for (int c = 32; c <= 126; ++c) EXPECT_EQ(decoded.keys[c - 32], c);
}

TEST(KeyDecode, CtrlCIsEscapeWithTheBreakFlag) {
    const Decoded decoded = decodeOne("a\x03z");
    // Byte 3 yields the same code as the Escape key, so the flag is what tells the two apart. The
    // neighbours 'a' and 'z' show that it is set for that one key and does not stick.
    ASSERT_EQ(decoded.keys, (std::vector<int>{'a', KEY_ESCAPE, 'z'}));
    EXPECT_EQ(decoded.ctrlC, (std::vector<bool>{false, true, false}));
}

TEST(KeyDecode, LoneEscapeIsDecidedOnlyAfterThePause) {
    KeyDecoder decoder;
    keyDecoderReset(&decoder);
    const unsigned char esc = 0x1b;
    keyDecoderFeed(&decoder, &esc, 1, 100);
    bool ctrlC = false;
    // The byte came at 100, so at 110 ten milliseconds of the pause have passed and the rest is
    // still to wait.
    EXPECT_EQ(keyDecoderWaitMs(&decoder, 110), ESCAPE_WAIT_MS - 10);
    // One millisecond before the pause ends the answer is still 0, since the ESC may yet turn out
    // to begin a sequence.
    EXPECT_EQ(keyDecoderNext(&decoder, 100 + ESCAPE_WAIT_MS - 1, &ctrlC), 0);
    EXPECT_EQ(keyDecoderWaitMs(&decoder, 100 + ESCAPE_WAIT_MS), 0);
    EXPECT_EQ(keyDecoderNext(&decoder, 100 + ESCAPE_WAIT_MS, &ctrlC), KEY_ESCAPE);
    EXPECT_EQ(keyDecoderNext(&decoder, 200, &ctrlC), 0);
    // -1 means that nothing is pending and no time limit applies, unlike the 0 above, which says
    // that the ESC can be decided now.
    EXPECT_EQ(keyDecoderWaitMs(&decoder, 200), -1);
}

struct SequenceCase {
    const char* name;
    // Literals such as "\xe2\x82" "f" are written in two pieces because a hex escape takes in
    // every hex digit that follows; joined, the f would become part of the number.
    std::vector<Burst> bursts;
    std::vector<int> keys;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }


class KeySequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, GiveTheseKeys) {
    const SequenceCase& c = GetParam();
    // The comparison covers the whole list, so a surplus key fails as surely as an absent one. The
    // Ctrl+C flags are left out of it.
    EXPECT_EQ(decode(c.bursts).keys, c.keys) << c.name;
}

// Skipped input is consumed whole: nothing of it leaks out as letter keys.
INSTANTIATE_TEST_SUITE_P(
    SkippedAndSplit, KeySequences,
    testing::Values(
        SequenceCase{"AltLetter", {{ESC + "xa", 1000}}, {'a'}},
        SequenceCase{"AltBracket", {{ESC + "[", 1000}, {"b", 1100}}, {'b'}},
        SequenceCase{"AltNonAscii", {{ESC + "\xc3\xa9" "b", 1000}}, {'b'}},
        SequenceCase{"TwoByteUtf8", {{"\xc3\xa9" "b", 1000}}, {'b'}},
        SequenceCase{"ThreeByteUtf8", {{"\xe2\x82\xac" "c", 1000}}, {'c'}},
        SequenceCase{"FourByteUtf8", {{"\xf0\x9f\x8e\xb5" "d", 1000}}, {'d'}},
        SequenceCase{"StrayContinuation", {{"\x80\xbf" "e", 1000}}, {'e'}},
        SequenceCase{"BrokenUtf8KeepsNextKey", {{"\xe2\x82" "f", 1000}}, {'f'}},
        SequenceCase{"InvalidLead", {{"\xff\xc0" "g", 1000}}, {'g'}},
        SequenceCase{"Insert", {{ESC + "[2~h", 1000}}, {'h'}},
        SequenceCase{"Delete", {{ESC + "[3;5~i", 1000}}, {'i'}},
        SequenceCase{"ShiftTab", {{ESC + "[Zj", 1000}}, {'j'}},
        SequenceCase{"UnknownTilde", {{ESC + "[99~k", 1000}}, {'k'}},
        SequenceCase{"MouseReport", {{ESC + "[<0;12;5Ml", 1000}}, {'l'}},
        SequenceCase{"DeviceReport", {{ESC + "[?1;2cm", 1000}}, {'m'}},
        SequenceCase{"IntermediateByte", {{ESC + "[1 qn", 1000}}, {'n'}},
        SequenceCase{"UnknownSs3", {{ESC + "OMo", 1000}}, {'o'}},
        SequenceCase{"ControlCharacters", {{std::string("\x00\x01\x1c", 3) + "p", 1000}}, {'p'}},
        SequenceCase{"ControlZStopsTheProgram", {{"\x1a" "p", 1000}}, {KEY_SUSPEND, 'p'}},
        SequenceCase{"UnknownLinuxConsole", {{ESC + "[[Zq", 1000}}, {'q'}},
        SequenceCase{"OverlongSequence", {{ESC + "[" + std::string(100, '1') + "Ar", 1000}}, {'r'}},
        SequenceCase{"SplitCsi", {{ESC, 1000}, {"[A", 1005}}, {KEY_UP}},
        SequenceCase{"SplitModifierForm", {{ESC + "[1", 1000}, {";5A", 1010}}, {KEY_UP}},
        SequenceCase{"SplitTilde", {{ESC + "[2", 1000}, {"4~", 1001}}, {KEY_F12}},
        SequenceCase{"SplitSs3", {{ESC + "O", 1000}, {"P", 1020}}, {KEY_F1}},
        SequenceCase{"SplitUtf8", {{"\xe2", 1000}, {"\x82\xac" "s", 1001}}, {'s'}},
        SequenceCase{"EscapeThenLetterAfterPause", {{ESC, 1000}, {"t", 1000 + ESCAPE_WAIT_MS}}, {KEY_ESCAPE, 't'}},
        SequenceCase{"EscapeThenArrowAfterPause", {{ESC, 1000}, {ESC + "[B", 1100}}, {KEY_ESCAPE, KEY_DOWN}},
        SequenceCase{"DoubleEscape", {{ESC + ESC, 1000}}, {KEY_ESCAPE, KEY_ESCAPE}},
        SequenceCase{"EscapeBeforeSequence", {{ESC + ESC + "[A", 1000}}, {KEY_ESCAPE, KEY_UP}},
        SequenceCase{"CutSequenceDropped", {{ESC + "[1;", 1000}, {"u", 1100}}, {'u'}},
        SequenceCase{"KeysAroundSequence", {{"v" + ESC + "[6~w", 1000}}, {'v', KEY_PGDN, 'w'}},
        SequenceCase{"PastedBurst", {{std::string(200, 'x'), 1000}}, std::vector<int>(200, 'x')}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov
