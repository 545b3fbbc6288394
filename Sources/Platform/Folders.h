#pragma once
// The special folders that the system's code looks up, over the XDG base
// directories:
// - the user domain's Preferences folder is $XDG_CONFIG_HOME when that is an
//   absolute path, else $HOME/.config;
// - the local (machine) domain's Preferences folder is the first absolute entry
//   of $XDG_CONFIG_DIRS, else /etc/xdg.
// Tests point XDG_CONFIG_HOME and XDG_CONFIG_DIRS at temporary folders.
#include "Platform/FileManager.h"
#include "Platform/FourCC.h"
#include "Platform/MacTypes.h"

typedef SInt16 FSVolumeRefNum;
enum : FSVolumeRefNum {
    kSystemDomain = -32766,
    kLocalDomain = -32765,
    kUserDomain = -32763,
};

constexpr OSType kPreferencesFolderType = fourCC("pref");

enum : Boolean {
    kDontCreateFolder = 0,
    kCreateFolder = 1,
};

// Finds the folder of that type in that domain. With kDontCreateFolder a folder
// that does not exist gives fnfErr; with kCreateFolder the user's folder is made
// (mode 0700) when missing. An unknown type or domain gives fnfErr; a user
// domain without a usable $XDG_CONFIG_HOME or $HOME gives fnfErr.
OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);
