// What `cmake --install` (and so `make install` and the Debian package) puts
// where: the program, its manual page and its documentation, nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/command.h"
#include "../support/scratch.h"
#include "base/version.h"

namespace kov::test {
namespace {

std::vector<std::string> filesUnder(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// etc: where the system-wide KOV.INI goes (/etc for the /usr prefix).
std::vector<std::string> expectedFiles(const std::string& prefix, const std::string& etc) {
    std::vector<std::string> files = {
        prefix + "bin/kov",
        etc + "etc/kov/KOV.INI",
        prefix + "share/doc/kov/KOV.INI",
        prefix + "share/doc/kov/LICENSE",
        prefix + "share/doc/kov/README.md",
        prefix + "share/man/man1/kov.1",
    };
    // The demo song is installed when the tree has it.
    if (std::filesystem::exists(KOV_SOURCE_DIR "/examples/demo.mod"))
        files.push_back(prefix + "share/doc/kov/demo.mod");
    std::sort(files.begin(), files.end());
    return files;
}

// One test for both forms: every install rewrites the build tree's manifest.
TEST(Install, PutsTheProgramAndItsDocumentationUnderThePrefixOrTheStagingDirectory) {
    ScratchDir prefix;
    CommandResult install =
        runCommand(KOV_CMAKE_COMMAND " --install " KOV_BINARY_DIR " --prefix '" + prefix.path() + "' 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_EQ(filesUnder(prefix.path()), expectedFiles("", ""));
    CommandResult version = runCommand("'" + prefix.path() + "/bin/kov' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string(KOV_BANNER) + "\n");

    ScratchDir stage;
    CommandResult staged = runCommand("DESTDIR='" + stage.path() + "' " KOV_CMAKE_COMMAND " --install " KOV_BINARY_DIR
                                      " --prefix /usr 2>&1");
    ASSERT_EQ(staged.status, 0) << staged.output;
    EXPECT_EQ(filesUnder(stage.path()), expectedFiles("usr/", ""));
}

}  // namespace
}  // namespace kov::test
