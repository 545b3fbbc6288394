#pragma once
// kor::CGradient, class tag "ui:overlay-gradient": a picture whose one image it
// makes itself: a vertical intensity ramp 32 pixels wide and as tall as the view
// (at most 512 rows), rising from 0 at the top to full in the middle and falling
// again, drawn in the view's colour and repeated by the picture's tiling. The ramp
// is made again when the height changes by more than one pixel; "image-set" cannot
// replace it.
#include <cstdint>

#include "UI/Controls/CPicture.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CImageSet.h"

namespace kor {

class CGradient : public CPicture {
public:
    // The ramp's width, and its greatest height in rows (taller views repeat it).
    static constexpr int kRampWidth = 32;
    static constexpr int kMaxRampHeight = 512;

    static CObject* create(const CObjectHandlers* handlers);

    ~CGradient() override;

    // The picture's init, then a fresh image set of one image with one empty layer,
    // installed as the view's image set.
    unsigned long init() override;
    // Nothing: the generated image set stays.
    unsigned long attrImageSet() override;
    // The picture's area handling, then the ramp for the new height when needed.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;

    // The intensity of row `row` of a ramp `height` rows tall.
    static uint8_t rampIntensity(int row, int height);

    // --- Fields ---
    // The generated image's layer (owned through gradientImageSet).
    CImageLayer* gradientLayer = nullptr;
    // Owned; the view's image set.
    CImageSet* gradientImageSet = nullptr;
    // Rows of the ramp made last; 0 before the first.
    int32_t gradientHeight = 0;

protected:
    CGradient() = default;
};

} // namespace kor
