// Coverage-guided fuzzing of the brush-set reader: the input is a brush-set
// stream, read twice: through a memory reader (masks copied) and as an embedded
// resource (masks shared with the resource's bytes). Every mask byte of every
// brush read is touched, both reads must give the same brushes, and every brush
// draws a polyline (points, clip and opacity from the input's bytes) into a
// 64 x 64 bitmap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CLinearBitmap.h"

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

    CInitArray<CPoint, 32> points;
    for (size_t i = 0; i + 1 < size && points.getCount() < 6; i += 2)
        points.add(CPoint{static_cast<int8_t>(data[size - 1 - i]) * 0.75, static_cast<int8_t>(data[size - 2 - i]) * 0.6});
    const uint8_t c = size > 0 ? data[0] : 0;
    const CRectangleInt clip{(c & 7) - 3, (c >> 3 & 7) - 3, 20 + c % 60, 30 + c % 50};
    CColor color;
    color.assign(30, 220, 90, 0.5, 1.0, 0.0);
    CLinearBitmap bitmap;
    bitmap.resize(64, 64);
    for (int b = 0; b < shared.getCount(); ++b)
        bitmap.drawPolyLine(points, c % 5 - 2, c % 7 - 3, shared.getBrush(b), clip, &color, 255, (c % 11) / 8.0);
    return 0;
}
