// What one channel does with a cell and with every effect code, and the
// sequencer's helpers shared by the engine's files. Not for other subsystems.
#pragma once

#include <cstdint>

#include "engine/player.h"

namespace kov {

// 128 entries, 2^((48 - i) / 12); built on first use (playerInit asks first).
const double* pitchFactorTable();

// Forgets the rows played and the pattern-loop jumps taken: the next pass of
// the song starts.
void playerForgetPath(Player* player);

// The sequence alone, for the whole-song scans: the song goes where
// playerProcessTick takes it, at the same pace, but nothing is made ready for
// the mixer or the screen, and the ticks between a row's start and its
// repeats under a pattern delay run no command and pass together. Returns
// the ticks that passed, all at the tempo the player has now. Commands that
// steer the song act on a row's first tick and on its repeats only; the scan
// tests hold them to that.
int playerSequenceTick(Player* player);

// Orders, patterns and channels of the module, cut to the model's capacities.
int moduleOrderLimit(const Module* module);
int moduleChannelLimit(const Module* module);
bool orderPlayable(const Module* module, int order);
// True when an earlier song of the module plays this order.
bool orderOfEarlierSong(const Player* player, int order);

// The cell's note, instrument and volume bytes; effect and effect2 only tell
// whether the note is a tone-portamento target.
void triggerNote(Player* player, Channel* channel, int note, int instrument, int volume, int effect,
                 int effect2);

// The tracker's note delay (TRACKER_ROWS): the cell's instrument sets the
// volume and finetune at once; a delay past the row's end leaves the note's
// period for the next row.
void trackerHoldNote(Player* player, Channel* channel, const PatternCell& cell);

// A repeat of a row held by a pattern delay, in the tracker's way: the fine
// slides and a retrigger without a note act again, and a note delay fires
// again in every repeat.
void trackerRepeatRow(Player* player, Channel* channel, int channelIndex);

// The tracker's voices (TRACKER_SAMPLES). An instrument number read sets the
// channel's sample pointer back to that sample's start.
bool trackerSamples(const Player* player);
void trackerLoadSample(Channel* channel, const Sample* sample);
// An instrument number that starts no note: the sample takes over where the
// playing one ends. A voice that played to its end goes on with the new
// sample's loop at once; one that never played stays silent.
void trackerSwapSample(Channel* channel, const Sample* sample);
// Starts the channel's sample at its pointer; false when nothing sounds.
bool trackerStartSample(const Player* player, Channel* channel);
// 9xx: moves the pointer by the offset (or the last one); beside a note, the
// note starts there and the pointer moves once more.
void trackerSampleOffset(const Player* player, Channel* channel, int param, bool noteTriggered);
// A retrigger: the tracker's voices start their pointer, the others their
// sample from its first frame.
bool channelRetrigger(const Player* player, Channel* channel);

// One command for one tick: t is 0 at a row start, else tick mod speed.
void applyEffect(Player* player, Channel* channel, int code, int param, int t, bool noteTriggered);

// The effect code the screen shows for the row just started.
void channelChooseShownEffect(const Player* player, Channel* channel);

// The pitch rules of the Amiga trackers (TRACKER_PERIODS).
bool trackerPeriods(const Player* player);

// The period of a 0-based note: from the period table's row of the finetune
// for a note of its three octaves when the module plays by TRACKER_PERIODS,
// else from the base rate (notePeriod).
int notePeriodAt(const Player* player, int note, int baseRate, int finetune);

// Steps shared by several commands.
void volumeSlide(Player* player, Channel* channel, int param, int t);
// Vibrato and tremolo: the wave's value at its position is heard on this
// tick (Heard); a step also moves the position on.
void vibratoHeard(Player* player, Channel* channel, int fine);
void vibratoStep(Player* player, Channel* channel, int fine);
void tremoloHeard(Player* player, Channel* channel);
void tremoloStep(Player* player, Channel* channel);
void tonePortamentoStep(const Player* player, Channel* channel);
void channelSlidePeriod(const Player* player, Channel* channel, int delta);
void channelAddVolume(Channel* channel, int delta);
// Slides of the formats whose trackers kept a playback rate in Hz: the rate
// moves by hertz (a tone portamento towards its target's rate; a trill
// raises it by hertz on every other tick).
void channelSlideRate(Channel* channel, double hertz);
void rateTonePortamentoStep(Channel* channel, double hertz);
void rateTrillStep(Channel* channel, double hertz);
void arpeggioStep(Player* player, Channel* channel, int param, int t);
void s3mPortamento(Player* player, Channel* channel, int direction, int param, int t);
void s3mRetrigger(const Player* player, Channel* channel, int param);
void modRetrigger(const Player* player, Channel* channel, int param, int t);
void tremorStep(const Player* player, Channel* channel, int param);

// A waveform value for position 0..63; wave 3 (random) draws from the
// player's generator.
int waveformValue(Player* player, int wave, int pos);
uint32_t playerNextRandom(Player* player);

// Whether a sample can sound on a channel: an AdLib channel plays FM
// instruments only (drums only on a drum channel), a sampled one only
// samples with data, as in the tracker that wrote them.
bool channelPlays(const Channel* channel, const Sample* sample);

// Sets a channel's sound going again from its start: the sample from its
// first frame. False when nothing can sound, and on an AdLib channel, whose
// FM voice a retrigger leaves running.
bool channelRestartSound(Channel* channel);

// A note cut: the volume goes to 0; an FM voice is keyed off and silenced
// instead, its channel keeping the volume.
void channelCut(Channel* channel);

// The tracker rules of S3M files (scream_rules.cpp); each does nothing
// unless its flag is set.
// SHARED_EFFECT_MEMORY: remembers the cell's nonzero parameter, or puts the
// remembered one into the channel's command when it takes it.
void sharedEffectMemory(const Player* player, Channel* channel, const PatternCell& cell);
// SCREAM_PERIODS: a new note's period inside the limits; a slide's
// step (true when the rule handled it); the period heard.
int screamNotePeriod(const Player* player, int period);
bool screamSlidePeriod(const Player* player, Channel* channel, int delta);
int screamHeardPeriod(const Player* player, int period);
// OFFSET_KEPT_BY_NOTES: where in its sample a new note starts.
uint32_t noteStartOffset(const Player* player, const Channel* channel, bool instrumentGiven);
// SCREAM_PERIODS, before a row's cell is taken: a portamento up or down
// after an arpeggio starts from the last note the arpeggio played.
void portaAfterArpeggio(const Player* player, Channel* channel, const PatternCell& cell);
// SHARED_EFFECT_MEMORY: whether the vibrato Kxy continues is a fine one.
int continuedVibratoFine(const Player* player, const Channel* channel);
// DELAYED_ROWS_START_AGAIN: the first tick of a repeat of a delayed row.
void delayedRowStartsAgain(Player* player, Channel* channel);
// ADLIB_PORTA_NOTES_WAIT, before a row's note is taken: a tone-portamento
// note on an AdLib channel starts to wait, and one that waited is taken.
void adlibPortaNoteWaits(const Player* player, Channel* channel, const PatternCell& cell);
// CUT_NOTES_STAY_CUT: false when a retrigger must leave the note silent.
bool retriggerAllowed(const Player* player, const Channel* channel);
// TICK_COUNTERS: tremor and the retrigger count a row's first tick too and
// act before they count; a cut after 0 ticks does nothing, a delay of 0
// ticks never plays its note.
bool tickCounters(const Player* player);

// Appends the snapshot of the tick that is about to be mixed.
void historyRecord(Player* player);

}  // namespace kov
