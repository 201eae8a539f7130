// The play rules of the tracker that defined the S3M format, each behind its
// own behaviour flag: one effect memory per channel, its periods, the sample
// offset that notes without an instrument number keep, the repeats of a
// delayed row, and cut notes that stay cut.
#include "base/text.h"
#include "engine/engine_internal.h"
#include "engine/player.h"

namespace kov {

namespace {

// The tracker's longest period, and what is heard at most: the pitch of period 64.
constexpr int SCREAM_PERIOD_MAX = 32767;
constexpr int SCREAM_PERIOD_HEARD_MIN = 64;

bool hasFlag(const Player* player, int flag) { return (player->module->behaviourFlags & flag) != 0; }

// The commands that take the channel's remembered parameter in place of 0.
bool takesSharedMemory(int code) {
    switch (code) {
        case FX_S3M_VOLSLIDE:
        case FX_S3M_VIBRATO_VOLSLIDE:
        case FX_S3M_PORTA_VOLSLIDE:
        case FX_S3M_PORTA_DOWN:
        case FX_S3M_PORTA_UP:
        case FX_TREMOR:
        case FX_ARPEGGIO:
        case FX_S3M_RETRIG:
        case FX_TREMOLO:
            return true;
        default:
            return false;
    }
}

bool slidesToNote(int code) { return code == FX_TONE_PORTA || code == FX_S3M_PORTA_VOLSLIDE; }

int periodHighest(const Player* player) {
    return hasFlag(player, AMIGA_LIMITS) ? AMIGA_PERIOD_MAX : SCREAM_PERIOD_MAX;
}

}  // namespace

void sharedEffectMemory(const Player* player, Channel* channel, const PatternCell& cell) {
    if (!hasFlag(player, SHARED_EFFECT_MEMORY)) return;
    if (cell.rawParam != 0) {
        channel->effectMemory = cell.rawParam;
    } else if (takesSharedMemory(channel->effect)) {
        channel->param = channel->effectMemory;
    }
}

int screamNotePeriod(const Player* player, int period) {
    if (!hasFlag(player, SCREAM_PERIODS)) return period;
    const int low = hasFlag(player, AMIGA_LIMITS) ? AMIGA_PERIOD_MIN : 1;
    return clampValue(period, low, periodHighest(player));
}

bool screamSlidePeriod(const Player* player, Channel* channel, int delta) {
    if (!hasFlag(player, SCREAM_PERIODS)) return false;
    const int period = channel->period + delta;
    if (period <= 0) {
        // The period ran out: the note stops where it is.
        voiceStop(&channel->voice);
        return true;
    }
    const int low = hasFlag(player, AMIGA_LIMITS) ? AMIGA_PERIOD_MIN : 1;
    channel->period = clampValue(period, low, periodHighest(player));
    channel->tickPeriod = channel->period;
    return true;
}

int screamHeardPeriod(const Player* player, int period) {
    if (!hasFlag(player, SCREAM_PERIODS) || period <= 0) return period;
    return period < SCREAM_PERIOD_HEARD_MIN ? SCREAM_PERIOD_HEARD_MIN : period;
}

uint32_t noteStartOffset(const Player* player, const Channel* channel, bool instrumentGiven) {
    if (!hasFlag(player, OFFSET_KEPT_BY_NOTES) || instrumentGiven) return 0;
    return channel->startOffset;
}

void portaAfterArpeggio(const Player* player, Channel* channel, const PatternCell& cell) {
    if (!hasFlag(player, SCREAM_PERIODS) || channel->effect != FX_ARPEGGIO) return;
    if (cell.effect == FX_S3M_PORTA_UP || cell.effect == FX_S3M_PORTA_DOWN) channel->period = channel->tickPeriod;
}

int continuedVibratoFine(const Player* player, const Channel* channel) {
    return hasFlag(player, SHARED_EFFECT_MEMORY) ? 0 : channel->vibratoFine;
}

void delayedRowStartsAgain(Player* player, Channel* channel) {
    if (!hasFlag(player, DELAYED_ROWS_START_AGAIN)) return;
    const int codes[2][2] = {{channel->effect, channel->param}, {channel->effect2, channel->param2}};
    for (const auto& command : codes) {
        const int code = command[0], param = command[1];
        switch (code) {
            case FX_S3M_VOLSLIDE:
            case FX_S3M_VIBRATO_VOLSLIDE:
            case FX_S3M_PORTA_VOLSLIDE:
            case FX_S3M_PORTA_UP:
            case FX_S3M_PORTA_DOWN: applyEffect(player, channel, code, param, 0, false); break;
            case FX_S3M_RETRIG: s3mRetrigger(player, channel, param); break;
            case FX_VIBRATO:
            case FX_FINE_VIBRATO:
                if (hasFlag(player, VIBRATO_FIRST_TICK)) vibratoHeard(player, channel, channel->vibratoFine);
                break;
            case FX_TREMOLO:
                if (hasFlag(player, VIBRATO_FIRST_TICK)) tremoloHeard(player, channel);
                break;
            case FX_TREMOR:
                if (tickCounters(player)) tremorStep(player, channel, param);
                break;
            case FX_NOTE_DELAY:
                if (param != 0 && param < player->speed) channel->delayTick = param;
                break;
            default: break;
        }
    }
}

void adlibPortaNoteWaits(const Player* player, Channel* channel, const PatternCell& cell) {
    if (!hasFlag(player, ADLIB_PORTA_NOTES_WAIT) || !channel->adlib) return;
    const bool portaNote = cell.note != 0 && cell.note != NOTE_OFF && cell.note != 255 &&
                           (slidesToNote(cell.effect) || slidesToNote(cell.effect2));
    if (channel->fmPortaWaits && !portaNote) {
        channel->period = channel->portaTarget;
        channel->tickPeriod = channel->period;
    }
    channel->fmPortaWaits = portaNote;
}

bool retriggerAllowed(const Player* player, const Channel* channel) {
    return !(hasFlag(player, CUT_NOTES_STAY_CUT) && channel->noteCut);
}

bool tickCounters(const Player* player) { return hasFlag(player, TICK_COUNTERS); }

}  // namespace kov
