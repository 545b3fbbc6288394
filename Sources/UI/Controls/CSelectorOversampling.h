#pragma once
// kor::CSelectorOversampling, class tag "ui:selector-oversampling": a selector
// whose button index is the automatic oversampling level kept in a stored
// setting. The level arrives through "oversampling-level" (bound to the shared
// attribute's value) and makes the button with that index active; a user's
// choice of another button stores its index in decimal ("0", "1", "2") through
// the shared attribute named by "shared-attribute". A level that names no button
// leaves none active and is not written back; an index that is no button's (the
// reset of a row that a refill emptied) is never stored.
#include "UI/Controls/CSelectorShared.h"

namespace kor {

class CSelectorOversampling : public CSelectorShared {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The selector's handlers, then "oversampling-level".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrOversamplingLevel(CObject* object);

    ~CSelectorOversampling() override;

    // The selector's init, then the shared attribute (optional).
    unsigned long init() override;

    // --- Added operations ---
    // "active-button" set to the level.
    virtual unsigned long attrOversamplingLevel();

protected:
    CSelectorOversampling() = default;

    // What button index stores: its index in decimal.
    bool storedValue(int index, CString& value) const override;
};

} // namespace kor
