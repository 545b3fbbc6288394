#pragma once
// The plug-in's preset records as dthost reads and writes them, without the
// plug-in's own code: the compressed chunk (a tag, the uint32 little-endian byte
// count of the record, the Adler-32 of those four bytes, the zlib stream of the
// record), the preset record (its name, then per parameter its name and the bytes
// of its stored values) and the bank list (a count of banks, each a name and
// its preset records). Integers are little-endian; a string is an int32 byte
// count and the UTF-8 bytes.
//
// Everything read here is outside input (state dictionaries, preset files, the
// user's routing presets): counts and sizes are checked against the bytes there
// before anything is allocated, and a damaged record throws HostError naming
// its source.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dthost {

// The four-character tags of the chunks.
constexpr uint32_t kPresetTag = 0x73727061; // "aprs"
constexpr uint32_t kBankListTag = 0x74736c61; // "alst"

// The record inside a compressed chunk of that tag; what names the source and
// kind what it should be ("compressed preset file") in a refusal.
std::string unpackChunk(const std::string& chunk, uint32_t tag, const std::string& what, const std::string& kind);
// A compressed chunk holding the record.
std::string packChunk(const std::string& record, uint32_t tag);

struct PresetRecord {
    // "id:name": the registry's id and the preset's name.
    std::string name;
    // Per parameter name (relative to the registry), the stored values' bytes.
    std::map<std::string, std::string> items;

    // The part of the name after the first ":" (all of it without one).
    std::string plainName() const;
};

struct PresetBank {
    std::string name;
    std::vector<PresetRecord> presets;
};

PresetRecord readPresetRecord(const std::string& bytes, const std::string& what);
std::string writePresetRecord(const PresetRecord& preset);
std::vector<PresetBank> readBankList(const std::string& bytes, const std::string& what);

// The real values of group 0 of a parameter's stored values (the form "path,
// version 1, element size, data type 0, groups, per group its count and the
// doubles"); empty when the item holds another kind of data.
std::vector<double> realValuesOfItem(const std::string& item);

} // namespace dthost
