// Archive unpacking: the command an unpacker gets, the private directory it
// writes into, what joins the app.playlist and what is left afterwards.
#include "app/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/command.h"
#include "../support/files.h"
#include "../support/scratch.h"
#include "app/app_state.h"
#include "app/playlist.h"
#include "app_fixture.h"
#include "builders/mod_builder.h"
#include "builders/s3m_builder.h"
#include "builders/waveforms.h"

namespace kov::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Runs expandUnpackCommand on a buffer of exactly size characters. The function must end its text
// with a zero within size even when it refuses, because the result is read up to the first zero.
std::string expand(const std::string& commandTemplate, const std::string& archive, const std::string& dir,
                   size_t size = UNPACK_COMMAND_SIZE) {
    // The fill holds no zero, so a terminator found later can only have been written by the call.
    std::vector<char> command(size, '?');
    expandUnpackCommand(commandTemplate.c_str(), archive.c_str(), dir.c_str(), command.data(), size);
    return command.data();
}

// --- The command ---

struct ExpandCase {
    const char* label;
    const char* commandTemplate;
    const char* expected;  // empty: refused
    // The space in the default archive path makes missing quotes show up in the expected text.
    const char* archive = "/music/a b.zip";
    const char* directory = "/tmp/kov-abc123";
};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the namespace
// of ExpandCase. Failures and test listings then name the case by its label instead of dumping the
// struct.
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.label; }

class ExpandCommand : public ::testing::TestWithParam<ExpandCase> {};

