// Shared attributes: one attribute tied to an application data item, kept in step
// across every tree of the process.
#include "Support/TemporaryPreferences.h"
#include "Support/ObjectEvents.h"

#include <filesystem>
#include <thread>

#include "Core/Services/CSharedAttribute.h"
#include "Core/Objects/CStdEventBridge.h"

namespace kortest {
namespace {

// The fixture builds two editor trees, editorA and editorB, in SetUp, so a test can write through
// one tree and check the other. prefs gives the paths of the local and global item files that the
// tests look for on disk.
class SharedAttributeTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        editorA = editor();
        editorB = editor();
    }

    // An editor tree: an event-bridge owner "ui" with the two groups of settings.
    CObject* editor() {
        CObject* root = makeRoot();
        // The tests show that the "ui" event-bridge owner is needed for updates to arrive.
        // OutsideAnEventBridgeOwnerNoUpdateArrives builds an attribute under a bare root and its
        // value never changes.
        CObject* ui = make<CStdEventBridge>(root, "ui:ui-event-bridge", "ui");
        make(ui, "core:object", "global-data");
        make(ui, "core:object", "local-data");
        return root;
    }

    CSharedAttribute* shared(CObject* root, const char* group, const char* name,
                             std::initializer_list<std::pair<const char*, const char*>> values) {
        const CMap<CString, CAttribute> map = attrs(values);
        // The attribute is made as a child of "ui.<group>" in the given tree, with the settings
        // from values. In these tests the store follows the is-global setting rather than the
        // group: without is-global the store is LocalData.
        return make<CSharedAttribute>(root->findObjectInternal(CString("ui.") + group),
                                      "core:shared-attribute", name, &map);
    }

    // Reads an attribute as a std::string, so it can be compared with string literals.
    std::string attr(CObject* object, const char* name) { return str(object->getStringAttribute(name)); }

    TemporaryPreferences prefs;
    CObject* editorA = nullptr;
    CObject* editorB = nullptr;
};

TEST_F(SharedAttributeTest, ItemNeverWrittenShowsItsDefault) {
    CSharedAttribute* scale = shared(editorA, "local-data", "ui-scale",
                                     {{"attribute", "scale"}, {"def-value", "1.0"}, {"data-name", ""}});
    EXPECT_EQ(attr(scale, "scale"), "1.0");
    EXPECT_EQ(str(scale->getDataName()), "ui-scale"); // empty data-name: the object's name
    EXPECT_EQ(scale->getStore(), static_cast<CApplicationData*>(LocalData));
    // Making the attribute only reads the item, so no local file appears for "ui-scale" until
    // something is written.
    EXPECT_FALSE(std::filesystem::exists(prefs.localFile("ui-scale")));
}

// A shared attribute that gives only its attribute takes the product store, its
// own name as the item and an empty default, and notes each setting it read
// missing.
TEST_F(SharedAttributeTest, MissingSettingsTakeTheirDefaultsAndAreNoted) {
    // RecordingConsole collects console lines while it lives. The expected lines give the order in
    // which the settings are read: is-global, then data-name, then def-value.
    RecordingConsole log;
    CSharedAttribute* bare = shared(editorA, "local-data", "bare", {{"attribute", "v"}});
    EXPECT_EQ(bare->getStore(), static_cast<CApplicationData*>(LocalData));
    EXPECT_EQ(str(bare->getDataName()), "bare");
    EXPECT_EQ(attr(bare, "v"), "");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"attr not found: is-global (bool) // ui.local-data.bare",
                                        "attr not found: data-name (string) // ui.local-data.bare",
                                        "attr not found: def-value (string) // ui.local-data.bare"}));
}

TEST_F(SharedAttributeTest, SetValueReachesEveryTreeOnceTheUpdatesAreProcessed) {
    CSharedAttribute* a =
        shared(editorA, "global-data", "drag-precision",
               {{"attribute", "drag-precision"}, {"def-value", "0.8"}, {"is-global", "true"}});
    CSharedAttribute* b =
        shared(editorB, "global-data", "drag-precision",
               {{"attribute", "drag-precision"}, {"def-value", "0.8"}, {"is-global", "true"}});
    // A follower of the shared attribute's attribute, as the global settings are.
    CObject* follower = make(editorB->findObjectInternal("ui"), "core:object", "follower");
    // The follower's value is a reference to the shared attribute's path and attribute name. A
    // return of 0 is success, and the reference resolves at once to the default "0.8".
    EXPECT_EQ(follower->setAttribute("value", "{*/ui.global-data.drag-precision drag-precision}", true), 0u);
    EXPECT_EQ(attr(follower, "value"), "0.8");

    EXPECT_EQ(a->setValue("0.25"), 0u);
    // The global item file is written during setValue itself, before any loop run.
    EXPECT_TRUE(std::filesystem::exists(prefs.globalFile("drag-precision")));
    EXPECT_EQ(attr(a, "drag-precision"), "0.8"); // changes only when "update" runs
    // Running the loop delivers the queued update to both shared attributes and, through b, to the
    // follower. GlobalData then holds the same text for code that reads the store directly.
    runLoop();
    EXPECT_EQ(attr(a, "drag-precision"), "0.25");
    EXPECT_EQ(attr(b, "drag-precision"), "0.25");
    EXPECT_EQ(attr(follower, "value"), "0.25");
    // Code outside the editor reads the same item.
    EXPECT_EQ(str(GlobalData->getString("drag-precision", "")), "0.25");
}

