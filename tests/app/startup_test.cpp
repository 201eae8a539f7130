#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/scratch.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "base/version.h"
#include "config/config_file.h"

namespace kov::test {
namespace {

using Names = std::vector<std::string>;

// Runs start-up from a scratch directory, with no configuration file but the
// one a test writes there and no KOV variable unless a test sets one.
class StartUpTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        inside_.emplace(scratch_.path());
        setSystemConfigDirectory(scratch_.makeDirectory("etc").c_str());
    }
    void TearDown() override {
        setSystemConfigDirectory(nullptr);
        inside_.reset();
        AppTest::TearDown();
    }
    int run(std::vector<std::string> words) {
        words.insert(words.begin(), "kov");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        return startUp(&app, static_cast<int>(words.size()), argv.data());
    }

    ScratchDir scratch_;
    EnvironmentGuard noKov_{"KOV", std::nullopt};
    EnvironmentGuard noXdg_{"XDG_CONFIG_HOME", std::nullopt};
    EnvironmentGuard home_{"HOME", scratch_.path()};
    std::optional<CurrentDirectoryGuard> inside_;
};

TEST_F(StartUpTest, FindsTheProgramDirectory) {
    EXPECT_EQ(run({}), -1);
    std::string dir = app.executableDirectory.c_str();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
}

TEST_F(StartUpTest, CommandLineOverridesTheKovVariable) {
    EnvironmentGuard kov("KOV", "-s22 -a10 -k");
    EXPECT_EQ(run({"-s48"}), -1);
    EXPECT_EQ(settings.sampleRate, 48000);
    EXPECT_EQ(settings.amplify, 10);
    EXPECT_STREQ(app.errorLog.c_str(), "-k: Unknown option\n");  // logged once, not per pass
}

TEST_F(StartUpTest, CmdLineKeyReplacesTheKovVariable) {
    scratch_.write(".config/kov/kov.ini", "[StartUp]\nCmdLine=-m\n");
    EnvironmentGuard kov("KOV", "-8");
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(settings.mono, 1);
    EXPECT_EQ(settings.force8Bit, 0);
}

TEST_F(StartUpTest, QuotedWordOfTheKovVariableIsOneName) {
    scratch_.write("my song.mod");
    EnvironmentGuard kov("KOV", "\"my song.mod\"");
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(entries(), (Names{"my song.mod"}));
}

TEST_F(StartUpTest, DefaultDirAppliesToCommandLineNamesOnly) {
    scratch_.write("start.mod");
    scratch_.write("music/tune.mod");
    scratch_.write(".config/kov/kov.ini", "[StartUp]\nDefaultDir=music\nCmdLine=start tune\n");
    EXPECT_EQ(run({"tune", "start"}), -1);
    // Names taken before the change of directory still name the same files.
    EXPECT_EQ(entries(), (Names{scratch_ / "start.mod", "tune.mod"}));
    EXPECT_STREQ(app.errorLog.c_str(), "tune: File not found\nstart: File not found\n");
}

TEST_F(StartUpTest, MissingDefaultDirIsIgnored) {
    scratch_.write("a.mod");
    scratch_.write(".config/kov/kov.ini", "[StartUp]\nDefaultDir=nowhere\n");
    EXPECT_EQ(run({"a"}), -1);
    EXPECT_EQ(entries(), (Names{"a.mod"}));
    EXPECT_STREQ(app.errorLog.c_str(), "");
}

// A shell wildcard can put any file's name where an option could stand.
TEST_F(StartUpTest, OptionWordNamingAFileIsRefusedWhole) {
    scratch_.write("-wtouch PWNED");
    scratch_.write("-m", "");
    scratch_.write("a.mod");
    EXPECT_EQ(run({"-q", "-m", "-wtouch PWNED", "a.mod"}), -1);
    EXPECT_EQ(settings.quality, 1);
    EXPECT_EQ(settings.mono, 0);
    EXPECT_TRUE(settings.shellCommand.empty());
    EXPECT_EQ(app.argumentsFailed, 1);
    EXPECT_STREQ(app.errorLog.c_str(),
                 "-m: a file of this name exists; put -- before file names, or write ./-m\n"
                 "-wtouch PWNED: a file of this name exists; put -- before file names, or write ./-wtouch PWNED\n");
}

struct DoubleDashCase {
    const char* label;
    const char* kov;  // the KOV variable, or null
    std::vector<std::string> words;
    int mono;
    Names entries;
    const char* errors;
};

void PrintTo(const DoubleDashCase& c, std::ostream* os) { *os << c.label; }

class DoubleDash : public StartUpTest, public ::testing::WithParamInterface<DoubleDashCase> {};

