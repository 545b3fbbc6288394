#pragma once
// kor::CFont, the font data set (.fnt, id "font"): an image set whose image numbers
// are character codes (each glyph one layer of 1 byte per pixel: a coverage mask
// with its advance), and three line metrics in pixels at scale 1.0: the ascent
// above the baseline, the descent below it, and the internal leading, the part of
// the ascent above the text body.
//
// Stream form: int32 font version (1), the image-set stream form, then int32
// ascent, descent and internal leading.
#include <cstdint>

#include "UI/Graphics/CImageSet.h"

namespace kor {

class CFont : public CImageSet {
public:
    // The metrics a stream may declare.
    static constexpr int kMaxMetric = 1024;

    unsigned long loadSetFromStream(CInputStream* stream) override;
    unsigned long storeSetToStream(COutputStream* stream) override;
    int getDataSetId() override;

    // The glyph of a character code, or null (below 32, beyond the images, or an empty slot).
    CImage* getGlyph(int32_t code) const { return code < 32 ? nullptr : getImage(code); }

    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
};

} // namespace kor
