// The values that the editor's code and the platform agree on: event classes and
// kinds, parameter names with their types, window classes and attributes, and the
// modifier bits.
#include <gtest/gtest.h>

#include <string>

#include "Platform/CarbonEvents.h"
#include "Platform/Cursor.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"

namespace {

// Puts the lowest byte of the code in s[0] and the highest in s[3]. For example, 0x44434241
// becomes "ABCD".
std::string text(UInt32 code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return s;
}

// Each class constant, unpacked by text, must spell its four-character code.
TEST(WindowSystemConstants, EventClassesAndKinds) {
    const struct {
        const char* name;
        UInt32 value;
        const char* code;
    } classes[] = {
        {"kEventClassMouse", kEventClassMouse, "mous"},
        {"kEventClassKeyboard", kEventClassKeyboard, "keyb"},
        {"kEventClassWindow", kEventClassWindow, "wind"},
        {"kEventClassControl", kEventClassControl, "cntl"},
    };
    for (const auto& c : classes)
        EXPECT_EQ(text(c.value), c.code) << c.name;

    // Kind numbers repeat across classes (mouse down, raw key down and window update are all 1),
    // so a kind means something only together with its class.
    const struct {
        const char* name;
        UInt32 value;
        UInt32 expected;
    } kinds[] = {
        {"kEventMouseDown", kEventMouseDown, 1},
        {"kEventMouseUp", kEventMouseUp, 2},
        {"kEventMouseMoved", kEventMouseMoved, 5},
        {"kEventMouseDragged", kEventMouseDragged, 6},
        {"kEventMouseWheelMoved", kEventMouseWheelMoved, 10},
        {"kEventRawKeyDown", kEventRawKeyDown, 1},
        {"kEventRawKeyRepeat", kEventRawKeyRepeat, 2},
        {"kEventRawKeyUp", kEventRawKeyUp, 3},
        {"kEventWindowUpdate", kEventWindowUpdate, 1},
        {"kEventWindowDrawContent", kEventWindowDrawContent, 2},
        {"kEventWindowActivated", kEventWindowActivated, 5},
        {"kEventWindowDeactivated", kEventWindowDeactivated, 6},
        {"kEventWindowShown", kEventWindowShown, 24},
        {"kEventWindowHidden", kEventWindowHidden, 25},
        {"kEventWindowClose", kEventWindowClose, 72},
        {"kEventWindowFocusAcquired", kEventWindowFocusAcquired, 200},
        {"kEventWindowFocusRelinquish", kEventWindowFocusRelinquish, 201},
        {"kEventControlDraw", kEventControlDraw, 4},
        {"kEventControlTrackingAreaEntered", kEventControlTrackingAreaEntered, 23},
        {"kEventControlTrackingAreaExited", kEventControlTrackingAreaExited, 24},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(k.value, k.expected) << k.name;
}

// Several codes are shared. "mbtn" names both a parameter and its type, and "wind" names the
// window parameter, the window type and the content view's signature.
TEST(WindowSystemConstants, ParametersAndTheirTypes) {
    const struct {
        const char* name;
        UInt32 value;
        const char* code;
    } codes[] = {
        {"kEventParamDirectObject", kEventParamDirectObject, "----"},
        {"kEventParamWindowRef", kEventParamWindowRef, "wind"},
        {"kEventParamMouseLocation", kEventParamMouseLocation, "mloc"},
        {"kEventParamWindowMouseLocation", kEventParamWindowMouseLocation, "wmou"},
        {"kEventParamMouseButton", kEventParamMouseButton, "mbtn"},
        {"kEventParamClickCount", kEventParamClickCount, "ccnt"},
        {"kEventParamMouseChord", kEventParamMouseChord, "chor"},
        {"kEventParamMouseDelta", kEventParamMouseDelta, "mdta"},
        {"kEventParamMouseWheelAxis", kEventParamMouseWheelAxis, "mwax"},
        {"kEventParamMouseWheelDelta", kEventParamMouseWheelDelta, "mwdl"},
        {"kEventParamKeyModifiers", kEventParamKeyModifiers, "kmod"},
        {"kEventParamKeyCode", kEventParamKeyCode, "kcod"},
        {"kEventParamKeyMacCharCodes", kEventParamKeyMacCharCodes, "kchr"},
        {"kEventParamKeyUnicodes", kEventParamKeyUnicodes, "kuni"},
        {"kEventParamCGContextRef", kEventParamCGContextRef, "cntx"},
        {"kEventParamHIViewTrackingArea", kEventParamHIViewTrackingArea, "ctra"},
        {"kEventParamPostTarget", kEventParamPostTarget, "ptrg"},
        {"typeUInt32", typeUInt32, "magn"},
        {"typeSInt32", typeSInt32, "long"},
        {"typeHIPoint", typeHIPoint, "hipt"},
        {"typeMouseButton", typeMouseButton, "mbtn"},
        {"typeMouseWheelAxis", typeMouseWheelAxis, "mwax"},
        {"typeUnicodeText", typeUnicodeText, "utxt"},
        {"typeChar", typeChar, "TEXT"},
        {"typeCGContextRef", typeCGContextRef, "cntx"},
        {"typeHIViewTrackingAreaRef", typeHIViewTrackingAreaRef, "ctra"},
        {"typeWindowRef", typeWindowRef, "wind"},
        {"typeControlRef", typeControlRef, "ctrl"},
        {"typeEventTargetRef", typeEventTargetRef, "etrg"},
        {"HIViewWindowContentID signature", kHIViewWindowContentID.signature, "wind"},
    };
    for (const auto& c : codes)
        EXPECT_EQ(text(c.value), c.code) << c.name;
    // The content view ID pairs the "wind" signature with id 1.
    EXPECT_EQ(kHIViewWindowContentID.id, 1);
    // The value sizes the parameters carry.
    EXPECT_EQ(sizeof(HIPoint), 8u);
    EXPECT_EQ(sizeof(EventMouseButton), 2u);
    EXPECT_EQ(sizeof(EventMouseWheelAxis), 2u);
    // Buttons are numbered from 1: primary, secondary, tertiary.
    EXPECT_EQ(kEventMouseButtonPrimary, 1);
    EXPECT_EQ(kEventMouseButtonSecondary, 2);
    EXPECT_EQ(kEventMouseButtonTertiary, 3);
    EXPECT_EQ(kEventMouseWheelAxisY, 1);
}

// Each value is compared as a UInt32 against its number or bit.
TEST(WindowSystemConstants, WindowClassesAttributesAndModifiers) {
    const struct {
        const char* name;
        UInt32 value;
        UInt32 expected;
    } values[] = {
        {"kFloatingWindowClass", kFloatingWindowClass, 5},
        {"kDocumentWindowClass", kDocumentWindowClass, 6},
        {"kUtilityWindowClass", kUtilityWindowClass, 8},
        {"kPlainWindowClass", kPlainWindowClass, 13},
        {"kWindowNoTitleBarAttribute", kWindowNoTitleBarAttribute, 1u << 9},
        {"kWindowCompositingAttribute", kWindowCompositingAttribute, 1u << 19},
        {"kWindowStandardHandlerAttribute", kWindowStandardHandlerAttribute, 1u << 25},
        {"own windows' attributes",
         kWindowStandardHandlerAttribute | kWindowCompositingAttribute | kWindowNoTitleBarAttribute,
         0x2080200},
        {"kWindowStructureRgn", kWindowStructureRgn, 32},
        {"kWindowContentRgn", kWindowContentRgn, 33},
        {"kWindowModalityWindowModal", kWindowModalityWindowModal, 3},
        {"kWindowGroupAttrLayerTogether", kWindowGroupAttrLayerTogether, 4},
        {"kWindowConstrainUseTransitionWindow", kWindowConstrainUseTransitionWindow, 16},
        {"cmdKey", cmdKey, 1u << 8},
        {"shiftKey", shiftKey, 1u << 9},
        {"optionKey", optionKey, 1u << 11},
        {"controlKey", controlKey, 1u << 12},
        {"kThemeArrowCursor", kThemeArrowCursor, 0},
        {"eventNotHandledErr", static_cast<UInt32>(eventNotHandledErr), static_cast<UInt32>(-9874)},
    };
    for (const auto& v : values)
        EXPECT_EQ(v.value, v.expected) << v.name;
    // These are the part codes that FindWindow returns in the placement tests.
    EXPECT_EQ(inContent, 3);
    EXPECT_EQ(inDrag, 4);
    EXPECT_EQ(inDesk, 0);
}

} // namespace
