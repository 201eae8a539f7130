// What a cell does to one channel: its note, instrument and volume bytes, and
// its effect codes on the row's first tick and on the later ticks.
#include "base/text.h"
#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

bool isTonePortamento(int code) {
    return code == FX_TONE_PORTA || code == FX_PORTA_VOLSLIDE || code == FX_S3M_PORTA_VOLSLIDE ||
           code == FX_AMF_PORTA_VOLSLIDE || code == FX_669_TONE_PORTA || code == FX_FAR_TONE_PORTA;
}

// Hz of playback rate per parameter unit, as measured in the trackers' own
// slides. The 669 tracker slides on every tick of a row, its tone
// portamento at half the rate of its plain slides; the FAR tracker's slides
// share one step, its tone portamento counted in steps of four.
constexpr double HZ_669_SLIDE = 80.0;
constexpr double HZ_669_TONE_PORTA = 40.0;
constexpr double HZ_669_VIBRATO = 669.0;
constexpr double HZ_FAR_SLIDE = 141.8;

// The frequency adjust raises the note's own rate: given again, it does not
// raise it further.
void adjustRate669(Channel* channel, int param) {
    if (channel->portaTarget == 0) return;
    channel->period = channel->portaTarget;
    channelSlideRate(channel, param * HZ_669_SLIDE);
}

// The 669 commands act on every tick, the row's first included.
void rateCommand669(Channel* channel, int code, int param) {
    switch (code) {
        case FX_669_PORTA_UP: channelSlideRate(channel, param * HZ_669_SLIDE); break;
        case FX_669_PORTA_DOWN: channelSlideRate(channel, -param * HZ_669_SLIDE); break;
        case FX_669_TONE_PORTA: rateTonePortamentoStep(channel, param * HZ_669_TONE_PORTA); break;
        case FX_669_VIBRATO: rateTrillStep(channel, param * HZ_669_VIBRATO); break;
        default: break;
    }
}

// Codes that act on the whole song; the screen's effect column leaves them out.
bool isShownCode(int code) {
    switch (code) {
        case FX_NONE:
        case FX_POSITION_JUMP:
        case FX_PATTERN_BREAK:
        case FX_SET_SPEED:
        case FX_SET_TEMPO:
        case FX_SPEED_OR_TEMPO:
        case FX_PATTERN_LOOP:
        case FX_PATTERN_DELAY:
        case FX_GLOBAL_VOLUME:
            return false;
        default:
            return true;
    }
}

int signedParam(int param) { return int8_t(uint8_t(param)); }

// Plays a sample from a frame offset; past its end a looped sample plays
// from its loop start and any other is silent.
void voiceStartAt(Voice* voice, const Sample* sample, uint32_t offset) {
    if (offset >= sample->length && sample->kind == SAMPLE_PCM) {
        if (!sample->looped || sample->loopStart >= sample->length) {
            voiceStop(voice);
            return;
        }
        offset = sample->loopStart;
    }
    voiceStart(voice, sample, offset);
}

// A note-off. An FM voice is keyed off and keeps its volume: its release
// runs as the instrument has it, and a later note without an instrument
// sounds at that volume again.
void channelStop(Channel* channel) {
    voiceStop(&channel->voice);
    if (!channel->adlib) channel->volume = 0;
    channel->noteCut = 1;
}

