// The steps that several effect commands share: period and volume slides,
// the waveforms of vibrato and tremolo, tone portamento, arpeggio,
// retriggers and tremor.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

constexpr int SINE_TABLE[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

constexpr int GLISSANDO_NOTES = 120;

// The tracker's limits move with the finetune: up to
// the row's C-1 and down to its B-3, but never below period 113.
int trackerLowest(int finetune) {
    return 4 * std::max(AMIGA_PERIOD_LOWEST, amigaTablePeriod(finetune, AMIGA_NOTES - 1));
}
int trackerHighest(int finetune) { return 4 * amigaTablePeriod(finetune, 0); }

// The table's note at or above the period in pitch, in the channel's row.
int tableSemitonePeriod(const Channel* channel) {
    const int index = amigaTableIndex(channel->finetune, channel->period / 4);
    return index < 0 ? channel->period : 4 * amigaTablePeriod(channel->finetune, index);
}

int nearestSemitonePeriod(const Channel* channel) {
    const int rate = channel->baseRate != 0 ? channel->baseRate : 8363;
    int best = notePeriod(0, rate);
    int bestDistance = std::abs(best - channel->period);
    for (int note = 1; note < GLISSANDO_NOTES; ++note) {
        const int period = notePeriod(note, rate);
        const int distance = std::abs(period - channel->period);
        if (distance < bestDistance) {
            best = period;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

bool trackerPeriods(const Player* player) { return (player->module->behaviourFlags & TRACKER_PERIODS) != 0; }

int notePeriodAt(const Player* player, int note, int baseRate, int finetune) {
    const int index = note - (AMIGA_FIRST_NOTE - 1);
    if (trackerPeriods(player) && index >= 0 && index < AMIGA_NOTES)
        return std::max(4 * amigaTablePeriod(finetune, index), trackerLowest(finetune));
    return notePeriod(note, baseRate);
}

uint32_t playerNextRandom(Player* player) {
    // xorshift32: small, fast and never stuck as long as the seed is not 0.
    uint32_t x = player->randomState != 0 ? player->randomState : 1u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    player->randomState = x;
    return x;
}

int waveformValue(Player* player, int wave, int pos) {
    pos &= 63;
    switch (wave & 3) {
        case 0: return pos < 32 ? SINE_TABLE[pos] : -SINE_TABLE[pos - 32];
        case 1: return 255 - pos * 8;
        case 2: return pos < 32 ? 255 : -255;
        default: return int(playerNextRandom(player) >> 23) - 256;
    }
}

// A slide stops only at the limit it moves towards: a note that starts beyond
// the other limit (A#0 under the Amiga limits, say) slides on smoothly from
// where it is instead of jumping to that limit, and no slide ever moves the
// pitch the wrong way.
void channelSlidePeriod(const Player* player, Channel* channel, int delta) {
    if (trackerPeriods(player)) {
        // The tracker's limits hold wherever the note started.
        channel->period =
            clampValue(channel->period + delta, trackerLowest(channel->finetune), trackerHighest(channel->finetune));
        channel->tickPeriod = channel->period;
        return;
    }
    if (screamSlidePeriod(player, channel, delta)) return;
    const bool amiga = (player->module->behaviourFlags & AMIGA_LIMITS) != 0;
    const int low = amiga ? AMIGA_PERIOD_MIN : PERIOD_MIN;
    const int high = amiga ? AMIGA_PERIOD_MAX : PERIOD_MAX;
    const int from = channel->period;
    int period = from + delta;
    if (delta < 0 && period < low) period = from < low ? from : low;
    if (delta > 0 && period > high) period = from > high ? from : high;
    channel->period = period;
    channel->tickPeriod = period;
}

namespace {

// The playback rate a period plays at, and the period of a rate, kept inside
// the wide period limits.
double periodRate(int period) { return MIXER_CLOCK / (period > 0 ? period : 1); }
int ratePeriod(double rate) {
    if (rate <= MIXER_CLOCK / PERIOD_MAX) return PERIOD_MAX;
    return clampValue(int(MIXER_CLOCK / rate + 0.5), PERIOD_MIN, PERIOD_MAX);
}

}  // namespace

void channelSlideRate(Channel* channel, double hertz) {
    channel->period = ratePeriod(periodRate(channel->period) + hertz);
    channel->tickPeriod = channel->period;
}

void rateTonePortamentoStep(Channel* channel, double hertz) {
    if (channel->portaTarget == 0 || !channel->voice.playing) return;
    const double target = periodRate(channel->portaTarget);
    const double rate = periodRate(channel->period);
    if (rate < target)
        channel->period = rate + hertz >= target ? channel->portaTarget : ratePeriod(rate + hertz);
    else if (rate > target)
        channel->period = rate - hertz <= target ? channel->portaTarget : ratePeriod(rate - hertz);
    channel->tickPeriod = channel->period;
}

void rateTrillStep(Channel* channel, double hertz) {
    // Every other tick plays the raised rate; a new note starts on the plain one.
    if (channel->vibratoPos & 1) channel->tickPeriod = ratePeriod(periodRate(channel->period) + hertz);
    channel->vibratoPos = (channel->vibratoPos + 1) & 63;
}

void channelAddVolume(Channel* channel, int delta) {
    channel->volume = clampValue(channel->volume + delta, 0, 64);
}

void volumeSlide(Player* player, Channel* channel, int param, int t) {
    const int hi = param >> 4;
    const int lo = param & 15;
    if (lo == 15 && hi != 0) {
        if (t == 0) channelAddVolume(channel, hi);
    } else if (hi == 15 && lo != 0) {
        if (t == 0) channelAddVolume(channel, -lo);
    } else if (t != 0 || (player->module->behaviourFlags & FAST_VOLUME_SLIDES) || lo == 15 || hi == 15) {
        // D0F and DF0 are no fine slides: they slide by 15 on every tick,
        // the row's first included.
        // The low nibble wins when both are set.
        channelAddVolume(channel, lo != 0 ? -lo : hi);
    }
    channel->volume = clampValue(channel->volume, 0, 64);
}

void vibratoHeard(Player* player, Channel* channel, int fine) {
    const int value = waveformValue(player, channel->vibratoWave, channel->vibratoPos);
    const int shift = fine ? 7 : 5;
    int delta = (value * channel->vibratoDepth) >> shift;
    // The tracker scaled the wave's size and then gave it its sign, so a
    // trough is as deep as a crest is high.
    if (trackerPeriods(player) && value < 0) delta = -((-value * channel->vibratoDepth) >> shift);
    channel->tickPeriod = channel->period + delta;
}

void vibratoStep(Player* player, Channel* channel, int fine) {
    vibratoHeard(player, channel, fine);
    channel->vibratoPos = (channel->vibratoPos + channel->vibratoSpeed) & 63;
}

void tremoloHeard(Player* player, Channel* channel) {
    const int value = waveformValue(player, channel->tremoloWave, channel->tremoloPos);
    if (player->module->behaviourFlags & VIBRATO_FIRST_TICK) {
        // Counted in quarter volume steps, four times shallower: rounded to
        // the nearest whole step here.
        channel->tremoloDelta = (((value * channel->tremoloDepth) >> 5) + 2) >> 2;
    } else {
        channel->tremoloDelta = (value * channel->tremoloDepth) >> 6;
    }
}

void tremoloStep(Player* player, Channel* channel) {
    tremoloHeard(player, channel);
    channel->tremoloPos = (channel->tremoloPos + channel->tremoloSpeed) & 63;
}

void tonePortamentoStep(const Player* player, Channel* channel) {
    if (channel->portaTarget == 0 || !channel->voice.playing || channel->fmPortaWaits) return;
    const int target = channel->portaTarget;
    const int step = channel->portaSpeed * 4;
    if (target > channel->period) {
        channel->period += step;
        if (channel->period >= target) channel->period = target;
    } else if (target < channel->period) {
        channel->period -= step;
        if (channel->period <= target) channel->period = target;
    }
    channel->tickPeriod = channel->period;
    // The tracker forgot a target once reached: a later slide moves the note
    // away for good, and a tone portamento without a new note stays put.
    if (channel->period == target) {
        if (trackerPeriods(player)) channel->portaTarget = 0;
        return;
    }
    // Glissando: the slide goes on smoothly, only what is heard moves in semitones.
    if (channel->glissando && channel->period != target)
        channel->tickPeriod = trackerPeriods(player) ? tableSemitonePeriod(channel) : nearestSemitonePeriod(channel);
}

void arpeggioStep(Player* player, Channel* channel, int param, int t) {
    if (param != 0) {
        channel->arpeggioMemory = param;
    } else if (player->module->behaviourFlags & VIBRATO_FIRST_TICK) {
        param = channel->arpeggioMemory;
    }
    if (!channel->voice.playing) return;
    const int phase = t % 3;
    if (phase == 0) {
        channel->tickPeriod = channel->period;
        return;
    }
    const int semitones = phase == 1 ? (param >> 4) : (param & 15);
    if (trackerPeriods(player)) {
        // Counted in the table from the note at or above the period; past B-3
        // the tracker read on into the row's closing 0 and its lowest notes.
        const int index = amigaTableIndex(channel->finetune, channel->period / 4);
        if (index >= 0) channel->tickPeriod = 4 * amigaTablePeriod(channel->finetune, index + semitones);
        return;
    }
    channel->tickPeriod = int(channel->period * std::pow(2.0, -semitones / 12.0) + 0.5);
}

void s3mPortamento(Player* player, Channel* channel, int direction, int param, int t) {
    if (param != 0) channel->portaMemory = param;
    param = channel->portaMemory;
    int delta = 0;
    if (param >= 0xF0) {
        if (t == 0) delta = (param & 15) * 4;
    } else if (param >= 0xE0) {
        if (t == 0) delta = param & 15;
    } else if (t != 0) {
        delta = param * 4;
    }
    channelSlidePeriod(player, channel, direction * delta);
}

bool channelPlays(const Channel* channel, const Sample* sample) {
    if (!channel->adlib) return sample->hasData != 0;
    return sample->kind == SAMPLE_ADLIB && (sample->adlibDrum == ADLIB_MELODIC || channel->fmDrum != ADLIB_MELODIC);
}

bool channelRestartSound(Channel* channel) {
    const Sample* sample = channel->voice.sample;
    // A retrigger does not key an FM voice again: its envelope runs on, and
    // only the retrigger's volume change is heard.
    if (!sample || channel->adlib || !channelPlays(channel, sample)) return false;
    voiceStart(&channel->voice, sample, 0);
    return true;
}

void channelCut(Channel* channel) {
    channel->noteCut = 1;
    if (!channel->adlib) {
        channel->volume = 0;
        return;
    }
    // An FM voice is keyed off and heard no more at once; the channel keeps
    // its volume, which a later note without an instrument sounds at.
    voiceStop(&channel->voice);
    channel->fmCut = 1;
}

void modRetrigger(const Player* player, Channel* channel, int param, int t) {
    if (param == 0 || t % param != 0) return;
    channelRetrigger(player, channel);
}

void s3mRetrigger(const Player* player, Channel* channel, int param) {
    if (param != 0) channel->retrigMemory = param;
    param = channel->retrigMemory;
    // Either the tick that fills the count retriggers, or (TICK_COUNTERS)
    // the one after it, which then counts as the first of the next round;
    // there an interval of 0 counts as 1.
    const bool late = tickCounters(player);
    const int interval = late && (param & 15) == 0 ? 1 : param & 15;
    if (interval == 0 || !retriggerAllowed(player, channel)) return;
    if (!late) channel->retrigCount += 1;
    if (channel->retrigCount < interval) {
        if (late) channel->retrigCount += 1;
        return;
    }
    channel->retrigCount = late ? 1 : 0;
    channelRestartSound(channel);
    int volume = channel->volume;
    switch (param >> 4) {
        case 1: volume -= 1; break;
        case 2: volume -= 2; break;
        case 3: volume -= 4; break;
        case 4: volume -= 8; break;
        case 5: volume -= 16; break;
        case 6: volume = volume * 2 / 3; break;
        case 7: volume /= 2; break;
        case 9: volume += 1; break;
        case 10: volume += 2; break;
        case 11: volume += 4; break;
        case 12: volume += 8; break;
        case 13: volume += 16; break;
        case 14: volume = volume * 3 / 2; break;
        case 15: volume *= 2; break;
        default: break;  // 0 and 8 keep the volume
    }
    channel->volume = clampValue(volume, 0, 64);
}

// The sound is on for hi + 1 and off for lo + 1 counted ticks, and a new row
// keeps the state it finds. Row starts are counted only with TICK_COUNTERS,
// where a tick is heard in the state the ticks before it left.
void tremorStep(const Player* player, Channel* channel, int param) {
    if (param != 0) channel->tremorMemory = param;
    param = channel->tremorMemory;
    const bool late = tickCounters(player);
    if (!late) channel->tremorCount += 1;
    if (channel->tremorOn && (param >> 4) < channel->tremorCount) {
        channel->tremorOn = 0;
        channel->tremorCount = 0;
    } else if (!channel->tremorOn && (param & 15) < channel->tremorCount) {
        channel->tremorOn = 1;
        channel->tremorCount = 0;
    }
    if (late) channel->tremorCount += 1;
}

}  // namespace kov
