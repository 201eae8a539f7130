// The main loop's parts in this process: the key commands on a real Player,
// the fill callback, the output parameters, and a WAV file that fills up.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_loop.h"
#include "app/playlist.h"
#include "app_fixture.h"
#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/console_state.h"
#include "mixer/mixer.h"
#include "module/load.h"
#include "output/output_state.h"
#include "run_kov.h"

namespace kov::test {
namespace {

// Eight channels, two patterns, a looped sine on channel 1.
std::vector<uint8_t> eightChannelSong() {
    ModSong song;
    song.title = "keys";
    song.signature = "8CHN";
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8), .loopLength = 256});
    song.orders = {0, 1};
    song.cells = {{.row = 0, .channel = 0, .note = 49, .instrument = 1}};
    return modBuild(song);
}

class MainLoopTest : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        outputResetForTest();
        const std::vector<uint8_t> image = eightChannelSong();
        char message[256] = "";
        module = loadModuleFromMemory(image.data(), image.size(), message, sizeof message);
        ASSERT_NE(module, nullptr) << message;
        ASSERT_EQ(playerInit(&player, module, 44100, 1), 0);
        ASSERT_EQ(mixerInit(&mixer, {}), 0);
        loop.app = &app;
        loop.settings = &settings;
        loop.firstModule = 1;
        play.module = module;
        play.player = &player;
        play.mixer = &mixer;
        play.screen.settings = &settings;
        play.screen.module = module;
        play.screen.masterVolume = mixer.masterVolume;
    }
    void TearDown() override {
        mixerFree(&mixer);
        playerFree(&player);
        moduleFree(module);
        outputResetForTest();
        AppTest::TearDown();
    }

    Module* module = nullptr;
    Player player;
    Mixer mixer;
    LoopState loop{};
    ModulePlay play{};
};

struct KeyCase {
    const char* name;
    int key;
    std::function<void(MainLoopTest*, ModulePlay*)> prepare;
    std::function<void(const LoopState&, const ModulePlay&)> check;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyCommand : public MainLoopTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCommand, DoesWhatTheKeyTableSays) {
    const KeyCase& c = GetParam();
    if (c.prepare) c.prepare(this, &play);
    handlePlayerKey(&loop, &play, c.key);
    c.check(loop, play);
}

auto nothing = [](MainLoopTest*, ModulePlay*) {};