// One test serves accepted and refused templates: a refusal is an empty command, which is also how
// the table writes it.
TEST_P(ExpandCommand, QuotesEachPathForWhereItLands) {
    const ExpandCase& c = GetParam();
    EXPECT_EQ(expand(c.commandTemplate, c.archive, c.directory), c.expected) << c.commandTemplate;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandCommand,
    ::testing::Values(
        ExpandCase{"TwoS", "unzip %s -d %s", "unzip '/music/a b.zip' -d '/tmp/kov-abc123'"},
        ExpandCase{"ThirdSIsTheDirectoryToo", "%s %s %s", "'/music/a b.zip' '/tmp/kov-abc123' '/tmp/kov-abc123'"},
        ExpandCase{"LettersInBothCases", "x %t %A %T %a",
                   "x '/tmp/kov-abc123' '/music/a b.zip' '/tmp/kov-abc123' '/music/a b.zip'"},
        ExpandCase{"SAfterAStillTheArchive", "%a %s", "'/music/a b.zip' '/music/a b.zip'"},
        // %% is a % and the second % starts a sequence of its own.
        ExpandCase{"PercentRules", "50%% %x %%s %", "50%% %x %'/music/a b.zip' %"},
        ExpandCase{"NoPercentRunsUnchanged", "unzip -o \"x y\" 'z' \\$a ; echo `date`",
                   "unzip -o \"x y\" 'z' \\$a ; echo `date`"},
        ExpandCase{"GluedToAnOption", "7z e -o%t %a", "7z e -o'/tmp/kov-abc123' '/music/a b.zip'"},
        ExpandCase{"QuoteOutsideQuotes", "unzip %a", "unzip '/m/it'\\''s.zip'", "/m/it's.zip"},
        ExpandCase{"InsideSingleQuotes", "unzip '%a'", "unzip '/m/it'\\''s.zip'", "/m/it's.zip"},
        ExpandCase{"InsideDoubleQuotes", "unzip \"%a\" -d \"%t\"",
                   "unzip \"/m/\\\"q\\\" \\$HOME \\\\ \\`b\\` it's.zip\" -d \"/tmp/x\ny\"",
                   "/m/\"q\" $HOME \\ `b` it's.zip", "/tmp/x\ny"},
        ExpandCase{"AfterQuotesClose", "\"-d\" 'x'%a \"it's\" %t",
                   "\"-d\" 'x''/music/a b.zip' \"it's\" '/tmp/kov-abc123'"},
        ExpandCase{"AfterAnEscapedQuote", "\\\" \\' %a", "\\\" \\' '/music/a b.zip'"},
        ExpandCase{"AfterAClosedSubstitution", "$(true) ${X} a#%a", "$(true) ${X} a#'/music/a b.zip'"},
        ExpandCase{"RefusedInCommandSubstitution", "echo $(basename %a)", ""},
        ExpandCase{"RefusedInQuotedSubstitution", "echo \"$(echo \"%a\")\"", ""},
        ExpandCase{"RefusedInParameterExpansion", "echo \"${X:-%a}\"", ""},
        ExpandCase{"RefusedInBackQuotes", "echo `ls %a`", ""},
        ExpandCase{"RefusedInDollarQuotes", "echo $'%a'", ""},
        ExpandCase{"RefusedInArithmetic", "echo $((%a)) ((%t))", ""},
        ExpandCase{"RefusedInAComment", "unzip -o x # into %t", ""},
        ExpandCase{"RefusedAfterABackslash", "unzip \\%a", ""},
        ExpandCase{"RefusedAfterABackslashInDoubleQuotes", "unzip \"\\%a\"", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The template's own text is cut at 1023 characters; a path goes in whole or
// the command is refused, so that no cut can leave a path unquoted, name
// another file, or drop the directory an unpacker should write into.
TEST(ExpandCommandCut, CutsTemplateTextButNeverAPath) {
    const std::string dir = "/tmp/kov-abcdef";  // 15 characters, 17 quoted
    const std::string fits = "/" + std::string(1014, 'x');     // 1017 quoted
    const std::string exact = "/" + std::string(999, 'x');     // 1002 quoted: + " -d " + dir = 1023
    const std::string tooLong = "/" + std::string(1021, 'x');  // 1024 quoted
    // In "text cut" the quoted path takes 1017 characters, so 6 more fit and " && echo done" ends
    // as " && ec". The last two rows are short as raw paths but not once escaped: 600 dollars
    // become 1200 characters, and 300 apostrophes at four characters each also become 1200.
    const struct {
        const char* label;
        std::string commandTemplate;
        std::string archive;
        std::string directory;
        std::string expected;
    } cases[] = {
        {"text cut", "%a && echo done", fits, dir, "'" + fits + "' && ec"},
        {"second path fits exactly", "%a -d %t", exact, dir, "'" + exact + "' -d '" + dir + "'"},
        {"second path one too long", "%a -d %t", exact, dir + "x", ""},
        {"first path too long", "%a", tooLong, dir, ""},
        {"escapes count", "\"%a\"", std::string(600, '$'), dir, ""},
        {"quotes count", "%a", std::string(300, '\''), dir, ""},
    };
    for (const auto& c : cases) {
        const std::string command = expand(c.commandTemplate, c.archive, c.directory);
        EXPECT_EQ(command, c.expected) << c.label;
        EXPECT_LE(command.size(), 1023u) << c.label;
    }
    // The limit follows the size passed in: 8 leaves seven characters and the terminator.
    EXPECT_EQ(expand("abcdefghij", "", "", 8), "abcdefg");
    // "ab " takes 3 of the 5 usable characters and '/x' needs 4, so the whole command is refused
    // instead of ending after "ab ".
    EXPECT_EQ(expand("ab %a", "/x", "", 6), "");
}

// --- Choosing the unpacker ---

TEST_F(AppTest, UnpackerIsChosenByTheTextAfterTheLastDot) {
    // "Zip" repeats "zip" in another case. The lookup ignores case and the first match wins, so
    // SONGS.ZIP must give 0 and not 3.
    const char* extensions[] = {"zip", "LHA", "7z", "Zip"};
    for (const char* ext : extensions) {
        // The extension and the command of one rule share an index, so the count moves on only
        // once both are set.
        settings.unpackerExt[settings.unpackerCount].set(ext);
        settings.unpackerCommand[settings.unpackerCount++].set("true");
    }
    // Just the text after the last dot counts: x.tar.7Z is looked up as 7Z. In dir.zip/file that
    // text is "zip/file", which matches no rule, and after "trailing." it is empty.
    const struct {
        const char* path;
        int unpacker;
    } cases[] = {{"songs.zip", 0},     {"SONGS.ZIP", 0},     {"dir/old.lha", 1},   {"x.tar.7Z", 2},
                 {"no-extension", -1}, {"songs.zip.mod", -1}, {"dir.zip/file", -1}, {"trailing.", -1}};
    for (const auto& c : cases) EXPECT_EQ(findUnpacker(&settings, c.path), c.unpacker) << c.path;
    settings.unpackerCount = 1;
    EXPECT_EQ(findUnpacker(&settings, "old.lha"), -1);  // only entries below the count
}

// --- Unpacking ---

std::string bytes(const std::vector<uint8_t>& image) { return std::string(image.begin(), image.end()); }

// Every entry of dir, subdirectories and links included, sorted.
Names entriesOf(const std::string& dir) {
    Names names;
    // With an error code, a directory that cannot be opened gives an empty list instead of an
    // exception, so a missing directory reads like an empty one.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; the callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// The path needs a slash; without one the whole path comes back.
std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Makes a real zip in zip-source and moves it to the wanted name. The modules go in as b.mod, then
// A.S3M, the reverse of the order expected in the playlist, so the sorting is put to use. The
// sources stay behind for comparing bytes with the extracted files.
std::string twoModulesZip(const ScratchDir& scratch, const std::string& name) {
    ModSong mod;
    mod.title = "b";
    mod.samples.push_back({.name = "sine", .data = sineWave8(64)});
    mod.orders = {0};
    S3mSong s3m;
    s3m.title = "A";
    s3m.orders = {0, 255};
    scratch.write("zip-source/b.mod", bytes(modBuild(mod)));
    scratch.write("zip-source/A.S3M", bytes(s3mBuild(s3m)));
    // The zip is made under a plain name because the final one may be hostile; that name reaches
    // only the rename, not this helper's shell command. Moving the file away also lets the next
    // call start a new archive instead of updating the old one.
    const std::string zip = scratch / "zip-source/made.zip";
    const std::string command =
        "cd " + shellQuoted(scratch / "zip-source") + " && zip -q -X made.zip b.mod A.S3M";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string path = scratch / name;
    fs::rename(zip, path);
    return path;
}

// The archive's name and the temporary directory try every way out of a
// quoted word; none may run anything.
const std::string HOSTILE_NAME =
    "it's \"q\" $(touch MARKER1) ; touch MARKER2 & touch MARKER3 `touch MARKER4` a\nb";
// Numbers 1 to 4 come from the hostile file name and 5 to 7 from the hostile temporary directory.
// Refused templates use 1 and 2 again to show that they never started.
const Names MARKERS = {"MARKER1", "MARKER2", "MARKER3", "MARKER4", "MARKER5", "MARKER6", "MARKER7"};

// Each test gets a scratch tree with "music" as the current directory, so that playlist entries
// can be relative names, and "tmp" as the configured temporary directory. A test adds rules and
// entries, calls unpackEntry, then deletes the extracted files one by one and checks that "tmp" is
// empty again.
class UnpackTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        scratch_.makeDirectory("music");
        tempDir_ = scratch_.makeDirectory("tmp");
        settings.tempDir.set(tempDir_.c_str());
        // The guard is built here and not with the fixture because the directory it enters has to
        // exist first.
        inside_.emplace(scratch_ / "music");
    }
    void TearDown() override {
        inside_.reset();
        AppTest::TearDown();
    }

    // Appends a rule at the current count. As the first match wins, a test that tries several
    // templates for one extension sets the count back to 0 before each.
    void addUnpacker(const char* ext, const std::string& commandTemplate) {
        settings.unpackerExt[settings.unpackerCount].set(ext);
        settings.unpackerCommand[settings.unpackerCount++].set(commandTemplate.c_str());
    }
    // A shell script used as an unpacker: `sh script %a %t`.
    std::string script(const std::string& body) { return scratch_.write("unpacker.sh", body); }

    // The markers a broken quoting would have made, wherever they are.
    Names markersFound() const {
        // The search covers the whole scratch tree, since a stray command could run in any
        // directory of it. The order found is not defined; the tests compare with an empty list.
        Names found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch_.path())) {
            const std::string name = entry.path().filename().string();
            if (std::find(MARKERS.begin(), MARKERS.end(), name) != MARKERS.end()) found.push_back(name);
        }
        return found;
    }
    // Picks the rule from the entry's own path, as a caller of unpackArchive has to. Extracted
    // files are inserted behind the entry, so index still names the archive afterwards.
    int unpackEntry(int index) {
        const int unpacker = findUnpacker(&settings, app.playlist.entries[index].path.c_str());
        // ASSERT_GE needs a function returning void; this check records the failure and goes on.
        EXPECT_GE(unpacker, 0);
        unpackArchive(&app, index, unpacker);
        return unpacker;
    }

    // Declared before the guards, so it is destroyed after them.
    ScratchDir scratch_;
    std::string tempDir_;
    std::optional<CurrentDirectoryGuard> inside_;
    // Unpackers run under /bin/sh, whose quoting the command is written for:
    // a shell of the user's that cannot even start changes nothing.
    EnvironmentGuard shell_{"SHELL", "/nonexistent/shell"};
};

