#pragma once
// kor::CColorSwatch, class tag "ui:color-swatch": a small numbered list of palette
// colour names shared by the controls that colour their items by number. When its
// children have been created it files, for each child whose "is-color" is true,
// the child's "color" under its "index" (a later child of the same index wins).
// The swatch holds names only; the controls look them up in their palette.
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CColorSwatch : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);

    unsigned long initChilds() override;

    // The colour name filed under index, or the empty name.
    const CString& getColorName(int index) const;
    const CMap<int, CString>& getColors() const { return colors; }

protected:
    CColorSwatch() = default;

    CMap<int, CString> colors;
};

} // namespace kor