void startNote(const Player* player, Channel* channel, int noteByte, int instrument, const Sample* sample,
               bool tonePortamento, bool instrumentGiven) {
    const int note = noteByte - 1;
    const int rate = channel->baseRate != 0 ? channel->baseRate : sample->baseRate;
    const int period = screamNotePeriod(player, notePeriodAt(player, note, rate, channel->finetune));
    // A tone-portamento note only sets where a sounding note slides to. The
    // tracker's voices never start one once they have played: a voice that
    // ended goes on looping silence (a channel that never played starts it).
    const bool played = channel->voice.playing || (trackerSamples(player) && channel->voice.sample);
    if (tonePortamento && played) {
        channel->portaTarget = period;
        return;
    }
    channel->period = period;
    channel->tickPeriod = period;
    // The tracker's target outlives a plain note: a tone portamento after it
    // still slides towards a target not yet reached.
    if (!trackerPeriods(player) || tonePortamento) channel->portaTarget = period;
    channel->note = note;
    channel->shownNote = note;
    channel->shownInstrument = instrument;
    channel->noteCut = 0;
    // An instrument sounds only on a channel of its own kind.
    if (trackerSamples(player)) {
        trackerStartSample(player, channel);
    } else if (channelPlays(channel, sample)) {
        channel->startOffset = noteStartOffset(player, channel, instrumentGiven);
        voiceStartAt(&channel->voice, sample, channel->startOffset);
        channel->fmCut = 0;
    } else {
        voiceStop(&channel->voice);
        voiceSetSample(&channel->voice, sample);
    }
    // Waves 4..7 keep running across notes.
    if (channel->vibratoWave <= 3) channel->vibratoPos = 0;
    if (channel->tremoloWave <= 3) channel->tremoloPos = 0;
    channel->retrigCount = 0;
    channel->tremorCount = 0;
    channel->tremorOn = 1;
}

void setPanning(Channel* channel, int param) {
    channel->pan = param * 128 / 255 - 64;
    channel->surround = 0;
}

void sampleOffset(Channel* channel, int param, bool noteTriggered) {
    if (param != 0) channel->offsetMemory = param;
    param = channel->offsetMemory;
    const Sample* sample = channel->voice.sample;
    if (!noteTriggered || !sample || !channel->voice.playing || sample->kind != SAMPLE_PCM) return;
    channel->startOffset = uint32_t(param) * 256;
    voiceStartAt(&channel->voice, sample, channel->startOffset);
}

// The new finetune stays with the channel until an instrument number brings
// the sample's own; a note on the same row already sounds with it.
void setFinetune(const Player* player, Channel* channel, int param, bool noteTriggered) {
    int finetune = param & 15;
    if (finetune >= 8) finetune -= 16;
    channel->finetune = finetune;
    channel->baseRate = finetuneToRate(finetune);
    if (noteTriggered && channel->note >= 0) {
        channel->period = notePeriodAt(player, channel->note, channel->baseRate, finetune);
        channel->tickPeriod = channel->period;
        if (!trackerPeriods(player)) channel->portaTarget = channel->period;
    }
}

bool trackerRows(const Player* player) { return (player->module->behaviourFlags & TRACKER_ROWS) != 0; }

// A row's first tick hears vibrato and tremolo where their waves are; the
// later ticks move them on.
bool wavesOnFirstTick(const Player* player) { return (player->module->behaviourFlags & VIBRATO_FIRST_TICK) != 0; }

void setTempo(Player* player, int tempo) {
    // The tracker's timer takes a new tempo once the current tick has run.
    if (trackerRows(player)) {
        player->pendingTempo = tempo;
    } else {
        playerSetTempo(player, tempo);
    }
}

void setSongValue(Player* player, int code, int param) {
    switch (code) {
        case FX_SET_SPEED:
            if (param != 0) player->speed = param;
            break;
        case FX_SET_TEMPO:
            if (param > 31) setTempo(player, param);
            break;
        case FX_SPEED_OR_TEMPO:
            if (param == 0) break;
            if (param >= 32 && player->extendedTempos) {
                setTempo(player, param);
            } else {
                player->speed = param;
            }
            break;
        case FX_GLOBAL_VOLUME:
            player->globalVolume = param < 64 ? param : 64;
            break;
        default:
            break;
    }
}

void vibratoSetup(Player* player, Channel* channel, int param, int fine) {
    if (param >> 4) channel->vibratoSpeed = param >> 4;
    if (param & 15) channel->vibratoDepth = param & 15;
    channel->vibratoFine = fine;
    if (wavesOnFirstTick(player)) vibratoHeard(player, channel, fine);
}

void tremoloSetup(Player* player, Channel* channel, int param) {
    if (player->module->behaviourFlags & SHARED_EFFECT_MEMORY) {
        // One remembered byte for both: a nibble of 0 is a speed or depth of 0.
        channel->tremoloSpeed = param >> 4;
        channel->tremoloDepth = param & 15;
    } else {
        if (param >> 4) channel->tremoloSpeed = param >> 4;
        if (param & 15) channel->tremoloDepth = param & 15;
    }
    if (wavesOnFirstTick(player)) tremoloHeard(player, channel);
}

