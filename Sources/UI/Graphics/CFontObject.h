#pragma once
// kor::CFontObject, class tag "font": up to five fonts as the styles of one
// typeface, each loaded from the "file" of a child whose "is-font-style" is true
// and whose name is the style's: "bold", "bold-italic", "italic", "regular",
// "superscript" (style indices 0 to 4). Text views name it by path in "font-name".
#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "UI/Graphics/CFont.h"

namespace kor {

class CFontObject : public CObject {
public:
    static constexpr int kStyleCount = 5;
    enum Style { StyleBold = 0, StyleBoldItalic = 1, StyleItalic = 2, StyleRegular = 3, StyleSuperscript = 4 };

    static CObject* create(const CObjectHandlers* handlers);

    // Builds the styles from the children, in child order (a later child of one
    // style replaces the earlier one's font). Each font is loaded completely before
    // it takes its slot: a failed load keeps the slot's font and ends the build
    // with the error, as does a style name that is not one of the five.
    unsigned long initChilds() override;

    // The font of a style, or null when the style was not given.
    CFont* getStyle(int style) const {
        return style >= 0 && style < styles.getCount() ? styles[style] : nullptr;
    }

    ~CFontObject() override;

protected:
    CFontObject() = default;

    CArray<CFont*, 8 * static_cast<int>(sizeof(void*))> styles;
};

} // namespace kor