// Nothing of the Player, the Mixer, the screen or the loop changed.
void unchanged(const LoopState& loop, const ModulePlay& play) {
    const Player& p = *play.player;
    EXPECT_EQ(loop.quitRequested, 0);
    EXPECT_EQ(play.ended, 0);
    EXPECT_EQ(play.mixer->masterVolume, 64);
    EXPECT_EQ(p.speed, 6);
    EXPECT_EQ(p.tempo, 125);
    EXPECT_EQ(p.orderIndex, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(p.channels[c].muted, 0);
    EXPECT_EQ(play.screen.paused + play.screen.helpShown + play.screen.selectorOpen, 0);
    EXPECT_EQ(play.screen.selectedChannel, 0);
}

void setSelected(ModulePlay* play, int channel) { play->screen.selectedChannel = channel; }

const KeyCase KEY_CASES[] = {
    {"EscapeQuits", KEY_ESCAPE, nothing,
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(l.quitRequested, 1);
         EXPECT_EQ(p.ended, 1);
     }},
    {"NEndsTheModuleOnly", 'n', nothing,
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(l.quitRequested, 0);
         EXPECT_EQ(p.ended, 1);
     }},
    {"PPauses", 'P', nothing,
     [](const LoopState&, const ModulePlay& p) {
         EXPECT_EQ(p.screen.paused, 1);
         EXPECT_EQ(outputState().paused, 1);
     }},
    {"WhilePausedEscapeOnlyResumes", KEY_ESCAPE,
     [](MainLoopTest*, ModulePlay* p) {
         p->screen.paused = 1;
         pauseOutput(1);
     },
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(p.screen.paused, 0);
         EXPECT_EQ(outputState().paused, 0);
         EXPECT_EQ(l.quitRequested, 0);
         EXPECT_EQ(p.ended, 0);
     }},
    {"WhilePausedHelpStaysAsItIs", 'n',
     [](MainLoopTest*, ModulePlay* p) {
         p->screen.paused = 1;
         p->screen.helpShown = 1;
     },
     [](const LoopState&, const ModulePlay& p) {
         EXPECT_EQ(p.screen.paused, 0);
         EXPECT_EQ(p.screen.helpShown, 1);
         EXPECT_EQ(p.ended, 0);
     }},
    {"HelpHidesOnAnyKeyAndTheKeyDoesNothingElse", '1', [](MainLoopTest*, ModulePlay* p) { p->screen.helpShown = 1; },
     [](const LoopState&, const ModulePlay& p) {
         EXPECT_EQ(p.screen.helpShown, 0);
         EXPECT_EQ(p.player->channels[0].muted, 0);
     }},
    {"HShowsHelp", 'h', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.screen.helpShown, 1); }},
    {"DigitTogglesItsTrack", '3', nothing,
     [](const LoopState&, const ModulePlay& p) {
         for (int c = 0; c < 8; ++c) EXPECT_EQ(p.player->channels[c].muted, c == 2) << c;
     }},
    {"DigitUnmutes", '1', [](MainLoopTest*, ModulePlay* p) { p->player->channels[0].muted = 1; },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->channels[0].muted, 0); }},
    {"DigitNineIsBeyondEightChannels", '9', nothing, unchanged},
    {"ZeroTogglesTheSelectedTrack", '0', [](MainLoopTest*, ModulePlay* p) { setSelected(p, 6); },
     [](const LoopState&, const ModulePlay& p) {
         for (int c = 0; c < 8; ++c) EXPECT_EQ(p.player->channels[c].muted, c == 6) << c;
     }},
    {"SSolosTheSelectedTrack", 's', [](MainLoopTest*, ModulePlay* p) { setSelected(p, 5); },
     [](const LoopState& l, const ModulePlay& p) {
         for (int c = 0; c < 8; ++c) EXPECT_EQ(p.player->channels[c].muted, c != 5) << c;
         EXPECT_EQ(l.app->soloChannel, 5);
     }},
    {"SAgainUnsolos", 'S',
     [](MainLoopTest* t, ModulePlay* p) {
         setSelected(p, 5);
         playerToggleSolo(p->player, 5, &t->app.soloChannel);
     },
     [](const LoopState& l, const ModulePlay& p) {
         for (int c = 0; c < 8; ++c) EXPECT_EQ(p.player->channels[c].muted, 0) << c;
         EXPECT_EQ(l.app->soloChannel, -1);
     }},
    {"F3SetsVolume19", KEY_F1 + 2, nothing,
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.mixer->masterVolume, 19); }},
    {"F10SetsVolume64", KEY_F1 + 9, [](MainLoopTest*, ModulePlay* p) { p->mixer->masterVolume = 3; },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.mixer->masterVolume, 64); }},
    {"F11IsIgnored", KEY_F1 + 10, nothing, unchanged},
    {"PlusAt64DoesNothing", '+', nothing, unchanged},
    {"EqualsRaises", '=', [](MainLoopTest*, ModulePlay* p) { p->mixer->masterVolume = 10; },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.mixer->masterVolume, 11); }},
    {"MinusLowers", '-', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.mixer->masterVolume, 63); }},
    {"UnderscoreAt0DoesNothing", '_', [](MainLoopTest*, ModulePlay* p) { p->mixer->masterVolume = 0; },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.mixer->masterVolume, 0); }},
    {"RightSkipsToTheNextPattern", KEY_RIGHT, nothing,
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->orderIndex, 1); }},
    {"LeftGoesBack", KEY_LEFT, [](MainLoopTest*, ModulePlay* p) { playerSkipPattern(p->player, 1); },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->orderIndex, 0); }},
    {"FTogglesTheFilterEverywhere", 'f', nothing,
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(l.app->filterOn, 1);
         EXPECT_EQ(p.mixer->filterOn, 1);
     }},
    {"BracketsNudgeTheSpeed", ']', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->speed, 7); }},
    {"OpeningBracketSlows", '[', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->speed, 5); }},
    {"BracesNudgeTheTempo", '}', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->tempo, 126); }},
    {"OpeningBraceSlows", '{', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->tempo, 124); }},
    {"CommaPansLeft", ',', [](MainLoopTest*, ModulePlay* p) { setSelected(p, 1); },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->channels[1].pan, 60); }},
    {"GreaterPansRight", '>', [](MainLoopTest*, ModulePlay* p) { p->player->channels[0].pan = 0; },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->channels[0].pan, 4); }},
    {"LPansFullLeft", 'L', [](MainLoopTest*, ModulePlay* p) { setSelected(p, 2); },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->channels[2].pan, -64); }},
    {"MPansToTheMiddle", 'm', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->channels[0].pan, 0); }},
    {"RPansFullRight", 'r', nothing, [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->channels[0].pan, 64); }},
    {"USetsSurround", 'u', [](MainLoopTest*, ModulePlay* p) { setSelected(p, 3); },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.player->channels[3].surround, 1); }},
    {"UpStopsAtTheFirstTrack", KEY_UP, nothing, unchanged},
    {"UpSelectsThePreviousTrack", KEY_UP, [](MainLoopTest*, ModulePlay* p) { setSelected(p, 4); },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.screen.selectedChannel, 3); }},
    {"DownStopsAtTheLastTrack", KEY_DOWN, [](MainLoopTest*, ModulePlay* p) { setSelected(p, 7); },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.screen.selectedChannel, 7); }},
    {"DownSelectsTheNextTrack", KEY_DOWN, nothing,
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.screen.selectedChannel, 1); }},
    {"PageDownScrollsTheInstruments", KEY_PGDN, nothing,
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.screen.instrumentScroll, 8); }},
    {"PageUpScrollsBack", KEY_PGUP, [](MainLoopTest*, ModulePlay* p) { p->screen.instrumentScroll = 10; },
     [](const LoopState&, const ModulePlay& p) { EXPECT_EQ(p.screen.instrumentScroll, 2); }},
    {"VSwitchesTheBarsForLaterModulesToo", 'v', nothing,
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(p.screen.fakeBars, 1);
         EXPECT_EQ(l.app->fakeVolumeBars, 1);
     }},
    {"EOpensTheSelectorOnTheEffectInUse", 'e', [](MainLoopTest* t, ModulePlay*) { t->app.currentEffect = 4; },
     [](const LoopState&, const ModulePlay& p) {
         EXPECT_EQ(p.screen.selectorOpen, 1);
         EXPECT_EQ(p.screen.selectorPos, 4);
     }},
    {"TheSelectorTakesTheKeyAndItsChoiceIsUsed", '1', [](MainLoopTest*, ModulePlay* p) { p->screen.selectorOpen = 1; },
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(p.screen.selectorOpen, 0);
         EXPECT_EQ(l.app->currentEffect, 1);
         EXPECT_EQ(p.mixer->effect, &p.screen.settings->effects[1]);
         EXPECT_EQ(p.player->channels[0].muted, 0);
     }},
    {"TheSelectorsNoEffect", 'x',
     [](MainLoopTest* t, ModulePlay* p) {
         p->screen.selectorOpen = 1;
         t->app.currentEffect = 2;
         mixerSetEffect(p->mixer, &t->settings.effects[2]);
     },
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(l.app->currentEffect, 0);
         EXPECT_EQ(p.mixer->effect, nullptr);
     }},
    {"EscapeInTheSelectorOnlyClosesIt", KEY_ESCAPE, [](MainLoopTest*, ModulePlay* p) { p->screen.selectorOpen = 1; },
     [](const LoopState& l, const ModulePlay& p) {
         EXPECT_EQ(p.screen.selectorOpen, 0);
         EXPECT_EQ(l.quitRequested, 0);
         EXPECT_EQ(p.ended, 0);
     }},
    {"EnterIsIgnored", KEY_ENTER, nothing, unchanged},
    {"TabIsIgnored", 9, nothing, unchanged},
    {"HomeIsIgnored", KEY_HOME, nothing, unchanged},
    {"OtherLettersAreIgnored", 'q', nothing, unchanged},
};

