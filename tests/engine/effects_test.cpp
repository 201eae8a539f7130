// Every effect code on one channel, tick by tick. Note 49 at 8363 Hz is period
// 1712; note 37 (an octave down) is 3424; the speed is 6 unless a case sets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "song_builder.h"

namespace kov::test {
namespace {

enum class Field { PERIOD, TICK_PERIOD, VOLUME, FINAL_VOLUME, PAN, SURROUND, POSITION, PLAYING };

struct EffectCase {
    const char* name;
    int flags;
    std::vector<PatternCell> rows;  // channel 0 from row 0 on
    Field field;
    std::vector<int> expected;  // one value per tick from the first
};

// The mixer moves the play position between ticks; the runner does the same
// with a recognisable value so that restarts and offsets show.
constexpr uint32_t MIXER_POSITION = 999;

int readField(const Channel& channel, Field field) {
    switch (field) {
        case Field::PERIOD: return channel.period;
        case Field::TICK_PERIOD: return channel.tickPeriod;
        case Field::VOLUME: return channel.volume;
        case Field::FINAL_VOLUME: return channel.finalVolume;
        case Field::PAN: return channel.pan;
        case Field::SURROUND: return channel.surround;
        case Field::POSITION: return int(channel.voice.position);
        case Field::PLAYING: return channel.voice.playing;
    }
    return -1;
}

// Sample 1: 2000 frames, unlooped. Sample 2: 1000 frames looped from 100.
ModulePtr effectSong(const EffectCase& test) {
    ModulePtr module = songCreate(1, 1, 16, {0});
    songAddSample(module.get(), 1, 2000);
    songAddSample(module.get(), 2, 1000, 64, 8363, 100, 1000);
    module->behaviourFlags = test.flags;
    for (size_t row = 0; row < test.rows.size(); ++row) songCell(module.get(), 0, int(row), 0) = test.rows[row];
    return module;
}

std::vector<int> runEffectCase(const EffectCase& test) {
    ModulePtr module = effectSong(test);
    PlayerPtr player = playerStart(module.get());
    std::vector<int> values;
    for (size_t tick = 0; tick < test.expected.size(); ++tick) {
        player->channels[0].voice.position = MIXER_POSITION;
        playerProcessTick(player.get());
        values.push_back(readField(player->channels[0], test.field));
    }
    return values;
}

std::vector<int> repeat(int value, int count) { return std::vector<int>(count, value); }
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<int> ROW_1712 = repeat(1712, 6);

class EffectTable : public testing::TestWithParam<EffectCase> {};

TEST_P(EffectTable, ChannelStatePerTick) {
    EXPECT_EQ(runEffectCase(GetParam()), GetParam().expected);
}

std::string caseName(const testing::TestParamInfo<EffectCase>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Periods and pitch slides.
INSTANTIATE_TEST_SUITE_P(
    Pitch, EffectTable,
    testing::Values(
        EffectCase{"arpeggio_0x37_plays_base_plus3_plus7", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_ARPEGGIO, .param = 0x37}},
                   Field::TICK_PERIOD, {1712, 1440, 1143, 1712, 1440, 1143}},
        EffectCase{"arpeggio_0_repeats_the_last_with_first_tick_flag", VIBRATO_FIRST_TICK,
                   {{.note = 49, .instrument = 1, .effect = FX_ARPEGGIO, .param = 0x37},
                    {.effect = FX_ARPEGGIO, .param = 0}},
                   Field::TICK_PERIOD,
                   {1712, 1440, 1143, 1712, 1440, 1143, 1712, 1440, 1143, 1712, 1440, 1143}},
        EffectCase{"arpeggio_0_is_plain_without_the_flag", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_ARPEGGIO, .param = 0x37},
                    {.effect = FX_ARPEGGIO, .param = 0}},
                   Field::TICK_PERIOD, join({1712, 1440, 1143, 1712, 1440, 1143}, ROW_1712)},
        EffectCase{"porta_up_on_later_ticks", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_PORTA_UP, .param = 0x10}},
                   Field::PERIOD, {1712, 1648, 1584, 1520, 1456, 1392}},
        EffectCase{"porta_down_on_later_ticks", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_PORTA_DOWN, .param = 0x10}},
                   Field::PERIOD, {1712, 1776, 1840, 1904, 1968, 2032}},
        EffectCase{"porta_down_stops_at_the_amiga_limit", AMIGA_LIMITS,
                   {{.note = 49, .instrument = 1, .effect = FX_PORTA_DOWN, .param = 0xFF}},
                   Field::PERIOD, {1712, 2732, 3424, 3424, 3424, 3424}},
        EffectCase{"porta_up_stops_at_the_amiga_limit", AMIGA_LIMITS,
                   {{.note = 49, .instrument = 1, .effect = FX_PORTA_UP, .param = 0xFF}},
                   Field::PERIOD, {1712, 692, 452, 452, 452, 452}},
        EffectCase{"porta_up_stops_at_40_without_amiga_limits", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_PORTA_UP, .param = 0xFF}},
                   Field::PERIOD, {1712, 692, 40, 40, 40, 40}},
        // FAR and 669 slides add Hz to the rate (8363 Hz at period 1712):
        // FAR 141.8 Hz a step, 669 80 Hz.
        EffectCase{"far_porta_up_once_by_hertz", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_FAR_PORTA_UP, .param = 5}},
                   Field::PERIOD, repeat(1578, 6)},
        EffectCase{"far_porta_down_once_by_hertz", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_FAR_PORTA_DOWN, .param = 5}},
                   Field::PERIOD, repeat(1871, 6)},
        EffectCase{"fine_porta_up_once", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_FINE_PORTA_UP, .param = 3}},
                   Field::PERIOD, repeat(1700, 6)},
        EffectCase{"fine_porta_down_once", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_FINE_PORTA_DOWN, .param = 3}},
                   Field::PERIOD, repeat(1724, 6)},
        EffectCase{"extra_fine_porta_up_once", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_EXTRA_FINE_PORTA_UP, .param = 3}},
                   Field::PERIOD, repeat(1709, 6)},
        EffectCase{"extra_fine_porta_down_once", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_EXTRA_FINE_PORTA_DOWN, .param = 3}},
                   Field::PERIOD, repeat(1715, 6)},
        EffectCase{"fine_porta_669_once_by_hertz", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_669_FINE_PORTA, .param = 3}},
                   Field::PERIOD, repeat(1664, 6)},
        EffectCase{"s3m_porta_up_on_later_ticks", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_S3M_PORTA_UP, .param = 0x10}},
                   Field::PERIOD, {1712, 1648, 1584, 1520, 1456, 1392}},
        EffectCase{"s3m_porta_down_fine_F3_once", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_S3M_PORTA_DOWN, .param = 0xF3}},
                   Field::PERIOD, repeat(1724, 6)},
        EffectCase{"s3m_porta_up_extra_fine_E3_once", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_S3M_PORTA_UP, .param = 0xE3}},
                   Field::PERIOD, repeat(1709, 6)},
        EffectCase{"s3m_porta_memory_is_shared_by_both_directions", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_S3M_PORTA_UP, .param = 0x02},
                    {.effect = FX_S3M_PORTA_DOWN, .param = 0}},
                   Field::PERIOD,
                   {1712, 1704, 1696, 1688, 1680, 1672, 1672, 1680, 1688, 1696, 1704, 1712}},
        // Note 120 at 8363 Hz is period 28, above the highest pitch a slide
        // reaches: slides only stop there, they never pull a note back down.
        EffectCase{"s3m_porta_up_leaves_a_note_beyond_the_limit_alone", 0,
                   {{.note = 120, .instrument = 1, .effect = FX_S3M_PORTA_UP, .param = 0x01}},
                   Field::PERIOD, repeat(28, 6)},
        EffectCase{"s3m_porta_down_slides_a_note_beyond_the_upper_limit_smoothly", 0,
                   {{.note = 120, .instrument = 1, .effect = FX_S3M_PORTA_DOWN, .param = 0x01}},
                   Field::PERIOD, {28, 32, 36, 40, 44, 48}},
        // Note 37 is period 3424, the lowest Amiga pitch; note 36 lies below it.
        EffectCase{"porta_down_leaves_a_note_beyond_the_amiga_limit_alone", AMIGA_LIMITS,
                   {{.note = 36, .instrument = 1, .effect = FX_PORTA_DOWN, .param = 0x01}},
                   Field::PERIOD, repeat(3628, 6)},
        EffectCase{"tone_porta_slides_to_the_new_note", 0,
                   {{.note = 49, .instrument = 1}, {.note = 37, .effect = FX_TONE_PORTA, .param = 0x20}},
                   Field::PERIOD, join(ROW_1712, {1712, 1840, 1968, 2096, 2224, 2352})},
        EffectCase{"tone_porta_stops_at_its_target", 0,
                   {{.note = 49, .instrument = 1}, {.note = 37, .effect = FX_TONE_PORTA, .param = 0xFF}},
                   Field::PERIOD, join(ROW_1712, {1712, 2732, 3424, 3424, 3424, 3424})},
        EffectCase{"tone_porta_note_on_a_silent_channel_starts_normally", 0,
                   {{.note = 37, .instrument = 1, .effect = FX_TONE_PORTA, .param = 0x20}},
                   Field::PERIOD, repeat(3424, 6)},
        EffectCase{"glissando_moves_the_heard_period_in_semitones", 0,
                   {{.note = 49, .instrument = 1},
                    {.note = 37, .effect = FX_TONE_PORTA, .param = 0x10, .effect2 = FX_GLISSANDO, .param2 = 1}},
                   Field::TICK_PERIOD, join(ROW_1712, {1712, 1814, 1814, 1922, 1922, 2036})},
        EffectCase{"glissando_leaves_the_slide_itself_smooth", 0,
                   {{.note = 49, .instrument = 1},
                    {.note = 37, .effect = FX_TONE_PORTA, .param = 0x10, .effect2 = FX_GLISSANDO, .param2 = 1}},
                   Field::PERIOD, join(ROW_1712, {1712, 1776, 1840, 1904, 1968, 2032})},
        EffectCase{"amf_porta_by_a_signed_amount", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_AMF_PORTA, .param = 0xF0}},
                   Field::PERIOD, {1712, 1648, 1584, 1520, 1456, 1392}},
        EffectCase{"amf_fine_porta_by_a_signed_amount", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_AMF_FINE_PORTA, .param = 0xFE}},
                   Field::PERIOD, repeat(1704, 6)},
        EffectCase{"amf_extra_fine_porta_by_a_signed_amount", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_AMF_EXTRA_FINE_PORTA, .param = 0x05}},
                   Field::PERIOD, repeat(1717, 6)},
        EffectCase{"set_finetune_retunes_the_note_of_its_row", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_SET_FINETUNE, .param = 0x0F}},
                   Field::PERIOD, repeat(1724, 6)},
        EffectCase{"set_finetune_without_a_note_waits_for_the_next", 0,
                   {{.note = 49, .instrument = 1}, {.effect = FX_SET_FINETUNE, .param = 0x0F}, {.note = 49}},
                   Field::PERIOD, join(join(ROW_1712, ROW_1712), repeat(1724, 6))},
        EffectCase{"unused_code_43_does_nothing", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_UNUSED_43, .param = 0xFF}},
                   Field::PERIOD, ROW_1712}),
    caseName);