TEST_F(UnpackTest, UnzipInsertsTheModulesSortedBehindTheArchiveThenDeletingLeavesNothing) {
    // The plain name shows the normal path; the hostile one must give the same result through the
    // same template.
    for (const std::string& name : {std::string("songs.zip"), HOSTILE_NAME + ".zip"}) {
        SCOPED_TRACE(name);
        clearRun();
        const std::string archive = twoModulesZip(scratch_, "music/" + name);
        addUnpacker("zip", "unzip -qq -o %a -d %t");
        // The neighbours on both sides show that the files go in right behind the archive and not
        // at the end of the list.
        insertPlaylistEntry(&app.playlist, 0, "first.mod", 0);
        insertPlaylistEntry(&app.playlist, 1, name.c_str(), 0);  // relative: made absolute for the unpacker
        insertPlaylistEntry(&app.playlist, 2, "last.mod", 0);

        unpackEntry(1);
        ASSERT_EQ(app.playlist.count, 5) << app.errorLog.c_str();
        const std::string dir = directoryOf(app.playlist.entries[2].path.c_str());
        EXPECT_EQ(dir.rfind(tempDir_ + "/kov-", 0), 0u) << dir;
        // A slash, "kov-" and six more characters make 11.
        EXPECT_EQ(dir.size(), tempDir_.size() + 11);
        EXPECT_EQ(entries(), (Names{"first.mod", name, dir + "/A.S3M", dir + "/b.mod", "last.mod"}));
        // Only the two inserted entries are marked as extracted; the archive and the user's own
        // files are not.
        const int extracted[] = {0, 0, 1, 1, 0};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(app.playlist.entries[i].extracted, extracted[i]) << i;
        EXPECT_EQ(readFile(dir + "/b.mod"), readFile(scratch_ / "zip-source/b.mod"));
        EXPECT_EQ(readFile(dir + "/A.S3M"), readFile(scratch_ / "zip-source/A.S3M"));
        // Only the owner may enter the directory. The mask limits the comparison to the permission
        // bits.
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(app.errorLog.empty()) << app.errorLog.c_str();

        deleteExtractedFile(app.playlist.entries[2].path.c_str());
        EXPECT_TRUE(fs::is_directory(dir));  // b.mod is still to come
        deleteExtractedFile(app.playlist.entries[3].path.c_str());
        EXPECT_EQ(entriesOf(tempDir_), Names{});
        EXPECT_TRUE(fs::exists(archive));
        // The next round adds its zip rule in slot 0 again.
        settings.unpackerCount = 0;
    }
    EXPECT_EQ(markersFound(), Names{});
}

