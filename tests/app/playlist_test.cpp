#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/scratch.h"
#include "app/options.h"
#include "app/playlist.h"
#include "base/files.h"
#include "app_fixture.h"

namespace kov::test {
namespace {

#ifdef _WIN32
constexpr bool ON_WINDOWS = true;
#else
constexpr bool ON_WINDOWS = false;
#endif

using Names = std::vector<std::string>;

class PlaylistTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        inside_.emplace(scratch_.path());
    }
    void TearDown() override {
        inside_.reset();
        AppTest::TearDown();
    }
    void writeFiles(const Names& names) {
        for (const std::string& name : names) scratch_.write(name);
    }

    ScratchDir scratch_;
    std::optional<CurrentDirectoryGuard> inside_;
};

TEST_F(AppTest, PlaylistGrowsFrom64ByDoubling) {
    for (int i = 0; i < 64; ++i) insertPlaylistEntry(&app.playlist, app.playlist.count, std::to_string(i).c_str(), 0);
    EXPECT_EQ(app.playlist.capacity, 64);
    insertPlaylistEntry(&app.playlist, app.playlist.count, "64", 1);
    EXPECT_EQ(app.playlist.count, 65);
    EXPECT_EQ(app.playlist.capacity, 128);
    EXPECT_STREQ(app.playlist.entries[0].path.c_str(), "0");
    EXPECT_STREQ(app.playlist.entries[64].path.c_str(), "64");
    EXPECT_EQ(app.playlist.entries[64].extracted, 1);
}

TEST_F(AppTest, InsertingMovesTheLaterEntriesUp) {
    for (const char* name : {"a", "b", "c", "d", "e"}) insertPlaylistEntry(&app.playlist, app.playlist.count, name, 0);
    insertPlaylistEntry(&app.playlist, 2, "new", 1);
    EXPECT_EQ(entries(), (Names{"a", "b", "new", "c", "d", "e"}));
    EXPECT_EQ(app.playlist.entries[2].extracted, 1);
    EXPECT_EQ(app.playlist.entries[3].extracted, 0);
    insertPlaylistEntry(&app.playlist, 0, "first", 0);
    insertPlaylistEntry(&app.playlist, 99, "last", 0);  // an index past the end appends
    EXPECT_EQ(entries().front(), "first");
    EXPECT_EQ(entries().back(), "last");
}

TEST_F(AppTest, EntryPathIsCutTo259Characters) {
    std::string longPath(400, 'p');
    insertPlaylistEntry(&app.playlist, 0, longPath.c_str(), 0);
    EXPECT_EQ(app.playlist.entries[0].path.size(), 259u);
}

TEST_F(AppTest, PlaylistThatCannotGrowEndsTheProgram) {
    // Doubling this count no longer fits the entry counter.
    app.playlist.count = app.playlist.capacity = 1 << 30;
    EXPECT_EXIT(insertPlaylistEntry(&app.playlist, 0, "x", 0), ::testing::ExitedWithCode(1), "Not enough memory");
    app.playlist = Playlist{};
}

struct ArgumentCase {
    const char* label;
    Names files;
    const char* argument;
    Names expected;  // empty: "File not found"
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.label; }

class ModuleArgument : public PlaylistTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_F(PlaylistTest, ANameThatCannotBeLookedAtSaysWhy) {
    writeFiles({"a.mod"});
    addModuleArgument(&app, "a.mod/b.mod");
    EXPECT_EQ(app.playlist.count, 0);
    // Windows says only that the path is not there.
    EXPECT_STREQ(app.errorLog.c_str(), ON_WINDOWS ? "a.mod/b.mod: File not found\n"
                                                  : "a.mod/b.mod: File not found (Not a directory)\n");
}

TEST_F(PlaylistTest, ADirectoryWithoutModulesSaysSo) {
    writeFiles({"empty/readme.txt"});
    addModuleArgument(&app, "empty");
    EXPECT_EQ(app.playlist.count, 0);
    EXPECT_STREQ(app.errorLog.c_str(), "empty: No modules in this directory\n");
}