// Vibrato depth 15, speed 4: sine values 0, 97, 180, 235, 255 at positions 0, 4, 8, 12, 16.
INSTANTIATE_TEST_SUITE_P(
    Vibrato, EffectTable,
    testing::Values(
        EffectCase{"vibrato_sine", 0, {{.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F}},
                   Field::TICK_PERIOD, {1712, 1712, 1757, 1796, 1822, 1831}},
        // With the flag a row's first tick hears the wave where the row
        // before left it (position 20), and only the tick after moves it on.
        EffectCase{"vibrato_on_the_first_tick_with_the_flag", VIBRATO_FIRST_TICK,
                   {{.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F},
                    {.effect = FX_VIBRATO, .param = 0}},
                   Field::TICK_PERIOD,
                   join({1712, 1712, 1757, 1796, 1822, 1831}, {1822, 1822, 1796, 1757, 1712, 1666})},
        EffectCase{"fine_vibrato_is_four_times_shallower", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_FINE_VIBRATO, .param = 0x4F}},
                   Field::TICK_PERIOD, {1712, 1712, 1723, 1733, 1739, 1741}},
        EffectCase{"vibrato_ramp_wave", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F,
                     .effect2 = FX_VIBRATO_WAVE, .param2 = 1}},
                   Field::TICK_PERIOD, {1712, 1831, 1816, 1801, 1786, 1771}},
        EffectCase{"vibrato_square_wave", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F,
                     .effect2 = FX_VIBRATO_WAVE, .param2 = 2}},
                   Field::TICK_PERIOD, {1712, 1831, 1831, 1831, 1831, 1831}},
        EffectCase{"vibrato_0_keeps_speed_depth_and_position", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F},
                    {.effect = FX_VIBRATO, .param = 0}},
                   Field::TICK_PERIOD,
                   join({1712, 1712, 1757, 1796, 1822, 1831}, {1712, 1822, 1796, 1757, 1712, 1666})},
        EffectCase{"vibrato_leaves_the_base_period_alone", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F}},
                   Field::PERIOD, ROW_1712},
        EffectCase{"vibrato_volslide_pitch", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_VIBRATO, .param = 0x4F},
                    {.effect = FX_VIBRATO_VOLSLIDE, .param = 0x02}},
                   Field::TICK_PERIOD,
                   join({1712, 1712, 1757, 1796, 1822, 1831}, {1712, 1822, 1796, 1757, 1712, 1666})},
        EffectCase{"vibrato_volslide_volume", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_VIBRATO, .param = 0x4F},
                    {.effect = FX_VIBRATO_VOLSLIDE, .param = 0x02}},
                   Field::VOLUME, join(repeat(32, 6), {32, 30, 28, 26, 24, 22})},
        EffectCase{"s3m_vibrato_volslide_keeps_the_fine_vibrato", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_FINE_VIBRATO, .param = 0x4F},
                    {.effect = FX_S3M_VIBRATO_VOLSLIDE, .param = 0x02}},
                   Field::TICK_PERIOD,
                   join({1712, 1712, 1723, 1733, 1739, 1741}, {1712, 1739, 1733, 1723, 1712, 1700})},
        EffectCase{"s3m_vibrato_volslide_volume", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_FINE_VIBRATO, .param = 0x4F},
                    {.effect = FX_S3M_VIBRATO_VOLSLIDE, .param = 0x02}},
                   Field::VOLUME, join(repeat(32, 6), {32, 30, 28, 26, 24, 22})},
        EffectCase{"amf_vibrato_volslide_pitch", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_VIBRATO, .param = 0x4F},
                    {.effect = FX_AMF_VIBRATO_VOLSLIDE, .param = 0x02}},
                   Field::TICK_PERIOD,
                   join({1712, 1712, 1757, 1796, 1822, 1831}, {1712, 1822, 1796, 1757, 1712, 1666})},
        EffectCase{"amf_vibrato_volslide_volume", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_VIBRATO, .param = 0x4F},
                    {.effect = FX_AMF_VIBRATO_VOLSLIDE, .param = 0xFE}},
                   Field::VOLUME, join(repeat(32, 6), {32, 30, 28, 26, 24, 22})}),
    caseName);