INSTANTIATE_TEST_SUITE_P(Table, KeyCommand, ::testing::ValuesIn(KEY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoopTest, FillBufferWritesSilenceWithoutAPlayer) {
    struct Case {
        int bits, mono;
        uint8_t silence;
        size_t bytes;
    };
    const Case cases[] = {{8, 1, 0x80, 100}, {8, 0, 0x80, 200}, {16, 1, 0, 200}, {16, 0, 0, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, mono " << c.mono);
        app.outputBits = c.bits;
        settings.mono = c.mono;
        const uint64_t before = app.framesRendered;
        std::vector<uint8_t> buffer(512, 0x55);
        fillBuffer(&app, buffer.data(), 100);
        EXPECT_EQ(app.framesRendered, before + 100);
        for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], i < c.bytes ? c.silence : 0x55) << i;
    }
}

TEST_F(MainLoopTest, FillBufferRendersTheActivePlayer) {
    Player twin;
    Mixer twinMixer;
    ASSERT_EQ(playerInit(&twin, module, 44100, 1), 0);
    ASSERT_EQ(mixerInit(&twinMixer, {}), 0);
    app.activePlayer = &player;
    app.activeMixer = &mixer;
    std::vector<uint8_t> filled(4 * 3000), rendered(4 * 3000);
    fillBuffer(&app, filled.data(), 3000);
    mixerRender(&twinMixer, &twin, rendered.data(), 3000);
    mixerFree(&twinMixer);
    playerFree(&twin);
    EXPECT_EQ(app.framesRendered, 3000u);
    EXPECT_TRUE(filled == rendered);
    EXPECT_NE(std::count(filled.begin(), filled.end(), 0), ptrdiff_t(filled.size()));
}

