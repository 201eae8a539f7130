// Turning the bytes a terminal sends into readKey's key codes. Pure: the
// bytes and the clock are given, nothing is read here.
#pragma once

#include <cstdint>

namespace kov {

constexpr int KEY_DECODER_CAPACITY = 64;
// A lone ESC is the Escape key only when nothing follows it within this time;
// a terminal sends the rest of a key's sequence in the same burst.
constexpr int ESCAPE_WAIT_MS = 30;

struct KeyDecoder {
    unsigned char bytes[KEY_DECODER_CAPACITY];
    int count = 0;
    uint64_t lastInputMs = 0;       // when bytes last arrived
    bool skippingSequence = false;  // an over-long control sequence is dropped up to its final byte
};

void keyDecoderReset(KeyDecoder* decoder);
// Free space for keyDecoderFeed.
int keyDecoderRoom(const KeyDecoder* decoder);
// Appends at most keyDecoderRoom bytes; the rest is dropped.
void keyDecoderFeed(KeyDecoder* decoder, const unsigned char* bytes, int count, uint64_t nowMs);
// The next key code, or 0 when no complete key is waiting. *ctrlC is set when
// the key is Ctrl+C (delivered as 27).
int keyDecoderNext(KeyDecoder* decoder, uint64_t nowMs, bool* ctrlC);
// Milliseconds until an incomplete sequence is decided; -1 when none waits.
int keyDecoderWaitMs(const KeyDecoder* decoder, uint64_t nowMs);

}  // namespace kov
