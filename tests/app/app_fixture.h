// A fresh application state and default settings for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/settings.h"
#include "config/config_file.h"

namespace kov::testing {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetAppState();
        setDefaults(&settings);
        appSettings = &settings;
    }
    void TearDown() override { resetAppState(); }

    static std::vector<std::string> entries() {
        std::vector<std::string> paths;
        for (int i = 0; i < playlist.count; ++i) paths.push_back(playlist.entries[i].path.c_str());
        return paths;
    }

    Settings settings;
};

}  // namespace kov::testing
