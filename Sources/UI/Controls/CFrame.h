#pragma once
// kor::CFrame, class tag "ui:frame": a view painted as a frame of any size from the
// eight images of its image set's current range (0 bottom edge, 1 left edge,
// 2 right edge, 3 top edge, 4 bottom-left, 5 bottom-right, 6 top-left, 7
// top-right corner), the edges repeated along the sides, the inside filled with
// the colour of the bottom-right corner's first layer. Without borders
// ("has-borders" false) it is a plain fill of that colour. The cells are laid out
// at the first drawing after an area change, the fill colour fetched again after
// an image-set or palette change. The base of the buttons and the window-drag
// frame; it uses the view's handler table.
#include <cstdint>

#include "Core/Text/CRectangle.h"
#include "UI/Views/CView.h"

namespace kor {

class CFrame : public CView {
public:
    // The image (relative to the current range) of each cell, row by row; -1 none.
    static const int BorderIndices[9];

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);

    ~CFrame() override;

    // The view's init, then "has-borders" and "is-fixed-frame" (read once) and,
    // with borders, one clip region per cell.
    unsigned long init() override;
    // The view's image-set handling; the fill colour is fetched again.
    unsigned long attrImageSet() override;
    // The view's area handling; the cells are laid out again.
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    void draw() override;
    // The cells' rectangles from the corner images' sizes.
    virtual void updateFrameAreas();
    // Where each cell's image is drawn.
    virtual void updateFrameCoords();

    // --- Fields; cells column by column, each top to bottom ---
    int32_t cellClips[9] = {};
    CPointInt cellCoords[9] = {};
    bool hasBorders = true;
    bool isFixedFrame = false;
    bool hasAreas = false;
    bool isFillColorDirty = true;
    bool isLayoutDirty = true;
    const CColor* fillColor = nullptr;
    int fillIntensity = 0;
    const void* fillPalette = nullptr;

protected:
    CFrame() = default;
};

} // namespace kor
