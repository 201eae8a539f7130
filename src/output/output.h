// The output layer: one output open for the whole run (sound card, WAV file or
// the silent clock-paced device), the single player lock and the clock of what
// is being heard. It knows nothing of modules: sound is pulled through one
// fill callback.
#pragma once

#include <cstdint>

namespace kov {

struct OutputParams {
    int sampleRate = 44100;
    int channels = 2;         // 1 mono, 2 stereo (left first)
    int bits = 16;            // 8 unsigned (silence 0x80) or 16 signed little-endian
    int bufferBytes = 0;      // total of all buffers; 0 or less = automatic
    int deviceNumber = 0;     // 0 = the default device, n >= 1 = device n of the list
    // Not null and not empty: the output is a WAV file, begun with beginWavFile.
    const char* wavPath = nullptr;
};

// Must write exactly frames x bytesPerFrame bytes. Always called with the
// player lock held. fillUser is what openOutput was given, passed on untouched.
using FillCallback = void (*)(void* fillUser, uint8_t* buffer, int frames);

enum OutputKind { OUTPUT_CLOSED = 0, OUTPUT_WAVE = 1, OUTPUT_WAV_FILE = 2, OUTPUT_SILENT = 3 };

// -1 failure (errorText says why, nothing open); 0 open as asked; 1 the sound
// device could not be opened and the silent device runs instead (errorText says why).
int openOutput(const OutputParams& params, FillCallback fill, void* fillUser, char* errorText,
               int errorTextSize);
// Stops and releases whatever is open. 0, or -1 when a WAV file could not be
// finished (its final header could not be written): the run must not report success.
// Called without the player lock held: it waits for the worker thread.
// What a sound device still holds is cut off: this is the close for Esc,
// Ctrl+C and signals.
int closeOutput();
// The close at the playlist's natural end: a sound device first plays what
// it was given (the end of the last song), waiting at most the length of its
// buffers; then as closeOutput. Every other output closes at once.
int closeOutputWhenPlayed();
void pauseOutput(int on);
// Checks that the sound device still takes sound; called by the main thread
// every pass. When the device went away (its calls fail for good, or it took
// nothing for about two seconds), the silent device takes over with the
// clock, the heard position and the frames rendered running on, and 1 comes
// back with "device lost (reason), continuing without sound" in errorText.
// 0 when all is well; -1 when not even the silent device could start.
int outputCheckDevice(char* errorText, int errorTextSize);
// After a loss, between modules: tries the sound device again. 1 when it
// plays again, 0 when the silent device goes on, -1 when nothing runs.
int outputRetryDevice();
// Number of the sample frame being heard now, counted from the first frame
// rendered after opening.
uint64_t outputPosition();
// WAV file only. Checks what is at path now: 0 when a WAV file may be
// written there (nothing, an empty or WAV file, a device, a pipe); -1 with the
// reason in errorText (without the name) when something would be lost, as
// "exists and is not a WAV file, not overwritten".
int checkWavTarget(const char* path, char* errorText, int errorTextSize);
// WAV file only: starts a file at path. It is written beside its target
// (symbolic links followed) and put in its place by endWavFile, so nothing
// at path changes before then. 0, or -1 with "Cannot create %s (reason)" or
// the target check's refusal, both with the name, in errorText. "-" is
// standard output. Where the file cannot be rewound (a pipe) the header
// claims the largest sizes, as streams of WAV data do, since it cannot be
// corrected at the end.
int beginWavFile(const char* path, char* errorText, int errorTextSize);
// Writes the final header and puts the file in place. 0, or -1 when the file
// failed or could not be finished: the old file at its path is then left as
// it was and the run must not report success. closeOutput ends a file that is
// still open; 0 when none is.
int endWavFile();
// Ends a file whose render was broken off (a signal). The frames written so
// far become a whole WAV file at the path only when nothing stands there: a
// file that stood there is never replaced by part of a render. 0 = the part
// is at the path (or went to the device or pipe named); 1 = a file stood
// there and was kept, the part is deleted; -1 as for endWavFile.
int endWavFileInterrupted();
// The system's error number of the write that failed the WAV file (a full
// disk: ENOSPC), 0 when none failed or the system gave no reason.
int wavFileError();
// WAV file only: renders and appends frames to the begun file. 0 = written; -1 = a write failed
// (a full disk: nothing more is written and the run must not report success);
// 1 = the file reached the largest size its 32-bit fields can describe: the
// frames that fit were written, later calls write nothing and return 1 again.
int renderToWavFile(int frames);
// A WAV file of its own, beside the open output: for renders of several
// modules at once, each on a thread of its own. It follows the rules of the
// output's file (temporary name, the target checked, the 4 GB limit, nothing
// spoilt by a failure) but renders without the player lock, so only one
// thread may use a writer and the fill callback must touch nothing shared.
struct WavWriter;
// Null with beginWavFile's message in errorText when the file cannot be begun.
WavWriter* wavWriterBegin(const char* path, int sampleRate, int channels, int bits, char* errorText,
                          int errorTextSize);
// As renderToWavFile, through fill.
int wavWriterRender(WavWriter* writer, FillCallback fill, void* fillUser, int frames);
// As endWavFile and endWavFileInterrupted.
int wavWriterEnd(WavWriter* writer);
int wavWriterEndInterrupted(WavWriter* writer);
// As wavFileError.
int wavWriterError(const WavWriter* writer);
// Releases the writer; a file not ended is deleted, its target left as it was.
void wavWriterFree(WavWriter* writer);

// "ALSA", "WAV file", "No sound", or empty when closed.
const char* outputDeviceName();

// The player lock. Harmless before the first openOutput.
void lockPlayer();
void unlockPlayer();

// Sound devices the user can pick with -c n (n = index + 1); device 0, the
// system default, is not in the list.
int waveDeviceCount();
// The PCM name and the description, on one line, of device index (0-based;
// -1 is the system default). Both are the system's text (UTF-8). Returns 0,
// or -1 when the index is out of range or there is no sound card support.
int waveDeviceDescribe(int index, char* name, int nameSize, char* description, int descriptionSize);

}  // namespace kov
