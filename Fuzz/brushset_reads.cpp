// Coverage-guided fuzzing of the brush-set reader: the input is a brush-set
// stream, read twice: through a memory reader (masks copied) and as an embedded
// resource (masks shared with the resource's bytes). Every mask byte of every
// brush read is touched, and both reads must give the same brushes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CBrushSet.h"

using namespace kor;

namespace {

unsigned sumMasks(const CBrush& brush) {
    const long long count = (1LL << (2 * brush.subPixelBits)) * brush.maskSize * brush.maskSize;
    const unsigned char* masks = brush.getMasks();
    unsigned sum = 0;
    for (long long i = 0; i < count; ++i)
        sum += masks[i];
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 24))
        return 0;
    CBrushSet copied;
    CMemoryReader reader(data, static_cast<int>(size));
    const unsigned long copiedErr = copied.loadSetFromStream(&reader);
    CErrorCodeInfo::release(copiedErr);

    // The same bytes as an embedded resource (the name is re-registered for each input).
    std::vector<uint8_t> block(4 + size);
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(size >> (8 * i));
    if (size > 0)
        std::memcpy(block.data() + 4, data, size);
    const CResourceReader::CResourceEntry table[] = {{block.data(), "fuzz.bs"}, {nullptr, nullptr}};
    CResourceReader::registerResources(table);
    CBrushSet shared;
    const unsigned long sharedErr = shared.loadSet("fuzz.bs");
    CErrorCodeInfo::release(sharedErr);
    if ((copiedErr == 0) != (sharedErr == 0) || copied.getCount() != shared.getCount())
        std::abort();
    for (int b = 0; b < copied.getCount(); ++b) {
        const CBrush& one = *copied.getBrush(b);
        const CBrush& two = *shared.getBrush(b);
        if (one.maskSize != two.maskSize || sumMasks(one) != sumMasks(two))
            std::abort();
    }
    return 0;
}
