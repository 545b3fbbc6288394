// The overlay gradient: a generated vertical ramp shown as a picture.
#include "UI/Controls/CGradient.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CImage.h"
#include "UI/Views/CViewArea.h"

// Errors passed on from this file are tagged with this source name through thisSource.
KOR_ERROR_SOURCE("Sources/UI/Controls/CGradient")

namespace kor {

CObject* CGradient::create(const CObjectHandlers* handlers) {
    auto* gradient = new CGradient;
    gradient->setHandlers(handlers);
    return gradient;
}

// If the view's image set still points at the generated set, it is cleared before the delete so
// the view is not left holding freed memory.
CGradient::~CGradient() {
    if (imageSet == gradientImageSet)
        imageSet = nullptr;
    delete gradientImageSet;
}

uint8_t CGradient::rampIntensity(int row, int height) {
    // Fixed point: row `half` is the top of the ramp, whose value
    // half × step is just under 2^32.
    const uint32_t half = static_cast<uint32_t>((height + 1) / 2);
    if (half == 0)
        return 0;
    // Example for a 10-row ramp: half is 5 and step is 858993459. Row 5 gives 5 × step =
    // 4294967295, which is 255 after the shift. Row 3 is at distance 2 and gives 3 × step, which
    // is 153. Row 9 gives 1 × step, which is 51. Row 0 is at distance 5 and gives 0.
    const uint32_t step = 4294967295u / half;
    const uint32_t distance = static_cast<uint32_t>(std::abs(row - static_cast<int>(half)));
    const uint32_t level = distance >= half ? 0u : (half - distance) * step;
    return static_cast<uint8_t>(level >> 24);
}

unsigned long CGradient::init() {
    if (unsigned long error = CPicture::init())
        return thisSource.at(m_fullName).passOn(error);
    gradientHeight = 0;
    auto* image = new CImage;
    gradientLayer = new CImageLayer;
    image->layers.add(gradientLayer);
    auto* set = new CImageSet;
    set->setImage(0, image);
    // A set left from an earlier init is detached from the view before it is deleted, for the same
    // reason as in the destructor.
    if (imageSet == gradientImageSet)
        imageSet = nullptr;
    delete gradientImageSet;
    gradientImageSet = set;
    imageSet = gradientImageSet;
    redraw();
    if (viewArea != nullptr && viewArea->expressionSystem != nullptr)
        viewArea->expressionSystem->compactSizeObject(viewArea);
    return 0;
}

unsigned long CGradient::attrImageSet() {
    return 0;
}

unsigned long CGradient::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CPicture::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    // The height is clamped to 0..kMaxRampHeight. With a last ramp of 100 rows, 101 is skipped and
    // 102 is rebuilt. Every update is also skipped until init has made the layer.
    long height = std::lround(total.height);
    if (height > kMaxRampHeight)
        height = kMaxRampHeight;
    if (height < 0)
        height = 0;
    if (std::labs(height - gradientHeight) <= 1 || gradientLayer == nullptr)
        return 0;
    const int rows = static_cast<int>(height);
    // Every byte starts at 255, and only the fourth byte of each 4-byte pixel is overwritten with
    // the row's intensity, so a row's pixels differ only in that byte.
    std::vector<uint8_t> pixels(static_cast<size_t>(rows) * kRampWidth * 4, 255);
    for (int row = 0; row < rows; ++row) {
        const uint8_t intensity = rampIntensity(row, rows);
        uint8_t* p = pixels.data() + static_cast<size_t>(row) * kRampWidth * 4;
        for (int x = 0; x < kRampWidth; ++x)
            p[4 * x + 3] = intensity;
    }
    gradientLayer->compile(1.0, 0, pixels.data(), kRampWidth, rows, 32, 0, 0, 0, 0, 0.0, 2, false);
    // The height actually built is stored so that the next update measures its change against this
    // ramp.
    gradientHeight = rows;
    return 0;
}

} // namespace kor
