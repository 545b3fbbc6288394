#pragma once
// kor::CPicture, class tag "ui:picture": a view that shows the first image of its
// current image range, aligned inside its area ("pic-alignment-h": "center",
// "right", else left; "pic-alignment-v": "center", "bottom", else top), optionally
// inside the part of the area that "crop" leaves (border notation, as "spread";
// "0" for none) and optionally repeated across it ("is-tiling-x", "is-tiling-y").
// Its compact size is that image's size divided by the user-interface scale. The
// settings are read once, at init; the class uses the view's handler table. The
// base of the overlay gradient and of the knob labels.
#include <cstdint>

#include "Core/Text/CRectangle.h"
#include "UI/Views/CView.h"

namespace kor {

class CPicture : public CView {
public:
    static CObject* create(const CObjectHandlers* handlers);

    ~CPicture() override;

    // The view's init, then the alignment, crop and tiling settings; with a crop,
    // a clip region of its own for the image.
    unsigned long init() override;
    // The view's area handling; the crop region follows the area, and the image's
    // position is aligned inside the image's region again.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    // Image 0 of the current range at its position, clipped to the image's region.
    void draw() override;
    // "compact-width" and "compact-height": image 0's size over the interface scale.
    unsigned long updateCompactSize() override;

    // The user-interface scale that compact sizes divide by (1 when none is set).
    static double uiScale();

    // --- Fields ---
    // -1 left (top), 0 centre, 1 right (bottom).
    int32_t picAlignH = -1;
    int32_t picAlignV = -1;
    // Window pixel position of the image.
    CPointInt picCoords;
    // What "crop" cuts off the total area, in pixels.
    double cropBottom = 0.0;
    double cropLeft = 0.0;
    double cropRight = 0.0;
    double cropTop = 0.0;
    bool isCrop = false;
    bool isTilingX = false;
    bool isTilingY = false;
    // The clip region the image is placed in and drawn through.
    int32_t picClip = 0;

protected:
    CPicture() = default;
};

} // namespace kor
