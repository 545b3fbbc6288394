/*
 * Builds the fixed half-band or all-pass generator. init reads and checks "type" and the "a" and
 * "b" coefficient lists. generate turns them into one stack section, picking the section type from
 * the number of "a" coefficients, with gain 0.5 for type 0 and 1.0 otherwise. For type 0 it also
 * sets the stack's chain delay from getGroupDelay. generate checks the lists again, so an object
 * whose init failed yields an empty stack.
 */
#include "Audio/Filters/CAudioFilterHBFGen.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdio>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Filters/CAudioFilterHBFGen")

const int32_t CAudioFilterHBFGen::FltTypes[kMaxCoefficientPairs] = {13, 14, 15, 16, 17, 18, 19, 20};

CObject* CAudioFilterHBFGen::create(const CObjectHandlers* handlers) {
    CAudioFilterHBFGen* object = new CAudioFilterHBFGen;
    object->setHandlers(handlers);
    return object;
}

unsigned long CAudioFilterHBFGen::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(getFullName()).passOn(error);
    // Cleared first so a failed init leaves no pairs, which generate treats as uninitialised.
    a.setItemCount(0);
    b.setItemCount(0);
    filterType = getIntAttribute(CString("type"), 0);
    // The unsigned cast folds negative types into the same test: -1 becomes a huge value and
    // fails.
    if (static_cast<uint32_t>(filterType) >= kTypeCount)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterHBFGen_init_FilterTypeError Invalid filter type '%1' specified.",
                   getStringAttribute(CString("type")));
    readNumberList(*this, CString("a"), 0.0, a);
    if (a.getCount() == 0)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterHBFGen_init_NoCoeffsA Not enough 'a' coefficients defined.");
    // No section type runs more pairs: a longer list is a broken design, refused
    // here rather than indexing past the table of section types.
    if (a.getCount() > kMaxCoefficientPairs) {
        char count[16];
        char limit[16];
        std::snprintf(count, sizeof count, "%d", a.getCount());
        std::snprintf(limit, sizeof limit, "%d", static_cast<int>(kMaxCoefficientPairs));
        // Emptied so that generate produces nothing for this refused design.
        a.setItemCount(0);
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterHBFGen_init_TooManyCoeffsA %1 'a' coefficients defined; at most %2 "
                   "are allowed.",
                   CString(count), CString(limit));
    }
    readNumberList(*this, CString("b"), 0.0, b);
    // Only type 0 needs "b" and equal lengths; types 1 and 2 accept any "b", including an empty
    // one.
    if (filterType == 0 && b.getCount() == 0)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterHBFGen_init_NoCoeffsB Not enough 'b' coefficients defined.");
    if (filterType == 0 && a.getCount() != b.getCount())
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioFilterHBFGen_init_CoeffsCountError Coefficient count should match in 'a' "
                   "and 'b' coefficient lists.");
    return 0;
}

void CAudioFilterHBFGen::generate(CAudioFilterStack& stack, double, const double*, int) const {
    stack.clear();
    const int pairs = a.getCount();
    if (pairs < 1 || pairs > kMaxCoefficientPairs || static_cast<uint32_t>(filterType) >= kTypeCount)
        return; // not initialised
    // Example: three "a" coefficients pick FltTypes[2], which is 15; type 1 always uses the
    // all-pass chain type.
    const int32_t type = filterType == 1 ? CAudioFilterStackItem::kTypeAllPassChain : FltTypes[pairs - 1];
    CAudioFilterStackItem& item = stack.addItem(type, filterType == 0 ? 0.5 : 1.0);
    for (int i = 0; i < a.getCount(); ++i)
        item.a.add(a[i]);
    for (int i = 0; i < b.getCount(); ++i)
        item.b.add(b[i]);
    // Example: a = (0.5) and b = (0.5) give 0.667 per branch, so the delay is 0.5 * (0.667 + 1 +
    // 0.667) = 1.167, rounded to 1.
    if (filterType == 0)
        stack.chainDelay = static_cast<int32_t>(std::lround(getGroupDelay()));
}

double CAudioFilterHBFGen::getGroupDelay() const {
    double first = 0.0;
    double second = 0.0;
    for (int i = 0; i < a.getCount(); ++i) {
        // The negated test also catches NaN, which fails every comparison; at -1 the denominator
        // below would be zero.
        if (!(a[i] > -1.0))
            return 0.0;
        first += 2.0 * (1.0 - a[i]) / (1.0 + a[i]);
    }
    for (int i = 0; i < b.getCount(); ++i) {
        if (!(b[i] > -1.0))
            return 0.0;
        second += 2.0 * (1.0 - b[i]) / (1.0 + b[i]);
    }
    return 0.5 * (first + 1.0 + second);
}

} // namespace kor
