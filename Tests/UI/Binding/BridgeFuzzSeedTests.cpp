// The parameter bridge's seeds of the editor-side link fuzz target
// (Fuzz/link_seeds.py) reach the bridge that target sets up: the editor of client
// 2 with its group-names listener, three parameter listeners and a bridge on
// "drymix", so that fuzzing starts from messages the bridge takes in.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Support/LinkFixture.h"
#include "Support/TempFolder.h"
#include "UI/Binding/CParamBridgeAudio.h"

namespace kortest {
namespace {

using kor::CParamBridgeAudio;
using kor::CString;

class BridgeFuzzSeeds : public link::LinkFixture {};

link::Bytes seed(const char* name) {
    const char* data = std::getenv("KOR_TEST_DATA");
    EXPECT_NE(data, nullptr);
    const std::filesystem::path path =
        std::filesystem::path(data != nullptr ? data : ".") / ".." / ".." / "Fuzz" / "corpus" / "link_editor_messages" /
        name;
    const std::string bytes = readFile(path.string());
    EXPECT_FALSE(bytes.empty()) << path;
    return link::Bytes(bytes.begin(), bytes.end());
}

TEST_F(BridgeFuzzSeeds, SeedsReachTheBridgeOfTheFuzzTarget) {
    registerClass<CParamBridgeAudio>("ui:param-bridge");
    link::Editor editor(engine, 2, true, false);
    link::ParamListenerDouble params;
    for (const char* name : {"plugin.modMain.drymix", "plugin.modMain.bands", "plugin.modMain.dc.freq"})
        editor.client->listenParam(CString(name), &params);
    kor::CObject* made = nullptr;
    ASSERT_EQ(addChild(editor.root->findObjectInternal(CString("ui")), made, "ui:param-bridge", "drymix-bridge",
                       {{"interface-client", "ui.interface-client"}, {"param", "plugin.modMain.drymix"}}),
              Lines{});
    auto* bridge = dynamic_cast<CParamBridgeAudio*>(made);
    ASSERT_NE(bridge, nullptr);
    engine->pump();
    EXPECT_EQ(takeChain(editor.connector->onProcessBaseData()), Lines{});
    ASSERT_EQ(bridge->listenId, 2 * 65536 + 5);
    ASSERT_TRUE(bridge->isActive());

    auto take = [&](const char* name) {
        editor.receive(seed(name));
        EXPECT_EQ(takeChain(editor.connector->onProcessBaseData()), Lines{}) << name;
    };
    // A new description empties the mirror; the changes fill groups 3 and 1.
    take("bridge-description");
    EXPECT_TRUE(bridge->isActive());
    EXPECT_EQ(bridge->mirror.getGroupCount(), 0);
    take("bridge-change");
    double value = -1.0;
    bridge->getRealValue(3, 0, &value);
    EXPECT_EQ(value, 0.25);
    take("bridge-change-past-end");
    EXPECT_EQ(bridge->getElementCount(1), 5);
    bridge->getRealValue(1, 4, &value);
    EXPECT_EQ(value, 0.75);
}

} // namespace
} // namespace kortest
