// The read-out in an editor window on the loopback link: its own ui-param, the
// parameter's text and "default-value", a typed value written as one change, the
// optional controller, and the knob's read-out over the engine end.
#include "UI/Controls/KnobFixture.h"

namespace kortest {
namespace {

using kor::CReadOut;
using kor::CString;

class ReadOut : public KnobFixture {};

// Neither bridge nor shared attribute: a plain text view without children whose
// edits become its title.
TEST_F(ReadOut, WithoutABindingItIsAPlainTextView) {
    CReadOut* readOut = makeReadOut("plain", {{"bridge", ""}});
    ASSERT_NE(readOut, nullptr);
    EXPECT_EQ(readOut->uiParam, nullptr);
    EXPECT_EQ(readOut->controller, nullptr);
    EXPECT_EQ(readOut->findObjectInternal(CString(".ui-param")), nullptr);
    EXPECT_EQ(readOut->element, -1);
    EXPECT_EQ(takeChain(readOut->setAttribute(CString("title"), CString("abc"), true)), Lines{});
    EXPECT_EQ(title(readOut), "abc");
    EXPECT_EQ(takeChain(commit(readOut, "  typed ")), Lines{});
    EXPECT_EQ(title(readOut), "typed");
}

// On a bridge: the parameter's text; typing "120" sets 120 Hz in one step and
// one host gesture; the title shows the parameter's text again at once and the
// engine's text after its reply.
TEST_F(ReadOut, ATypedValueIsOneStep) {
    CReadOut* readOut = makeReadOut("xover");
    ASSERT_NE(readOut->uiParam, nullptr);
    EXPECT_EQ(readOut->uiParam->bridge, xoverBridge);
    EXPECT_EQ(readOut->element, 0);
    EXPECT_FALSE(readOut->getIsDisabled());
    CString text;
    xoverBridge->getStringValue(0, 0, 0, text);
    const std::string before = str(text);
    EXPECT_EQ(title(readOut), before);

    const size_t from = mark();
    EXPECT_EQ(takeChain(commit(readOut, " 120 ")), Lines{});
    EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2}));
    pump();
    EXPECT_NEAR(readOut->uiParam->getRealValue(0), 120.0, 1e-9);
    EXPECT_NEAR(value("xover-freq"), 120.0, 1e-9);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.xover-freq 0 0",
                                                       "end plugin.modMain.xover-freq 0 0"}));
    xoverBridge->getStringValue(0, 0, 0, text);
    EXPECT_NE(str(text), before);
    EXPECT_EQ(title(readOut), str(text));
}

// An edit equal to the present text (trimmed) opens nothing; an empty edit
// writes "default-value" "?", which the converter rejects: nothing changes and
// the parameter's text shows again.
TEST_F(ReadOut, EqualAndRejectedEditsChangeNothing) {
    CReadOut* readOut = makeReadOut("xover");
    const std::string shown = title(readOut);
    size_t from = mark();
    EXPECT_EQ(takeChain(commit(readOut, (" " + shown + "  ").c_str())), Lines{});
    pump();
    EXPECT_EQ(types(from), std::vector<int>{});
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 1}));

    from = mark();
    EXPECT_EQ(takeChain(commit(readOut, "   ")), Lines{});
    pump();
    EXPECT_EQ(title(readOut), shown);
    EXPECT_NEAR(value("xover-freq"), 100.0, 1e-9);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 1}));
    EXPECT_EQ(core.gestures, std::vector<std::string>{});
}

// An inactive parameter (a bridge without a parameter) shows "?" and
// disables the read-out; "element" -1 disables it too.
TEST_F(ReadOut, InactiveParameterShowsTheDefaultValue) {
    bridge("idle-bridge", "");
    CReadOut* missing = makeReadOut("missing", {{"bridge", "ui.idle-bridge"}});
    EXPECT_EQ(title(missing), "?");
    EXPECT_TRUE(missing->getIsDisabled());
    CReadOut* readOut = makeReadOut("xover");
    EXPECT_EQ(takeChain(readOut->setAttribute(CString("element"), CString("-1"), true)), Lines{});
    EXPECT_TRUE(readOut->getIsDisabled());
    EXPECT_EQ(title(readOut), "?");
    EXPECT_EQ(takeChain(readOut->setAttribute(CString("element"), CString("0"), true)), Lines{});
    EXPECT_FALSE(readOut->getIsDisabled());
    EXPECT_NE(title(readOut), "?");
}