// Tone portamento joined with a volume slide: row 0 sets the slide speed.
INSTANTIATE_TEST_SUITE_P(
    PortaVolumeSlide, EffectTable,
    testing::Values(
        EffectCase{"porta_volslide_pitch", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_TONE_PORTA, .param = 0x20},
                    {.note = 37, .effect = FX_PORTA_VOLSLIDE, .param = 0x02}},
                   Field::PERIOD, join(ROW_1712, {1712, 1840, 1968, 2096, 2224, 2352})},
        EffectCase{"porta_volslide_volume", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_TONE_PORTA, .param = 0x20},
                    {.note = 37, .effect = FX_PORTA_VOLSLIDE, .param = 0x20}},
                   Field::VOLUME, join(repeat(32, 6), {32, 34, 36, 38, 40, 42})},
        EffectCase{"s3m_porta_volslide_pitch", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_TONE_PORTA, .param = 0x20},
                    {.note = 37, .effect = FX_S3M_PORTA_VOLSLIDE, .param = 0x02}},
                   Field::PERIOD, join(ROW_1712, {1712, 1840, 1968, 2096, 2224, 2352})},
        EffectCase{"s3m_porta_volslide_volume", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_TONE_PORTA, .param = 0x20},
                    {.note = 37, .effect = FX_S3M_PORTA_VOLSLIDE, .param = 0x02}},
                   Field::VOLUME, join(repeat(32, 6), {32, 30, 28, 26, 24, 22})},
        EffectCase{"amf_porta_volslide_pitch", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_TONE_PORTA, .param = 0x20},
                    {.note = 37, .effect = FX_AMF_PORTA_VOLSLIDE, .param = 0xFE}},
                   Field::PERIOD, join(ROW_1712, {1712, 1840, 1968, 2096, 2224, 2352})},
        EffectCase{"amf_porta_volslide_volume", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_TONE_PORTA, .param = 0x20},
                    {.note = 37, .effect = FX_AMF_PORTA_VOLSLIDE, .param = 0xFE}},
                   Field::VOLUME, join(repeat(32, 6), {32, 30, 28, 26, 24, 22})}),
    caseName);

