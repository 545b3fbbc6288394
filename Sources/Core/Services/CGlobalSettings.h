#pragma once
// kor::CGlobalSettings, class tag "core:global-settings": the editor-wide user
// preferences in the form the views use them. Each attribute is usually bound by
// a scheme reference to a shared attribute of the maker-wide store, so a change of
// the stored preference in any editor reaches the handlers here, which convert the
// value and store it in a field. Views find the object at "ui.global-settings" and
// read the fields directly.
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CGlobalSettings : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);

    virtual unsigned long attrBuiltinRefresh();
    virtual unsigned long attrDragPrecision();
    virtual unsigned long attrMouseWheelPrecision();
    virtual unsigned long attrOversamplingLevel();
    virtual unsigned long attrRadialKnobMode();
    virtual unsigned long attrShiftKeyPrecision();
    virtual unsigned long attrShowKnobLabels();
    virtual unsigned long attrShowVirtualKeyboard();
    virtual unsigned long attrTabletMode();

    static unsigned long _attrBuiltinRefresh(CObject* object);
    static unsigned long _attrDragPrecision(CObject* object);
    static unsigned long _attrMouseWheelPrecision(CObject* object);
    static unsigned long _attrOversamplingLevel(CObject* object);
    static unsigned long _attrRadialKnobMode(CObject* object);
    static unsigned long _attrShiftKeyPrecision(CObject* object);
    static unsigned long _attrShowKnobLabels(CObject* object);
    static unsigned long _attrShowVirtualKeyboard(CObject* object);
    static unsigned long _attrTabletMode(CObject* object);

    // The factors that a precision setting x moves geometrically between their ends.
    static double dragFactor(double x);       // 0.05 at 0, 0.001 at 1
    static double mouseWheelFactor(double x); // 0.2 at 0, 0.005 at 1
    static double shiftKeyFactor(double x);   // 2/3 at 0, 0.1 at 1

    // Read by the views.
    double m_dragFactor = 0.0;
    bool m_builtinRefresh = false;
    bool m_radialKnobMode = false;
    bool m_showKnobLabels = true;
    bool m_showVirtualKeyboard = true;
    bool m_tabletMode = false;
    double m_mouseWheelFactor = 0.0;
    int m_oversamplingLevel = 0;
    double m_shiftKeyFactor = 0.0;

protected:
    CGlobalSettings() = default;
};

} // namespace kor
