// Coverage-guided fuzzing of the font reader: the input is a font stream. Every
// glyph layer that was accepted is walked; a font that reads stores and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CFont.h"

using namespace kor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 24))
        return 0;
    CFont font;
    CMemoryReader reader(data, static_cast<int>(size));
    const unsigned long err = font.loadSetFromStream(&reader);
    CErrorCodeInfo::release(err);
    for (int code = 0; code < font.getImageCount(); ++code)
        if (const CImage* glyph = font.getGlyph(code))
            for (int k = 0; k < glyph->getLayerCount(); ++k)
                kortest::walkLayer(*glyph->getLayer(k));
    if (err)
        return 0;
    if (font.ascent < 0 || font.ascent > CFont::kMaxMetric)
        std::abort();
    CFont again;
    if (kortest::loadFromBytes(again, kortest::storeToBytes(font)) != 0 || again.ascent != font.ascent ||
        again.getImageCount() != font.getImageCount())
        std::abort();
    return 0;
}