// Volume commands, starting from volume 32.
INSTANTIATE_TEST_SUITE_P(
    Volume, EffectTable,
    testing::Values(
        EffectCase{"volslide_high_nibble_up", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_VOLSLIDE, .param = 0x20}},
                   Field::VOLUME, {32, 34, 36, 38, 40, 42}},
        EffectCase{"volslide_low_nibble_down", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_VOLSLIDE, .param = 0x03}},
                   Field::VOLUME, {32, 29, 26, 23, 20, 17}},
        EffectCase{"volslide_high_nibble_wins_in_the_mod_manner", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_VOLSLIDE, .param = 0x23}},
                   Field::VOLUME, {32, 34, 36, 38, 40, 42}},
        // 0F and F0 are no fine slides: they slide on every tick, the first included.
        EffectCase{"s3m_volslide_0F_slides_down_and_stops_at_0", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0x0F}},
                   Field::VOLUME, {17, 2, 0, 0, 0, 0}},
        EffectCase{"s3m_volslide_F0_slides_up_and_stops_at_64", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0xF0}},
                   Field::VOLUME, {47, 62, 64, 64, 64, 64}},
        EffectCase{"s3m_volslide_FF_is_a_fine_slide_up", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0xFF}},
                   Field::VOLUME, repeat(47, 6)},
        EffectCase{"s3m_volslide_3F_fine_up", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0x3F}},
                   Field::VOLUME, repeat(35, 6)},
        EffectCase{"s3m_volslide_F3_fine_down", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0xF3}},
                   Field::VOLUME, repeat(29, 6)},
        EffectCase{"s3m_volslide_low_nibble_wins", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0x12}},
                   Field::VOLUME, {32, 30, 28, 26, 24, 22}},
        EffectCase{"s3m_volslide_on_the_first_tick_with_fast_slides", FAST_VOLUME_SLIDES,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0x05}},
                   Field::VOLUME, {27, 22, 17, 12, 7, 2}},
        EffectCase{"s3m_volslide_0_uses_the_memory", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_S3M_VOLSLIDE, .param = 0x02},
                    {.effect = FX_S3M_VOLSLIDE, .param = 0}},
                   Field::VOLUME, {32, 30, 28, 26, 24, 22, 22, 20, 18, 16, 14, 12}},
        EffectCase{"fine_volslide_up_once", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_FINE_VOLSLIDE_UP, .param = 5}},
                   Field::VOLUME, repeat(37, 6)},
        EffectCase{"fine_volslide_down_once", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_FINE_VOLSLIDE_DOWN, .param = 5}},
                   Field::VOLUME, repeat(27, 6)},
        EffectCase{"amf_volslide_by_a_signed_amount", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_AMF_VOLSLIDE, .param = 0xFD}},
                   Field::VOLUME, {32, 29, 26, 23, 20, 17}},
        EffectCase{"amf_fine_volslide_up", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_AMF_FINE_VOLSLIDE, .param = 0x04}},
                   Field::VOLUME, repeat(36, 6)},
        EffectCase{"amf_fine_volslide_down", 0,
                   {{.note = 49, .instrument = 1, .volume = 32, .effect = FX_AMF_FINE_VOLSLIDE, .param = 0xFC}},
                   Field::VOLUME, repeat(28, 6)},
        EffectCase{"set_volume", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_SET_VOLUME, .param = 0x30}},
                   Field::VOLUME, repeat(48, 6)},
        EffectCase{"set_volume_above_64_gives_64", 0,
                   {{.note = 49, .instrument = 1, .volume = 10, .effect = FX_SET_VOLUME, .param = 200}},
                   Field::VOLUME, repeat(64, 6)},
        EffectCase{"tremolo_changes_the_heard_volume", 0,
                   {{.note = 49, .instrument = 1, .volume = 16, .effect = FX_TREMOLO, .param = 0x48}},
                   Field::FINAL_VOLUME, {16, 16, 28, 38, 45, 47}},
        EffectCase{"tremolo_leaves_the_volume_alone", 0,
                   {{.note = 49, .instrument = 1, .volume = 16, .effect = FX_TREMOLO, .param = 0x48}},
                   Field::VOLUME, repeat(16, 6)},
        EffectCase{"tremor_21_two_rows_on_three_off_two_on_one", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_TREMOR, .param = 0x21}, {.effect = FX_TREMOR, .param = 0}},
                   Field::FINAL_VOLUME, {64, 64, 64, 0, 0, 64, 64, 64, 64, 0, 0, 64}},
        EffectCase{"note_cut_on_its_tick", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_NOTE_CUT, .param = 3}},
                   Field::VOLUME, {64, 64, 64, 0, 0, 0}},
        EffectCase{"note_cut_0_cuts_at_the_row_start", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_NOTE_CUT, .param = 0}},
                   Field::VOLUME, repeat(0, 6)},
        EffectCase{"note_cut_0_wins_over_a_second_set_volume", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_NOTE_CUT, .param = 0,
                     .effect2 = FX_SET_VOLUME, .param2 = 40}},
                   Field::VOLUME, repeat(0, 6)},
        EffectCase{"note_cut_keeps_the_channel_playing", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_NOTE_CUT, .param = 0}},
                   Field::PLAYING, repeat(1, 6)},
        EffectCase{"s3m_retrig_31_drops_4_per_retrigger", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_S3M_RETRIG, .param = 0x31}},
                   Field::VOLUME, {64, 60, 56, 52, 48, 44}}),
    caseName);

