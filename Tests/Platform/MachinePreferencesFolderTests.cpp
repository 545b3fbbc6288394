// The machine's Preferences folder: the first absolute entry of the configuration
// search list, else /etc/xdg.
#include "Platform/Folders.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class ScopedSearchList {
public:
    explicit ScopedSearchList(const char* value) {
        if (const char* old = std::getenv("XDG_CONFIG_DIRS"))
            m_old = old;
        if (value)
            setenv("XDG_CONFIG_DIRS", value, 1);
        else
            unsetenv("XDG_CONFIG_DIRS");
    }
    ~ScopedSearchList() {
        if (m_old)
            setenv("XDG_CONFIG_DIRS", m_old->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_DIRS");
    }

private:
    std::optional<std::string> m_old;
};

TEST(Folders, MachinePreferencesFolderIsTheFirstAbsoluteSearchEntry) {
    kortest::TempFolder temp;
    temp.makeFolder("first");
    temp.makeFolder("second");
    FSRef ref;
    {
        const std::string list = "relative/ignored::" + temp.path("first") + ":" + temp.path("second");
        ScopedSearchList dirs(list.c_str());
        ASSERT_EQ(FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &ref), noErr);
        EXPECT_EQ(ref.path, temp.path("first"));
    }
    {
        ScopedSearchList dirs(temp.path("missing").c_str());
        EXPECT_EQ(FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &ref), fnfErr);
    }
    {
        // An unset or empty list means the default; only its path is looked at here.
        ScopedSearchList dirs("");
        const OSErr found = FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &ref);
        if (found == noErr) {
            EXPECT_EQ(ref.path, "/etc/xdg");
        } else {
            EXPECT_EQ(found, fnfErr);
        }
    }
}

} // namespace
