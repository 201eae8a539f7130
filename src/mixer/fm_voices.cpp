// The AdLib channels' voices on the OPL3 chip: what each voice asks of the
// chip, the register writes that bring the chip there, and its output.
#include "mixer/fm_voices.h"

#include "base/text.h"
#include "mixer/adlib_chip.h"

namespace kov {

namespace {

constexpr int FNUM_MAX = 1023;
constexpr int BLOCK_MAX = 7;
constexpr int TONE_DIVISOR = 32;
constexpr int LEVEL_MASK = 63;
constexpr int KEY_SCALING_MASK = 0xC0;
// Register bytes of the instrument (see ADLIB_REGISTER_BYTES).
constexpr int MODULATOR_LEVEL = 2;
constexpr int CARRIER_LEVEL = 3;
constexpr int CONNECTION = 10;
constexpr int ADDITIVE_BIT = 1;
// The chip's voices: 0..8 in the first register bank, 9..17 in the second.
// A voice's operator registers are at its modulator's offset and 3 past it.
constexpr int VOICE_OPERATOR[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr int OPL3_MODE_REGISTER = 0x105;
// The rhythm section: register 0xBD switches it on and keys each drum.
constexpr int RHYTHM_REGISTER = 0xBD;
constexpr int RHYTHM_ON = 0x20;
// Where each drum sounds (by AdlibDrum): the operator it plays on (the bass
// drum on voice 6's two), the voice whose frequency it takes, its key bit.
struct DrumPlace {
    int op;
    int voice;
    int keyBit;
};
constexpr DrumPlace DRUM_PLACES[ADLIB_DRUMS + 1] = {
    {0, 0, 0},          // melodic: no drum
    {0x10, 6, 0x10},    // bass drum: voice 6, both operators
    {0x14, 7, 0x08},    // snare: voice 7's carrier
    {0x12, 8, 0x04},    // tom: voice 8's modulator
    {0x15, 8, 0x02},    // cymbal: voice 8's carrier
    {0x11, 7, 0x01},    // hi-hat: voice 7's modulator
};
// The instrument's bytes for an operator come in pairs, modulator first.
constexpr int MODULATOR_SIDE = 0;
constexpr int CARRIER_SIDE = 1;
constexpr int KEY_ON_BIT = 0x20;
constexpr int LEFT_BIT = 0x10;
constexpr int RIGHT_BIT = 0x20;
constexpr int FEEDBACK_CONNECTION_MASK = 0x0F;
// OPL3 waveforms 4..7 did not exist on the OPL2 the instruments were made for.
constexpr int OPL2_WAVEFORM_MASK = 3;
// A centred pan counts as both speakers within this much of the middle.
constexpr int PAN_CENTRE_WIDTH = 21;
// The chip's output in the final 16-bit samples at amplification 32 and
// master volume 64, whatever the number of sampled channels. Measured
// against the reference player (openmpt123) on builder-made AdLib songs:
// with it a sine voice, an additive voice and nine voices at once all come
// out within 0.1 dB of the reference's level.
constexpr double ADLIB_LEVEL = 1.129;

}  // namespace

void fmFrequency(int period, int* fnum, int* block) {
    *fnum = 0;
    *block = 0;
    if (period <= 0) return;
    // Millihertz of the tone; the frequency number is tone x 2^(20 - block) / chip rate.
    const int64_t milliHertz = int64_t(MIXER_CLOCK) * 1000 / (int64_t(period) * TONE_DIVISOR);
    const int64_t chipMilli = int64_t(FM_CHIP_RATE) * 1000;
    for (int b = 0; b <= BLOCK_MAX; ++b) {
        const int64_t value = ((milliHertz << (20 - b)) + chipMilli / 2) / chipMilli;
        if (value <= FNUM_MAX) {
            *fnum = int(value);
            *block = b;
            return;
        }
    }
    *fnum = FNUM_MAX;
    *block = BLOCK_MAX;
}

int fmLevel(int registerByte, int volume) {
    // The loudness the instrument has above full attenuation, scaled by the
    // volume and rounded to the nearest step, halves up.
    const int loudness = (LEVEL_MASK - (registerByte & LEVEL_MASK)) * clampValue(volume, 0, 64);
    return (registerByte & KEY_SCALING_MASK) | (LEVEL_MASK - (loudness + 32) / 64);
}

FmTarget fmTarget(const Voice& voice) {
    FmTarget target{};
    const Sample* sample = voice.sample;
    if (!sample || sample->kind != SAMPLE_ADLIB) return target;
    target.keyOn = voice.playing != 0;
    fmFrequency(voice.period, &target.fnum, &target.block);
    const uint8_t* regs = sample->adlibRegs;
    target.carrierLevel = fmLevel(regs[CARRIER_LEVEL], voice.volume);
    // Through the additive connection the modulator is heard as well.
    target.modulatorLevel =
        (regs[CONNECTION] & ADDITIVE_BIT) ? fmLevel(regs[MODULATOR_LEVEL], voice.volume) : regs[MODULATOR_LEVEL];
    return target;
}

namespace {

void adlibWrite(Mixer* mixer, int reg, int value) {
    uint8_t& known = mixer->adlibShadow.registers[reg];
    if (known == uint8_t(value)) return;
    known = uint8_t(value);
    adlibChipWrite(mixer->adlibChip, reg, value);
}

int voiceBank(int voice) { return voice < 9 ? 0 : 0x100; }

// The speakers an AdLib channel is heard on: the chip has left, right or
// both, and none for a muted channel.
int speakerBits(const Mixer* mixer, const Channel& channel) {
    if (channel.muted) return 0;
    if (!mixer->stereo || channel.surround) return LEFT_BIT | RIGHT_BIT;
    if (channel.pan < -PAN_CENTRE_WIDTH) return LEFT_BIT;
    if (channel.pan > PAN_CENTRE_WIDTH) return RIGHT_BIT;
    return LEFT_BIT | RIGHT_BIT;
}

// One operator as the instrument describes its modulator or carrier side,
// at the given 0x40 byte (key scaling and attenuation).
void adlibWriteOperator(Mixer* mixer, int op, const uint8_t* regs, int side, int level) {
    adlibWrite(mixer, 0x20 + op, regs[0 + side]);
    adlibWrite(mixer, 0x40 + op, level);
    adlibWrite(mixer, 0x60 + op, regs[4 + side]);
    adlibWrite(mixer, 0x80 + op, regs[6 + side]);
    adlibWrite(mixer, 0xE0 + op, regs[8 + side] & OPL2_WAVEFORM_MASK);
}

// The frequency registers of a voice, keyed on or off.
void adlibWriteFrequency(Mixer* mixer, int bank, int index, const FmTarget& target, bool keyOn) {
    adlibWrite(mixer, bank + 0xA0 + index, target.fnum & 0xFF);
    adlibWrite(mixer, bank + 0xB0 + index, (keyOn ? KEY_ON_BIT : 0) | (target.block & 7) << 2 | (target.fnum >> 8 & 3));
}

// A melodic voice of the chip brought to what the channel's voice asks for,
// or keyed off when the channel plays no melodic FM instrument.
void adlibFollowMelodic(Mixer* mixer, const Channel& channel, bool melodic, bool struck) {
    const int voice = channel.fmVoice;
    const int bank = voiceBank(voice);
    const int index = voice % 9;
    const int keyRegister = bank + 0xB0 + index;
    // A new note keys the voice off first, so that it attacks again.
    if (!melodic || struck) adlibWrite(mixer, keyRegister, mixer->adlibShadow.registers[keyRegister] & ~KEY_ON_BIT);
    if (!melodic) return;
    const FmTarget target = fmTarget(channel.voice);
    const uint8_t* regs = channel.voice.sample->adlibRegs;
    const int modulator = bank + VOICE_OPERATOR[index];
    adlibWriteOperator(mixer, modulator, regs, MODULATOR_SIDE, target.modulatorLevel);
    adlibWriteOperator(mixer, modulator + 3, regs, CARRIER_SIDE, target.carrierLevel);
    adlibWrite(mixer, bank + 0xC0 + index, (regs[10] & FEEDBACK_CONNECTION_MASK) | speakerBits(mixer, channel));
    adlibWriteFrequency(mixer, bank, index, target, target.keyOn != 0);
}

// The channel's drum in the rhythm section: its operators, the frequency of
// the voice it shares, its key bit; keyed off when the channel plays no drum.
// The bass drum is a whole two-operator voice; each other drum is one
// operator, which takes the instrument's carrier side, the side heard.
void adlibFollowDrum(Mixer* mixer, const Channel& channel, bool drum, bool struck) {
    const DrumPlace& place = DRUM_PLACES[channel.fmDrum];
    const int rhythm = mixer->adlibShadow.registers[RHYTHM_REGISTER];
    if (!drum || struck) adlibWrite(mixer, RHYTHM_REGISTER, rhythm & ~place.keyBit);
    if (!drum) return;
    const FmTarget target = fmTarget(channel.voice);
    const uint8_t* regs = channel.voice.sample->adlibRegs;
    int connection = 0;
    if (channel.fmDrum == ADLIB_BASS_DRUM) {
        adlibWriteOperator(mixer, place.op, regs, MODULATOR_SIDE, target.modulatorLevel);
        adlibWriteOperator(mixer, place.op + 3, regs, CARRIER_SIDE, target.carrierLevel);
        connection = regs[10] & FEEDBACK_CONNECTION_MASK;
    } else {
        adlibWriteOperator(mixer, place.op, regs, CARRIER_SIDE, target.carrierLevel);
    }
    adlibWrite(mixer, 0xC0 + place.voice, connection | speakerBits(mixer, channel));
    adlibWriteFrequency(mixer, 0, place.voice, target, false);
    const int keyed = target.keyOn ? place.keyBit : 0;
    adlibWrite(mixer, RHYTHM_REGISTER, (mixer->adlibShadow.registers[RHYTHM_REGISTER] & ~place.keyBit) | keyed);
}

// Brings the chip to what a channel's voice asks for: the same for every
// chunk of a tick, as the voice changes only at ticks. A drum channel drives
// its drum for drum instruments and its melodic voice for the others.
void adlibFollowChannel(Mixer* mixer, const Channel& channel) {
    const Sample* sample = channel.voice.sample;
    const bool fm = sample && sample->kind == SAMPLE_ADLIB;
    const bool drum = fm && sample->adlibDrum != ADLIB_MELODIC && channel.fmDrum != ADLIB_MELODIC;
    const bool melodic = fm && sample->adlibDrum == ADLIB_MELODIC;
    int32_t& strikes = mixer->adlibShadow.strikes[channel.fmVoice];
    const bool struck = strikes != channel.voice.strikes;
    strikes = channel.voice.strikes;
    if (channel.fmDrum != ADLIB_MELODIC) adlibFollowDrum(mixer, channel, drum, struck);
    adlibFollowMelodic(mixer, channel, melodic, struck);
}

// The chip voice whose output a channel is heard through now: its drum's
// voice while it plays a drum instrument.
int heardVoice(const Channel& channel) {
    const Sample* sample = channel.voice.sample;
    if (channel.fmDrum != ADLIB_MELODIC && sample && sample->adlibDrum != ADLIB_MELODIC)
        return DRUM_PLACES[channel.fmDrum].voice;
    return channel.fmVoice;
}

}  // namespace

void fmVoicesStart(Mixer* mixer) {
    adlibWrite(mixer, OPL3_MODE_REGISTER, 1);
    // Voices 6..8 never play melodic notes, so the rhythm section is always on.
    adlibWrite(mixer, RHYTHM_REGISTER, RHYTHM_ON);
}

void fmVoicesMix(Mixer* mixer, Player* player, int32_t* mix, int frames, int64_t outputGain) {
    const int channels = clampValue(player->module->channelCount, 0, MAX_CHANNELS);
    int voices = 0;
    for (int c = 0; c < channels; ++c) {
        const Channel& channel = player->channels[c];
        if (channel.fmVoice < 0) continue;
        adlibFollowChannel(mixer, channel);
        const int last = channel.fmDrum != ADLIB_MELODIC ? FM_RHYTHM_VOICE + FM_RHYTHM_VOICES : channel.fmVoice + 1;
        if (last > voices) voices = last;
    }
    if (voices == 0 || outputGain <= 0) return;
    long double level = ADLIB_LEVEL * mixer->amplify / 32.0L * mixer->masterVolume / 64.0L;
    if (mixer->fadeLevel <= 255) level = level * mixer->fadeLevel / 256.0L;
    // The song's global volume scales the chip's output as a whole; the
    // channel volumes alone set the carriers' attenuation.
    level = level * clampValue(player->globalVolume, 0, 64) / 64.0L;
    const int64_t gain = int64_t(level * 4194304.0L * 65536.0L / (long double)outputGain);
    int32_t peaks[FM_VOICES] = {};
    adlibChipMix(mixer->adlibChip, mix, frames, mixer->stereo != 0, gain, voices, peaks);
    const int32_t peakScale = 8 * mixer->masterVolume / 64;
    for (int c = 0; c < channels; ++c) {
        Channel& channel = player->channels[c];
        if (channel.fmVoice < 0 || channel.muted) continue;
        const int32_t level = peaks[heardVoice(channel)] * peakScale;
        if (level > channel.voice.peak) channel.voice.peak = level;
    }
}

}  // namespace kov
