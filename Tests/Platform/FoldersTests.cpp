/*
 * Checks how FSFindFolder chooses the user's Preferences folder: an absolute XDG_CONFIG_HOME wins,
 * otherwise HOME/.config is used, and with neither variable set the folder is not found. A missing
 * folder gives fnfErr unless kCreateFolder asks for it to be made.
 */
#include "Platform/Folders.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets an environment variable for one test and restores it afterwards.
TEST(Folders, UserPreferencesFolderFollowsTheXdgVariables) {
    kortest::TempFolder temp;
    temp.makeFolder("config");
    temp.makeFolder("home/.config");
    FSRef ref;
    {
        kortest::ScopedEnvironment config("XDG_CONFIG_HOME", temp.path("config").c_str());
        ASSERT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), noErr);
        EXPECT_EQ(ref.path, temp.path("config"));
    }
    {
        // A relative XDG_CONFIG_HOME is skipped, so the answer falls back to .config under HOME.
        kortest::ScopedEnvironment config("XDG_CONFIG_HOME", "relative/ignored");
        kortest::ScopedEnvironment home("HOME", temp.path("home").c_str());
        ASSERT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), noErr);
        EXPECT_EQ(ref.path, temp.path("home/.config"));
    }
    {
        kortest::ScopedEnvironment config("XDG_CONFIG_HOME", temp.path("missing/deeper").c_str());
        EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), fnfErr);
        // kCreateFolder makes both missing levels of the path, not just the last one.
        ASSERT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &ref), noErr);
        EXPECT_TRUE(temp.isFolder("missing/deeper"));
    }
    {
        kortest::ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
        kortest::ScopedEnvironment home("HOME", nullptr);
        EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), fnfErr);
    }
    // The type built by fourCC("desk") is not found in the user domain.
    EXPECT_EQ(FSFindFolder(kUserDomain, fourCC("desk"), kDontCreateFolder, &ref), fnfErr);
}

} // namespace