// After `--` every word of its source is a file word; the next source starts
// with options again.
TEST_P(DoubleDash, MakesTheLaterWordsFileWords) {
    const DoubleDashCase& c = GetParam();
    scratch_.write("-8", "");
    scratch_.write("@x.lst", "");
    scratch_.write("a.mod");
    std::optional<EnvironmentGuard> kov;
    if (c.kov) kov.emplace("KOV", c.kov);
    EXPECT_EQ(run(c.words), -1);
    EXPECT_EQ(settings.mono, c.mono);
    EXPECT_EQ(settings.force8Bit, 0);
    EXPECT_EQ(entries(), c.entries);
    EXPECT_STREQ(app.errorLog.c_str(), c.errors);
    EXPECT_EQ(app.argumentsFailed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoubleDash,
    ::testing::Values(
        DoubleDashCase{"OnTheCommandLine", nullptr, {"-q", "--", "-8", "@x.lst", "a.mod", "--"}, 0,
                       {"-8", "@x.lst", "a.mod"}, "--: File not found\n"},
        DoubleDashCase{"InTheKovVariable", "-- -8", {}, 0, {"-8"}, ""},
        DoubleDashCase{"EndsWithItsSource", "a.mod --", {"-m"}, 1, {"a.mod"}, ""},
        DoubleDashCase{"OptionsBeforeItStillApply", "-m -- a.mod", {}, 1, {"a.mod"}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StartUpTest, VersionPrintsTheBannerAndEnds) {
    ::testing::internal::CaptureStdout();
    int code = run({"--version", "nothing"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(KOV_BANNER) + "\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.playlist.count, 0);
}

TEST_F(StartUpTest, HelpStillCollectsTheFiles) {
    scratch_.write("a.mod");
    EXPECT_EQ(run({"--help", "a.mod"}), -1);
    EXPECT_EQ(settings.showHelp, 1);
    EXPECT_EQ(app.playlist.count, 1);
}

TEST_F(StartUpTest, OverlongKovVariableIsIgnoredWhole) {
    EnvironmentGuard kov("KOV", "-m " + std::string(1100, 'w'));
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(settings.mono, 0);
    EXPECT_EQ(app.playlist.count, 0);
    EXPECT_STREQ(app.errorLog.c_str(), "KOV: Environment variable too long, ignored\n");
}

TEST_F(StartUpTest, KovVariableFillingItsBufferIsRead) {
    // 1023 characters: the largest value that fits.
    EnvironmentGuard kov("KOV", "-m " + std::string(1020, 'w'));
    EXPECT_EQ(run({}), -1);
    EXPECT_EQ(settings.mono, 1);
    EXPECT_EQ(app.errorLog.c_str(), std::string(1020, 'w') + ": Name too long\n");
}

TEST_F(StartUpTest, TenThousandWordsAreAllTaken) {
    scratch_.write("a.mod");
    std::vector<std::string> words;
    for (int i = 0; i < 10000; ++i) words.push_back(i % 2 ? "-q" : (i % 4 ? "a" : "missing"));
    EXPECT_EQ(run(words), -1);
    EXPECT_EQ(settings.quality, 1);
    EXPECT_EQ(app.playlist.count, 2500);
    // 169 whole lines of 24 bytes, then the count of the 2331 others.
    const std::string log = app.errorLog.c_str();
    EXPECT_EQ(log.size(), 169 * 24 + 27u);
    EXPECT_EQ(log.substr(169 * 24), "... and 2331 more problems\n");
}

// `-r FILE` with a space: the next word of the same source names the WAV file
// and is never a module; a `-r` without such a word stops the run.
struct WavNameCase {
    const char* label;
    const char* kov;  // the KOV variable, or null
    std::vector<std::string> words;
    const char* wavPath;
    Names modules;
    const char* log;
};

void PrintTo(const WavNameCase& c, std::ostream* os) { *os << c.label; }

class WavNameWord : public StartUpTest, public ::testing::WithParamInterface<WavNameCase> {};

TEST_P(WavNameWord, TakesTheNextWordOfTheSameSource) {
    const WavNameCase& c = GetParam();
    scratch_.write("song.mod");
    scratch_.write("out.wav");
    std::optional<EnvironmentGuard> kov;
    if (c.kov) kov.emplace("KOV", c.kov);
    EXPECT_EQ(run(c.words), -1);
    EXPECT_STREQ(app.settings.wavPath.c_str(), c.wavPath);
    EXPECT_EQ(entries(), c.modules);
    EXPECT_STREQ(app.errorLog.c_str(), c.log);
    EXPECT_EQ(app.argumentsFailed, c.log[0] != '\0');
}

const char MISSING[] = "-r: WAV file name missing (write -rFILE or -r FILE)\n";

INSTANTIATE_TEST_SUITE_P(
    Table, WavNameWord,
    ::testing::Values(
        WavNameCase{"Attached", nullptr, {"-rout.wav", "song.mod"}, "out.wav", {"song.mod"}, ""},
        WavNameCase{"NextWord", nullptr, {"-r", "out.wav", "song.mod"}, "out.wav", {"song.mod"}, ""},
        WavNameCase{"CapitalLetter", nullptr, {"-R", "out.wav", "song.mod"}, "out.wav", {"song.mod"}, ""},
        WavNameCase{"StandardOutput", nullptr, {"-r", "-", "song.mod"}, "-", {"song.mod"}, ""},
        WavNameCase{"InTheKovVariable", "-r out.wav", {"song.mod"}, "out.wav", {"song.mod"}, ""},
        WavNameCase{"OptionFollows", nullptr, {"-r", "-l", "song.mod"}, "", {"song.mod"}, MISSING},
        WavNameCase{"LastWord", nullptr, {"song.mod", "-r"}, "", {"song.mod"}, MISSING},
        WavNameCase{"EmptyWord", nullptr, {"-r", "", "song.mod"}, "", {"song.mod"}, MISSING},
        // The variable's -r does not reach into the command line.
        WavNameCase{"OtherSource", "-r", {"song.mod"}, "", {"song.mod"}, MISSING}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StartUpTest, AnOptionAfterABareRStillApplies) {
    EXPECT_EQ(run({"-r", "-l"}), -1);
    EXPECT_EQ(app.settings.noLooping, 1);
}

}  // namespace
}  // namespace kov::test
