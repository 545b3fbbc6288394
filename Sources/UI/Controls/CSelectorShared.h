#pragma once
// kor::CSelectorShared: a selector whose choice is a stored setting, kept through
// the CSharedAttribute named by "shared-attribute" (optional). A user's switch to
// another button stores that button's value (storedValue); a switch by the
// program, to the button already active, or to an index that is no button's (the
// reset of a row that a refill emptied) stores nothing. It has no class tag: the
// oversampling, scale and palette selectors derive from it and say what a button
// stores.
#include "UI/Controls/CSelector.h"

namespace kor {

class CSharedAttribute;

class CSelectorShared : public CSelector {
public:
    ~CSelectorShared() override;

    // The base's switch; a user's change stores the new button's value.
    unsigned long setActiveButton(int index, bool isUser) override;

    // Not owned; null without "shared-attribute".
    CSharedAttribute* sharedAttribute = nullptr;

protected:
    CSelectorShared() = default;

    // Finds the shared attribute named by "shared-attribute" (none without the
    // attribute); the lookup's error is returned as it is, for the caller's line.
    unsigned long findSharedAttribute();
    // The value that button index (a button's index) stores; false when it has none.
    virtual bool storedValue(int index, CString& value) const = 0;
};

} // namespace kor