// A tree plays depth first: a folder's own songs, then each subfolder in name
// order. Links back up the tree and second names of a folder are entered once.
TEST_F(PlaylistTest, AFolderTreePlaysDepthFirstEnteringEachFolderOnce) {
    writeFiles({"tree/b.mod", "tree/a/z.mod", "tree/a/deep/x.s3m", "tree/a/deep/notes.txt", "tree/c/y.mod"});
    if (!ON_WINDOWS) {
        std::filesystem::create_directory_symlink("../..", scratch_ / "tree/a/deep/back");
        std::filesystem::create_directory_symlink("c", scratch_ / "tree/d-link");
        // Walking the kernel's process tree would take minutes, and never
        // end on a busy machine.
        std::filesystem::create_directory_symlink("/proc", scratch_ / "tree/kernel");
        EXPECT_TRUE(folderIsKernelView((scratch_ / "tree/kernel").c_str()));
        EXPECT_FALSE(folderIsKernelView((scratch_ / "tree").c_str()));
    }
    addModuleArgument(&app, "tree");
    EXPECT_EQ(asFileSystemNames(entries()),
              asFileSystemNames({"tree/b.mod", "tree/a/z.mod", "tree/a/deep/x.s3m", "tree/c/y.mod"}));
    EXPECT_STREQ(app.errorLog.c_str(), "");
}

