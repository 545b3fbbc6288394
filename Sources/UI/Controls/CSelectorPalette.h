#pragma once
// kor::CSelectorPalette, class tag "ui:selector-palette": one button per colour
// palette of the shared object "shared::pal", in its order, each coloured
// "PalIcon" + the palette's name. The stored palette name arrives through
// "palette-name" (bound to the shared attribute's value) and makes the first
// button of that exact name active (none for a name it does not know, which is
// not written back); a user's choice stores its palette's name through the shared
// attribute named by "shared-attribute", and every window whose palette follows
// that value is recoloured. The row has one button per palette even when a title
// list is given.
#include "Core/Foundation/CArray.h"
#include "Core/Text/CString.h"
#include "UI/Controls/CSelectorShared.h"

namespace kor {

class CSelectorPalette : public CSelectorShared {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The selector's handlers, then "palette-name".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrPaletteName(CObject* object);

    ~CSelectorPalette() override;

    // The palette names, the selector's init with one button per name, the
    // buttons' colours, the shared attribute (optional).
    unsigned long init() override;

    // --- Added operations ---
    // "active-button" set to the index of the stored name, -1 when unknown.
    virtual unsigned long attrPaletteName();

    // --- Fields ---
    // The names of the children of "shared::pal", in order; name i is button i's.
    CStructArray<CString, 32> names;

protected:
    CSelectorPalette() = default;

    // What button index stores: its palette's name; none past the names.
    bool storedValue(int index, CString& value) const override;
};

} // namespace kor
