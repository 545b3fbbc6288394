#pragma once
// Turns a preset source (PresetSource.h) into the stored block the plug-in reads:
// every item is made by a parameter built from the product's own definition and
// exported by that parameter's storage export, so the bytes are exactly what the
// plug-in writes and reads back. Values are read through the definition's
// converters; a value outside its range, or a text that the parameter would show
// as something that reads back to another value, is refused with the item's line.
// The finished block is read back whole (block, records, every item) before it is
// handed out.
#include <cstdint>
#include <string>
#include <vector>

#include "PresetSource.h"

namespace kor {
class CObject;
}

namespace presetc {

class PresetBuilder {
public:
    PresetBuilder();
    PresetBuilder(const PresetBuilder&) = delete;
    PresetBuilder& operator=(const PresetBuilder&) = delete;
    ~PresetBuilder();

    // Loads a compiled shared description (xmlc's output) as the shared tree.
    bool loadDescription(const std::string& path, std::string& error);
    // The whole compressed block: "abnk" with one bank, or "alst" with a bank list.
    bool build(const SourceFile& source, std::vector<uint8_t>& block, SourceError& error);

private:
    kor::CObject* m_shared = nullptr;
    kor::CObject* m_previousShared = nullptr;
    // Groups of a parameter that is not single-group: the project's group count.
    int m_groupCount = 8;
};

} // namespace presetc
