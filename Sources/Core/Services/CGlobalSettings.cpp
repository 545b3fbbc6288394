/*
 * Turns the stored preference attributes into the fields that views read. registerHandlers binds
 * each attribute name to a static trampoline. The trampoline calls the matching virtual attr
 * method, which reads the attribute with a fallback and writes one field. The three precision
 * attributes pass through a geometric mapping, and the others are copied as read. The handlers run
 * whenever the attribute changes, so the fields follow every change of the bound preference.
 */
#include "Core/Services/CGlobalSettings.h"

#include <cmath>

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CGlobalSettings")

CObject* CGlobalSettings::create(const CObjectHandlers* handlers) {
    CGlobalSettings* settings = new CGlobalSettings;
    settings->setHandlers(handlers);
    return settings;
}

void CGlobalSettings::registerHandlers(CObjectHandlers& table) {
    // The base registration runs first, so these attributes are added to the common CObject
    // handlers.
    CObject::registerHandlers(table);
    table.regAttr("builtin-refresh", &CGlobalSettings::_attrBuiltinRefresh);
    table.regAttr("drag-precision", &CGlobalSettings::_attrDragPrecision);
    table.regAttr("mouse-wheel-precision", &CGlobalSettings::_attrMouseWheelPrecision);
    table.regAttr("oversampling-level", &CGlobalSettings::_attrOversamplingLevel);
    table.regAttr("radial-knob-mode", &CGlobalSettings::_attrRadialKnobMode);
    table.regAttr("shift-key-precision", &CGlobalSettings::_attrShiftKeyPrecision);
    table.regAttr("show-knob-labels", &CGlobalSettings::_attrShowKnobLabels);
    table.regAttr("show-virtual-keyboard", &CGlobalSettings::_attrShowVirtualKeyboard);
    table.regAttr("tablet-mode", &CGlobalSettings::_attrTabletMode);
}

// The result equals 0.05 * 0.02^x. For x = 0.5 this is 0.05 * 0.1414, about 0.00707, halfway
// between the ends on a log scale.
double CGlobalSettings::dragFactor(double x) {
    return std::exp(std::log(0.05) + x * std::log(0.02));
}

// The result equals 0.2 * 0.025^x. For x = 0.5 this is 0.2 * 0.158, about 0.0316.
double CGlobalSettings::mouseWheelFactor(double x) {
    return std::exp(std::log(0.2) + x * std::log(0.024999999999999998));
}

// The result equals (1 / 1.5) * 0.15^x. For x = 0.5 this is 0.667 * 0.387, about 0.258.
double CGlobalSettings::shiftKeyFactor(double x) {
    return std::exp(-(x * std::log(6.666666666666667) + std::log(1.5)));
}

unsigned long CGlobalSettings::attrBuiltinRefresh() {
    m_builtinRefresh = getBoolAttribute("builtin-refresh", false);
    return 0;
}

unsigned long CGlobalSettings::attrDragPrecision() {
    // A missing attribute reads as 0.0, which gives the coarse end of the range, 0.05. Values
    // outside 0..1 are not clamped and extend the curve past its ends.
    m_dragFactor = dragFactor(getDoubleAttribute("drag-precision", 0.0));
    return 0;
}

unsigned long CGlobalSettings::attrMouseWheelPrecision() {
    m_mouseWheelFactor = mouseWheelFactor(getDoubleAttribute("mouse-wheel-precision", 0.0));
    return 0;
}

unsigned long CGlobalSettings::attrOversamplingLevel() {
    // The level is stored as read, with no range check.
    m_oversamplingLevel = getIntAttribute("oversampling-level", 0);
    return 0;
}

unsigned long CGlobalSettings::attrRadialKnobMode() {
    m_radialKnobMode = getBoolAttribute("radial-knob-mode", false);
    return 0;
}

unsigned long CGlobalSettings::attrShiftKeyPrecision() {
    m_shiftKeyFactor = shiftKeyFactor(getDoubleAttribute("shift-key-precision", 0.0));
    return 0;
}

unsigned long CGlobalSettings::attrShowKnobLabels() {
    // The field starts as true, but once this handler runs, an attribute without a value reads as
    // false.
    m_showKnobLabels = getBoolAttribute("show-knob-labels", false);
    return 0;
}

unsigned long CGlobalSettings::attrShowVirtualKeyboard() {
    m_showVirtualKeyboard = getBoolAttribute("show-virtual-keyboard", false);
    return 0;
}

unsigned long CGlobalSettings::attrTabletMode() {
    m_tabletMode = getBoolAttribute("tablet-mode", false);
    return 0;
}

// The handlers never fail; the trampolines keep the common form all the same.
#define KOR_GLOBAL_SETTINGS_TRAMPOLINE(name)                                                                 \
    unsigned long CGlobalSettings::_##name(CObject* object) {                                                \
        const unsigned long error = static_cast<CGlobalSettings*>(object)->name();                           \
        return error ? thisSource.passOn(error) : 0;                                                         \
    }

// Each line defines a static _attr function. It casts the object to CGlobalSettings and calls the
// virtual handler, so a subclass override is reached, and it tags any error with this source.
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrBuiltinRefresh)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrDragPrecision)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrMouseWheelPrecision)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrOversamplingLevel)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrRadialKnobMode)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrShiftKeyPrecision)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrShowKnobLabels)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrShowVirtualKeyboard)
KOR_GLOBAL_SETTINGS_TRAMPOLINE(attrTabletMode)

#undef KOR_GLOBAL_SETTINGS_TRAMPOLINE

} // namespace kor
