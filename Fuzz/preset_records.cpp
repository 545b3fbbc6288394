// Coverage-guided fuzzing of the preset records read from outside input (preset and
// bank files, saved host state, editor messages, shared bank lists). The first byte
// picks the record: 0 preset, 1 bank, 2 bank list, 3 a compressed block whose kind
// the second byte chooses: bit 0 bank ("abnk") or preset ("aprs"), bit 2 a shared
// bank list ("alst", bit 0 ignored), and bit 1 reads the block as the preset
// manager loads preset and bank files: from a file, through the records' loaders,
// then the registry id taken from every preset name. Each target record already
// holds data:
//   - a failed import must leave its exported form exactly as it was;
//   - one that imports must export, import into a fresh record and export the same
//     bytes.
// Error chains are released, so the leak checker sees a clean run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/KorTag.h"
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

template <class R>
std::vector<unsigned char> exported(const R& record) {
    CMemoryWriteBuffer out;
    if (!ok(record.exportData(out)))
        std::abort(); // a record in memory always exports
    ByteBuffer buffer;
    out.exportToBuffer(buffer);
    return std::vector<unsigned char>(buffer.getData(), buffer.getData() + out.getSize());
}

void fill(CAudioPreset& p, const char* name) {
    p.name = name;
    CAudioPresetItem& item = p.items.insertNode("drymix")->value;
    item.data.realloc(3);
    item.data[0] = 1;
    item.data[1] = 2;
    item.data[2] = 3;
}

void fill(CAudioPreset& p) {
    fill(p, "9qkx:Before");
}

void fill(CAudioPresetBank& b) {
    b.name = "Session Bank";
    b.resize(2);
    fill(b.getPreset(0), "9qkx:A");
    fill(b.getPreset(1), "9qkx:B");
}

void fill(CAudioPresetBankList& l) {
    l.banks.setItemCount(1);
    fill(l.banks[0]);
}

// The manager's check of a loaded preset's registry: only its id part is used.
void takeId(const CAudioPreset& p) {
    CString id, name;
    CAudioParamRegistry::separateIdAndName(p.name, id, name);
    if (id.length() > p.name.length())
        std::abort();
}
void takeIds(const CAudioPreset& p) { takeId(p); }
void takeIds(const CAudioPresetBank& b) {
    for (int i = 0; i < b.getCount(); ++i)
        takeId(b.getPreset(i));
}

// A whole file loaded as the preset manager loads it. A failed load leaves the
// record as it was; one that loads holds what the block's payload imports to.
template <class R>
void checkFile(const unsigned char* file, int size, const unsigned char* payload, int payloadSize, bool payloadRead) {
    static const std::string path = "/tmp/preset_records_fuzz_" + std::to_string(static_cast<long>(getpid())) + ".bin";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    const bool written = size == 0 || std::fwrite(file, 1, static_cast<size_t>(size), out) == static_cast<size_t>(size);
    std::fclose(out);
    if (!written)
        return;
    R record;
    fill(record);
    const std::vector<unsigned char> before = exported(record);
    const bool loaded = ok(record.load(CString(path.c_str())));
    std::remove(path.c_str());
    if (!loaded) {
        if (exported(record) != before)
            std::abort(); // a failed load changed the record
        return;
    }
    takeIds(record);
    R fromPayload;
    CMemoryReader in(payload, payloadSize);
    if (!payloadRead || !ok(fromPayload.importData(in)) || exported(fromPayload) != exported(record))
        std::abort(); // the file loaded to something else than its block holds
}

template <class R>
void check(const unsigned char* data, int size) {
    R record;
    fill(record);
    const std::vector<unsigned char> before = exported(record);
    CMemoryReader in(data, size);
    if (!ok(record.importData(in))) {
        if (exported(record) != before)
            std::abort(); // a failed import changed the record
        return;
    }
    const std::vector<unsigned char> first = exported(record);
    R again;
    CMemoryReader back(first.data(), static_cast<int>(first.size()));
    if (!ok(again.importData(back)) || exported(again) != first)
        std::abort(); // an imported record does not survive its own round trip
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const int rest = static_cast<int>(size - 1);
    switch (data[0] & 3) {
    case 0:
        check<CAudioPreset>(data + 1, rest);
        break;
    case 1:
        check<CAudioPresetBank>(data + 1, rest);
        break;
    case 2:
        check<CAudioPresetBankList>(data + 1, rest);
        break;
    default: {
        if (rest < 1)
            return 0;
        const bool list = (data[1] & 4) != 0;
        const bool bank = (data[1] & 1) != 0;
        const bool asFile = (data[1] & 2) != 0 && !list;
        const int blockTag = list ? tag("alst") : (bank ? tag("abnk") : tag("aprs"));
        ByteBuffer payload;
        CMemoryReader in(data + 2, rest - 1);
        const bool payloadRead = ok(in.readCompressedData(payload, blockTag, CAudioPreset::kMaxRecordBytes));
        if (asFile) {
            if (bank)
                checkFile<CAudioPresetBank>(data + 2, rest - 1, payload.getData(), payload.getCapacity(), payloadRead);
            else
                checkFile<CAudioPreset>(data + 2, rest - 1, payload.getData(), payload.getCapacity(), payloadRead);
            return 0;
        }
        if (!payloadRead)
            return 0;
        if (list)
            check<CAudioPresetBankList>(payload.getData(), payload.getCapacity());
        else if (bank)
            check<CAudioPresetBank>(payload.getData(), payload.getCapacity());
        else
            check<CAudioPreset>(payload.getData(), payload.getCapacity());
        break;
    }
    }
    return 0;
}
