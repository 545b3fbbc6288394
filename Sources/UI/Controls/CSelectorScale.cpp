// The interface scale selector: percentages, the nearest button, the stored factor.
#include "UI/Controls/CSelectorScale.h"

#include <cmath>

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CSelectorScale")

namespace kor {

namespace {

// No button lies farther from a stored scale than this and still counts.
constexpr double kNoDistance = 999.0;

} // namespace

CObject* CSelectorScale::create(const CObjectHandlers* handlers) {
    auto* selector = new CSelectorScale;
    selector->setHandlers(handlers);
    return selector;
}

void CSelectorScale::registerHandlers(CObjectHandlers& table) {
    CSelectorShared::registerHandlers(table);
    table.regAttr("scale", &_attrScale);
}

unsigned long CSelectorScale::_attrScale(CObject* object) {
    if (unsigned long error = static_cast<CSelectorScale*>(object)->attrScale())
        return thisSource.at(object->getFullName()).passOn(error);
    return 0;
}

CSelectorScale::~CSelectorScale() = default;

unsigned long CSelectorScale::init() {
    if (unsigned long error = CSelectorShared::init())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = findSharedAttribute())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// Strips every '%' from the title and parses the rest, so "125%" gives 125 * 0.01 = 1.25; a
// missing button or a title that does not parse gives 0.
double CSelectorScale::buttonFactor(int index) const {
    CObject* button = getButton(index);
    if (button == nullptr)
        return 0.0;
    const CString title = button->getStringAttribute(CString("title"), CString());
    CString digits;
    for (int i = 0; i < title.length(); ++i)
        if (title.charAt(i) != '%')
            digits.append(title.substr(i, 1));
    return digits.getDouble(0.0) * 0.01;
}

unsigned long CSelectorScale::attrScale() {
    const double scale = getDoubleAttribute(CString("scale"), 0.0);
    // best stays -1 when there are no buttons or none lies within kNoDistance, which clears the
    // active button.
    int best = -1;
    double bestDistance = kNoDistance;
    for (int i = 0; i < getButtonCount(); ++i) {
        if (getButton(i) == nullptr)
            continue;
        const double distance = std::fabs(buttonFactor(i) - scale);
        // Strict less-than keeps the earlier button on a tie; scale 1.1 against 100% and 125%
        // gives distances 0.1 and 0.15 and chooses 100%.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (unsigned long error = setAttribute(CString("active-button"), best, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

bool CSelectorScale::storedValue(int index, CString& value) const {
    // Always yields a value, so "125%" stores "1.2500"; a title that is no number stores the
    // factor 0.
    value = ftos(buttonFactor(index), 4);
    return true;
}

} // namespace kor
