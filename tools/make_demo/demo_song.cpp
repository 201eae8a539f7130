// The demo song, "KOV demo": A minor, Am - F - C - G, one bar of 16 rows per
// chord, speed 6 at tempo 125 (a pattern lasts 7.68 s). Channel 1 plays the
// drums, 2 the bass, 3 chords as arpeggios, 4 the lead. The instruments are
// synthesised here; every number is computed the same way on every run, so
// the image is reproducible byte for byte.
#include "make_demo/demo_song.h"

#include <cmath>
#include <map>
#include <tuple>

#include "builders/mod_builder.h"
#include "builders/waveforms.h"

namespace kov {

namespace {

constexpr double SAMPLE_RATE = 8363.0;  // the rate a sample plays at for C-2
constexpr int BAR = 16;                 // rows per chord

enum Instrument { KICK = 1, SNARE, HIHAT, BASS, PAD, LEAD };
enum Channel { DRUMS = 0, BASS_LINE, CHORDS, MELODY };
enum Command {
    ARPEGGIO = 0x0,
    PORTA_UP = 0x1,
    PORTA_DOWN = 0x2,
    TONE_PORTA = 0x3,
    VIBRATO = 0x4,
    VOLUME_SLIDE = 0xA,
    SET_VOLUME = 0xC,
    PATTERN_BREAK = 0xD,
    EXTENDED = 0xE,
    SET_SPEED = 0xF,
};
constexpr int NOTE_CUT = 0xC0;   // ECx: cut after x ticks
constexpr int RETRIGGER = 0x90;  // E9x: strike again every x ticks

int8_t toSample(double value) { return int8_t(std::lround(std::fmax(-127.0, std::fmin(127.0, value)))); }

// One cycle made of harmonics (amplitude per harmonic, from the first), scaled to peak.
std::vector<int8_t> harmonicCycle(int frames, const std::vector<double>& amplitudes, double peak) {
    std::vector<double> wave(static_cast<size_t>(frames), 0.0);
    double largest = 0.0;
    for (int i = 0; i < frames; ++i) {
        for (size_t k = 0; k < amplitudes.size(); ++k)
            wave[size_t(i)] += amplitudes[k] * std::sin(2.0 * M_PI * double(k + 1) * i / frames);
        largest = std::fmax(largest, std::fabs(wave[size_t(i)]));
    }
    std::vector<int8_t> data(static_cast<size_t>(frames), 0);
    for (int i = 0; i < frames; ++i) data[size_t(i)] = toSample(wave[size_t(i)] * peak / largest);
    return data;
}

// A sine whose pitch falls quickly from a click to a low thump.
std::vector<int8_t> kickDrum() {
    std::vector<int8_t> data(2600);
    double phase = 0.0;
    for (size_t i = 0; i < data.size(); ++i) {
        const double t = double(i) / SAMPLE_RATE;
        const double frequency = 48.0 + 140.0 * std::exp(-t / 0.025);
        phase += 2.0 * M_PI * frequency / SAMPLE_RATE;
        data[i] = toSample(124.0 * std::exp(-t / 0.11) * std::sin(phase));
    }
    return data;
}

// Noise over a short tone body.
std::vector<int8_t> snareDrum() {
    const std::vector<int8_t> rattle = noise8(2400, 1.0, 7);
    std::vector<int8_t> data(rattle.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const double t = double(i) / SAMPLE_RATE;
        const double body = 60.0 * std::exp(-t / 0.035) * std::sin(2.0 * M_PI * 185.0 * t);
        data[i] = toSample(0.75 * rattle[i] * std::exp(-t / 0.07) + body);
    }
    return data;
}

// Differenced noise: the low end removed, a very short decay.
std::vector<int8_t> hiHat() {
    const std::vector<int8_t> hiss = noise8(700, 1.0, 99);
    std::vector<int8_t> data(hiss.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const double t = double(i) / SAMPLE_RATE;
        const double edge = i == 0 ? hiss[0] : 0.5 * (hiss[i] - hiss[i - 1]);
        data[i] = toSample(1.6 * edge * std::exp(-t / 0.018));
    }
    return data;
}

ModSongSample loopedSample(const char* name, const std::vector<int8_t>& cycle, int repeats, int volume) {
    ModSongSample sample{.name = name, .data = repeatWave(cycle, repeats), .volume = volume};
    sample.loopLength = uint32_t(sample.data.size());
    return sample;
}

void addInstruments(ModSong* song) {
    song->samples.push_back({.name = "kick", .data = kickDrum(), .volume = 64});
    song->samples.push_back({.name = "snare", .data = snareDrum(), .volume = 46});
    song->samples.push_back({.name = "hi-hat", .data = hiHat(), .volume = 30});
    song->samples.push_back(loopedSample("bass", harmonicCycle(64, {1.0, 0.5, 0.33, 0.2, 0.1}, 118), 4, 50));
    song->samples.push_back(loopedSample("chord pad", harmonicCycle(64, {1.0, 0.45, 0.3, 0.0, 0.12}, 110), 4, 26));
    song->samples.push_back(loopedSample("lead", harmonicCycle(64, {1.0, 0.0, 0.3, 0.0, 0.15, 0.0, 0.07}, 115), 4, 40));
    // Names without sound, as trackers write their credits.
    song->samples.push_back({.name = "KOV demo song"});
    song->samples.push_back({.name = "composed in code"});
}

// Collects cells by position, so that a note and a command written apart meet in one cell.
class Score {
public:
    void note(int pattern, int row, int channel, const char* name, int instrument, int command = 0,
              int param = 0) {
        ModSongCell& c = cell(pattern, row, channel);
        c.period = modPeriodForName(name);
        c.instrument = instrument;
        c.command = command;
        c.param = param;
    }
    void command(int pattern, int row, int channel, int command, int param) {
        ModSongCell& c = cell(pattern, row, channel);
        c.command = command;
        c.param = param;
    }
    // The same command on rows first..last.
    void hold(int pattern, int first, int last, int channel, int command, int param) {
        for (int row = first; row <= last; ++row) this->command(pattern, row, channel, command, param);
    }
    std::vector<ModSongCell> cells() const {
        std::vector<ModSongCell> all;
        for (const auto& entry : cells_) all.push_back(entry.second);
        return all;
    }

private:
    ModSongCell& cell(int pattern, int row, int channel) {
        ModSongCell& c = cells_[{pattern, row, channel}];
        c.pattern = pattern;
        c.row = row;
        c.channel = channel;
        return c;
    }
    std::map<std::tuple<int, int, int>, ModSongCell> cells_;
};

struct Chord {
    const char* bass;
    const char* bassHigh;
    const char* pad;
    int arpeggio;  // the other two notes of the chord, in semitones above the pad note
};

// Am, F, C (over G, for a smooth line), G.
const Chord CHORDS_OF_BARS[4] = {
    {"A-1", "A-2", "A-2", 0x37},
    {"F-1", "F-2", "F-2", 0x47},
    {"C-2", "G-1", "G-2", 0x59},
    {"G-1", "G-2", "G-2", 0x47},
};

void drums(Score* score, int pattern, bool breakdown) {
    for (int bar = 0; bar < 4; ++bar) {
        const int r = bar * BAR;
        score->note(pattern, r, DRUMS, "C-2", KICK);
        score->note(pattern, r + 2, DRUMS, "C-2", HIHAT);
        score->note(pattern, r + 6, DRUMS, "C-2", HIHAT);
        score->note(pattern, r + 14, DRUMS, "C-2", HIHAT);
        if (breakdown) {
            score->note(pattern, r + 8, DRUMS, "C-2", KICK);
            score->note(pattern, r + 10, DRUMS, "C-2", HIHAT, SET_VOLUME, 16);
            score->note(pattern, r + 12, DRUMS, "C-2", HIHAT);
            continue;
        }
        score->note(pattern, r + 4, DRUMS, "C-2", SNARE);
        score->note(pattern, r + 8, DRUMS, "C-2", KICK);
        score->note(pattern, r + 10, DRUMS, "C-2", KICK, SET_VOLUME, 40);
        score->note(pattern, r + 12, DRUMS, "C-2", SNARE);
    }
}

void bassLine(Score* score, int pattern) {
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = CHORDS_OF_BARS[bar];
        const int r = bar * BAR;
        score->note(pattern, r, BASS_LINE, chord.bass, BASS);
        score->note(pattern, r + 4, BASS_LINE, chord.bass, BASS, SET_VOLUME, 36);
        score->note(pattern, r + 6, BASS_LINE, chord.bassHigh, BASS);
        score->note(pattern, r + 8, BASS_LINE, chord.bass, BASS);
        score->note(pattern, r + 12, BASS_LINE, chord.bassHigh, BASS, SET_VOLUME, 40);
        score->command(pattern, r + 14, BASS_LINE, VOLUME_SLIDE, 0x04);
        score->command(pattern, r + 15, BASS_LINE, VOLUME_SLIDE, 0x04);
    }
}

// Each chord rings through its bar as a fast arpeggio.
void chordPad(Score* score, int pattern) {
    for (int row = 0; row < 4 * BAR; ++row) {
        const Chord& chord = CHORDS_OF_BARS[row / BAR];
        if (row % BAR == 0)
            score->note(pattern, row, CHORDS, chord.pad, PAD, ARPEGGIO, chord.arpeggio);
        else
            score->command(pattern, row, CHORDS, ARPEGGIO, chord.arpeggio);
    }
}

struct MelodyStep {
    int row;
    const char* note;  // empty: a command alone
    int command;
    int param;
};

void melody(Score* score, int pattern, const std::vector<MelodyStep>& steps) {
    for (const MelodyStep& step : steps) {
        if (step.note[0])
            score->note(pattern, step.row, MELODY, step.note, LEAD, step.command, step.param);
        else
            score->command(pattern, step.row, MELODY, step.command, step.param);
    }
}

void introPattern(Score* score) {
    drums(score, 0, false);
    bassLine(score, 0);
    chordPad(score, 0);
}

void firstTheme(Score* score) {
    drums(score, 1, false);
    bassLine(score, 1);
    chordPad(score, 1);
    melody(score, 1, {{0, "E-3", 0, 0},        {4, "", VIBRATO, 0x34},  {5, "", VIBRATO, 0x34},
                      {6, "D-3", 0, 0},        {8, "C-3", 0, 0},        {10, "D-3", 0, 0},
                      {12, "E-3", 0, 0},       {14, "", VIBRATO, 0x44}, {15, "", VIBRATO, 0x44},
                      {16, "C-3", 0, 0},       {28, "A-2", 0, 0},       {30, "C-3", 0, 0},
                      {32, "G-3", 0, 0},       {34, "E-3", 0, 0},       {36, "C-3", 0, 0},
                      {38, "E-3", 0, 0},       {40, "G-3", 0, 0},       {42, "A-3", 0, 0},
                      {44, "G-3", 0, 0},       {46, "E-3", 0, 0},       {48, "D-3", 0, 0},
                      {56, "B-2", 0, 0},       {58, "C-3", 0, 0},       {60, "D-3", 0, 0},
                      {62, "", VOLUME_SLIDE, 0x04}, {63, "", VOLUME_SLIDE, 0x04}});
    score->hold(1, 18, 27, MELODY, VIBRATO, 0x44);
    score->hold(1, 50, 55, MELODY, VIBRATO, 0x44);
}

void secondTheme(Score* score) {
    drums(score, 2, false);
    bassLine(score, 2);
    chordPad(score, 2);
    melody(score, 2, {{0, "E-3", 0, 0},       {2, "A-3", TONE_PORTA, 0x06}, {8, "G-3", 0, 0},
                      {10, "E-3", 0, 0},      {12, "D-3", 0, 0},            {14, "E-3", 0, 0},
                      {16, "C-3", 0, 0},      {24, "D-3", 0, 0},            {26, "C-3", 0, 0},
                      {28, "A-2", 0, 0},      {30, "", VOLUME_SLIDE, 0x02}, {31, "", VOLUME_SLIDE, 0x02},
                      {32, "C-3", 0, 0},      {34, "E-3", 0, 0},            {36, "G-3", 0, 0},
                      {38, "A-3", 0, 0},      {40, "G-3", 0, 0},            {42, "E-3", 0, 0},
                      {44, "G-3", 0, 0},      {48, "A-3", 0, 0},            {50, "G-3", 0, 0},
                      {56, "D-3", 0, 0},      {62, "", VOLUME_SLIDE, 0x08}, {63, "", VOLUME_SLIDE, 0x08}});
    // The slide up to A keeps going on the rows after its start.
    score->hold(2, 3, 5, MELODY, TONE_PORTA, 0x00);
    score->hold(2, 6, 7, MELODY, VIBRATO, 0x46);
    score->hold(2, 17, 23, MELODY, VIBRATO, 0x46);
    score->hold(2, 45, 47, MELODY, VIBRATO, 0x34);
    // A bend down, then back to the chord.
    score->hold(2, 52, 55, MELODY, PORTA_DOWN, 0x01);
    score->hold(2, 57, 61, MELODY, VIBRATO, 0x56);
}

// Lighter drums, short cut notes on the lead and a bass riser into the next theme.
void breakdown(Score* score) {
    drums(score, 3, true);
    chordPad(score, 3);
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = CHORDS_OF_BARS[bar];
        score->note(3, bar * BAR, BASS_LINE, chord.bass, BASS);
        score->note(3, bar * BAR + 8, BASS_LINE, chord.bassHigh, BASS, SET_VOLUME, 32);
    }
    score->hold(3, 60, 63, BASS_LINE, PORTA_UP, 0x06);
    const char* calls[] = {"E-3", "A-3", "E-3", "C-3", "D-3", "C-3", "B-2", "D-3"};
    for (int i = 0; i < 8; ++i)
        score->note(3, i * 8 + 2, MELODY, calls[i], LEAD, EXTENDED, NOTE_CUT | 3);
    score->note(3, 60, DRUMS, "C-2", SNARE, EXTENDED, RETRIGGER | 3);
}