int slideParam(Channel* channel, int param) {
    if (param != 0) channel->slideMemory = param;
    return channel->slideMemory;
}

// Volume slide in the MOD manner: the high nibble slides up, else the whole
// parameter slides down.
void modVolumeSlide(Channel* channel, int param) {
    channelAddVolume(channel, (param >> 4) ? (param >> 4) : -param);
}

void fireDelayedNote(Player* player, Channel* channel, int t) {
    if (t != channel->delayTick) return;
    const PatternCell& cell = channel->delayedCell;
    // The tracker set the volume on the row's first tick; the late start
    // only sets the note going.
    const int volume = channel->volume;
    triggerNote(player, channel, cell.note, cell.instrument, cell.volume, 0, 0);
    if (trackerRows(player)) channel->volume = volume;
    channel->delayTick = -1;
}

// The tracker retriggers on the first tick too, unless the row starts a note.
void retriggerAtRowStart(Player* player, Channel* channel, bool noteTriggered) {
    if (trackerRows(player) && !noteTriggered) channelRetrigger(player, channel);
}

void rowStartCommand(Player* player, Channel* channel, int code, int param, bool noteTriggered) {
    switch (code) {
        case FX_ARPEGGIO: arpeggioStep(player, channel, param, 0); break;
        case FX_FINE_PORTA_UP: channelSlidePeriod(player, channel, -param * 4); break;
        case FX_FINE_PORTA_DOWN: channelSlidePeriod(player, channel, param * 4); break;
        case FX_EXTRA_FINE_PORTA_UP: channelSlidePeriod(player, channel, -param); break;
        case FX_669_FINE_PORTA: adjustRate669(channel, param); break;
        case FX_FAR_PORTA_UP: channelSlideRate(channel, param * HZ_FAR_SLIDE); break;
        case FX_FAR_PORTA_DOWN: channelSlideRate(channel, -param * HZ_FAR_SLIDE); break;
        case FX_669_PORTA_UP:
        case FX_669_PORTA_DOWN:
        case FX_669_TONE_PORTA:
        case FX_669_VIBRATO: rateCommand669(channel, code, param); break;
        case FX_EXTRA_FINE_PORTA_DOWN: channelSlidePeriod(player, channel, param); break;
        case FX_S3M_PORTA_UP: s3mPortamento(player, channel, -1, param, 0); break;
        case FX_S3M_PORTA_DOWN: s3mPortamento(player, channel, 1, param, 0); break;
        case FX_TONE_PORTA:
            if (param != 0) channel->portaSpeed = param;
            break;
        case FX_VIBRATO: vibratoSetup(player, channel, param, 0); break;
        case FX_FINE_VIBRATO: vibratoSetup(player, channel, param, 1); break;
        case FX_TREMOLO: tremoloSetup(player, channel, param); break;
        case FX_SET_PANNING: setPanning(channel, param); break;
        case FX_SURROUND: channel->surround = 1; break;
        case FX_SAMPLE_OFFSET:
            if (trackerSamples(player)) {
                trackerSampleOffset(player, channel, param, noteTriggered);
            } else {
                sampleOffset(channel, param, noteTriggered);
            }
            break;
        case FX_S3M_VIBRATO_VOLSLIDE:
            if (wavesOnFirstTick(player)) vibratoHeard(player, channel, continuedVibratoFine(player, channel));
            volumeSlide(player, channel, slideParam(channel, param), 0);
            break;
        case FX_S3M_VOLSLIDE:
        case FX_S3M_PORTA_VOLSLIDE: volumeSlide(player, channel, slideParam(channel, param), 0); break;
        case FX_FINE_VOLSLIDE_UP: channelAddVolume(channel, param); break;
        case FX_FINE_VOLSLIDE_DOWN: channelAddVolume(channel, -param); break;
        case FX_SET_VOLUME: channel->volume = param < 64 ? param : 64; break;
        case FX_SET_SPEED:
        case FX_SET_TEMPO:
        case FX_SPEED_OR_TEMPO:
        case FX_GLOBAL_VOLUME: setSongValue(player, code, param); break;
        case FX_GLISSANDO: channel->glissando = param != 0; break;
        case FX_VIBRATO_WAVE: channel->vibratoWave = param & 7; break;
        case FX_TREMOLO_WAVE: channel->tremoloWave = param & 7; break;
        case FX_SET_FINETUNE: setFinetune(player, channel, param, noteTriggered); break;
        case FX_NOTE_CUT:
            if (param == 0 && !tickCounters(player)) channelCut(channel);
            break;
        case FX_TREMOR:
            if (tickCounters(player)) tremorStep(player, channel, param);
            break;
        case FX_S3M_RETRIG:
            if (tickCounters(player)) s3mRetrigger(player, channel, param);
            break;
        case FX_RETRIG:
            if (param != 0) retriggerAtRowStart(player, channel, noteTriggered);
            break;
        case FX_AMF_FINE_PORTA: channelSlidePeriod(player, channel, signedParam(param) * 4); break;
        case FX_AMF_EXTRA_FINE_PORTA: channelSlidePeriod(player, channel, signedParam(param)); break;
        case FX_AMF_FINE_VOLSLIDE: channelAddVolume(channel, signedParam(param)); break;
        default: break;
    }
}

