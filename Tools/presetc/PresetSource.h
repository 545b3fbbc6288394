#pragma once
// The text form of preset banks that presetc compiles, read into plain records.
//
//   # A comment runs from "#" (outside quotes) to the end of the line.
//   format bank                  one bank ("abnk" block) or: format list ("alst")
//   registry 9qkx                the id that every preset name starts with, "9qkx:"
//   definitions audio.modMain    where item names find their parameter definitions
//   bank "Factory ROM"           a bank; presets follow it
//   preset "Tight Kick"          a preset, stored as "9qkx:Tight Kick"; items follow
//   modDeepThump.lf-gain = -6.0  an item: parameter name, "=", its values
//   oversampling stored-as io-params.oversampling = 2x
//                                made through "oversampling", stored under the older
//                                name (its stored path is that name's definition path)
//   io-params.in-routing = default   the definition's defaults in every group
//
// Values are the texts the parameter shows ("-6.0", "80", "Pumping"), each either
// bare (trimmed; no , ; * " or #) or quoted ("..." with \" and \\). "*" separates
// the positions of an element, "," elements, ";" groups. One group stands for every
// group of the parameter; otherwise there is one per group.
#include <string>
#include <vector>

namespace presetc {

struct SourceError {
    int line = 0;
    std::string text;
};

// One element's positions, texts as written.
typedef std::vector<std::string> SourceElement;
typedef std::vector<SourceElement> SourceGroup;

struct SourceItem {
    int line = 0;
    // The name the item is stored under, and the parameter it is made through.
    std::string storedName;
    std::string parameterName;
    bool isDefault = false;
    std::vector<SourceGroup> groups;
};

struct SourcePreset {
    int line = 0;
    std::string name; // without the registry id
    std::vector<SourceItem> items;
};

struct SourceBank {
    int line = 0;
    std::string name;
    std::vector<SourcePreset> presets;
};

struct SourceFile {
    bool isList = false;
    int formatLine = 0;
    std::string registryId;
    std::string definitions;
    std::vector<SourceBank> banks;
};

// Reads the whole text. On failure returns false with the first error.
bool parseSource(const std::string& text, SourceFile& file, SourceError& error);

} // namespace presetc