// A test unpacker writes down the two paths it was given, so that the test
// sees them exactly as the shell passed them on.
TEST_F(UnpackTest, HostilePathsReachTheUnpackerWholeAndRunNothing) {
    const std::string hostileTemp = scratch_.makeDirectory("tmp $(touch MARKER5);touch MARKER6 'x\"`touch MARKER7`");
    // The added slash must not turn up doubled in the private directory's path, which is compared
    // below.
    settings.tempDir.set((hostileTemp + "/").c_str());
    // The content is no zip; the script only records its arguments and never opens the archive.
    scratch_.write("music/" + HOSTILE_NAME + ".zip", "archive");
    // printf '%s' adds no newline and interprets nothing, so the files hold the arguments byte for
    // byte, including the newline within the archive's name.
    const std::string unpacker = script(
        "printf '%s' \"$1\" > \"$2/archive.mod\"\n"
        "printf '%s' \"$2\" > \"$2/directory.mod\"\n");
    // The same paths are placed bare, in double quotes, in single quotes and through %s; the
    // script must receive identical arguments each time. The script's own path stands unquoted, so
    // the scratch path must hold no spaces or shell characters.
    const std::string templates[] = {
        "sh " + unpacker + " %a %t",
        "sh " + unpacker + " \"%a\" \"%t\"",
        "sh " + unpacker + " '%a' '%t'",
        "sh " + unpacker + " %s %s",
    };
    for (const std::string& commandTemplate : templates) {
        SCOPED_TRACE(commandTemplate);
        clearRun();
        settings.unpackerCount = 0;
        addUnpacker("zip", commandTemplate);
        insertPlaylistEntry(&app.playlist, 0, (HOSTILE_NAME + ".zip").c_str(), 0);

        unpackEntry(0);
        // The archive and the script's two files. Stopping here keeps the lines below from reading
        // entries that are not there.
        ASSERT_EQ(app.playlist.count, 3) << app.errorLog.c_str();
        const std::string dir = directoryOf(app.playlist.entries[1].path.c_str());
        EXPECT_EQ(dir.rfind(hostileTemp + "/kov-", 0), 0u) << dir;
        EXPECT_EQ(entries(), (Names{HOSTILE_NAME + ".zip", dir + "/archive.mod", dir + "/directory.mod"}));
        // The entry is a relative name, but the unpacker gets the full path.
        EXPECT_EQ(readFile(dir + "/archive.mod"), scratch_ / ("music/" + HOSTILE_NAME + ".zip"));
        EXPECT_EQ(readFile(dir + "/directory.mod"), dir);
        for (int i = 1; i < app.playlist.count; ++i) deleteExtractedFile(app.playlist.entries[i].path.c_str());
        EXPECT_EQ(entriesOf(hostileTemp), Names{});
    }
    EXPECT_EQ(markersFound(), Names{});
}

