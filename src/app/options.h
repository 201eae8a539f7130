// Option words and file words, from the command line, the CmdLine key of the
// configuration file or the KOV environment variable.
#pragma once

namespace kov {

struct AppState;
struct Settings;

constexpr int WORD_SIZE = 1024;  // a longer word keeps its first 1023 characters

// Pass 0 applies options, pass 1 expands file words; user is splitWords' own.
using WordCallback = void (*)(void* user, const char* word, int pass);

// Splits text at white space outside double quotes; each `"` toggles quoting
// and is dropped. Every word is passed on, an empty quoted one too.
void splitWords(const char* text, WordCallback callback, void* user, int pass);

// What every word goes through: options (a `-` and at least one more
// character) in pass 0 into the app's settings, `@listfile` and module names
// in pass 1 into its playlist. A `-r` with nothing attached takes the next
// word as the WAV file's name unless that word is an option; a lone `-` is a name.
// After `--`, every later word of the same source is a file word.
void dispatchArgument(AppState* app, const char* word, int pass);
// dispatchArgument for a word of the command line, where the shell may have
// put any file's name by a wildcard: an option word that names an existing
// file is refused (nothing of it applies) and the run ends with the reason.
void dispatchCommandLineArgument(AppState* app, const char* word, int pass);
// dispatchArgument as a WordCallback, user being the AppState.
void dispatchWord(void* app, const char* word, int pass);
// Called after the last word of each source (the command line, CmdLine or the
// KOV variable): a `-r` still waiting for its name there is an error, and a
// `--` there ends with its source.
void endArgumentSource(AppState* app, int pass);

// Applies one option given without its dash; 0 when known, -1 otherwise.
int applyOption(Settings* settings, const char* text);

}  // namespace kov