// Both attributes are named "mode", but one is global and one local, so they are separate items:
// writing "changed" to the global one leaves the local one at its default "l".
TEST_F(SharedAttributeTest, SameNameInTheTwoStoresIsTwoItems) {
    CSharedAttribute* global = shared(editorA, "global-data", "mode",
                                      {{"attribute", "v"}, {"def-value", "g"}, {"is-global", "true"}});
    CSharedAttribute* local = shared(editorA, "local-data", "mode", {{"attribute", "v"}, {"def-value", "l"}});
    EXPECT_EQ(global->setValue("changed"), 0u);
    runLoop();
    EXPECT_EQ(attr(global, "v"), "changed");
    EXPECT_EQ(attr(local, "v"), "l");
}

TEST_F(SharedAttributeTest, DataNameNamesTheItem) {
    CSharedAttribute* a =
        shared(editorA, "local-data", "x", {{"attribute", "v"}, {"data-name", "ui-color-scheme"}});
    EXPECT_EQ(str(a->getDataName()), "ui-color-scheme");
    EXPECT_EQ(a->setValue("Dark"), 0u);
    EXPECT_TRUE(std::filesystem::exists(prefs.localFile("ui-color-scheme")));
}

TEST_F(SharedAttributeTest, UpdateFromAnotherThreadIsAppliedOnTheLoopThread) {
    CSharedAttribute* a =
        shared(editorA, "local-data", "ui-show-hints", {{"attribute", "show-hints"}, {"def-value", "true"}});
    // The write happens on another thread. join() makes sure it has finished, yet the attribute
    // still shows "true" until the loop thread processes the update.
    std::thread writer([&] { a->setValue("false"); });
    writer.join();
    EXPECT_EQ(attr(a, "show-hints"), "true");
    runLoop();
    EXPECT_EQ(attr(a, "show-hints"), "false");
}

TEST_F(SharedAttributeTest, MissingAttributeNameIsAnErrorAndSubscribesNothing) {
    CObject* group = editorA->findObjectInternal("ui.local-data");
    CSharedAttribute* a = nullptr;
    const CMap<CString, CAttribute> map = attrs({{"def-value", "1"}});
    const auto lines =
        takeChain(group->createChild(a, "core:shared-attribute", "nameless", false, &map, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "No attached attribute name specified.");
    // The object is still made despite the error, but its bridge is never attached to a store
    // item.
    auto* made = dynamic_cast<CSharedAttribute*>(group->findObjectInternal(".nameless"));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->getBridge().isAttached());
}

TEST_F(SharedAttributeTest, UnreadableItemIsLoggedAndGivesTheEmptyText) {
    CByteBuffer garbage = bytesOf("\xff\xff\xff\x7f");
    // The item is stored under the string tag but holds four bytes the store cannot read back as
    // text. Reading it gives "", not the def-value "d", and logs at least one console line.
    LocalData->setData("broken-item", garbage, nullptr, tag("dstr"));
    RecordingConsole console;
    CSharedAttribute* a =
        shared(editorA, "local-data", "broken-item", {{"attribute", "v"}, {"def-value", "d"}});
    EXPECT_EQ(attr(a, "v"), "");
    EXPECT_FALSE(console.lines().empty());
}

TEST_F(SharedAttributeTest, ReleasedSharedAttributeLeavesTheStore) {
    CSharedAttribute* a = shared(editorA, "local-data", "gone", {{"attribute", "v"}});
    CString item("gone");
    // getFilter gives the item's id, so the bridge count can be watched: 1 while the attribute
    // lives, 0 after release.
    const long id = LocalData->getFilter(&item);
    EXPECT_EQ(LocalData->getBridgeCount(id), 1);
    a->release();
    EXPECT_EQ(LocalData->getBridgeCount(id), 0);
    LocalData->setData("gone", stringItem("x"), nullptr, tag("dstr"));
    // A write after release goes through the loop with no bridge left to receive it.
    runLoop();
}

TEST_F(SharedAttributeTest, OutsideAnEventBridgeOwnerNoUpdateArrives) {
    CObject* plugin = makeRoot();
    const CMap<CString, CAttribute> map = attrs({{"attribute", "v"}, {"def-value", "d"}});
    // plugin is a bare root with no event-bridge owner. setValue still writes "new" to LocalData
    // under the object's name, but the attribute keeps "d".
    CSharedAttribute* a = make<CSharedAttribute>(plugin, "core:shared-attribute", "lonely", &map);
    EXPECT_EQ(attr(a, "v"), "d");
    EXPECT_EQ(a->setValue("new"), 0u);
    runLoop();
    EXPECT_EQ(attr(a, "v"), "d");
    EXPECT_EQ(str(LocalData->getString("lonely", "")), "new");
}

} // namespace
} // namespace kortest
