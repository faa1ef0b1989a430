#pragma once

#include <cstdlib>
#include <gtest/gtest.h>

#include "core/settings/Options.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestEnv.h"

// Every test starts with an empty settings store and all options at their defaults.
class FreshProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", makeTempFolder("cfg").c_str(), 1);
        SettingsStore::resetDefaultStores();
        resetOptionsToDefaults();
    }
    void TearDown() override { resetOptionsToDefaults(); }

    static SettingsStore& store() { return SettingsStore::user(); }
    static const std::string& optionsKey() { return CRegistryPaths::optionsKey(); }
};