// The last chord, fading while the song slows down; the break after it ends the song.
void ending(Score* score) {
    for (int row = 0; row < 16; ++row) score->command(4, row, CHORDS, ARPEGGIO, 0x37);
    score->note(4, 0, CHORDS, "A-2", PAD, ARPEGGIO, 0x37);
    score->note(4, 0, DRUMS, "C-2", KICK);
    score->note(4, 4, DRUMS, "C-2", HIHAT);
    score->note(4, 8, DRUMS, "C-2", HIHAT);
    score->note(4, 12, DRUMS, "C-2", HIHAT, SET_VOLUME, 16);
    score->note(4, 0, BASS_LINE, "A-1", BASS);
    score->note(4, 0, MELODY, "A-3", LEAD);
    score->hold(4, 2, 15, MELODY, VIBRATO, 0x34);
    score->hold(4, 16, 31, CHORDS, VOLUME_SLIDE, 0x01);
    score->hold(4, 16, 31, BASS_LINE, VOLUME_SLIDE, 0x02);
    score->hold(4, 16, 31, MELODY, VOLUME_SLIDE, 0x02);
    score->command(4, 16, DRUMS, SET_SPEED, 7);
    score->command(4, 20, DRUMS, SET_SPEED, 8);
    score->command(4, 24, DRUMS, SET_SPEED, 10);
    score->command(4, 31, DRUMS, PATTERN_BREAK, 0);
}

}  // namespace

ModSong demoSong() {
    ModSong song;
    song.title = "KOV demo";
    addInstruments(&song);
    Score score;
    introPattern(&score);
    firstTheme(&score);
    secondTheme(&score);
    breakdown(&score);
    ending(&score);
    song.orders = {0, 1, 2, 3, 1, 4};
    song.cells = score.cells();
    return song;
}

std::vector<uint8_t> demoSongImage() { return modBuild(demoSong()); }

}  // namespace kov
