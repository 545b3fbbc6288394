// The picture view: one image, aligned, cropped and tiled inside the view.
#include "UI/Controls/CPicture.h"

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CPicture")

namespace kor {

CObject* CPicture::create(const CObjectHandlers* handlers) {
    auto* picture = new CPicture;
    picture->setHandlers(handlers);
    return picture;
}

CPicture::~CPicture() = default;

// A scale that is not set or not positive counts as 1, so updateCompactSize never divides by zero.
double CPicture::uiScale() {
    const double scale = LocalSettings.getScale();
    return scale > 0.0 ? scale : 1.0;
}

unsigned long CPicture::init() {
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    // No defaults: a missing alignment is logged and aligns to the near edge.
    const CString& alignH = getStringAttribute(CString("pic-alignment-h"));
    picAlignH = alignH == CString("center") ? 0 : (alignH == CString("right") ? 1 : -1);
    const CString& alignV = getStringAttribute(CString("pic-alignment-v"));
    picAlignV = alignV == CString("center") ? 0 : (alignV == CString("bottom") ? 1 : -1);
    // With "0" as the default, a missing "crop" means no crop.
    const CString crop = getStringAttribute(CString("crop"), CString("0"));
    isCrop = crop != CString("0");
    isTilingX = getBoolAttribute(CString("is-tiling-x"), false);
    isTilingY = getBoolAttribute(CString("is-tiling-y"), false);
    if (isCrop) {
        // A crop gets a clip region of its own; without one, the image uses the view's total clip
        // region.
        convertStringToBorders(crop, cropLeft, cropTop, cropRight, cropBottom, false, true, m_fullName);
        picClip = addClipRegion();
    } else {
        picClip = totalClipRegionIndex;
    }
    return 0;
}

unsigned long CPicture::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CView::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    // The crop region shrinks the area by the borders; example: width 200 with left 10 and right
    // 20 leaves 170.
    if (isCrop)
        changeClipRegion(picClip, CRectangle(cropLeft, cropTop, total.width - cropRight - cropLeft,
                                             total.height - cropBottom - cropTop));
    // The image is aligned again on each area update, so draw only reuses picCoords.
    getAlignedImageCoords(0, true, picAlignH, picAlignV, picClip, picCoords);
    return 0;
}

void CPicture::draw() {
    drawImage(0, true, picCoords, picClip, 1.0, isTilingX, isTilingY);
}

unsigned long CPicture::updateCompactSize() {
    double width = 0.0, height = 0.0;
    // Example: a 64-pixel image at scale 2 gives a compact width of 32.
    getFirstLayerSize(0, true, width, height);
    const double scale = uiScale();
    if (unsigned long error = setAttribute(CString("compact-width"), width / scale, true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = setAttribute(CString("compact-height"), height / scale, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