void laterTickCommand(Player* player, Channel* channel, int code, int param, int t) {
    switch (code) {
        case FX_ARPEGGIO: arpeggioStep(player, channel, param, t); break;
        case FX_PORTA_UP: channelSlidePeriod(player, channel, -param * 4); break;
        case FX_PORTA_DOWN: channelSlidePeriod(player, channel, param * 4); break;
        case FX_669_PORTA_UP:
        case FX_669_PORTA_DOWN:
        case FX_669_TONE_PORTA:
        case FX_669_VIBRATO: rateCommand669(channel, code, param); break;
        case FX_FAR_TONE_PORTA: rateTonePortamentoStep(channel, param * HZ_FAR_SLIDE); break;
        case FX_S3M_PORTA_UP: s3mPortamento(player, channel, -1, param, t); break;
        case FX_S3M_PORTA_DOWN: s3mPortamento(player, channel, 1, param, t); break;
        case FX_TONE_PORTA: tonePortamentoStep(player, channel); break;
        case FX_VIBRATO:
        case FX_FINE_VIBRATO: vibratoStep(player, channel, channel->vibratoFine); break;
        case FX_PORTA_VOLSLIDE:
            tonePortamentoStep(player, channel);
            modVolumeSlide(channel, param);
            break;
        case FX_VIBRATO_VOLSLIDE:
            vibratoStep(player, channel, 0);
            modVolumeSlide(channel, param);
            break;
        case FX_TREMOLO: tremoloStep(player, channel); break;
        case FX_TREMOR: tremorStep(player, channel, param); break;
        case FX_VOLSLIDE: modVolumeSlide(channel, param); break;
        case FX_S3M_VOLSLIDE: volumeSlide(player, channel, slideParam(channel, param), t); break;
        case FX_S3M_PORTA_VOLSLIDE:
            tonePortamentoStep(player, channel);
            volumeSlide(player, channel, slideParam(channel, param), t);
            break;
        case FX_S3M_VIBRATO_VOLSLIDE:
            vibratoStep(player, channel, continuedVibratoFine(player, channel));
            volumeSlide(player, channel, slideParam(channel, param), t);
            break;
        case FX_RETRIG: modRetrigger(player, channel, param, t); break;
        case FX_S3M_RETRIG: s3mRetrigger(player, channel, param); break;
        case FX_NOTE_CUT:
            if (t == param) channelCut(channel);
            break;
        case FX_NOTE_DELAY: fireDelayedNote(player, channel, t); break;
        case FX_AMF_PORTA: channelSlidePeriod(player, channel, signedParam(param) * 4); break;
        case FX_AMF_VOLSLIDE: channelAddVolume(channel, signedParam(param)); break;
        case FX_AMF_PORTA_VOLSLIDE:
            tonePortamentoStep(player, channel);
            channelAddVolume(channel, signedParam(param));
            break;
        case FX_AMF_VIBRATO_VOLSLIDE:
            vibratoStep(player, channel, 0);
            channelAddVolume(channel, signedParam(param));
            break;
        default: break;
    }
}

}  // namespace