TEST_P(ModuleArgument, FindsTheRightFile) {
    const ArgumentCase& c = GetParam();
    writeFiles(c.files);
    app.settings.unpackerCount = 1;
    app.settings.unpackerExt[0].set("zip");
    addModuleArgument(&app, c.argument);
    EXPECT_EQ(asFileSystemNames(entries()), asFileSystemNames(c.expected));
    std::string error = c.expected.empty() ? std::string(c.argument) + ": File not found\n" : "";
    EXPECT_EQ(app.errorLog.c_str(), error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModuleArgument,
    ::testing::Values(
        ArgumentCase{"ExactName", {"tune.mod", "TUNE.MOD"}, "tune.mod", {"tune.mod"}},
        ArgumentCase{"NameInOtherCase", {"TUNE.MOD"}, "tune.mod", {"TUNE.MOD"}},
        ArgumentCase{"FirstOfSeveralCases", {"song.mod", "Song.mod", "SONG.MOD"}, "sOnG.mOd", {"SONG.MOD"}},
        ArgumentCase{"DefaultExtensionInOtherCase", {"SONG.MOD"}, "song", {"SONG.MOD"}},
        ArgumentCase{"DefaultExtensionOrder", {"song.S3M", "song.MOD"}, "song", {"song.MOD"}},
        ArgumentCase{"LaterDefaultExtension", {"song.far"}, "song", {"song.far"}},
        ArgumentCase{"DotInDirectoryOnly", {"old.dir/song.stm"}, "old.dir/song", {"old.dir/song.stm"}},
        ArgumentCase{"NameWithoutExtensionWins", {"song", "song.mod"}, "song", {"song"}},
        ArgumentCase{"DirectoryIsNotAFile", {"song.mod/inner", "song.stm"}, "song", {"song.stm"}},
        ArgumentCase{"ExtensionGivenIsNotReplaced", {"song.mod"}, "song.xm", {}},
        // A directory plays the modules and archives in it, in name order,
        // then those of its subdirectories, and nothing else.
        ArgumentCase{"DirectoryArgument",
                     {"music/b.S3M", "music/a.mod", "music/notes.txt", "music/sub/c.mod", "music/C.zip"},
                     "music",
                     {"music/a.mod", "music/b.S3M", "music/C.zip", "music/sub/c.mod"}},
        ArgumentCase{"OnlySubdirectories", {"outer/inner/s.mod", "outer/empty/x.txt"}, "outer", {"outer/inner/s.mod"}},
        ArgumentCase{"DirectoryWithSlash", {"music/a.mod"}, "music/", {"music/a.mod"}},
        ArgumentCase{"TrailingSlash", {".MOD"}, "music/", {}},
        ArgumentCase{"EmptyWord", {".MOD"}, "", {}},
        ArgumentCase{"Missing", {}, "nothing", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlaylistTest, DefaultExtensionsFollowTheConfiguredListAndItsSeparators) {
    settings.defaultExt.set(" s3m,mod\t,stm");
    writeFiles({"song.mod", "song.s3m", "other.stm"});
    addModuleArgument(&app, "song");
    addModuleArgument(&app, "other");
    EXPECT_EQ(entries(), (Names{"song.s3m", "other.stm"}));
}

TEST_F(PlaylistTest, NameTooLongForAnEntryIsReportedNotCut) {
    std::string name(300, 'n');
    addModuleArgument(&app, name.c_str());
    EXPECT_EQ(app.playlist.count, 0);
    EXPECT_NE(std::string(app.errorLog.c_str()).find(": Name too long\n"), std::string::npos);
}

struct WildcardCase {
    const char* label;
    const char* pattern;
    Names expected;
};

void PrintTo(const WildcardCase& c, std::ostream* os) { *os << c.label; }

class Wildcard : public PlaylistTest, public ::testing::WithParamInterface<WildcardCase> {};

TEST_P(Wildcard, AddsMatchingFilesSortedWithoutCase) {
    writeFiles({"b.mod", "A.MOD", "c.mod", "d.s3m", "README", "[1] x.mod", "music/B.mod",
                "music/a.mod", "sub.mod/inner"});
    addModuleArgument(&app, GetParam().pattern);
    EXPECT_EQ(entries(), GetParam().expected);
    const std::string error = GetParam().expected.empty() ? std::string(GetParam().pattern) + ": No files match\n" : "";
    EXPECT_EQ(app.errorLog.c_str(), error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Wildcard,
    ::testing::Values(
        WildcardCase{"Star", "*.mod", {"[1] x.mod", "A.MOD", "b.mod", "c.mod"}},
        WildcardCase{"StarDotStarMatchesNamesWithoutDot",
                     "*.*",
                     {"[1] x.mod", "A.MOD", "b.mod", "c.mod", "d.s3m", "README"}},
        WildcardCase{"QuestionMark", "?.MoD", {"A.MOD", "b.mod", "c.mod"}},
        WildcardCase{"BracketIsAnOrdinaryCharacter", "[1]*", {"[1] x.mod"}},
        WildcardCase{"PrefixKept", "music/*.mod", {"music/a.mod", "music/B.mod"}},
        WildcardCase{"NoMatch", "*.far", {}},
        WildcardCase{"MissingDirectory", "nowhere/*.mod", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlaylistTest, ListFileSkipsCommentsAndBlanksAndExpandsEachLine) {
    writeFiles({"named file.mod", "one.s3m", "Two.S3M", "@plain.mod", "tune.mod", "Deep/Song.MOD"});
    scratch_.write("list.txt",
                   "   named file.mod  \n"
                   "\n"
                   "; a comment naming tune.mod\n"
                   "\t\n"
                   "*.s3m\n"
                   "@plain.mod\n"
                   "TUNE\n"
                   "Deep/song\n"
                   "-m\n"
                   "missing\r\n");
    readListFile(&app, "LIST.TXT");
    EXPECT_EQ(entries(), (Names{"named file.mod", "one.s3m", "Two.S3M", "@plain.mod", "tune.mod",
                                "Deep/Song.MOD"}));
    // Lines are never options.
    EXPECT_EQ(settings.mono, 0);
    EXPECT_STREQ(app.errorLog.c_str(), "-m: File not found\nmissing: File not found\n");
}

TEST_F(PlaylistTest, ListFileLineLongerThanItsBufferArrivesInPieces) {
    writeFiles({"a.mod"});
    scratch_.write("list.txt", std::string(259, 'x') + "a.mod\n");
    readListFile(&app, "list.txt");
    EXPECT_EQ(entries(), (Names{"a.mod"}));
    const std::string log = app.errorLog.c_str();
#ifdef _WIN32
    EXPECT_EQ(log.rfind(std::string(259, 'x') + ": File not found", 0), 0u) << log;
#else
    // The system's reason follows: no file name may be that long.
    EXPECT_EQ(log.rfind(std::string(259, 'x') + ": File not found (", 0), 0u) << log;
#endif
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(PlaylistTest, MissingListFileIsReported) {
    scratch_.makeDirectory("folder");
    readListFile(&app, "nolist.txt");
    readListFile(&app, "folder");
    EXPECT_EQ(app.playlist.count, 0);
    // A name that is not there needs no reason; anything else gets the system's
    // (Windows refuses to open a directory as a file at all).
    const std::string reason = ON_WINDOWS ? "Permission denied" : "Is a directory";
    EXPECT_EQ(app.errorLog.c_str(),
              "nolist.txt: List file not found\nfolder: List file not found (" + reason + ")\n");
}

TEST_F(PlaylistTest, ListFileDispatchedFromAnArgument) {
    writeFiles({"a.mod"});
    scratch_.write("songs.lst", "a.mod\n");
    dispatchArgument(&app, "@SONGS.LST", 0);
    EXPECT_EQ(app.playlist.count, 0);
    dispatchArgument(&app, "@SONGS.LST", 1);
    EXPECT_EQ(entries(), (Names{"a.mod"}));
}

TEST_F(PlaylistTest, HugeListFileIsReadToTheEnd) {
    writeFiles({"a.mod"});
    {
        std::ofstream list(scratch_ / "big.lst");
        const char* lines[] = {"a.mod\n", "; note\n", "\n", "missing.mod\n"};
        for (int i = 0; i < 100000; ++i) list << lines[i % 4];
    }
    readListFile(&app, "big.lst");
    EXPECT_EQ(app.playlist.count, 25000);
    // 145 whole lines of 28 bytes leave room for the count of the others.
    const std::string log = app.errorLog.c_str();
    EXPECT_EQ(log.size(), 145 * 28 + 28u);
    EXPECT_EQ(log.substr(log.size() - 28), "... and 24855 more problems\n");
}

TEST_F(PlaylistTest, DirectoryListingHoldsFilesOnly) {
    writeFiles({"b.mod", "a.txt", "sub/c.mod"});
    int count = -1;
    char** names = listDirectoryFiles(scratch_.path().c_str(), &count);
    Names found(names, names + count);
    freeNameList(names, count);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Names{"a.txt", "b.mod"}));

    names = listDirectoryFiles((scratch_ / "nowhere").c_str(), &count);
    EXPECT_EQ(count, 0);
    freeNameList(names, count);
}

TEST_F(AppTest, ShuffleKeepsEveryEntry) {
    shufflePlaylist(&app.playlist);  // empty: nothing to do
    insertPlaylistEntry(&app.playlist, 0, "only", 0);
    shufflePlaylist(&app.playlist);
    EXPECT_EQ(entries(), (Names{"only"}));

    Names original;
    for (int i = 1; i < 40; ++i) {
        original.push_back(std::to_string(i));
        insertPlaylistEntry(&app.playlist, app.playlist.count, original.back().c_str(), 0);
    }
    original.insert(original.begin(), "only");
    bool reordered = false;
    for (int attempt = 0; attempt < 5 && !reordered; ++attempt) {
        shufflePlaylist(&app.playlist);
        Names now = entries();
        reordered = now != original;
        std::sort(now.begin(), now.end());
        Names sorted = original;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(now, sorted);
    }
    EXPECT_TRUE(reordered);
}

}  // namespace
}  // namespace kov::test
