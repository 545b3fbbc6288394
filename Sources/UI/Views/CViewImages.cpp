// CView: the image set and the brush set, image lookup, alignment and drawing.
#include <cmath>
#include <cstdio>

#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Views/CView.h"

KOR_ERROR_SOURCE("Sources/UI/CView")

namespace kor {

unsigned long CView::attrImageSet() {
    cptr<CImageSetObject*> object;
    // A lookup error returns before imageSet changes. When no object is found, the set is cleared.
    // On success the view is redrawn.
    if (unsigned long error = findObjectByAttr(object, "image-set", false))
        return thisSource.at(m_fullName).passOn(error);
    imageSet = object.get() != nullptr ? object->getImageSet() : nullptr;
    redraw();
    return 0;
}

unsigned long CView::attrBrushSet() {
    cptr<CBrushSetObject*> object;
    if (unsigned long error = findObjectByAttr(object, "brush-set", false))
        return thisSource.at(m_fullName).passOn(error);
    // Same handling as attrImageSet, for the brush set.
    brushSet = object.get() != nullptr ? object->getBrushSet() : nullptr;
    redraw();
    return 0;
}

void CView::tileStarts(CTileStarts& starts, int pos, int size, int sectorStart, int sectorSize, bool tile) {
    starts.setItemCount(0);
    // Without tiling, or with a size of 0 or less, the single start is pos.
    if (!tile || size <= 0) {
        starts.add(pos);
        return;
    }
    // The greatest pos + k × size not after the sector's start, then every size up
    // to the later of pos and the last start before the sector's end; starts past
    // the end after the first one are left out (they clip away).
    const int64_t k = static_cast<int64_t>(std::floor((static_cast<double>(sectorStart) - pos) / size));
    const int64_t end = static_cast<int64_t>(sectorStart) + sectorSize;
    for (int64_t at = pos + k * size;; at += size) {
        starts.add(static_cast<int32_t>(at));
        if (at >= end || (at + size >= end && at + size > pos))
            break;
    }
}

CRange CView::getRange() const {
    if (imageSet == nullptr)
        return CRange{};
    return imageSet->getRange(imageRangeName);
}

CImage* CView::getImage(int index, bool useRange) const {
    if (imageSet == nullptr)
        return nullptr;
    // Computed in 64 bits so adding the range start cannot overflow. With range start 12, index 3
    // reads image 15; a number outside the set gives null.
    int64_t number = index;
    if (useRange)
        number += imageSet->getRangeStartIndex(imageRangeName);
    if (number < 0 || number >= imageSet->getImageCount())
        return nullptr;
    return imageSet->getImage(static_cast<int>(number));
}

void CView::getAlignedImageCoords(int index, bool useRange, int alignH, int alignV, int region, CPointInt& pos) {
    if (region == 0) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "getAlignedImageCoords CLIP 0");
        echoText(EchoStrBuf1, m_fullName);
    }
    const CImage* image = getImage(index, useRange);
    // On any failure, pos is left unchanged.
    if (image == nullptr || image->getLayerCount() == 0 || region < 0 || region >= clipRegions.getCount())
        return;
    const CImageLayer* layer = image->getLayer(0);
    // Alignment uses the region's requested rectangle, not the clipped one. alignH 0 centres, 1
    // aligns right and any other value aligns left: with x 100, width 40 and a 10-pixel layer,
    // centring gives 115.
    const CRectangle& r = clipRegions[region]->requestedRect;
    const double w = layer->width, h = layer->height;
    const double x = alignH == 0 ? r.x + (r.width - w) * 0.5 : (alignH == 1 ? r.x + r.width - w : r.x);
    const double y = alignV == 0 ? r.y + (r.height - h) * 0.5 : (alignV == 1 ? r.y + r.height - h : r.y);
    pos.x = static_cast<int32_t>(std::lround(x));
    pos.y = static_cast<int32_t>(std::lround(y));
}

bool CView::getFirstLayerSize(int index, bool useRange, double& width, double& height) const {
    // Both sizes are 0 and the result is false when the image or its first layer is missing.
    width = height = 0.0;
    const CImage* image = getImage(index, useRange);
    if (image == nullptr || image->getLayerCount() == 0)
        return false;
    width = image->getLayer(0)->width;
    height = image->getLayer(0)->height;
    return true;
}

void CView::getFirstLayerColor(int index, bool useRange, const CColor*& color, int& level) {
    color = nullptr;
    level = 0;
    const CImage* image = getImage(index, useRange);
    if (image == nullptr || image->getLayerCount() == 0 || colors == nullptr)
        return;
    const CImageLayer* layer = image->getLayer(0);
    // The layer's colour index is read as an entry number through getColor.
    color = colors->getColor(layer->colorIndex);
    level = layer->getPixelIntensity();
}

void CView::drawImage(int index, bool useRange, const CPointInt& pos, int region, double opacity, bool tileX,
                      bool tileY) {
    if (region == 0) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "drawImage CLIP 0");
        echoText(EchoStrBuf1, m_fullName);
    }
    const CImage* image = getImage(index, useRange);
    if (image == nullptr || image->getLayerCount() == 0 || currentBitmap == nullptr || colors == nullptr)
        return;
    const CRectangleInt clip = getClip(region);
    // An empty clip for this sector ends the draw before any tiling is computed.
    if (clip.width <= 0 || clip.height <= 0)
        return;
    CTileStarts columns, rows;
    if (tileX || tileY) {
        const CImageLayer* first = image->getLayer(0);
        if (first->width <= 0 || first->height <= 0)
            return;
        // The first layer's size sets the tiling for every layer.
        tileStarts(columns, pos.x, first->width, sectorRect.x, kSectorSize, tileX);
        tileStarts(rows, pos.y, first->height, sectorRect.y, kSectorSize, tileY);
    } else {
        columns.add(pos.x);
        rows.add(pos.y);
    }
    for (int l = 0; l < image->getLayerCount(); ++l) {
        CImageLayer* layer = image->getLayer(l);
        // A disabled view draws every layer in the disabled colour; otherwise each layer's colour
        // index selects a slot. Positions move from window pixels into the sector.
        const CColor* color = isDrawnDisabled ? colors->getDisabledColor() : colors->getSlotColor(layer->colorIndex);
        for (int r = 0; r < rows.getCount(); ++r)
            for (int c = 0; c < columns.getCount(); ++c)
                currentBitmap->drawImageLayer(layer, columns[c] - sectorRect.x, rows[r] - sectorRect.y, clip, color,
                                              opacity);
    }
}

void CView::drawImageLayer(CImageLayer* layer, const CPointInt& pos, int region, const CColor* color, double opacity,
                           bool text) {
    if (region == 0) {
        std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "drawImageLayer CLIP 0");
        echoText(EchoStrBuf1, m_fullName);
    }
    const CRectangleInt clip = getClip(region);
    if (currentBitmap == nullptr)
        return;
    if (isDrawnDisabled && colors != nullptr)
        color = text ? colors->getDisabledTextColor() : colors->getDisabledColor();
    currentBitmap->drawImageLayer(layer, pos.x - sectorRect.x, pos.y - sectorRect.y, clip, color, opacity);
}

} // namespace kor