// Panning, sample position and note timing.
INSTANTIATE_TEST_SUITE_P(
    ChannelState, EffectTable,
    testing::Values(
        EffectCase{"set_panning_80_is_the_middle", 0, {{.effect = FX_SET_PANNING, .param = 0x80}},
                   Field::PAN, repeat(0, 6)},
        EffectCase{"set_panning_7F_is_just_left", 0, {{.effect = FX_SET_PANNING, .param = 0x7F}},
                   Field::PAN, repeat(-1, 6)},
        EffectCase{"set_panning_0_is_left", 0, {{.effect = FX_SET_PANNING, .param = 0}},
                   Field::PAN, repeat(-64, 6)},
        EffectCase{"set_panning_FF_is_right", 0, {{.effect = FX_SET_PANNING, .param = 0xFF}},
                   Field::PAN, repeat(64, 6)},
        EffectCase{"set_panning_ends_surround", 0,
                   {{.effect = FX_SURROUND}, {.effect = FX_SET_PANNING, .param = 0x80}},
                   Field::SURROUND, join(repeat(1, 6), repeat(0, 6))},
        EffectCase{"surround_keeps_the_pan", 0,
                   {{.effect = FX_SET_PANNING, .param = 0xFF}, {.effect = FX_SURROUND}},
                   Field::PAN, repeat(64, 12)},
        EffectCase{"sample_offset_starts_inside_the_sample", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_SAMPLE_OFFSET, .param = 2}},
                   Field::POSITION, {512, 999, 999, 999, 999, 999}},
        EffectCase{"sample_offset_0_uses_the_memory", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_SAMPLE_OFFSET, .param = 2},
                    {.note = 49, .effect = FX_SAMPLE_OFFSET, .param = 0}},
                   Field::POSITION, {512, 999, 999, 999, 999, 999, 512, 999, 999, 999, 999, 999}},
        EffectCase{"sample_offset_without_a_note_does_nothing", 0,
                   {{.note = 49, .instrument = 1}, {.effect = FX_SAMPLE_OFFSET, .param = 2}},
                   Field::POSITION, {0, 999, 999, 999, 999, 999, 999, 999, 999, 999, 999, 999}},
        EffectCase{"sample_offset_past_the_end_stops_an_unlooped_sample", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_SAMPLE_OFFSET, .param = 0x80}},
                   Field::PLAYING, repeat(0, 6)},
        EffectCase{"sample_offset_past_the_end_starts_a_loop_at_its_start", 0,
                   {{.note = 49, .instrument = 2, .effect = FX_SAMPLE_OFFSET, .param = 0x80}},
                   Field::POSITION, {100, 999, 999, 999, 999, 999}},
        EffectCase{"retrig_restarts_every_param_ticks", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_RETRIG, .param = 2}},
                   Field::POSITION, {0, 999, 0, 999, 0, 999}},
        EffectCase{"s3m_retrig_waits_for_its_interval", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_S3M_RETRIG, .param = 0x03}},
                   Field::POSITION, {0, 999, 999, 0, 999, 999}},
        EffectCase{"s3m_retrig_31_restarts_on_every_later_tick", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_S3M_RETRIG, .param = 0x31}},
                   Field::POSITION, {0, 0, 0, 0, 0, 0}},
        EffectCase{"note_delay_starts_the_note_on_its_tick", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_NOTE_DELAY, .param = 2}},
                   Field::PLAYING, {0, 0, 1, 1, 1, 1}},
        EffectCase{"note_delay_uses_the_cell_volume_when_it_fires", 0,
                   {{.note = 49, .instrument = 1, .volume = 20, .effect = FX_NOTE_DELAY, .param = 2}},
                   Field::VOLUME, {0, 0, 20, 20, 20, 20}},
        EffectCase{"note_delay_of_speed_ticks_never_fires", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_NOTE_DELAY, .param = 6}},
                   Field::PLAYING, repeat(0, 12)},
        EffectCase{"note_delay_0_plays_at_once", 0,
                   {{.note = 49, .instrument = 1, .effect = FX_NOTE_DELAY, .param = 0}},
                   Field::PLAYING, repeat(1, 6)}),
    caseName);

