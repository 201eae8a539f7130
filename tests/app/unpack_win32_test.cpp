// Unpacker commands for cmd.exe: how each path is quoted, and, run for real,
// that a file name full of cmd.exe's special characters reaches the unpacker
// whole and starts nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/scratch.h"
#include "app/app_state.h"
#include "app/command_quoting.h"
#include "app/playlist.h"
#include "app/unpack.h"
#include "app_fixture.h"

namespace kov::testing {
namespace {

namespace fs = std::filesystem;

std::string expand(const std::string& commandTemplate, const std::string& archive, const std::string& dir) {
    std::vector<char> command(UNPACK_COMMAND_SIZE, '?');
    expandUnpackCommand(commandTemplate.c_str(), archive.c_str(), dir.c_str(), command.data(), command.size());
    return command.data();
}

TEST(ExpandCommandForCmd, QuotesEachPathAndTakesPercentOutOfTheQuotes) {
    struct Case {
        const char* commandTemplate;
        const char* archive;
        const char* expected;  // empty: refused
    };
    const Case cases[] = {
        {"7z e %a -o%t", "C:\\m\\a b.zip", "7z e \"C:\\m\\a b.zip\" -o\"C:\\t\\kov-x\""},
        {"7z e %s %s", "C:\\a&b^c.zip", "7z e \"C:\\a&b^c.zip\" \"C:\\t\\kov-x\""},
        {"u %a", "C:\\50%off%.zip", "u \"C:\\50\"^%\"off\"^%\".zip\""},
        {"u \"%a\"", "C:\\x%y.zip", "u \"C:\\x\"^%\"y.zip\""},
        {"u %a", "C:\\(1)!.zip", "u \"C:\\(1)!.zip\""},
        {"u %t", "C:\\a.zip", "u \"C:\\t\\kov-x\""},
        {"u %a", "C:\\say \"hi\".zip", ""},     // no quoting carries a quote
        {"u %a", "C:\\line\nbreak.zip", ""},    // a line end would end the command
        {"u ^%a", "C:\\a.zip", ""},             // a caret would free the opening quote
        {"u \"^%a\"", "C:\\a.zip", "u \"^\"C:\\a.zip\""},  // inside quotes a caret is text
        {"u 100%% %a", "C:\\a.zip", "u 100%% \"C:\\a.zip\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.commandTemplate, c.archive, "C:\\t\\kov-x"), c.expected) << c.commandTemplate;
}

TEST(ExpandCommandForCmd, BackslashesBeforeAClosingQuoteAreDoubled) {
    EXPECT_EQ(expand("u %t", "a.zip", "C:\\"), "u \"C:\\\\\"");
    EXPECT_EQ(expand("u %a", "C:\\dir\\%", "C:\\t"), "u \"C:\\dir\\\\\"^%\"\"");
}

class UnpackWithCmd : public AppTest {};

// The unpacker is cmd.exe's own copy: each hostile name must arrive as one
// whole name in the private directory, and none of the commands hidden in it
// (a directory named pwned) may run.
TEST_F(UnpackWithCmd, HostileNamesReachTheUnpackerWholeAndRunNothing) {
    ScratchDir scratch;
    CurrentDirectoryGuard inside(scratch.path());
    const fs::path temp = pathFromUtf8(scratch.makeDirectory("temp"));
    settings.tempDir.set(scratch.makeDirectory("temp").c_str());
    settings.quietScreen = 1;
    settings.unpackerCount = 1;
    settings.unpackerExt[0].set("arc");
    settings.unpackerCommand[0].set("copy /y %a %t");
    const std::vector<std::string> names = {
        "a b&mkdir pwned&.arc",
        "c^&mkdir pwned^&.arc",
        "d%PATH%&mkdir pwned.arc",
        "e%COMSPEC%.arc",
        "f'(1)!&mkdir pwned.arc",
        "g\xc3\xa4\xe2\x82\xac.arc",  // outside any ANSI code page: the wide calls carry it
    };
    for (const std::string& name : names) {
        resetAppState();
        appSettings = &settings;
        const std::string archive = scratch.write(name, "module bytes");
        insertPlaylistEntry(0, archive.c_str(), 0);
        unpackArchive(&settings, 0, 0);
        ASSERT_EQ(playlist.count, 2) << name << "\n" << errorLog.c_str();
        const fs::path unpacked = pathFromUtf8(playlist.entries[1].path.c_str());
        EXPECT_EQ(utf8Of(unpacked.filename()), name);
        EXPECT_TRUE(fs::exists(unpacked)) << name;
        deleteExtractedFile(playlist.entries[1].path.c_str());
        EXPECT_FALSE(fs::exists(unpacked.parent_path())) << name;
        EXPECT_FALSE(fs::exists(pathFromUtf8(scratch.path()) / "pwned")) << name;
        EXPECT_FALSE(fs::exists(temp / "pwned")) << name;
    }
}

}  // namespace
}  // namespace kov::testing
