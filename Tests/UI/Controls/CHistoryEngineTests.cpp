// The undo history control over the engine end of the link (loopback): two edits
// made through parameter bridges become two steps of the engine's history, which
// the control shows; undo and redo through its buttons ask the engine to move, and
// once its reply arrives the values are restored and the labels, the position and
// the buttons follow. A pop-up choice of the first row goes back to the start.
#include "UI/Controls/CHistory.h"

#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Description_History_xml.h"
#include "UI/Binding/ControllerFixture.h"
#include "UI/Text/CValueList.h"

namespace kortest {
namespace {

using kor::CHistory;
using kor::CString;

class HistoryOverTheEngine : public ControllerFixture {
protected:
    HistoryOverTheEngine() {
        registerClass<kor::CView>("ui:view");
        registerClass<kor::CViewCommand>("ui:view-command");
        registerClass<CHistory>("ui:history");
        registerClass<kor::CValueList>("ui:value-list-manual");
        static const bool registered = [] {
            kor::CResourceReader::registerResources(kor::embedded::Description_History_xml::Table);
            return true;
        }();
        (void)registered;
        EXPECT_EQ(takeChain(editor->root->loadXMLData(CString("History.xml"), true)), Lines{});
        xoverBridge = activeBridge("xover-bridge", "plugin.modMain.xover-freq");
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootView->createChild(made, "test:history", "history", false, nullptr, nullptr)), Lines{});
        history = dynamic_cast<CHistory*>(made);
        pump();
    }

    // One gesture of a bridge writing one value to element 0 of group 0.
    static void edit(kor::CParamBridgeAudio* bridge, double value) {
        bridge->startParamChange(0, false, -1);
        bridge->setRealValue(0, 0, &value);
        bridge->finishParamChange();
    }
    // A release on one of the control's buttons.
    void release(const char* button) {
        kor::CObject* view = history->findObjectInternal(CString(".") + button);
        ASSERT_NE(view, nullptr) << button;
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode("x")->value.setDouble(5);
        args.insertNode("y")->value.setDouble(5);
        ASSERT_EQ(takeChain(view->runEvent(CString("mouse-release"), args)), Lines{});
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (int i = 0; i < history->historyList->values.getCount(); ++i)
            out.push_back(str(history->historyList->values[i]));
        return out;
    }
    int shownPosition() const { return history->selectButton->getIntAttribute("selected-item", -9); }
    // "undo redo" disabled flags, as 0 or 1.
    std::string disabled() const {
        return std::to_string(history->undoButton->getIntAttribute("is-disabled", -1)) + " " +
               std::to_string(history->redoButton->getIntAttribute("is-disabled", -1));
    }

    kor::CParamBridgeAudio* xoverBridge = nullptr;
    CHistory* history = nullptr;
};

TEST_F(HistoryOverTheEngine, UndoAndRedoThroughTheControlRestoreTheValuesAndMoveThePosition) {
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(labels().size(), 1u) << "the history starts with its first entry";
    EXPECT_EQ(shownPosition(), 0);
    EXPECT_EQ(disabled(), "1 1");
    const std::string start = labels()[0];

    edit(xoverBridge, 150.0);
    edit(mixBridge, 40.0);
    pump();
    EXPECT_EQ(value("xover-freq"), 150.0);
    EXPECT_EQ(value("mix"), 40.0);
    const std::vector<std::string> all{start, "X-over freq change", "Dry mix change (1)"};
    EXPECT_EQ(labels(), all);
    EXPECT_EQ(shownPosition(), 2);
    EXPECT_EQ(disabled(), "0 1");

    // Undo: nothing moves before the engine's reply.
    release("button-undo");
    EXPECT_EQ(shownPosition(), 2);
    EXPECT_EQ(value("mix"), 0.0);
    pump();
    EXPECT_EQ(value("mix"), 0.0);
    EXPECT_EQ(value("xover-freq"), 150.0);
    EXPECT_EQ(labels(), all);
    EXPECT_EQ(shownPosition(), 1);
    EXPECT_EQ(disabled(), "0 0");
    double shown = -1.0;
    mixBridge->getRealValue(0, 0, &shown);
    EXPECT_EQ(shown, 0.0) << "the editor's copy follows";

    release("button-undo");
    pump();
    EXPECT_EQ(value("xover-freq"), 100.0);
    EXPECT_EQ(shownPosition(), 0);
    EXPECT_EQ(disabled(), "1 0");
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 3}));

    release("button-redo");
    pump();
    EXPECT_EQ(value("xover-freq"), 150.0);
    EXPECT_EQ(value("mix"), 0.0);
    EXPECT_EQ(shownPosition(), 1);
    release("button-redo");
    pump();
    EXPECT_EQ(value("mix"), 40.0);
    EXPECT_EQ(shownPosition(), 2);
    EXPECT_EQ(disabled(), "0 1");

    // The pop-up's first row: back to the state before both edits.
    kor::CMap<CString, kor::CAttribute> row;
    row.insertNode("index")->value.setInt(0);
    ASSERT_EQ(takeChain(history->onPopupResult(row)), Lines{});
    pump();
    EXPECT_EQ(value("xover-freq"), 100.0);
    EXPECT_EQ(value("mix"), 0.0);
    EXPECT_EQ(shownPosition(), 0);
    EXPECT_EQ(labels(), all);

    // A new edit from there drops the steps after the position.
    edit(mixBridge, 25.0);
    pump();
    EXPECT_EQ(labels(), (std::vector<std::string>{start, "Dry mix change (1)"}));
    EXPECT_EQ(shownPosition(), 1);
    EXPECT_EQ(disabled(), "0 1");
}

// A position beyond the history, sent unchecked by the control, is refused by
// the engine: its history and the control stay as they were.
TEST_F(HistoryOverTheEngine, APositionBeyondTheHistoryChangesNothing) {
    ASSERT_NE(history, nullptr);
    edit(mixBridge, 40.0);
    pump();
    ASSERT_EQ(shownPosition(), 1);
    for (int position : {5, -3}) {
        kor::CMap<CString, kor::CAttribute> row;
        row.insertNode("index")->value.setInt(position);
        ASSERT_EQ(takeChain(history->onPopupResult(row)), Lines{});
        pump();
        EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2})) << position;
        EXPECT_EQ(value("mix"), 40.0) << position;
        EXPECT_EQ(shownPosition(), 1) << position;
    }
}

} // namespace
} // namespace kortest
