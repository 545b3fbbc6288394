// The undo history control over an editor end of the link whose requests are
// recorded: the client's labels and position mirrored into the list and the select
// button, the buttons disabled at the ends, undo, redo and a pop-up choice sent as
// positions without changing anything before the engine's reply, and the messages
// of missing children.
#include "UI/Controls/CHistory.h"

#include <gtest/gtest.h>

#include "Support/LinkFixture.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/ViewFixture.h"

namespace kortest {
namespace {

using kor::CHistory;

// Each test gets a 300 × 100 window and a loopback connector with client id 1. It also gets an
// interface client bound to that connector, which the control under test finds as
// "ui.interface-client".
class HistoryTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        registerClass<CHistory>("ui:history");
        registerClass<kor::CValueList>("ui:value-list-manual");
        registerClass<link::LoopbackClientConnector>("test:interface-client-connector");
        registerClass<kor::CAudioInterfaceClient>("audio:interface-client");
        makeViewWindow(300, 100);
        // The connector is added before the client, because the client names it through its
        // "client-connector" attribute.
        connector = add<link::LoopbackClientConnector>(ui, "interface-client-connector", {},
                                                       "test:interface-client-connector");
        connector->setClientId(1);
        client = add<kor::CAudioInterfaceClient>(ui, "interface-client",
                                                 {{"client-connector", "^interface-client-connector"}},
                                                 "audio:interface-client");
    }
    // The engine's history as the link delivers it.
    void receive(int position, std::vector<const char*> labels) {
        // The message is laid out as type, position, label count, then each label. For example,
        // receive(1, {"start", "a", "b"}) writes the type, 1 and 3, followed by three strings. The
        // connector then handles these bytes as if the link had delivered them.
        ByteWriter w;
        w.i32(kor::kLinkUndoHistory).i32(position).i32(static_cast<int>(labels.size()));
        for (const char* l : labels)
            w.str(l);
        kor::CAudioInterfaceMessage::CByteBuffer buffer;
        buffer.realloc(static_cast<int>(w.bytes.size()));
        std::copy(w.bytes.begin(), w.bytes.end(), buffer.getData());
        connector->processBaseData(buffer);
    }
    // The control, then its children added one by one: each initChilds before the
    // last child names the first one missing; the last one succeeds.
    CHistory* make() {
        kor::CMap<kor::CString, kor::CAttribute> attributes =
            attributeMap({{"interface-client", "ui.interface-client"}});
        kor::CObject* object = nullptr;
        // The control is created with no children, so the chain of its start holds the first
        // "missing" message.
        missing.push_back(takeChain(rootPaint->createChild(object, "ui:history", "history", false, nullptr, &attributes)));
        auto* history = dynamic_cast<CHistory*>(object);
        if (history == nullptr)
            return nullptr;
        // Children are added in the order the control checks for them: redo, select, undo, then
        // the list. That way each initChilds call reports the next one, and the call after the
        // list reports nothing.
        redo = view(history, "button-redo", {});
        missing.push_back(takeChain(history->initChilds()));
        select = view(history, "button-select", {});
        missing.push_back(takeChain(history->initChilds()));
        undo = view(history, "button-undo", {});
        missing.push_back(takeChain(history->initChilds()));
        // The list must be a value list, created from the "ui:value-list-manual" class registered
        // in SetUp.
        list = add<kor::CValueList>(history, "history-list", {}, "ui:value-list-manual");
        missing.push_back(takeChain(history->initChilds()));
        return history;
    }
    // The positions the control asked for, oldest first.
    std::vector<int> requests() const {
        // Only position requests are kept. Their position is the 32-bit integer at byte 4, right
        // after the 4-byte type.
        std::vector<int> out;
        for (const auto& m : connector->sent)
            if (link::typeOf(m) == kor::kLinkSetUndoHistoryPos)
                out.push_back(link::int32At(m, 4));
        return out;
    }
    // A missing attribute reads as -1, so it fails any comparison with 0 or 1.
    static int disabled(kor::CObject* button) { return button->getIntAttribute("is-disabled", -1); }

    std::vector<std::vector<std::string>> missing;
    CPaintView* redo = nullptr;
    CPaintView* select = nullptr;
    CPaintView* undo = nullptr;
    kor::CValueList* list = nullptr;
    link::LoopbackClientConnector* connector = nullptr;
    kor::CAudioInterfaceClient* client = nullptr;
};

// An empty chain gives an empty string, so a comparison with a message fails instead of reading
// past the end.
std::string firstLine(const std::vector<std::string>& chain) {
    return chain.empty() ? std::string() : chain.front();
}

