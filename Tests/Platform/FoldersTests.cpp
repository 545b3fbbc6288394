#include "Platform/Folders.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Folders, UserPreferencesFolderFollowsTheXdgVariables) {
    kortest::TempFolder temp;
    temp.makeFolder("config");
    temp.makeFolder("home/.config");
    FSRef ref;
    {
        ScopedEnv config("XDG_CONFIG_HOME", temp.path("config").c_str());
        ASSERT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), noErr);
        EXPECT_EQ(ref.path, temp.path("config"));
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        ScopedEnv home("HOME", temp.path("home").c_str());
        ASSERT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), noErr);
        EXPECT_EQ(ref.path, temp.path("home/.config"));
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", temp.path("missing/deeper").c_str());
        EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), fnfErr);
        ASSERT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &ref), noErr);
        EXPECT_TRUE(temp.isFolder("missing/deeper"));
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref), fnfErr);
    }
    EXPECT_EQ(FSFindFolder(kUserDomain, fourCC("desk"), kDontCreateFolder, &ref), fnfErr);
}

} // namespace