TEST_F(MainLoopTest, OutputParametersFollowTheSettings) {
    settings.sampleRate = 22050;
    settings.mono = 1;
    settings.bufferBytes = 9000;
    app.outputBits = 8;
    settings.wavPath.set("out.wav");
    OutputParams params = outputParamsFor(app);
    EXPECT_EQ(params.sampleRate, 22050);
    EXPECT_EQ(params.channels, 1);
    EXPECT_EQ(params.bits, 8);
    EXPECT_EQ(params.bufferBytes, 9000);
    EXPECT_STREQ(params.wavPath, "out.wav");
    settings.wavPath.clear();
    EXPECT_EQ(outputParamsFor(app).wavPath, nullptr);

    // A device the system does not have becomes the default device.
    const int devices = waveDeviceCount();
    const int cases[][2] = {{0, 0}, {-3, -3}, {devices + 1, 0}, {devices + 50, 0}, {devices, devices}};
    for (const auto& c : cases) {
        settings.deviceNumber = c[0];
        EXPECT_EQ(outputParamsFor(app).deviceNumber, c[1]) << c[0];
    }
}

// The signal handlers the WAV path installs, put back after each run here.
class SavedBreakHandlers {
public:
    SavedBreakHandlers() {
        for (int i = 0; i < 3; ++i) sigaction(SIGNALS[i], nullptr, &saved_[i]);
    }
    ~SavedBreakHandlers() {
        for (int i = 0; i < 3; ++i) sigaction(SIGNALS[i], &saved_[i], nullptr);
        consoleResetState();
    }

private:
    static constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[3] {};
};

// The file keeps every frame that fits and a header that says so, but the
// run did not write what was asked: it fails.
TEST_F(MainLoopTest, AFullWavFileEndsTheRunWithItsMessageAndStatus1) {
    SavedBreakHandlers handlers;
    ScratchDir dir;
    const std::vector<uint8_t> image = eightChannelSong();
    const std::string song = dir / "song.mod";
    std::FILE* file = std::fopen(song.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
    insertPlaylistEntry(&app.playlist, 0, song.c_str(), 0);
    insertPlaylistEntry(&app.playlist, 1, song.c_str(), 0);
    const std::string wav = dir / "out.wav";
    settings.wavPath.set(wav.c_str());
    settings.quietScreen = 1;
    outputSetWavLimitForTest(100000);  // 25000 frames, far less than the song

    EXPECT_EQ(runMainLoop(&app), 1);
    EXPECT_EQ(std::string(app.errorLog.c_str()), wav + ": WAV file is full (4 GB), writing stopped\n");
    std::FILE* written = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(written, nullptr);
    uint8_t header[44];
    ASSERT_EQ(std::fread(header, 1, 44, written), 44u);
    std::fseek(written, 0, SEEK_END);
    const long size = std::ftell(written);
    std::fclose(written);
    EXPECT_EQ(size, 44 + 100000);
    EXPECT_EQ(header[40] | header[41] << 8 | header[42] << 16, 100000);
    EXPECT_EQ(app.activePlayer, nullptr);
}

TEST_F(MainLoopTest, TheStartingEffectIsTheOptionOrTheDefaultWhenDefined) {
    SavedBreakHandlers handlers;
    ScratchDir dir;
    settings.wavPath.set((dir / "out.wav").c_str());
    settings.quietScreen = 1;
    insertPlaylistEntry(&app.playlist, 0, (dir / "absent.mod").c_str(), 0);
    struct Case {
        int option, defaultEffect, kindOfSlot5;
        int expected;
    };
    const Case cases[] = {{-1, 2, 'R', 2}, {5, 2, 'R', 5}, {5, 2, 0, 0}, {11, 2, 'R', 0}, {0, 2, 'R', 0}, {-1, 12, 'R', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.option << " " << c.defaultEffect << " " << c.kindOfSlot5);
        settings.effectNumber = c.option;
        settings.defaultEffect = c.defaultEffect;
        settings.effects[5].kind = char(c.kindOfSlot5);
        app.currentEffect = -7;
        EXPECT_EQ(runMainLoop(&app), 1);  // the module is missing
        EXPECT_EQ(app.currentEffect, c.expected);
    }
}

}  // namespace
}  // namespace kov::test
