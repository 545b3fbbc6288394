#pragma once
// kor::CTextOwnerView: what the text engine asks of the view that owns it. The
// engine draws nothing; whenever something it shows changes (cursor, selection,
// paragraphs) it has the view place its clip regions again and mark the old and
// the new rectangles for redraw. The text view implements it; without an owner
// the engine marks nothing.
#include "Core/Text/CRectangle.h"

namespace kor {

class CTextOwnerView {
public:
    // Places the view's clip regions on the cursor, the selection and the hovered
    // and selected paragraphs again, from the editor's fields.
    virtual void updateClipRegions() = 0;
    // Marks a rectangle of the view (view coordinates, the space of the text's
    // line layout) for redraw.
    virtual void redrawArea(const CRectangle& area) = 0;
    // Asks for the whole view to be redrawn (the whole text may have changed).
    virtual void redrawView() = 0;

protected:
    ~CTextOwnerView() = default;
};

} // namespace kor