TEST_F(UnpackTest, NothingExtractedIsReportedAndLeavesNoDirectory) {
    // However the attempt fails, the outcome is the same: one message, an unchanged playlist and
    // no directory left. A module in a subdirectory does not count as extracted, and the
    // subdirectory goes too.
    const struct {
        const char* label;
        std::string commandTemplate;
    } cases[] = {
        {"silent unpacker", "true"},
        {"failing unpacker", "exit 3"},
        {"missing unpacker", "/nonexistent/kov-unzip %a -d %t"},
        {"only a subdirectory", "mkdir %t/sub && touch %t/sub/x.mod"},
        // Refused before anything runs: the marker is never made.
        {"refused template", "touch MARKER1; echo \"$(echo %a)\""},
        // Quoted, the archive's path is over 800 characters.
        {"path too long for the command", "touch MARKER2; : " + std::string(230, 'x') + " %a"},
    };
    // The name has 214 characters, which a file system accepts, but its 200 apostrophes grow to
    // 800 when quoted. With the 230 x's of the template the command passes 1023 whatever the
    // directory's length.
    const std::string longName = std::string(10, 'n') + std::string(200, '\'') + ".zip";
    scratch_.write("music/" + longName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        clearRun();
        settings.unpackerCount = 0;
        addUnpacker("zip", c.commandTemplate);
        // Only the template that starts with this text needs the long name.
        const std::string name = c.commandTemplate.find("touch MARKER2") == 0 ? longName : "songs.zip";
        insertPlaylistEntry(&app.playlist, 0, name.c_str(), 0);
        insertPlaylistEntry(&app.playlist, 1, "next.mod", 0);

        unpackEntry(0);
        EXPECT_EQ(entries(), (Names{name, "next.mod"}));
        // The message shows the name as it stands in the playlist, not the full path.
        EXPECT_EQ(app.errorLog.c_str(), name + ": Nothing extracted from archive\n");
        EXPECT_EQ(entriesOf(tempDir_), Names{});
    }
    EXPECT_EQ(markersFound(), Names{});
}

