// Terminal input bytes to key codes. A key is one byte, a UTF-8 character or
// an escape sequence; each is consumed whole, and what has no key code is
// skipped, so a stray sequence never turns into a string of letter commands.
#include "console/key_decode.h"

#include "console/console.h"

namespace kov {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr int CTRL_C = 3;
constexpr int CTRL_Z = 26;

// parseKey results besides a key code.
constexpr int SKIPPED = 0;      // the bytes were consumed and give no key
constexpr int INCOMPLETE = -1;  // more bytes are needed to decide
constexpr int CTRL_C_KEY = -2;

struct Parsed {
    int result;
    int used;  // bytes consumed (for SKIPPED and key codes)
};

bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Length of the UTF-8 character led by b; 0 for a byte that cannot lead one.
int utf8Length(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

Parsed parseUtf8(const unsigned char* b, int n) {
    const int length = utf8Length(b[0]);
    if (length == 0) return {SKIPPED, 1};
    for (int i = 1; i < length; ++i) {
        if (i >= n) return {INCOMPLETE, 0};
        if ((b[i] & 0xC0) != 0x80) return {SKIPPED, i};  // broken: drop what came so far
    }
    return {SKIPPED, length};
}

// "ESC[n~" forms: the number names the key.
int tildeKey(int number) {
    switch (number) {
        case 1: case 7: return KEY_HOME;
        case 4: case 8: return KEY_END;
        case 5: return KEY_PGUP;
        case 6: return KEY_PGDN;
        case 11: case 12: case 13: case 14: case 15: return KEY_F1 + number - 11;
        case 17: case 18: case 19: case 20: case 21: return KEY_F1 + 5 + number - 17;
        case 23: case 24: return KEY_F1 + 10 + number - 23;
        default: return SKIPPED;
    }
}

// The final letter shared by CSI and SS3 forms; modifiers do not matter.
int letterKey(unsigned char final) {
    switch (final) {
        case 'A': return KEY_UP;
        case 'B': return KEY_DOWN;
        case 'C': return KEY_RIGHT;
        case 'D': return KEY_LEFT;
        case 'H': return KEY_HOME;
        case 'F': return KEY_END;
        case 'P': case 'Q': case 'R': case 'S': return KEY_F1 + (final - 'P');
        default: return SKIPPED;
    }
}

// b[0] = ESC, b[1] = '['.
Parsed parseCsi(const unsigned char* b, int n) {
    if (n < 3) return {INCOMPLETE, 0};
    if (b[2] == '[') {  // Linux console: ESC [ [ A..E are F1..F5
        if (n < 4) return {INCOMPLETE, 0};
        const int key = (b[3] >= 'A' && b[3] <= 'E') ? KEY_F1 + (b[3] - 'A') : SKIPPED;
        return {key, 4};
    }
    int i = 2;
    while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;  // parameters
    const int parametersEnd = i;
    while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;  // intermediates
    if (i >= n) return {INCOMPLETE, 0};
    if (!isFinalByte(b[i])) return {SKIPPED, i};  // malformed: drop it, keep the odd byte
    const int used = i + 1;
    // Private forms (mouse, reports) and intermediates name no key.
    if (parametersEnd > 2 && b[2] >= '<') return {SKIPPED, used};
    if (parametersEnd != i) return {SKIPPED, used};
    if (b[i] != '~') return {letterKey(b[i]), used};
    int number = 0;
    for (int k = 2; k < parametersEnd && b[k] >= '0' && b[k] <= '9' && number < 1000; ++k)
        number = number * 10 + (b[k] - '0');
    return {tildeKey(number), used};
}

// b[0] = ESC, b[1] = 'O'.
Parsed parseSs3(const unsigned char* b, int n) {
    int i = 2;
    while (i < n && i < 8 && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) ++i;  // modifiers
    if (i >= n) return {INCOMPLETE, 0};
    if (!isFinalByte(b[i])) return {SKIPPED, i};
    return {letterKey(b[i]), i + 1};
}

Parsed parseEscape(const unsigned char* b, int n) {
    if (n < 2) return {INCOMPLETE, 0};
    if (b[1] == '[') return parseCsi(b, n);
    if (b[1] == 'O') return parseSs3(b, n);
    // A second ESC starts a key of its own: the first one was Escape.
    if (b[1] == ESC) return {KEY_ESCAPE, 1};
    // Alt+key: ESC and the whole character after it.
    if (b[1] < 0x80) return {SKIPPED, 2};
    const Parsed character = parseUtf8(b + 1, n - 1);
    if (character.result == INCOMPLETE) return character;
    return {SKIPPED, 1 + character.used};
}

Parsed parseKey(const unsigned char* b, int n) {
    const unsigned char c = b[0];
    if (c == ESC) return parseEscape(b, n);
    if (c == CTRL_C) return {CTRL_C_KEY, 1};
    if (c == CTRL_Z) return {KEY_SUSPEND, 1};
    if (c == '\r' || c == '\n') return {KEY_ENTER, 1};
    if (c == 127 || c == 8) return {8, 1};
    if (c == 9) return {9, 1};
    if (c >= 32 && c <= 126) return {c, 1};
    if (c >= 0x80) return parseUtf8(b, n);
    return {SKIPPED, 1};  // other control characters
}

void consume(KeyDecoder* decoder, int count) {
    for (int i = count; i < decoder->count; ++i) decoder->bytes[i - count] = decoder->bytes[i];
    decoder->count -= count;
}

}  // namespace

void keyDecoderReset(KeyDecoder* decoder) {
    decoder->count = 0;
    decoder->lastInputMs = 0;
    decoder->skippingSequence = false;
}

int keyDecoderRoom(const KeyDecoder* decoder) { return KEY_DECODER_CAPACITY - decoder->count; }

void keyDecoderFeed(KeyDecoder* decoder, const unsigned char* bytes, int count, uint64_t nowMs) {
    if (count <= 0) return;
    const int room = keyDecoderRoom(decoder);
    if (count > room) count = room;
    for (int i = 0; i < count; ++i) decoder->bytes[decoder->count + i] = bytes[i];
    decoder->count += count;
    decoder->lastInputMs = nowMs;
}

int keyDecoderNext(KeyDecoder* decoder, uint64_t nowMs, bool* ctrlC) {
    *ctrlC = false;
    while (decoder->count > 0) {
        if (decoder->skippingSequence) {
            int i = 0;
            while (i < decoder->count && !isFinalByte(decoder->bytes[i])) ++i;
            if (i == decoder->count) {
                decoder->count = 0;
                return 0;
            }
            consume(decoder, i + 1);
            decoder->skippingSequence = false;
            continue;
        }
        const Parsed parsed = parseKey(decoder->bytes, decoder->count);
        if (parsed.result == INCOMPLETE) {
            if (decoder->count == KEY_DECODER_CAPACITY) {
                // Longer than any key: drop it; a CSI is dropped up to its end.
                decoder->skippingSequence = decoder->count > 1 && decoder->bytes[1] == '[';
                decoder->count = 0;
                return 0;
            }
            if (nowMs - decoder->lastInputMs < static_cast<uint64_t>(ESCAPE_WAIT_MS)) return 0;
            // Nothing more came: a lone ESC is the Escape key, anything else
            // unfinished (Alt+[, a cut character) is dropped.
            const bool loneEscape = decoder->count == 1 && decoder->bytes[0] == ESC;
            decoder->count = 0;
            if (loneEscape) return KEY_ESCAPE;
            return 0;
        }
        consume(decoder, parsed.used);
        if (parsed.result == CTRL_C_KEY) {
            *ctrlC = true;
            return KEY_ESCAPE;
        }
        if (parsed.result != SKIPPED) return parsed.result;
    }
    return 0;
}

int keyDecoderWaitMs(const KeyDecoder* decoder, uint64_t nowMs) {
    if (decoder->count == 0) return -1;
    const uint64_t waited = nowMs - decoder->lastInputMs;
    if (waited >= static_cast<uint64_t>(ESCAPE_WAIT_MS)) return 0;
    return ESCAPE_WAIT_MS - static_cast<int>(waited);
}

}  // namespace kov
