// The machine's Preferences folder: the first absolute entry of the configuration
// search list, else /etc/xdg.
#include "Platform/Folders.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Folders, MachinePreferencesFolderIsTheFirstAbsoluteSearchEntry) {
    kortest::TempFolder temp;
    temp.makeFolder("first");
    temp.makeFolder("second");
    FSRef ref;
    {
        const std::string list = "relative/ignored::" + temp.path("first") + ":" + temp.path("second");
        kortest::ScopedEnvironment dirs("XDG_CONFIG_DIRS", list.c_str());
        ASSERT_EQ(FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &ref), noErr);
        EXPECT_EQ(ref.path, temp.path("first"));
    }
    {
        kortest::ScopedEnvironment dirs("XDG_CONFIG_DIRS", temp.path("missing").c_str());
        EXPECT_EQ(FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &ref), fnfErr);
    }
    {
        // An unset or empty list means the default; only its path is looked at here.
        kortest::ScopedEnvironment dirs("XDG_CONFIG_DIRS", "");
        const OSErr found = FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &ref);
        if (found == noErr) {
            EXPECT_EQ(ref.path, "/etc/xdg");
        } else {
            EXPECT_EQ(found, fnfErr);
        }
    }
}

} // namespace
