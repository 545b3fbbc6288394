#pragma once
// kor::CValueList, class tag "ui:value-list-manual": a named list of display texts
// that controls offer as choices (selector buttons, popup lists, scale labels,
// group labels) and that text views show as their lines. Each rebuild makes the
// items in one pass: "---" when "add-empty-value" is set, the items of the list's
// own children when "is-add-manual-items" is set (manualCount counts these leading
// items), then the producer's items (updateValues; here the children converted
// from the text mark-up), cut to "max-capacity" producer items, and each item
// split at its last "separator-char" into the title (values) and the whole item
// (rawValues). Only a rebuild whose titles or raw values differ from the published
// ones replaces them and sends "values-changed", so that listeners rebuild their
// views only on a real change.
//
// Audio value lists (CValueListAudio, Binding) derive from it and produce their
// items from engine data; the dynamic value list (Binding) reads rawValues and
// cuts them with findSeparator.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CValueList : public CObject {
public:
    typedef CStructArray<CString, 32> CStringList;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrMaxCapacity(CObject* object);
    static unsigned long _onUpdateValues(CObject* object);

    // Reads "add-empty-value", "is-add-manual-items" and "separator-char".
    unsigned long init() override;
    // The first rebuild, once the children (the manual items) exist.
    unsigned long initChilds() override;

    // --- Virtual operations, in slot order ---
    // "max-capacity" changed: a new value is stored and the list rebuilt.
    virtual unsigned long attrMaxCapacity();
    // "update-values": rebuild now.
    virtual unsigned long onUpdateValues();
    // The producer: appends this list's own items to items, which holds the
    // leading items already.
    virtual unsigned long updateValues(CStringList& items);

    // Rebuilds the list and announces a real change (see above).
    unsigned long doUpdateValues();
    // Sends "values-changed", for users that fill values themselves.
    unsigned long sendValuesChanged();

    // Appends the texts made from the object's children in the text mark-up:
    // "content" children's "value" joined into one item, "ui:textview-br" as
    // "[BR]", each "ui:textview-p" ending the pending item with its "content"
    // attribute and adding its own children's items; other children are skipped
    // with everything below them.
    static void convertObjectToStrings(CObject* object, CStringList& out);
    // The character position of the last occurrence of separator in text, or -1
    // (also for an empty separator). Characters compare by code, whatever the widths.
    static int findSeparator(const CString& text, const CString& separator);

    // Leading items of the last rebuild: the empty value and the manual items.
    int32_t manualCount = 0;
    bool addEmptyValue = false;
    bool addManualItems = false;
    // Producer items kept after the leading items; 0 or less: all.
    int32_t maxCapacity = 0;
    CString separator;
    // The published titles, and the published items before the separator cut
    // (same count and order after a rebuild).
    CStringList values;
    CStringList rawValues;

protected:
    CValueList() = default;
};

} // namespace kor
