#pragma once
// Stored preset data taken apart for tests: the payload of one compressed block, and
// a preset item decoded into its stored path, its storage header and its values.
#include <cstdint>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ErrorChain.h"

namespace kortest {

// The payload of the one compressed block in bytes, read as the plug-in reads it.
// On failure the payload is empty and error holds the chain.
inline std::vector<uint8_t> blockPayload(const std::vector<uint8_t>& bytes, int32_t blockTag, std::string& error) {
    kor::CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> payload;
    if (unsigned long code = reader.readCompressedData(payload, blockTag)) {
        error = takeErrorText(code);
        return {};
    }
    return std::vector<uint8_t>(payload.getData(), payload.getData() + payload.getCapacity());
}

// One item: the stored path, the storage header and every group's values (texts for
// string data). ok is false when the bytes do not read whole.
struct DecodedItem {
    bool ok = false;
    std::string path;
    int32_t version = 0;
    int32_t elementSize = 0;
    int32_t dataType = 0;
    int32_t groupCount = 0;
    std::vector<std::vector<double>> reals;
    std::vector<std::vector<std::string>> texts;
};

inline DecodedItem decodeItem(const kor::CAudioPresetItem& item) {
    DecodedItem decoded;
    const unsigned char* data = item.data.getData();
    const int size = item.data.getCapacity();
    kor::CMemoryReader reader(data, size);
    kor::CString path;
    if (unsigned long code = reader.readString(path)) {
        kor::CErrorCodeInfo::release(code);
        return decoded;
    }
    decoded.path = str(path);
    long long at = 0;
    reader.getPosition(at);
    kor::CMemoryReader header(data + at, size - static_cast<int>(at));
    for (int32_t* field : {&decoded.version, &decoded.elementSize, &decoded.dataType, &decoded.groupCount})
        if (unsigned long code = header.readInt32(*field)) {
            kor::CErrorCodeInfo::release(code);
            return decoded;
        }
    kor::CAudioParamStorage storage;
    storage.setInfo({decoded.elementSize, decoded.dataType, 0});
    if (unsigned long code = storage.load(reader)) {
        kor::CErrorCodeInfo::release(code);
        return decoded;
    }
    long long end = 0;
    reader.getPosition(end);
    for (int g = 0; g < storage.getGroupCount(); ++g) {
        const double* values = storage.getGroupValues(g);
        const int count = storage.getElementCount(g) * decoded.elementSize;
        decoded.reals.emplace_back(values, values + count);
        decoded.texts.emplace_back();
        if (storage.isStringData())
            for (int v = 0; v < count; ++v)
                decoded.texts.back().push_back(str(storage.getString(values[v])));
    }
    decoded.ok = end == size;
    return decoded;
}

} // namespace kortest
