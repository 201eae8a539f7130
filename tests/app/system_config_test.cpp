// The archive rules shipped as the system-wide KOV.INI, and what a user is
// told when an archive has no rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/scratch.h"
#include "app/app_state.h"
#include "app/playlist.h"
#include "app/unpack.h"
#include "builders/mod_builder.h"
#include "builders/waveforms.h"
#include "config/config_file.h"
#include "run_kov.h"

namespace kov::test {
namespace {

std::vector<uint8_t> shortSong(const std::string& title) {
    ModSong song;
    song.title = title;
    song.samples.push_back({.name = "sine", .data = repeatWave(sineWave8(32), 8), .loopLength = 256});
    song.orders = {0};
    song.cells.push_back({.row = 0, .channel = 0, .note = 49, .instrument = 1});
    return modBuild(song);
}

// The shipped zip rule, read as the system's file under a user's file that
// only sets colours, unpacks the modules of the archive's subfolders too.
TEST(ShippedConfiguration, AZipUnpacksWithItsSubfoldersUnderAUsersColoursOnlyFile) {
    if (std::system("command -v zip >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zip and unzip are not installed";
    ScratchDir scratch;
    writeBytes(scratch, "top.mod", shortSong("top"));
    scratch.makeDirectory("src/sub");
    writeBytes(scratch, "src/sub/deep.mod", shortSong("deep"));
    writeBytes(scratch, "src/b.mod", shortSong("b"));
    const std::string zip = "cd '" + (scratch / "src") + "' && zip -q -r ../songs.zip .";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    scratch.write("home/.config/kov/KOV.INI", "[Colors]\nHeader=0x1F\n");
    EnvironmentGuard noXdg("XDG_CONFIG_HOME", std::nullopt);
    EnvironmentGuard home("HOME", scratch / "home");

    auto app = std::make_unique<AppState>();
    setDefaults(&app->settings);
    setSystemConfigDirectory(KOV_SOURCE_DIR "/etc");
    EXPECT_EQ(readConfigFile(&app->settings, ""), 1);
    setSystemConfigDirectory(nullptr);
    EXPECT_EQ(app->settings.colors[COLOR_HEADER], 0x1F);
    for (const char* archive : {"a.zip", "a.7z", "a.lha", "a.lzh", "a.rar", "a.tgz"})
        EXPECT_GE(findUnpacker(&app->settings, archive), 0) << archive;

    app->settings.tempDir.set(scratch.makeDirectory("tmp").c_str());
    app->settings.quietScreen = 1;
    const std::string archive = scratch / "songs.zip";
    insertPlaylistEntry(&app->playlist, 0, archive.c_str(), 0);
    unpackArchive(app.get(), 0, findUnpacker(&app->settings, archive.c_str()));
    std::vector<std::string> names;
    for (int i = 1; i < app->playlist.count; ++i) {
        const std::string path = app->playlist.entries[i].path.c_str();
        names.push_back(path.substr(path.rfind('/') + 1));
        deleteExtractedFile(path.c_str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b.mod", "deep.mod"})) << app->errorLog.c_str();
    clearPlaylist(&app->playlist);
}

// An archive without a rule names the rule that is missing. The user's
// empty [Unpack] section replaces whatever rules the system's file has.
TEST(ArchiveWithoutRule, SaysWhichRuleIsMissing) {
    ScratchDir dir;
    dir.write("songs.zip", "PK\x03\x04 not really a zip");
    dir.write(".config/kov/KOV.INI", "[Unpack]\n");
    ProgramRun run = runKov(dir, "-x songs.zip");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("songs.zip: No unpacker for .zip files (add one under [Unpack] in KOV.INI)\n"),
              std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace kov::test