// The volume change of each high nibble of an S3M retrigger, from volume 30.
TEST(S3mRetrig, VolumeChangeOfEveryHighNibble) {
    const int expected[16] = {30, 29, 28, 26, 22, 14, 20, 15, 30, 31, 32, 34, 38, 46, 45, 60};
    for (int hi = 0; hi < 16; ++hi) {
        EffectCase test{"", 0,
                        {{.note = 49, .instrument = 1, .volume = 30, .effect = FX_S3M_RETRIG,
                          .param = uint8_t(hi << 4 | 1)}},
                        Field::VOLUME, {0, 0}};
        EXPECT_EQ(runEffectCase(test)[1], expected[hi]) << "high nibble " << hi;
    }
}

// Song-wide values set by a row's commands; read after the row's first tick.
struct SongValueCase {
    const char* name;
    uint8_t code;
    uint8_t param;
    int extendedTempos;
    int speed;
    int tempo;
    int globalVolume;
};

class SongValueTable : public testing::TestWithParam<SongValueCase> {};

TEST_P(SongValueTable, SetsSpeedTempoOrGlobalVolume) {
    const SongValueCase& test = GetParam();
    ModulePtr module = songCreate(2, 1, 4, {0});
    songAddSample(module.get(), 1, 2000);
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1};
    songCell(module.get(), 0, 0, 1) = {.effect = test.code, .param = test.param};
    PlayerPtr player = playerStart(module.get(), test.extendedTempos);
    playerProcessTick(player.get());
    EXPECT_EQ(player->speed, test.speed);
    EXPECT_EQ(player->tempo, test.tempo);
    EXPECT_DOUBLE_EQ(player->samplesPerTick, 44100 * 2.5 / test.tempo);
    EXPECT_EQ(player->globalVolume, test.globalVolume);
    EXPECT_EQ(player->channels[0].finalVolume, 64 * test.globalVolume / 64);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SongValueTable,
    testing::Values(SongValueCase{"set_speed", FX_SET_SPEED, 3, 1, 3, 125, 64},
                    SongValueCase{"set_speed_0_is_ignored", FX_SET_SPEED, 0, 1, 6, 125, 64},
                    SongValueCase{"set_tempo", FX_SET_TEMPO, 0x20, 1, 6, 32, 64},
                    SongValueCase{"set_tempo_below_32_is_ignored", FX_SET_TEMPO, 0x1F, 1, 6, 125, 64},
                    SongValueCase{"set_tempo_255", FX_SET_TEMPO, 0xFF, 1, 6, 255, 64},
                    SongValueCase{"speed_or_tempo_below_32_sets_speed", FX_SPEED_OR_TEMPO, 0x1F, 1, 31, 125, 64},
                    SongValueCase{"speed_or_tempo_32_sets_tempo", FX_SPEED_OR_TEMPO, 0x20, 1, 6, 32, 64},
                    SongValueCase{"speed_or_tempo_32_sets_speed_without_extended_tempos", FX_SPEED_OR_TEMPO,
                                  0x20, 0, 32, 125, 64},
                    SongValueCase{"speed_or_tempo_0_does_nothing", FX_SPEED_OR_TEMPO, 0, 1, 6, 125, 64},
                    SongValueCase{"global_volume_halves_the_heard_volume", FX_GLOBAL_VOLUME, 0x20, 1, 6, 125, 32},
                    SongValueCase{"global_volume_above_64_gives_64", FX_GLOBAL_VOLUME, 0x50, 1, 6, 125, 64}),
    [](const testing::TestParamInfo<SongValueCase>& info) { return std::string(info.param.name); });

