// Unpacker commands for cmd.exe: how each path is quoted, and, run for real,
// that a file name full of cmd.exe's special characters reaches the unpacker
// whole and starts nothing, or is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/scratch.h"
#include "app/app_state.h"
#include "app/playlist.h"
#include "app/unpack.h"
#include "app_fixture.h"

namespace kov::test {
namespace {

namespace fs = std::filesystem;

std::string expand(const std::string& commandTemplate, const std::string& archive, const std::string& dir) {
    std::vector<char> command(UNPACK_COMMAND_SIZE, '?');
    expandUnpackCommand(commandTemplate.c_str(), archive.c_str(), dir.c_str(), command.data(), command.size());
    return command.data();
}

TEST(ExpandCommandForCmd, QuotesEachPathOrRefusesTheCommand) {
    struct Case {
        const char* commandTemplate;
        const char* archive;
        const char* expected;  // empty: refused
    };
    const Case cases[] = {
        {"7z e %a -o%t", "C:\\m\\a b.zip", "7z e \"C:\\m\\a b.zip\" -o\"C:\\t\\kov-x\""},
        {"7z e %s %s", "C:\\a&b^c.zip", "7z e \"C:\\a&b^c.zip\" \"C:\\t\\kov-x\""},
        {"u %a", "C:\\50%off%.zip", ""},      // cmd.exe reads %name% inside quotes too
        {"u \"%a\"", "C:\\x%y.zip", ""},
        {"u \"%a\" x", "C:\\x y.zip", "u \"C:\\x y.zip\" x"},
        {"u %a", "C:\\(1)!.zip", "u \"C:\\(1)!.zip\""},
        {"u %t", "C:\\a.zip", "u \"C:\\t\\kov-x\""},
        {"u %a", "C:\\say \"hi\".zip", ""},     // no quoting carries a quote
        {"u %a", "C:\\line\nbreak.zip", ""},    // a line end would end the command
        {"u ^%a", "C:\\a.zip", ""},             // a caret would free the opening quote
        {"u \"^%a\"", "C:\\a.zip", "u \"^C:\\a.zip\""},  // inside quotes a caret is text
        {"u 100%% %a", "C:\\a.zip", "u 100%% \"C:\\a.zip\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.commandTemplate, c.archive, "C:\\t\\kov-x"), c.expected) << c.commandTemplate;
}

TEST(ExpandCommandForCmd, BackslashesBeforeAClosingQuoteAreDoubled) {
    EXPECT_EQ(expand("u %t", "a.zip", "C:\\"), "u \"C:\\\\\"");
    EXPECT_EQ(expand("u \"%t\"", "a.zip", "C:\\"), "u \"C:\\\\\"");
}

class UnpackWithCmd : public AppTest {};

// The unpacker is cmd.exe's own copy: each hostile name must arrive as one
// whole name in the private directory, or be refused, and none of the
// commands hidden in it (a directory named pwned) may run.
TEST_F(UnpackWithCmd, HostileNamesReachTheUnpackerWholeAndRunNothing) {
    ScratchDir scratch;
    CurrentDirectoryGuard inside(scratch.path());
    const fs::path temp = pathFromUtf8(scratch.makeDirectory("temp"));
    settings.tempDir.set(scratch.makeDirectory("temp").c_str());
    settings.quietScreen = 1;
    settings.unpackerCount = 1;
    settings.unpackerExt[0].set("arc");
    settings.unpackerCommand[0].set("copy /y %a %t");
    struct Case {
        std::string name;
        bool refused;
    };
    const Case cases[] = {
        {"a b&mkdir pwned&.arc", false},
        {"c^&mkdir pwned^&.arc", false},
        {"f'(1)!&mkdir pwned.arc", false},
        {"g\xc3\xa4\xe2\x82\xac.arc", false},  // outside any ANSI code page: the wide calls carry it
        {"d%PATH%&mkdir pwned.arc", true},
        {"e%COMSPEC%.arc", true},
    };
    for (const Case& c : cases) {
        const std::string& name = c.name;
        clearRun();
        const std::string archive = scratch.write(name, "module bytes");
        insertPlaylistEntry(&app.playlist, 0, archive.c_str(), 0);
        unpackArchive(&app, 0, 0);
        EXPECT_FALSE(fs::exists(pathFromUtf8(scratch.path()) / "pwned")) << name;
        if (c.refused) {
            EXPECT_EQ(app.playlist.count, 1) << name;
            EXPECT_NE(std::string(app.errorLog.c_str()).find("Nothing extracted from archive"), std::string::npos);
            EXPECT_TRUE(fs::is_empty(temp)) << name;
            continue;
        }
        ASSERT_EQ(app.playlist.count, 2) << name << "\n" << app.errorLog.c_str();
        const fs::path unpacked = pathFromUtf8(app.playlist.entries[1].path.c_str());
        EXPECT_EQ(utf8Of(unpacked.filename()), name);
        EXPECT_TRUE(fs::exists(unpacked)) << name;
        deleteExtractedFile(app.playlist.entries[1].path.c_str());
        EXPECT_FALSE(fs::exists(unpacked.parent_path())) << name;
        EXPECT_FALSE(fs::exists(temp / "pwned")) << name;
    }
}

}  // namespace
}  // namespace kov::test
