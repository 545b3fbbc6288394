#pragma once
// Where user presets live and how compressed preset files (.cpf) are checked.
//
// A user preset is a state file (StateFile.h) named NAME.dtstate in
// $XDG_DATA_HOME/dthost/presets (else ~/.local/share/dthost/presets).
//
// A compressed preset file is one compressed chunk: the tag "aprs", the uint32
// little-endian byte count of the preset record, the Adler-32 of those four bytes,
// then the zlib stream of the record. dthost checks the chunk whole before it
// hands the file's bytes to the plug-in as the "KorPluginState" of its state.
#include <string>
#include <vector>

namespace dthost {

std::string userPresetFolder();
std::string userPresetPath(const std::string& name);
// The names of the user presets, sorted.
std::vector<std::string> userPresetNames();
// Creates the folder of the user presets (and its parents); throws HostError.
void makeUserPresetFolder();

// Reads a compressed preset file and checks it; throws HostError naming the file.
std::string readCompressedPreset(const std::string& path);

} // namespace dthost
