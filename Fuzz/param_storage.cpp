// Coverage-guided fuzzing of the parameter value loads that read outside input
// (presets, saved host state, editor messages). The first byte picks the mode:
//   0, 1: the rest is a stored storage, loaded into a real storage of element size
//         1..4 (second byte) or, for 1, a string storage, each already holding values.
//         A failed load must leave the storage's stored form exactly as it was; one
//         that loads must store, load into a fresh storage and store the same bytes.
//   2:    the rest is a stored change record. One that loads must store, load and
//         store the same bytes; it is then applied to a storage of its layout and
//         queued and merged in an event list.
// Error chains are released, so the leak checker sees a clean run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Audio/Params/CAudioEventList.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"

using namespace kor;

namespace {

typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> ByteBuffer;

bool ok(unsigned long code) {
    CErrorCodeInfo::release(code);
    return code == 0;
}

std::vector<unsigned char> bytesOf(const CMemoryWriteBuffer& out) {
    ByteBuffer buffer;
    out.exportToBuffer(buffer);
    return std::vector<unsigned char>(buffer.getData(), buffer.getData() + out.getSize());
}

std::vector<unsigned char> storedForm(const CAudioParamStorage& storage) {
    CMemoryWriteBuffer out;
    if (!ok(storage.store(out, -1)))
        std::abort(); // a storage always stores
    return bytesOf(out);
}

std::vector<unsigned char> storedForm(const CAudioParamChangeData& change) {
    CMemoryWriteBuffer out;
    if (!ok(change.store(out)))
        std::abort(); // a loaded record always stores
    return bytesOf(out);
}

// A storage of the layout holding two groups of values.
void fill(CAudioParamStorage& storage, const CAudioParamStorageInfo& info) {
    storage.setInfo(info);
    CAudioParamData items;
    std::vector<double> values;
    for (int i = 0; i < 3 * info.elementSize; ++i)
        values.push_back(info.dataType ? items.addString(CString(i % 2 ? "odd" : "even")) : 0.5 * i);
    CAudioParamChangeData change;
    change.setInfo(info);
    change.count = 3;
    change.values = values.data();
    change.items = &items;
    change.group = 1;
    storage.setElements(change);
    change.group = 0;
    change.count = 1;
    storage.setElements(change);
}

void fuzzStorage(const uint8_t* data, size_t size, const CAudioParamStorageInfo& info) {
    CAudioParamStorage storage;
    fill(storage, info);
    const std::vector<unsigned char> before = storedForm(storage);
    CMemoryReader in(data, static_cast<int>(size));
    if (!ok(storage.load(in))) {
        if (storedForm(storage) != before)
            std::abort(); // a failed load changed the storage
        return;
    }
    const std::vector<unsigned char> first = storedForm(storage);
    CAudioParamStorage again;
    again.setInfo(info);
    CMemoryReader back(first.data(), static_cast<int>(first.size()));
    if (!ok(again.load(back)) || storedForm(again) != first)
        std::abort();
}

void fuzzChange(const uint8_t* data, size_t size) {
    CAudioParamChangeData::CLoader loader;
    CAudioParamChangeData change;
    CMemoryReader in(data, static_cast<int>(size));
    if (!ok(loader.load(in, change)))
        return;
    const std::vector<unsigned char> first = storedForm(change);
    CAudioParamChangeData::CLoader secondLoader;
    CAudioParamChangeData again;
    CMemoryReader back(first.data(), static_cast<int>(first.size()));
    if (!ok(secondLoader.load(back, again)) || storedForm(again) != first)
        std::abort();

    // Apply it (bounded: the record's counts are capped by the loader) and queue it.
    CAudioParamStorage storage;
    storage.setInfo(change.getInfo());
    if (change.firstElement < 64) {
        storage.setElements(change);
        storage.setElements(again);
    }
    CAudioEventList list;
    list.addEvent(nullptr, change, 0.0);
    list.combineEvent(nullptr, again, 0.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    switch (data[0] % 3) {
    case 0:
        fuzzStorage(data + 2, size - 2, {data[1] % 4 + 1, CAudioParamStorageInfo::kRealData, 1});
        break;
    case 1:
        fuzzStorage(data + 2, size - 2, {1, CAudioParamStorageInfo::kStringData, 1});
        break;
    default:
        fuzzChange(data + 1, size - 1);
        break;
    }
    return 0;
}