TEST_F(HistoryTest, MissingChildrenFailWithTheirMessagesInOrder) {
    CHistory* history = make();
    ASSERT_NE(history, nullptr);
    // The five chains are the creation followed by four initChilds calls.
    ASSERT_EQ(missing.size(), 5u);
    EXPECT_EQ(firstLine(missing[0]), "Unable to locate 'redo' button.");
    EXPECT_EQ(firstLine(missing[1]), "Unable to locate 'select' button.");
    EXPECT_EQ(firstLine(missing[2]), "Unable to locate 'undo' button.");
    EXPECT_EQ(firstLine(missing[3]), "Unable to locate 'history list' container.");
    EXPECT_EQ(missing[4], std::vector<std::string>{});
}

TEST_F(HistoryTest, AClientThatCannotBeFoundFailsTheStart) {
    // "ui.nowhere" names no object, so creation must return messages.
    kor::CMap<kor::CString, kor::CAttribute> attributes = attributeMap({{"interface-client", "ui.nowhere"}});
    kor::CObject* object = nullptr;
    EXPECT_FALSE(takeChain(rootPaint->createChild(object, "ui:history", "history", false, nullptr, &attributes)).empty());
}

TEST_F(HistoryTest, TheButtonsAreDisabledAtTheEndsOfTheHistory) {
    // This history arrives before the control exists; the undo test below depends on the control
    // showing state received earlier.
    receive(1, {"start", "a", "b"});
    CHistory* history = make();
    ASSERT_NE(history, nullptr);
    struct Case {
        int position;
        std::vector<const char*> labels;
        int undoDisabled, redoDisabled;
    };
    // Undo is enabled only when the position is above 0. Redo is enabled only when the position is
    // below the last index: at 1 of 3 both are enabled, and at 2 of 3 redo is disabled. With no
    // labels, or with position -1, both are disabled.
    const Case cases[] = {
        {0, {}, 1, 1},                      // empty
        {-1, {"start", "a"}, 1, 1},         // no position
        {0, {"start"}, 1, 1},               // only the start entry
        {0, {"start", "a", "b"}, 1, 0},
        {1, {"start", "a", "b"}, 0, 0},
        {2, {"start", "a", "b"}, 0, 1},
    };
    for (const Case& c : cases) {
        receive(c.position, c.labels);
        EXPECT_EQ(disabled(undo), c.undoDisabled) << c.position << " of " << c.labels.size();
        EXPECT_EQ(disabled(redo), c.redoDisabled) << c.position << " of " << c.labels.size();
        // The select button shows the received position as it stands, including -1.
        EXPECT_EQ(select->getIntAttribute("selected-item", -9), c.position);
        ASSERT_EQ(list->values.getCount(), static_cast<int>(c.labels.size()));
        for (size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ(str(list->values[static_cast<int>(i)]), c.labels[i]);
    }
}

TEST_F(HistoryTest, UndoRedoAndThePopupSendPositionsAndChangeNothingBeforeTheReply) {
    receive(2, {"start", "a", "b"});
    CHistory* history = make();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(disabled(redo), 1);
    // From position 2, undo asks for position 1.
    ASSERT_EQ(takeChain(history->runEvent("undo-clicked")), std::vector<std::string>{});
    EXPECT_EQ(requests(), std::vector<int>{1});
    // Nothing changes before the engine's reply.
    EXPECT_EQ(select->getIntAttribute("selected-item", -9), 2);
    EXPECT_EQ(disabled(redo), 1);
    EXPECT_EQ(list->values.getCount(), 3);
    // The reply moves the position to 1, and redo becomes enabled.
    receive(1, {"start", "a", "b"});
    EXPECT_EQ(disabled(redo), 0);
    ASSERT_EQ(takeChain(history->runEvent("redo-clicked")), std::vector<std::string>{});
    EXPECT_EQ(requests(), (std::vector<int>{1, 2}));
    // Choosing row 0 asks for position 0. A result without an "index" also asks for 0, as the
    // expected requests show.
    kor::CMap<kor::CString, kor::CAttribute> row = attributeMap({{"index", "0"}});
    ASSERT_EQ(takeChain(history->onPopupResult(row)), std::vector<std::string>{});
    kor::CMap<kor::CString, kor::CAttribute> none;
    ASSERT_EQ(takeChain(history->onPopupResult(none)), std::vector<std::string>{});
    EXPECT_EQ(requests(), (std::vector<int>{1, 2, 0, 0}));
    // Neither pop-up request was answered, so the control still shows position 1.
    EXPECT_EQ(select->getIntAttribute("selected-item", -9), 1);
}

} // namespace
} // namespace kortest