void triggerNote(Player* player, Channel* channel, int note, int instrument, int volume, int effect,
                 int effect2) {
    const Module* module = player->module;
    const bool tonePortamento = isTonePortamento(effect) || isTonePortamento(effect2);
    const bool stop = note == NOTE_OFF || note == 255;
    const int sampleCount = clampValue(module->sampleCount, 0, MAX_SAMPLES);
    // Numbers above the sample count count as no instrument at all.
    if (instrument != 0 && instrument <= sampleCount) {
        const Sample* sample = &module->samples[instrument];
        channel->instrument = instrument;
        channel->volume = sample->volume;
        channel->baseRate = sample->baseRate;
        channel->finetune = sample->finetune;
        const bool tracker = trackerSamples(player);
        if (tracker) trackerLoadSample(channel, sample);
        if (stop) {
            channelStop(channel);
        } else if (note != 0) {
            startNote(player, channel, note, instrument, sample, tonePortamento, true);
            if (tracker && tonePortamento) trackerSwapSample(channel, sample);
        } else if (tracker) {
            trackerSwapSample(channel, sample);
        } else if (!channel->voice.playing && sample->hasData) {
            voiceSetSample(&channel->voice, sample);
        }
    } else if (stop) {
        channelStop(channel);
    } else if (note != 0 && channel->instrument > 0 && channel->instrument <= MAX_SAMPLES) {
        startNote(player, channel, note, channel->instrument, &module->samples[channel->instrument],
                  tonePortamento, false);
    }
    // Also after a stop: a note-off with a volume stores that volume.
    channel->volume = volume == VOLUME_NONE ? clampValue(channel->volume, 0, 64)
                                            : (volume < 64 ? volume : 64);
}

void trackerHoldNote(Player* player, Channel* channel, const PatternCell& cell) {
    const Module* module = player->module;
    const int instrument = cell.instrument;
    if (instrument != 0 && instrument <= clampValue(module->sampleCount, 0, MAX_SAMPLES)) {
        const Sample* sample = &module->samples[instrument];
        channel->volume = sample->volume;
        channel->finetune = sample->finetune;
        channel->baseRate = sample->baseRate;
        // The held note's sample is already named: it takes over where the
        // playing one ends, unless the note starts first.
        if (trackerSamples(player)) {
            channel->instrument = instrument;
            trackerLoadSample(channel, sample);
            trackerSwapSample(channel, sample);
        }
    }
    if (cell.note == 0 || cell.note == NOTE_OFF || cell.note == 255 || cell.param < player->speed) return;
    channel->strandedPeriod = notePeriodAt(player, cell.note - 1, channel->baseRate, channel->finetune);
}

void trackerRepeatRow(Player* player, Channel* channel, int channelIndex) {
    const PatternCell& cell = *moduleCell(player->module, player->pattern, player->row, channelIndex);
    const int codes[2][2] = {{channel->effect, channel->param}, {channel->effect2, channel->param2}};
    for (const auto& command : codes) {
        const int code = command[0], param = command[1];
        switch (code) {
            case FX_FINE_PORTA_UP:
            case FX_FINE_PORTA_DOWN:
            case FX_FINE_VOLSLIDE_UP:
            case FX_FINE_VOLSLIDE_DOWN: rowStartCommand(player, channel, code, param, false); break;
            case FX_RETRIG:
                if (param != 0) retriggerAtRowStart(player, channel, cell.note != 0);
                break;
            case FX_NOTE_DELAY:
                if (param != 0 && param < player->speed) channel->delayTick = param;
                break;
            default: break;
        }
    }
}

void applyEffect(Player* player, Channel* channel, int code, int param, int t, bool noteTriggered) {
    if (t == 0) {
        rowStartCommand(player, channel, code, param, noteTriggered);
    } else {
        laterTickCommand(player, channel, code, param, t);
    }
}

void channelChooseShownEffect(const Player* player, Channel* channel) {
    if (isShownCode(channel->effect)) {
        channel->shownEffect = channel->effect;
        // A cut at the row start silences the note even if the second command
        // set a volume after it.
        if (channel->effect == FX_NOTE_CUT && channel->param == 0 && !tickCounters(player)) channelCut(channel);
    } else if (isShownCode(channel->effect2)) {
        channel->shownEffect = channel->effect2;
    } else {
        channel->shownEffect = 0;
    }
}

}  // namespace kov
