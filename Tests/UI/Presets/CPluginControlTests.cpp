// The plug-in control on the loopback engine end: reset, copy and A/B become the
// registry's requests and change the engine's values as a user expects; the stored
// default preset is sent when the control starts listening and again, once per
// write, by every open editor; an unreadable stored default keeps the one sent
// before; without "param-registry" nothing reaches the engine.
#include "UI/Presets/CPluginControl.h"

#include <gtest/gtest.h>

#include "Support/ParamTestSupport.h"
#include "UI/Presets/PresetViewFixture.h"

namespace kortest {
namespace {

using kor::CPluginControl;
using kor::CString;

class PluginControl : public PresetViewFixture {
protected:
    CPluginControl* control(link::Editor& editor, const char* registryName = "plugin.param-registry") {
        AttributeList attributes = {{"interface-client", "ui.interface-client"}};
        if (registryName != nullptr)
            attributes.push_back({"param-registry", registryName});
        return add<CPluginControl>(editor, "ui:plugin-control", "plugin-control", attributes);
    }
    void setDrymix(double value) {
        param("drymix")->setElements(realChange(*param("drymix"), 0, 0, {value}), nullptr, kor::CAudioParamDist());
    }
    // The engine's state with drymix (group 0) at value, as a stored preset's bytes.
    kor::CByteBuffer stateWithDrymix(double value) {
        const double before = this->value("drymix");
        setDrymix(value);
        kor::CAudioPreset preset;
        registry->acquirePresetData(preset, true, false, -1);
        setDrymix(before);
        return presetBytes(preset);
    }
    void storeDefault(const kor::CByteBuffer& bytes) {
        store(kor::LocalData, "default-preset", bytes, kor::tag("aprs"));
    }
    std::vector<std::string> history() {
        kor::CStructArray<CString, 32> labels;
        int position = 0;
        base->getUndoHistory(labels, position);
        std::vector<std::string> out;
        for (const CString& label : labels)
            out.push_back(str(label));
        return out;
    }
    void run(CPluginControl* target, const char* event) {
        EXPECT_EQ(takeChain(target->runEvent(CString(event))), Lines{}) << event;
    }
};

TEST_F(PluginControl, EachCommandSendsItsRequestWithTheListenerId) {
    link::Editor& editor = openEditor();
    CPluginControl* made = control(editor);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->registryListenerId, -1);
    const struct {
        const char* event;
        int type;
    } cases[] = {{"on-reset", 18}, {"on-copy", 20}, {"on-ab", 19}};
    for (const auto& c : cases) {
        const size_t from = editor.connector->sent.size();
        run(made, c.event);
        ASSERT_EQ(sentTypes(editor, from), std::vector<int>{c.type}) << c.event;
        EXPECT_EQ(link::int32At(editor.connector->sent[from], 4), made->registryListenerId) << c.event;
        // The engine found the registry under that id.
        EXPECT_EQ(editor.connector->results.back(), Lines{}) << c.event;
    }
}

TEST_F(PluginControl, ResetIsOneMasterResetStepToTheStoredDefault) {
    storeDefault(stateWithDrymix(42.0));
    setDrymix(7.0);
    link::Editor& editor = openEditor();
    const size_t from = editor.connector->sent.size();
    CPluginControl* made = control(editor);
    // Listening first, then the stored default; the engine's values stay.
    EXPECT_EQ(sentTypes(editor, from), (std::vector<int>{9, 17}));
    EXPECT_EQ(value("drymix"), 7.0);
    const std::vector<std::string> before = history();
    run(made, "on-reset");
    EXPECT_EQ(value("drymix"), 42.0);
    std::vector<std::string> expected = before;
    expected.push_back("Master reset");
    EXPECT_EQ(history(), expected);
}

TEST_F(PluginControl, CopyThenABSwapsTheCurrentAndTheCopiedState) {
    link::Editor& editor = openEditor();
    CPluginControl* made = control(editor);
    setDrymix(10.0);
    run(made, "on-copy");
    setDrymix(20.0);
    run(made, "on-ab");
    EXPECT_EQ(value("drymix"), 10.0);
    run(made, "on-ab");
    EXPECT_EQ(value("drymix"), 20.0);
}

TEST_F(PluginControl, WithoutAStoredDefaultResetStillSendsAndNoDefaultIsEverSent) {
    link::Editor& editor = openEditor();
    CPluginControl* made = control(editor);
    run(made, "default-preset-update");
    run(made, "on-reset");
    EXPECT_FALSE(made->defaultPresetLoaded);
    EXPECT_TRUE(sentOfType(editor, 17).empty());
    EXPECT_EQ(sentOfType(editor, 18).size(), 1u);
}

TEST_F(PluginControl, AWriteOfTheDefaultReachesEveryOpenEditorOnce) {
    link::Editor& first = openEditor();
    link::Editor& second = openEditor();
    control(first);
    control(second);
    settle();
    EXPECT_TRUE(sentOfType(first, 17).empty());
    storeDefault(stateWithDrymix(33.0));
    // The store only posts: nothing is sent before the editors' thread runs.
    EXPECT_TRUE(sentOfType(first, 17).empty());
    settle();
    EXPECT_EQ(sentOfType(first, 17).size(), 1u);
    EXPECT_EQ(sentOfType(second, 17).size(), 1u);
    // The engine took it as its default: a reset from either editor goes there.
    setDrymix(1.0);
    kor::CPluginControl* made = dynamic_cast<CPluginControl*>(second.root->findObjectInternal(CString("ui.plugin-control")));
    ASSERT_NE(made, nullptr);
    run(made, "on-reset");
    EXPECT_EQ(value("drymix"), 33.0);

    // A closed editor hears no more writes; the open one hears each.
    closeEditor(second);
    storeDefault(stateWithDrymix(34.0));
    storeDefault(stateWithDrymix(35.0));
    settle();
    EXPECT_EQ(sentOfType(first, 17).size(), 3u);
}

TEST_F(PluginControl, AnUnreadableStoredDefaultKeepsTheOneReadBefore) {
    const kor::CByteBuffer good = stateWithDrymix(42.0);
    const std::vector<unsigned char> whole(good.getData(), good.getData() + good.getCapacity());
    // A record cut short; one whose item count (after the name) claims far more
    // items than it holds; bytes that are no record at all.
    const std::vector<unsigned char> cut(whole.begin(), whole.end() - 3);
    std::vector<unsigned char> oversized = whole;
    const size_t countAt = 4 + static_cast<size_t>(link::int32At(whole, 0));
    for (size_t i = 0; i < 4; ++i)
        oversized[countAt + i] = i < 3 ? 0xFF : 0x7F;
    const std::vector<std::vector<unsigned char>> damaged = {cut, oversized, {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}};

    // Without an earlier default, a damaged one sends nothing.
    {
        storeDefault(rawBytes(damaged[0]));
        link::Editor& editor = openEditor();
        CPluginControl* made = control(editor);
        run(made, "default-preset-update");
        EXPECT_FALSE(made->defaultPresetLoaded);
        EXPECT_TRUE(sentOfType(editor, 17).empty());
        closeEditor(editor);
    }
    storeDefault(good);
    link::Editor& editor = openEditor();
    CPluginControl* made = control(editor);
    ASSERT_EQ(sentOfType(editor, 17).size(), 1u);
    const link::Bytes sentFirst = sentOfType(editor, 17)[0];
    for (const auto& bytes : damaged) {
        storeDefault(rawBytes(bytes));
        settle();
        const std::vector<link::Bytes> sent = sentOfType(editor, 17);
        // Sent again, and the same preset as before.
        EXPECT_EQ(sent.back(), sentFirst);
    }
    EXPECT_EQ(sentOfType(editor, 17).size(), 1u + damaged.size());
    setDrymix(3.0);
    run(made, "on-reset");
    EXPECT_EQ(value("drymix"), 42.0);
}

TEST_F(PluginControl, WithoutARegistryNothingIsSentButTheDefaultIsRead) {
    storeDefault(stateWithDrymix(42.0));
    link::Editor& editor = openEditor();
    const size_t from = editor.connector->sent.size();
    CPluginControl* made = control(editor, nullptr);
    EXPECT_EQ(made->registryListenerId, -1);
    EXPECT_TRUE(made->defaultPresetLoaded);
    for (const char* event : {"on-reset", "on-copy", "on-ab", "default-preset-update"})
        run(made, event);
    storeDefault(stateWithDrymix(43.0));
    settle();
    EXPECT_EQ(sentTypes(editor, from), std::vector<int>{});
    editor.root->findObjectInternal(CString("ui.plugin-control"))->release();
    EXPECT_EQ(sentTypes(editor, from), std::vector<int>{});
}

TEST_F(PluginControl, ClosingTheEditorStopsListening) {
    link::Editor& editor = openEditor();
    CPluginControl* made = control(editor);
    const int id = made->registryListenerId;
    const size_t from = editor.connector->sent.size();
    kor::CAudioInterfaceClient* client = editor.client;
    editor.root->findObjectInternal(CString("ui.plugin-control"))->release();
    ASSERT_EQ(sentTypes(editor, from), std::vector<int>{10});
    EXPECT_EQ(link::int32At(editor.connector->sent[from], 4), id);
    EXPECT_EQ(client->getRegistryListeners().findNode(id), nullptr);
}

TEST_F(PluginControl, AMissingInterfaceClientFailsInit) {
    link::Editor& editor = openEditor();
    Lines errors;
    add<CPluginControl>(editor, "ui:plugin-control", "plugin-control", {{"param-registry", "plugin.param-registry"}},
                        &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("interface-client"), std::string::npos) << errors.front();
}

} // namespace
} // namespace kortest
