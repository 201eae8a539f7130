// Option words and file words, from the command line, the CmdLine key of the
// configuration file or the KOV environment variable.
#pragma once

namespace kov {

struct Settings;

constexpr int WORD_SIZE = 1024;  // a longer word keeps its first 1023 characters

// Pass 0 applies options, pass 1 expands file words.
using WordCallback = void (*)(const char* word, int pass);

// Splits text at white space outside double quotes; each `"` toggles quoting
// and is dropped. Every word is passed on, an empty quoted one too.
void splitWords(const char* text, WordCallback callback, int pass);

// What every word goes through: options (a `-` and at least one more
// character) in pass 0 into appSettings, `@listfile` and module names in pass 1.
void dispatchArgument(const char* word, int pass);

// Applies one option given without its dash; 0 when known, -1 otherwise.
int applyOption(Settings* settings, const char* text);

}  // namespace kov
