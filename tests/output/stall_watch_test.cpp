#include <gtest/gtest.h>

#include <cstdint>

#include "output/worker.h"

namespace kov {
namespace {

// One look by the main thread, in order: the clock, whether the device took
// sound just before (as the feeder notes it), whether it is paused, and
// whether the look calls it lost.
struct Look {
    uint64_t now;
    bool tookSound;
    bool paused;
    bool lost;
};

void walk(const char* story, const Look* looks, size_t count) {
    StallWatch watch;
    stallWatchStart(watch, 1000);
    for (size_t i = 0; i < count; ++i) {
        const Look& look = looks[i];
        if (look.tookSound) stallWatchProgress(watch, look.now);
        EXPECT_EQ(stallWatchLost(watch, look.now, look.paused), look.lost) << story << ", look at " << look.now;
    }
}

TEST(StallWatch, TwoSecondsWithoutSoundWhileTheProgramRunsLoseTheDevice) {
    // Looked at every 400 ms: lost exactly 2 s after the last sound.
    const Look silent[] = {{1400, false, false, false}, {1800, false, false, false}, {2200, false, false, false},
                           {2600, false, false, false}, {2999, false, false, false}, {3000, false, false, true}};
    walk("no sound after the open", silent, std::size(silent));

    const Look late[] = {{1400, true, false, false}, {1800, false, false, false}, {2200, false, false, false},
                         {2600, false, false, false}, {3000, false, false, false}, {3399, false, false, false},
                         {3400, false, false, true}};
    walk("sound once, then none", late, std::size(late));

    const Look steady[] = {{1400, true, false, false}, {1800, true, false, false}, {2200, true, false, false},
                           {2600, true, false, false}, {3000, true, false, false}, {3400, true, false, false},
                           {3800, true, false, false}, {4200, true, false, false}};
    walk("sound all along", steady, std::size(steady));
}

TEST(StallWatch, AStoppedProgramOrAPauseGivesTheDeviceItsTimeAgain) {
    // The main thread did not look for a minute (Ctrl+Z): the feeder stood too.
    const Look stopped[] = {{1400, false, false, false}, {61400, false, false, false}, {61800, false, false, false},
                            {62200, false, false, false}, {62600, false, false, false}, {63000, false, false, false},
                            {63399, false, false, false}, {63400, false, false, true}};
    walk("a stop", stopped, std::size(stopped));

    // Paused for long, without sound: never lost then, and given 2 s from
    // the last look while paused.
    const Look paused[] = {{1400, false, true, false},  {1800, false, true, false},  {2200, false, true, false},
                           {4600, false, true, false},  {5000, false, true, false},  {5400, false, false, false},
                           {5800, false, false, false}, {6200, false, false, false}, {6600, false, false, false},
                           {6999, false, false, false}, {7000, false, false, true}};
    walk("a pause", paused, std::size(paused));
}

TEST(StallWatch, AStartAfterAResumeCountsFromThere) {
    StallWatch watch;
    stallWatchStart(watch, 1000);
    EXPECT_FALSE(stallWatchLost(watch, 1400, false));
    EXPECT_FALSE(stallWatchLost(watch, 1800, false));
    stallWatchStart(watch, 2000);
    for (uint64_t now = 2400; now < 4000; now += 400) EXPECT_FALSE(stallWatchLost(watch, now, false)) << now;
    EXPECT_TRUE(stallWatchLost(watch, 4000, false));
}

}  // namespace
}  // namespace kov
