#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "base/files.h"
#include "app_fixture.h"

namespace kov::test {
namespace {

struct NumberOptionCase {
    const char* text;  // the word without its dash
    int Settings::*field;
    int expected;
};

void PrintTo(const NumberOptionCase& c, std::ostream* os) { *os << '-' << c.text; }

class NumberOption : public AppTest, public ::testing::WithParamInterface<NumberOptionCase> {};

TEST_P(NumberOption, SetsFieldWithItsLimits) {
    const NumberOptionCase& c = GetParam();
    EXPECT_EQ(applyOption(&settings, c.text), 0);
    EXPECT_EQ(settings.*(c.field), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberOption,
    ::testing::Values(
        NumberOptionCase{"s8", &Settings::sampleRate, 8000},
        NumberOptionCase{"s11", &Settings::sampleRate, 11025},
        NumberOptionCase{"s22", &Settings::sampleRate, 22050},
        NumberOptionCase{"s44", &Settings::sampleRate, 44100},
        NumberOptionCase{"s48", &Settings::sampleRate, 48000},
        NumberOptionCase{"s99", &Settings::sampleRate, 60000},
        NumberOptionCase{"s100", &Settings::sampleRate, 4000},
        NumberOptionCase{"s22050", &Settings::sampleRate, 22050},
        NumberOptionCase{"s70000", &Settings::sampleRate, 60000},
        NumberOptionCase{"s0", &Settings::sampleRate, 4000},
        NumberOptionCase{"s", &Settings::sampleRate, 4000},
        NumberOptionCase{"s-44", &Settings::sampleRate, 4000},
        NumberOptionCase{"s99999999999999999999", &Settings::sampleRate, 60000},
        NumberOptionCase{"S 32abc", &Settings::sampleRate, 32000},
        NumberOptionCase{"a0", &Settings::amplify, 1},
        NumberOptionCase{"a-5", &Settings::amplify, 1},
        NumberOptionCase{"a", &Settings::amplify, 1},
        NumberOptionCase{"a64", &Settings::amplify, 64},
        NumberOptionCase{"a1000", &Settings::amplify, 1000},
        NumberOptionCase{"a2000", &Settings::amplify, 1000},
        NumberOptionCase{"j1", &Settings::threads, 1},
        NumberOptionCase{"j4", &Settings::threads, 4},
        NumberOptionCase{"J3", &Settings::threads, 3},
        NumberOptionCase{"j0", &Settings::threads, 1},
        NumberOptionCase{"j", &Settings::threads, 1},
        NumberOptionCase{"j-2", &Settings::threads, 1},
        NumberOptionCase{"j500", &Settings::threads, 32},
        NumberOptionCase{"z49", &Settings::screenLines, 25},
        NumberOptionCase{"z50", &Settings::screenLines, 50},
        NumberOptionCase{"z99", &Settings::screenLines, 50},
        NumberOptionCase{"z", &Settings::screenLines, 25},
        NumberOptionCase{"p220", &Settings::dosPort, 0x220},
        NumberOptionCase{"P0x3f", &Settings::dosPort, 0x3F},
        NumberOptionCase{"i7", &Settings::dosIrq, 7},
        NumberOptionCase{"d1", &Settings::dosDma, 1},
        NumberOptionCase{"t16384", &Settings::bufferBytes, 16384},
        NumberOptionCase{"t-1", &Settings::bufferBytes, -1},
        NumberOptionCase{"n100", &Settings::panning, 100},
        NumberOptionCase{"n", &Settings::panning, 0},
        NumberOptionCase{"f3", &Settings::effectNumber, 3},
        NumberOptionCase{"c2", &Settings::deviceNumber, 2},
        NumberOptionCase{"m", &Settings::mono, 1},
        NumberOptionCase{"mono", &Settings::mono, 1},
        NumberOptionCase{"M", &Settings::mono, 1},
        NumberOptionCase{"q", &Settings::quality, 1},
        NumberOptionCase{"o", &Settings::shuffle, 1},
        NumberOptionCase{"x", &Settings::quietScreen, 1},
        NumberOptionCase{"?", &Settings::showHelp, 1},
        NumberOptionCase{"h", &Settings::showHelp, 1},
        NumberOptionCase{"H", &Settings::showHelp, 1},
        NumberOptionCase{"-help", &Settings::showHelp, 1},
        NumberOptionCase{"-version", &Settings::showVersion, 1},
        NumberOptionCase{"8", &Settings::force8Bit, 1},
        NumberOptionCase{"l", &Settings::noLooping, 1},
        NumberOptionCase{"e", &Settings::noExtendedTempos, 1},
        NumberOptionCase{"v", &Settings::listInfo, 1},
        NumberOptionCase{"V", &Settings::listInfo, 1},
        NumberOptionCase{"-info", &Settings::listInfo, 1}));

TEST_F(AppTest, TextOptionsTakeTheRestOfTheWordCutToTheirCapacity) {
    EXPECT_EQ(applyOption(&settings, "wls -l"), 0);
    EXPECT_STREQ(settings.shellCommand.c_str(), "ls -l");
    EXPECT_EQ(applyOption(&settings, "Rout.wav"), 0);
    EXPECT_STREQ(settings.wavPath.c_str(), "out.wav");
    std::string longName = "r" + std::string(600, 'n');
    EXPECT_EQ(applyOption(&settings, longName.c_str()), 0);
    EXPECT_EQ(settings.wavPath.size(), 511u);
}

TEST_F(AppTest, AcceptedOptionsOfOldHardwareChangeNothing) {
    for (const char* text : {"g", "gt", "G", "b", "b5"}) {
        Settings before = settings;
        EXPECT_EQ(applyOption(&settings, text), 0) << text;
        EXPECT_EQ(settings.sampleRate, before.sampleRate);
        EXPECT_EQ(settings.amplify, before.amplify);
        EXPECT_EQ(settings.mono, before.mono);
    }
}

TEST_F(AppTest, UnknownOptionsAreRefused) {
    for (const char* text : {"k", "u", "y", "1", "9", "version", "-nope", "-", ""})
        EXPECT_EQ(applyOption(&settings, text), -1) << text;
}

TEST_F(AppTest, UnknownOptionIsLoggedWithTheWholeWordAndStartUpGoesOn) {
    dispatchArgument(&app, "-kitten", 0);
    dispatchArgument(&app, "-m", 0);
    EXPECT_STREQ(app.errorLog.c_str(), "-kitten: Unknown option\n");
    EXPECT_EQ(settings.mono, 1);
    // Options are never looked at again in the file pass.
    dispatchArgument(&app, "-kitten", 1);
    EXPECT_STREQ(app.errorLog.c_str(), "-kitten: Unknown option\n");
    EXPECT_EQ(app.playlist.count, 0);
}

TEST_F(AppTest, ASlashStartsAnOptionOnlyOnWindows) {
    // POSIX: a slash starts an absolute path. Windows: /M is -M. A lone dash
    // is a name everywhere.
    const bool slashIsOption = isOptionIntroducer('/');
    for (const char* word : {"/M", "-"}) {
        dispatchArgument(&app, word, 0);
        EXPECT_STREQ(app.errorLog.c_str(), "") << word;
    }
    EXPECT_EQ(settings.mono, slashIsOption ? 1 : 0);
    dispatchArgument(&app, "/M", 1);
    dispatchArgument(&app, "-", 1);
    EXPECT_STREQ(app.errorLog.c_str(), slashIsOption ? "-: File not found\n" : "/M: File not found\n-: File not found\n");
}

// A full log keeps whole lines only and ends by counting the rest.
struct FullLogCase {
    size_t subjectLength;
    int lines;
};

class FullErrorLog : public AppTest, public ::testing::WithParamInterface<FullLogCase> {};

TEST_P(FullErrorLog, KeepsWholeLinesAndCountsTheOthers) {
    const FullLogCase c = GetParam();
    const std::string line = std::string(c.subjectLength, 's') + ": message\n";
    for (int i = 0; i < c.lines; ++i) appendError(&app, line.substr(0, c.subjectLength).c_str(), "message");
    const std::string log = app.errorLog.c_str();
    EXPECT_LT(log.size(), static_cast<size_t>(ERROR_LOG_SIZE));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const size_t lastStart = log.rfind('\n', log.size() - 2) + 1;
    const std::string kept = log.substr(0, lastStart);
    ASSERT_EQ(kept.size() % line.size(), 0u) << "a line was cut";
    const int keptLines = static_cast<int>(kept.size() / line.size());
    for (int i = 0; i < keptLines; ++i) EXPECT_EQ(kept.substr(i * line.size(), line.size()), line);
    const int leftOut = c.lines - keptLines;
    EXPECT_EQ(log.substr(lastStart),
              "... and " + std::to_string(leftOut) + (leftOut == 1 ? " more problem\n" : " more problems\n"));
    // Nothing more could have been kept beside the closing line.
    EXPECT_GE(log.size() + line.size(), static_cast<size_t>(ERROR_LOG_SIZE));
}

INSTANTIATE_TEST_SUITE_P(Table, FullErrorLog,
                         ::testing::Values(FullLogCase{100, 100},   // the closing line fits after the kept ones
                                           FullLogCase{100, 38},    // one left out
                                           FullLogCase{95, 45},     // 39 lines fill the log: the last gives way
                                           FullLogCase{5, 3000}));  // short lines, a count of four digits

TEST_F(AppTest, ErrorLogLineThatFillsTheLogGivesWayToTheCount) {
    const std::string subject(ERROR_LOG_SIZE - 1 - 4, 's');  // "s...s: m\n" fills the log exactly
    appendError(&app, subject.c_str(), "m");
    EXPECT_EQ(app.errorLog.size(), static_cast<size_t>(ERROR_LOG_SIZE - 1));
    appendError(&app, "a", "b");
    EXPECT_STREQ(app.errorLog.c_str(), "... and 2 more problems\n");
    appendError(&app, "c", "d");
    EXPECT_STREQ(app.errorLog.c_str(), "... and 3 more problems\n");
}

struct SeenWords {
    std::vector<std::string> words;
    int pass = -1;
};

void collectWord(void* user, const char* word, int pass) {
    SeenWords* seen = static_cast<SeenWords*>(user);
    seen->words.push_back(word);
    seen->pass = pass;
}

struct SplitCase {
    const char* text;
    std::vector<std::string> words;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '[';
    for (const char* p = c.text; *p; ++p) *os << (*p == '\n' || *p == '\r' || *p == '\t' ? '~' : *p);
    *os << ']';
}

class SplitWords : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWords, SplitsAtBlanksOutsideQuotes) {
    SeenWords seen;
    splitWords(GetParam().text, collectWord, &seen, 1);
    EXPECT_EQ(seen.words, GetParam().words);
    if (!seen.words.empty()) {
        EXPECT_EQ(seen.pass, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitWords,
    ::testing::Values(SplitCase{"", {}}, SplitCase{" \t\n ", {}},
                      SplitCase{"-m song.mod", {"-m", "song.mod"}},
                      SplitCase{"  a\tb\r\nc  ", {"a", "b", "c"}},
                      SplitCase{"\"my song.mod\" -q", {"my song.mod", "-q"}},
                      SplitCase{"a\"b c\"d", {"ab cd"}},
                      SplitCase{"\"\" x", {"", "x"}},
                      SplitCase{"\"open to the end", {"open to the end"}},
                      SplitCase{"-w\"ls -l\"", {"-wls -l"}}));

TEST(SplitWordsLong, KeepsTheFirst1023CharactersOfAWord) {
    SeenWords seen;
    std::string text = std::string(1500, 'w') + " next";
    splitWords(text.c_str(), collectWord, &seen, 0);
    ASSERT_EQ(seen.words.size(), 2u);
    EXPECT_EQ(seen.words[0], std::string(1023, 'w'));
    EXPECT_EQ(seen.words[1], "next");
}

}  // namespace
}  // namespace kov::test
