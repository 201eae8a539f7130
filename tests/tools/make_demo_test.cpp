// The committed demo song is exactly what kov-make-demo writes: a change to
// the composition, the synthesis or the MOD builder shows up here, and the
// file is then made again on purpose.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/files.h"

namespace kov {
namespace {

TEST(MakeDemo, WritesTheCommittedDemoSong) {
    const std::filesystem::path out =
        std::filesystem::path(testing::TempDir()) / ("kov_demo_" + std::to_string(getpid()) + ".mod");
    const std::string command = std::string("'") + KOV_MAKE_DEMO + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> made = test::readBytes(out.string());
    std::filesystem::remove(out);
    const std::vector<uint8_t> committed = test::readBytes(KOV_SOURCE_DIR "/examples/demo.mod");
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(made.size(), committed.size());
    EXPECT_TRUE(made == committed) << "examples/demo.mod differs from what kov-make-demo writes now; "
                                      "run it to write the file again";
}

TEST(MakeDemo, RefusesAFileItCannotWrite) {
    const std::string command = std::string("'") + KOV_MAKE_DEMO + "' /nonexistent/dir/demo.mod 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
}  // namespace kov