TEST_F(UnpackTest, TemporaryDirectoryThatCannotHoldAPrivateOneIsReported) {
    addUnpacker("zip", "touch %t/x.mod");
    const std::string missing = scratch_ / "no-such-dir";
    // One directory does not exist; the other has a single component of 300 characters, more than
    // common file systems allow.
    for (const std::string& dir : {missing, "/" + std::string(300, 'd')}) {
        clearRun();
        settings.tempDir.set(dir.c_str());
        insertPlaylistEntry(&app.playlist, 0, "songs.zip", 0);
        unpackEntry(0);
        EXPECT_EQ(app.playlist.count, 1);
        EXPECT_STREQ(app.errorLog.c_str(), "songs.zip: Nothing extracted from archive\n");
    }
    // The configured directory is not created on the user's behalf.
    EXPECT_FALSE(fs::exists(missing));
}

// Only the plain files of the private directory are played; what else the
// unpacker made goes at once (through links without following them), and so
// does a file whose path the app.playlist cannot hold, so that the directory is
// empty once its files are played.
TEST_F(UnpackTest, OnlyPlainFilesAreTakenAndEverythingElseIsRemoved) {
    const std::string outside = scratch_.write("outside/keep.mod");
    // The rule passes only %t, so $1 is the private directory, and a failed cd must end the script
    // before it fills the current one. Mode 500 on "ro" keeps an ordinary user from removing its
    // file until the mode is changed. The last name has 254 characters: valid for the file system,
    // too long once the directory is in front.
    const std::string unpacker = script(
        "cd \"$1\" || exit 1\n"
        "echo top > top.mod\n"
        "mkdir -p sub/deeper ro && echo x > sub/inner.mod && echo y > sub/deeper/z.mod\n"
        "echo r > ro/file.mod && chmod 500 ro\n"
        "ln -s '" + scratch_ / "outside" + "' linked-dir\n"
        "ln -s nowhere dangling.mod\n"
        "touch " + std::string(250, 'n') + ".mod\n");
    addUnpacker("zip", "sh " + unpacker + " %t");
    insertPlaylistEntry(&app.playlist, 0, "songs.zip", 0);

    unpackEntry(0);
    ASSERT_EQ(app.playlist.count, 2) << app.errorLog.c_str();
    const std::string dir = directoryOf(app.playlist.entries[1].path.c_str());
    EXPECT_EQ(entries(), (Names{"songs.zip", dir + "/top.mod"}));
    // The extras are gone right after unpacking, before any file is deleted.
    EXPECT_EQ(entriesOf(dir), Names{"top.mod"});
    EXPECT_EQ(app.errorLog.c_str(), dir + "/" + std::string(250, 'n') + ".mod: Name too long\n");
    // Following linked-dir during the removal would have deleted this file.
    EXPECT_TRUE(fs::exists(outside));

    deleteExtractedFile(app.playlist.entries[1].path.c_str());
    EXPECT_EQ(entriesOf(tempDir_), Names{});
}

TEST_F(UnpackTest, AtMost512FilesAreTakenAndTheRestRemoved) {
    // 600 files, f100 to f699. The equal width makes the order of the names the order of the
    // numbers.
    const std::string unpacker = script(
        "for i in $(seq 100 699); do : > \"$1/f$i.mod\"; done\n");
    addUnpacker("zip", "sh " + unpacker + " %t");
    insertPlaylistEntry(&app.playlist, 0, "songs.zip", 0);

    unpackEntry(0);
    // 512 files and the archive itself.
    ASSERT_EQ(app.playlist.count, 513);
    const std::string dir = directoryOf(app.playlist.entries[1].path.c_str());
    Names taken;
    // Skips the directory and its slash, leaving the bare name.
    for (int i = 1; i < app.playlist.count; ++i) taken.push_back(app.playlist.entries[i].path.c_str() + dir.size() + 1);
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
    // What is on disk is exactly what the playlist holds, so the 88 files over the limit are gone.
    EXPECT_EQ(entriesOf(dir), taken);
    for (int i = 1; i < app.playlist.count; ++i) deleteExtractedFile(app.playlist.entries[i].path.c_str());
    EXPECT_EQ(entriesOf(tempDir_), Names{});
}