TEST(SongValues, TheLastChannelWins) {
    ModulePtr module = songCreate(3, 1, 4, {0});
    songCell(module.get(), 0, 0, 0) = {.effect = FX_SET_SPEED, .param = 3};
    songCell(module.get(), 0, 0, 1) = {.effect = FX_SET_TEMPO, .param = 100};
    songCell(module.get(), 0, 0, 2) = {.effect = FX_SET_SPEED, .param = 4, .effect2 = FX_SET_TEMPO, .param2 = 90};
    PlayerPtr player = playerStart(module.get());
    playerProcessTick(player.get());
    EXPECT_EQ(player->speed, 4);
    EXPECT_EQ(player->tempo, 90);
}

TEST(Waveforms, WaveNumbersKeepThreeBitsAndFourToSevenRunAcrossNotes) {
    ModulePtr module = songCreate(2, 1, 4, {0});
    songAddSample(module.get(), 1, 2000);
    // Channel 0 keeps its vibrato position across the new note, channel 1 restarts it.
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F,
                                       .effect2 = FX_VIBRATO_WAVE, .param2 = 0x0C};
    songCell(module.get(), 0, 0, 1) = {.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x4F,
                                       .effect2 = FX_TREMOLO_WAVE, .param2 = 0x0B};
    songCell(module.get(), 0, 1, 0) = {.note = 49, .instrument = 1};
    songCell(module.get(), 0, 1, 1) = {.note = 49, .instrument = 1};
    PlayerPtr player = playerStart(module.get());
    runTicks(player.get(), 7);
    EXPECT_EQ(player->channels[0].vibratoWave, 4);
    EXPECT_EQ(player->channels[1].tremoloWave, 3);
    EXPECT_EQ(player->channels[0].vibratoPos, 20);
    EXPECT_EQ(player->channels[1].vibratoPos, 0);
}

TEST(Waveforms, RandomWaveStaysInRangeAndRepeatsFromCreation) {
    ModulePtr module = songCreate(1, 1, 64, {0});
    songAddSample(module.get(), 1, 2000);
    songCell(module.get(), 0, 0, 0) = {.note = 49, .instrument = 1, .effect = FX_VIBRATO, .param = 0x1F,
                                       .effect2 = FX_VIBRATO_WAVE, .param2 = 3};
    for (int row = 1; row < 64; ++row) songCell(module.get(), 0, row, 0) = {.effect = FX_VIBRATO};
    const auto offset = [](const Player& p) { return p.channels[0].tickPeriod - p.channels[0].period; };
    PlayerPtr first = playerStart(module.get());
    PlayerPtr second = playerStart(module.get());
    const std::vector<int> a = traceTicks(first.get(), 300, offset);
    EXPECT_EQ(a, traceTicks(second.get(), 300, offset));
    int lowest = 0, highest = 0;
    for (int value : a) {
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // Values -256..255 at depth 15, shifted by 5.
    EXPECT_GE(lowest, -120);
    EXPECT_LE(highest, 119);
    EXPECT_LT(lowest, -60);
    EXPECT_GT(highest, 60);
}

}  // namespace
}  // namespace kov::test
