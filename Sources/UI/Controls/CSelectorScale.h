#pragma once
// kor::CSelectorScale, class tag "ui:selector-scale": buttons titled with
// percentages ("80%", "100%", "125%") that choose the user-interface scale kept
// in a stored setting. The stored factor arrives through "scale" (bound to the
// shared attribute's value) and makes the button whose percentage lies nearest
// active (the earlier one on a tie; none when none lies within 999); a user's
// choice stores its button's percentage / 100 with four decimals ("1.2500")
// through the shared attribute named by "shared-attribute". The running editor
// keeps its scale: the stored one is read when the component is next loaded.
#include "UI/Controls/CSelectorShared.h"

namespace kor {

class CSelectorScale : public CSelectorShared {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The selector's handlers, then "scale".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrScale(CObject* object);

    ~CSelectorScale() override;

    // The selector's init, then the shared attribute (optional).
    unsigned long init() override;

    // --- Added operations ---
    // "active-button" set to the button nearest to "scale".
    virtual unsigned long attrScale();

    // The factor of button index: its title without "%" read as a number, times
    // 0.01 (0 when it is no number).
    double buttonFactor(int index) const;

protected:
    CSelectorScale() = default;

    // What button index stores: its factor with four decimals.
    bool storedValue(int index, CString& value) const override;
};

} // namespace kor
