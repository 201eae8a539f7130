// The manual page, read as a user reads it: rendered by groff and held
// against what the program does.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/command.h"
#include "../support/scratch.h"
#include "app/options.h"
#include "base/version.h"
#include "config/config_file.h"
#include "config/effect_def.h"
#include "config/settings.h"

namespace kov::test {
namespace {

const std::string MANUAL_PAGE = KOV_SOURCE_DIR "/doc/kov.1";
const std::string EXAMPLE_CONFIG = KOV_SOURCE_DIR "/examples/KOV.INI";
const std::string README = KOV_SOURCE_DIR "/README.md";

bool haveGroff() { return runCommand("command -v groff >/dev/null 2>&1").status == 0; }

// The typewriter output of groff marks bold as "c\bc" and italics as "_\bc".
enum Style { ROMAN, BOLD, ITALIC };

struct StyledChar {
    char c;
    Style style;
};

using StyledLine = std::vector<StyledChar>;

std::vector<StyledLine> decodeOverstrikes(const std::string& text) {
    std::vector<StyledLine> lines(1);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        std::string struck(1, text[i]);
        while (i + 2 < text.size() && text[i + 1] == '\b') {
            i += 2;
            struck += text[i];
        }
        ++i;
        const char shown = struck.back();
        Style style = ROMAN;
        if (struck.size() > 1) style = struck[0] == '_' && shown != '_' ? ITALIC : BOLD;
        lines.back().push_back({shown, style});
    }
    return lines;
}

std::string plain(const StyledLine& line) {
    std::string text;
    for (const StyledChar& c : line) text += c.c;
    return text;
}

// Without hyphenation, so that every word can be found whole.
std::vector<StyledLine> renderManualPage() {
    CommandResult render = runCommand("groff -man -Tascii -P-c -rHY=0 '" + MANUAL_PAGE + "' 2>&1");
    EXPECT_EQ(render.status, 0) << render.output;
    return decodeOverstrikes(render.output);
}

bool isHeading(const StyledLine& line) {
    return !line.empty() && line[0].style == BOLD && line[0].c != ' ';
}

// The lines under one section heading, up to the next heading.
std::vector<StyledLine> section(const std::vector<StyledLine>& page, const std::string& name) {
    std::vector<StyledLine> lines;
    bool inside = false;
    for (const StyledLine& line : page) {
        if (isHeading(line)) {
            if (inside) break;
            inside = plain(line) == name;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

std::string sectionText(const std::vector<StyledLine>& page, const std::string& name) {
    std::string text;
    for (const StyledLine& line : section(page, name)) text += plain(line) + "\n";
    return text;
}

struct OptionEntry {
    std::string name;
    bool takesArgument;
    std::string description;  // the entry's text, blanks collapsed
};

std::string collapseBlanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// A tag of the OPTIONS list starts at the paragraph indent with a bold dash;
// its options are the bold words, each followed at once by an italic
// argument (or by "[" and one) when it takes one. The description starts at
// the first roman letter or digit.
constexpr size_t TAG_COLUMN = 7;

bool isTagLine(const StyledLine& line) {
    if (line.size() <= TAG_COLUMN || line[TAG_COLUMN].style != BOLD || line[TAG_COLUMN].c != '-')
        return false;
    for (size_t i = 0; i < TAG_COLUMN; ++i)
        if (line[i].c != ' ') return false;
    return true;
}

std::vector<OptionEntry> documentedOptions(const std::vector<StyledLine>& page) {
    std::vector<OptionEntry> entries;
    size_t firstOfTag = 0;
    for (const StyledLine& line : section(page, "OPTIONS")) {
        if (!isTagLine(line)) {
            for (size_t k = firstOfTag; k < entries.size(); ++k)
                entries[k].description = collapseBlanks(entries[k].description + " " + plain(line));
            continue;
        }
        firstOfTag = entries.size();
        size_t i = TAG_COLUMN;
        while (i < line.size()) {
            const StyledChar& c = line[i];
            if (c.style == ROMAN && std::isalnum(static_cast<unsigned char>(c.c))) break;
            if (c.style != BOLD || c.c != '-') {
                ++i;
                continue;
            }
            std::string name;
            while (i < line.size() && line[i].style == BOLD && line[i].c != ',' && line[i].c != ' ')
                name += line[i++].c;
            size_t next = i;
            if (next < line.size() && line[next].style == ROMAN && line[next].c == '[') ++next;
            entries.push_back({name, next < line.size() && line[next].style == ITALIC, ""});
        }
        std::string rest;
        for (; i < line.size(); ++i) rest += line[i].c;
        for (size_t k = firstOfTag; k < entries.size(); ++k) entries[k].description = collapseBlanks(rest);
    }
    return entries;
}

const OptionEntry* findOption(const std::vector<OptionEntry>& entries, const std::string& name) {
    for (const OptionEntry& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

// The option table of `kov -h`: "-sxxxx", "-rfile" and "-w[command]" take an
// argument written in place of the placeholder; "-gt" is a word of its own.
struct HelpOption {
    std::string name;
    bool takesArgument;
};

HelpOption helpOption(std::string word) {
    if (word.rfind("--", 0) == 0 || word.size() == 2) return {word, false};
    static const std::regex PLACEHOLDER("x+|file|\\[.*\\]");
    if (std::regex_match(word.substr(2), PLACEHOLDER)) return {word.substr(0, 2), true};
    return {word, false};
}

// The option words of the table, as shown ("-sxxxx", "-?", "--version").
std::vector<std::string> helpWords(const std::string& help) {
    std::vector<std::string> options;
    std::istringstream in(help);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!inTable) {
            inTable = line.find("Command line options") != std::string::npos;
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            if (!options.empty()) break;
            continue;
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            while (!word.empty() && word.back() == ',') word.pop_back();
            if (word.size() >= 2 && word[0] == '-') options.push_back(word);
        }
    }
    return options;
}

std::vector<HelpOption> helpOptions(const std::string& help) {
    std::vector<HelpOption> options;
    for (const std::string& word : helpWords(help)) options.push_back(helpOption(word));
    return options;
}

std::string programHelp() {
    ScratchDir home;
    CommandResult run = runCommand("cd '" + home.path() + "' && env -u KOV -u XDG_CONFIG_HOME HOME='" +
                                   home.path() + "' NO_COLOR=1 " KOV_BINARY_DIR "/kov -h 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

class ManualPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveGroff()) FAIL() << "groff is needed to check the manual page (Debian: groff-base)";
    }
};

TEST_F(ManualPage, RendersWithoutWarnings) {
    CommandResult lint = runCommand("groff -ww -man -Tutf8 -z '" + MANUAL_PAGE + "' 2>&1");
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "");
}

TEST_F(ManualPage, HeaderNamesTheProgramVersion) {
    std::ifstream source(MANUAL_PAGE);
    std::string line;
    while (std::getline(source, line) && line.rfind(".TH ", 0) != 0) {}
    EXPECT_NE(line.find(std::string("\"KOV ") + KOV_VERSION + "\""), std::string::npos) << line;
}

TEST_F(ManualPage, DocumentsEveryOptionOfTheHelpScreen) {
    const std::string help = programHelp();
    const std::vector<HelpOption> shown = helpOptions(help);
    // Far fewer means the table was not found, not that it shrank.
    ASSERT_GE(shown.size(), 20u) << help;
    const std::vector<OptionEntry> documented = documentedOptions(renderManualPage());
    for (const HelpOption& option : shown) {
        const OptionEntry* entry = findOption(documented, option.name);
        if (!entry) {
            ADD_FAILURE() << option.name << " is in kov -h but has no entry under OPTIONS";
            continue;
        }
        // The help leaves some arguments out (-p -i -d); the next test checks
        // those against the option reader itself.
        if (option.takesArgument) {
            EXPECT_TRUE(entry->takesArgument) << option.name << " takes an argument";
        }
    }
}

// What the options of the command line set, as text.
std::string optionFields(const Settings& s) {
    std::ostringstream out;
    out << s.sampleRate << ' ' << s.deviceNumber << ' ' << s.dosIrq << ' ' << s.dosPort << ' ' << s.dosDma
        << ' ' << s.mono << ' ' << s.force8Bit << ' ' << s.quality << ' ' << s.amplify << ' '
        << s.bufferBytes << ' ' << s.panning << ' ' << s.effectNumber << ' ' << s.noExtendedTempos << ' '
        << s.noLooping << ' ' << s.shuffle << ' ' << s.screenLines << ' ' << s.quietScreen << ' '
        << s.showHelp << ' ' << s.showVersion << ' ' << s.threads << " [" << s.shellCommand.c_str() << "] ["
        << s.wavPath.c_str() << "]";
    return out.str();
}

std::string optionFieldsAfter(const std::string& word, int* result) {
    Settings settings;
    setDefaults(&settings);
    *result = applyOption(&settings, word.c_str() + 1);
    return optionFields(settings);
}

// Every option of the page is known to the program, and the page gives an
// argument exactly to the options whose setting follows the text after the
// letter (77 means something to each of them: -z77 is 50 lines).
TEST_F(ManualPage, DocumentsOptionsAsTheProgramReadsThem) {
    const std::vector<OptionEntry> documented = documentedOptions(renderManualPage());
    ASSERT_GE(documented.size(), 20u);
    for (const OptionEntry& entry : documented) {
        int alone = -1;
        const std::string fieldsAlone = optionFieldsAfter(entry.name, &alone);
        EXPECT_EQ(alone, 0) << entry.name << " is not an option of the program";
        if (entry.name.rfind("--", 0) == 0) continue;
        int followed = -1;
        const bool readsArgument = optionFieldsAfter(entry.name + "77", &followed) != fieldsAlone;
        EXPECT_EQ(followed, 0) << entry.name;
        EXPECT_EQ(entry.takesArgument, readsArgument)
            << entry.name << (readsArgument ? " reads" : " ignores") << " the text after its letter";
    }
}

TEST_F(ManualPage, StatesTheDefaultsTheProgramApplies) {
    Settings defaults;
    setDefaults(&defaults);
    const std::vector<OptionEntry> documented = documentedOptions(renderManualPage());
    const struct {
        const char* option;
        int value;
    } numbers[] = {{"-s", defaults.sampleRate}, {"-a", defaults.amplify}, {"-c", defaults.deviceNumber}};
    for (const auto& number : numbers) {
        const OptionEntry* entry = findOption(documented, number.option);
        ASSERT_NE(entry, nullptr) << number.option;
        EXPECT_NE(entry->description.find("Default: " + std::to_string(number.value) + "."),
                  std::string::npos)
            << number.option << ": " << entry->description;
    }
    const std::string configuration = collapseBlanks(sectionText(renderManualPage(), "CONFIGURATION"));
    EXPECT_NE(configuration.find(std::string("Default: ") + defaults.defaultExt.c_str() + "."),
              std::string::npos);
    EXPECT_NE(configuration.find(std::string("Default: ") + defaults.channelId.c_str() + "."),
              std::string::npos);
}

// The [Colors] entries of the page, read back as a configuration file over
// cleared colours, must give every default colour.
TEST_F(ManualPage, ListsEveryColourKeyWithItsDefault) {
    const std::string text = sectionText(renderManualPage(), "CONFIGURATION");
    // From the subsection heading [Colors] to the next one.
    static const std::regex PART("\\n *\\[Colors\\]\\n([\\s\\S]*?)\\n *\\[VGAColors\\]\\n");
    std::smatch part;
    ASSERT_TRUE(std::regex_search(text, part, PART));
    const std::string colours = part[1].str();
    static const std::regex ENTRY("([0-9A-Za-z]+)=(0x[0-9A-Fa-f]{2})");
    std::string ini = "[Colors]\n";
    int count = 0;
    for (std::sregex_iterator it(colours.begin(), colours.end(), ENTRY), last; it != last; ++it, ++count)
        ini += (*it)[1].str() + "=" + (*it)[2].str() + "\n";
    EXPECT_EQ(count, COLOR_COUNT);

    ScratchDir dir;
    dir.write("KOV.INI", ini);
    Settings defaults;
    setDefaults(&defaults);
    Settings read = defaults;
    for (uint8_t& colour : read.colors) colour = 0;
    ASSERT_EQ(readConfigFile(&read, dir.path().c_str()), 1);
    for (int i = 0; i < COLOR_COUNT; ++i) EXPECT_EQ(read.colors[i], defaults.colors[i]) << "colour " << i;
}

TEST_F(ManualPage, ShowsTheBuiltInEffectsAsTheProgramDefinesThem) {
    const std::string text = sectionText(renderManualPage(), "CONFIGURATION");
    for (int i = 0; i < BUILTIN_EFFECT_COUNT; ++i) {
        const std::string line = "Effect" + std::to_string(i + 1) + "=" + BUILTIN_EFFECT_DEFINITIONS[i];
        EXPECT_NE(text.find(" " + line + "\n"), std::string::npos) << line;
    }
}

bool containsWord(const std::string& text, const std::string& word) {
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !isWordChar(text[at - 1]);
        const size_t after = at + word.size();
        if (startsWord && (after == text.size() || !isWordChar(text[after]))) return true;
    }
    return false;
}

// Every section and key of the example file, also those commented out.
TEST_F(ManualPage, DescribesEverySectionAndKeyOfTheExampleConfiguration) {
    const std::string text = sectionText(renderManualPage(), "CONFIGURATION");
    std::ifstream example(EXAMPLE_CONFIG);
    ASSERT_TRUE(example.good()) << EXAMPLE_CONFIG;
    static const std::regex KEY("^;?([.A-Za-z0-9_]+)=.*");
    std::string line;
    int keys = 0;
    while (std::getline(example, line)) {
        std::smatch match;
        if (!line.empty() && line[0] == '[') {
            const std::string name = line.substr(0, line.find(']') + 1);
            EXPECT_NE(text.find(name), std::string::npos) << name;
        } else if (std::regex_match(line, match, KEY)) {
            ++keys;
            EXPECT_TRUE(containsWord(text, match[1].str())) << match[1].str();
        }
    }
    EXPECT_GT(keys, 30);
}

// The README shows each option of the help screen as the help does, in code
// spans such as `-sxxxx` or `-p -i -d`.
TEST(Readme, ShowsEveryOptionOfTheHelpScreen) {
    std::ifstream file(README);
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(readme.empty()) << README;
    std::set<std::string> shown;
    for (size_t open = readme.find('`'); open != std::string::npos;) {
        const size_t close = readme.find('`', open + 1);
        if (close == std::string::npos) break;
        std::istringstream span(readme.substr(open + 1, close - open - 1));
        for (std::string word; span >> word;) shown.insert(word);
        open = readme.find('`', close + 1);
    }
    const std::vector<std::string> words = helpWords(programHelp());
    ASSERT_GE(words.size(), 20u);
    for (const std::string& word : words) EXPECT_TRUE(shown.count(word)) << word;
}

}  // namespace
}  // namespace kov::test
