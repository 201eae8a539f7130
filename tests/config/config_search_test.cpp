// Where the configuration file is looked for on POSIX systems: the program's
// directory, the user's configuration directory, the system's; names found in
// any case. Never the current directory: a file there could run commands for
// whoever plays a song from a downloaded folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/scratch.h"
#include "config/settings.h"
#include "config/config_file.h"

namespace kov::test {
namespace {

struct SearchCase {
    const char* label;
    std::vector<const char*> present;  // places holding a file, each under its own name case
    const char* xdgConfigHome;        // "abs" = the scratch xdg directory, null = unset
    const char* winner;               // place whose file is read, or null
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.label; }

class ConfigSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ConfigSearch, TakesTheFirstPlaceThatHoldsTheFile) {
    const SearchCase& c = GetParam();
    ScratchDir scratch;
    const std::vector<std::pair<std::string, std::string>> places = {
        {"exe", "exe/KOV.INI"},     {"cwd", "cwd/kov.ini"},
        {"xdg", "xdg/kov/Kov.Ini"}, {"home", "home/.config/kov/KOV.ini"},
        {"etc", "etc/KOV.INI"},
    };
    for (const auto& [place, file] : places) {
        scratch.makeDirectory(file.substr(0, file.rfind('/')));
        for (const char* wanted : c.present)
            if (place == wanted) scratch.write(file, "[StartUp]\nChannelID=" + place + "\n");
    }
    scratch.makeDirectory("exe/kov.ini");  // a directory of that name is no file
    std::optional<std::string> xdg;
    if (c.xdgConfigHome) xdg = std::string(c.xdgConfigHome) == "abs" ? scratch / "xdg" : c.xdgConfigHome;
    EnvironmentGuard xdgGuard("XDG_CONFIG_HOME", xdg);
    EnvironmentGuard homeGuard("HOME", scratch / "home");
    CurrentDirectoryGuard inside(scratch / "cwd");
    setSystemConfigDirectory((scratch / "etc").c_str());

    Settings settings;
    setDefaults(&settings);
    int result = readConfigFile(&settings, (scratch / "exe").c_str());
    setSystemConfigDirectory(nullptr);

    if (!c.winner) {
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(settings.channelId.c_str(), "123456789ABCDEFGHIJKLMNOPQRSTUVW");
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(settings.channelId.c_str(), c.winner);
    std::string expectedPath;
    for (const auto& [place, file] : places)
        if (place == c.winner) expectedPath = scratch / file;
    EXPECT_EQ(settings.configPath.c_str(), expectedPath);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigSearch,
    ::testing::Values(
        SearchCase{"ProgramDirectoryFirst", {"exe", "cwd", "xdg", "home", "etc"}, "abs", "exe"},
        SearchCase{"ThenXdgConfigHomeNotTheCurrentDirectory", {"cwd", "xdg", "home", "etc"}, "abs", "xdg"},
        SearchCase{"XdgConfigHomeReplacesHome", {"cwd", "home", "etc"}, "abs", "etc"},
        SearchCase{"HomeWithoutXdgConfigHome", {"cwd", "xdg", "home", "etc"}, nullptr, "home"},
        SearchCase{"RelativeXdgConfigHomeIsInvalid", {"cwd", "home"}, "xdg", "home"},
        SearchCase{"SystemDirectoryLast", {"cwd", "etc"}, nullptr, "etc"},
        SearchCase{"CurrentDirectoryIsNeverRead", {"cwd"}, "abs", nullptr},
        SearchCase{"Nowhere", {}, "abs", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kov::test