// Letters compare as lower case (so `_` comes before them); names that
// differ only in case are ordered by their bytes.
TEST_F(UnpackTest, NamesAreSortedWithoutRegardToCase) {
    // A.S3M and a.s3m are two files only where the file system tells case apart; the count of 6
    // below relies on it.
    addUnpacker("zip", "cd %t && touch b.mod A.S3M a.s3m _x.mod C.MOD");
    insertPlaylistEntry(&app.playlist, 0, "songs.zip", 0);
    unpackEntry(0);
    ASSERT_EQ(app.playlist.count, 6) << app.errorLog.c_str();
    const std::string dir = directoryOf(app.playlist.entries[1].path.c_str());
    Names names;
    for (int i = 1; i < app.playlist.count; ++i) names.push_back(app.playlist.entries[i].path.c_str() + dir.size() + 1);
    EXPECT_EQ(names, (Names{"_x.mod", "A.S3M", "a.s3m", "b.mod", "C.MOD"}));
    for (int i = 1; i < app.playlist.count; ++i) deleteExtractedFile(app.playlist.entries[i].path.c_str());
}

TEST_F(UnpackTest, PrivateDirectoryIsMadeInTempDirElseTmpdirElseTmp) {
    ScratchDir other;
    addUnpacker("zip", "touch %t/x.mod");
    // The setting wins over TMPDIR, and /tmp is the last resort. An empty setting counts as none,
    // and an empty TMPDIR like an unset one.
    const struct {
        std::string tempDir;
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {tempDir_ + "/", other.path(), tempDir_},  // the trailing / goes
        {"", other.path() + "/", other.path()},
        {"", std::nullopt, "/tmp"},
        {"", "", "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempDir + " | " + c.tmpdir.value_or("(unset)"));
        clearRun();
        // Set anew for each case and destroyed at the end of its round.
        EnvironmentGuard tmpdir("TMPDIR", c.tmpdir);
        settings.tempDir.set(c.tempDir.c_str());
        insertPlaylistEntry(&app.playlist, 0, "songs.zip", 0);
        unpackEntry(0);
        ASSERT_EQ(app.playlist.count, 2) << app.errorLog.c_str();
        const std::string path = app.playlist.entries[1].path.c_str();
        EXPECT_EQ(path.rfind(c.expected + "/kov-", 0), 0u) << path;
        // The exact length also rules out a doubled slash after a directory given with a trailing
        // one.
        EXPECT_EQ(path.size(), c.expected.size() + 17);  // /kov-XXXXXX/x.mod
        deleteExtractedFile(path.c_str());
        // Looks at this one directory, because /tmp itself may hold files of other programs.
        EXPECT_FALSE(fs::exists(directoryOf(path)));
    }
}

TEST_F(UnpackTest, DeletingRemovesOnlyAnEmptyPrivateDirectory) {
    // No archive is unpacked here: deleteExtractedFile gets nothing but a path, so the directory's
    // name and emptiness decide. "kov-" and exactly six characters mark a private directory;
    // kov-a1b2c3d has seven and stays although empty. A file that is already gone must not keep
    // its directory from being removed.
    const struct {
        const char* label;
        Names files;
        std::string deleted;
        Names left;  // in the scratch directory's "tmp"
    } cases[] = {
        {"last file of a private directory", {"kov-a1b2c3/x.mod"}, "kov-a1b2c3/x.mod", {}},
        {"other files still there", {"kov-a1b2c3/x.mod", "kov-a1b2c3/y.mod"}, "kov-a1b2c3/x.mod", {"kov-a1b2c3"}},
        {"not a private directory", {"music/x.mod"}, "music/x.mod", {"music"}},
        {"name only starts like one", {"kov-a1b2c3d/x.mod"}, "kov-a1b2c3d/x.mod", {"kov-a1b2c3d"}},
        {"file already gone", {"kov-a1b2c3/"}, "kov-a1b2c3/x.mod", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Directories left by the previous case would show up in this one's list.
        fs::remove_all(tempDir_);
        fs::create_directory(tempDir_);
        for (const std::string& file : c.files) {
            // A trailing slash in the table stands for an empty directory instead of a file.
            if (file.back() == '/')
                scratch_.makeDirectory("tmp/" + file);
            else
                scratch_.write("tmp/" + file);
        }
        deleteExtractedFile((tempDir_ + "/" + c.deleted).c_str());
        EXPECT_FALSE(fs::exists(tempDir_ + "/" + c.deleted));
        EXPECT_EQ(entriesOf(tempDir_), c.left);
    }
}

}  // namespace
}  // namespace kov::test
