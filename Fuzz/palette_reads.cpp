// Coverage-guided fuzzing of the palette reader: the input is a palette stream.
// A stream that reads must store, read back and store the same bytes; lookups of
// the names it holds and of family members at several levels never fail. Every
// error chain is released, so the leak checker sees a clean run.
//
// The reader takes UTF-8 leniently (surrogates and codes above U+10FFFF come through),
// while the writer leaves out what UTF-8 cannot carry. A name holding such a code is
// therefore shortened by the first store, which may reorder or merge entries once;
// from then on the stored form must be stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CPalette.h"

using namespace kor;

namespace {

std::vector<uint8_t> store(CPalette& palette) {
    CMemoryWriteBuffer out;
    if (unsigned long err = palette.storeSetToStream(&out)) {
        CErrorCodeInfo::release(err);
        std::abort();
    }
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
    out.exportToBuffer(bytes);
    const unsigned char* p = bytes.getData();
    return p ? std::vector<uint8_t>(p, p + bytes.getCapacity()) : std::vector<uint8_t>();
}

std::vector<uint8_t> reloaded(const std::vector<uint8_t>& stored) {
    CPalette again;
    CMemoryReader back(stored.data(), static_cast<int>(stored.size()));
    if (unsigned long err = again.loadSetFromStream(&back)) {
        CErrorCodeInfo::release(err);
        std::abort();
    }
    return store(again);
}

bool writable(const CString& name) {
    for (int i = 0; i < name.length(); ++i) {
        const int32_t c = name.charAt(i);
        if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}

bool everyNameWritable(const CPalette& palette) {
    for (const auto& color : palette.getColors())
        if (!writable(color.key))
            return false;
    for (const auto& family : palette.getFamilies())
        if (!writable(family.key))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF)
        return 0;
    CPalette palette;
    CMemoryReader reader(data, static_cast<int>(size));
    if (unsigned long err = palette.loadSetFromStream(&reader)) {
        CErrorCodeInfo::release(err);
        return 0;
    }
    if (palette.findColor("Default", 0.0) == nullptr)
        std::abort();
    for (const auto& family : palette.getFamilies())
        for (double level : {0.0, 0.5, 1.0, 2.0, -1.0})
            if (palette.findColor(family.key, level) == nullptr)
                std::abort();
    const std::vector<uint8_t> first = store(palette);
    const std::vector<uint8_t> second = reloaded(first);
    if (everyNameWritable(palette) ? second != first : reloaded(second) != second)
        std::abort();
    return 0;
}