// A shared attribute: the text it holds, and a typed text as its new value.
TEST_F(ReadOut, SharedAttribute) {
    kor::CSharedAttribute* shared = sharedAttribute("readout-text", "hello");
    CReadOut* readOut = makeReadOut("shared", {{"bridge", ""},
                                               {"shared-attribute", str(shared->getFullName())},
                                               {"shared-attribute-name", "readout-text"}});
    ASSERT_NE(readOut->uiParam, nullptr);
    EXPECT_EQ(readOut->uiParam->sharedAttribute, shared);
    EXPECT_EQ(title(readOut), "hello");
    EXPECT_EQ(takeChain(commit(readOut, " world ")), Lines{});
    runLoop();
    EXPECT_EQ(sharedValue(shared), "world");
    EXPECT_EQ(title(readOut), "world");
}

// With a controller: a drag over the text changes the value as a knob does and
// a cancel ends the gesture; the read-out follows "ui-param", not the count
// ui-param made after it.
TEST_F(ReadOut, ControllerDragAndCountParam) {
    CReadOut* readOut = makeReadOut("dragged", {{"bridge", "ui.mix-bridge"},
                                                {"needs-ui-param-controller", "true"},
                                                {"ui-param-count-bridge", "ui.xover-bridge"}});
    ASSERT_NE(readOut->controller, nullptr);
    ASSERT_NE(readOut->findObjectInternal(CString(".ui-param-count")), nullptr);
    EXPECT_EQ(readOut->uiParam->getFullName(), readOut->getFullName() + CString(".ui-param"));
    EXPECT_EQ(readOut->uiParam->bridge, mixBridge);
    mouseTo(110, 300);
    const size_t from = mark();
    EXPECT_EQ(takeChain(send(readOut, "mouse-press", {{"x", "5"}, {"y", "5"}})), Lines{});
    mouseBy(-30);
    EXPECT_EQ(takeChain(send(readOut, "mouse-move", {{"x", "5"}, {"y", "5"}})), Lines{});
    EXPECT_EQ(takeChain(readOut->runEvent(CString("mouse-cancel"))), Lines{});
    EXPECT_FALSE(readOut->controller->gestureActive);
    pump();
    EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2}));
    EXPECT_NEAR(engineMix(), 30 * settings->m_dragFactor, 1e-12);
    CString text;
    mixBridge->getStringValue(0, 0, 0, text);
    EXPECT_EQ(title(readOut), str(text));
}

// The knob's read-out below it: a knob drag on the cross-over frequency makes one
// history entry and one host gesture, and the read-out shows the engine's text.
TEST_F(ReadOut, KnobDragShowsInTheReadOut) {
    kor::CKnob* knob = makeKnob("knob", 100, 40, {{"bridge", "ui.xover-bridge"}, {"update-fps", "10"}});
    auto* readOut = dynamic_cast<CReadOut*>(knob->findObjectInternal(CString(".readout")));
    ASSERT_NE(readOut, nullptr);
    const std::string before = title(readOut);
    mouseTo(110, 300);
    const size_t gestures = core.gestures.size();
    press(knob, 35, 33);
    for (int i = 0; i < 10; ++i) {
        drag(knob, -10, 'L');
        GetMainEventLoop()->advance(0.01);
    }
    release(knob);
    pump();
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    EXPECT_EQ(std::vector<std::string>(core.gestures.begin() + gestures, core.gestures.end()),
              (std::vector<std::string>{"begin plugin.modMain.xover-freq 0 0", "end plugin.modMain.xover-freq 0 0"}));
    CString text;
    xoverBridge->getStringValue(0, 0, 0, text);
    EXPECT_NE(str(text), before);
    EXPECT_EQ(title(readOut), str(text));
}

} // namespace
} // namespace kortest
