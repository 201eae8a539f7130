// A fresh application state with default settings for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "config/settings.h"

namespace kov::test {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { setDefaults(&settings); }
    void TearDown() override { appStateFree(&app); }

    // Empties the playlist and the error log for another run of a case; the
    // settings stay as the test made them.
    void clearRun() {
        clearPlaylist(&app.playlist);
        app.errorLog.clear();
    }

public:
    std::vector<std::string> entries() const {
        std::vector<std::string> paths;
        for (int i = 0; i < app.playlist.count; ++i) paths.push_back(app.playlist.entries[i].path.c_str());
        return paths;
    }

    AppState app;
    Settings& settings = app.settings;
};

}  // namespace kov::test
