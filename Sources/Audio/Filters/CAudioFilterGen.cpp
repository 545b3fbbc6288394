/*
 * Shared helpers for generators: one normalises a biquad into the section form, one parses
 * comma-separated number attributes.
 */
#include "Audio/Filters/CAudioFilterGen.h"

namespace kor {

CAudioFilterStackItem& CAudioFilterGen::appendBiquad(CAudioFilterStack& stack, int32_t type, double b0, double b1,
                                                     double b2, double a0, double a1, double a2) {
    // Example: b = (2, 1, 0.5) and a = (4, -2, 1) give gain 0.5, a = (0.5, 0.25) and b = (0.5,
    // -0.25).
    CAudioFilterStackItem& item = stack.addItem(type, b0 / a0);
    item.a.add(b1 / b0);
    item.a.add(b2 / b0);
    item.b.add(-a1 / a0);
    item.b.add(-a2 / a0);
    return item;
}

void CAudioFilterGen::readNumberList(const CObject& object, const CString& name, double defaultValue,
                                     CArray<double, 32>& list) {
    CStructArray<CString, 32> pieces;
    object.getStringAttribute(name).split(pieces, ',', true);
    // Emptied after the split, so the list ends holding only this attribute's values.
    list.setItemCount(0);
    for (int i = 0; i < pieces.getCount(); ++i)
        list.add(pieces[i].getDouble(defaultValue));
}

} // namespace kor
