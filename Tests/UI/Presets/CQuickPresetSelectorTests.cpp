// The quick preset selector on the loopback engine end: its title follows the
// registry's preset name or the forced title, its popup lists the stock presets
// and, after a separator line, the user's (first bank of each stored list), a pick
// sends the whole preset to the engine with the program or group its title
// parameter follows, and both lists reload after any editor's write and stay as
// they were when a stored list cannot be read.
#include "UI/Presets/CQuickPresetSelector.h"

#include <gtest/gtest.h>

#include "Core/Streams/CResourceReader.h"
#include "Description_PresetViews_xml.h"
#include "Support/EditorTree.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Presets/PresetViewFixture.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/ViewFixture.h"
#include "UI/Views/CWindowSharedData.h"

namespace kortest {
namespace {

using kor::CQuickPresetSelector;
using kor::CString;

// The popup's texts in order, as items() returns them, with the separator line written as "---".
typedef std::vector<std::string> Texts;

// A single unnamed stock bank of three presets with no items; the tests expect the popup to show
// only the text after the colon, e.g. "Off".
const std::vector<BankSpec> kStock = {{"", {{"9qkxA:Off", {}}, {"9qkxA:20 Hz", {}}, {"9qkxA:40 Hz", {}}}}};

// Each test gets its own instance, which registers the classes the selector's tree needs, loads
// the default palette and adds the "single" parameter beside the fixture's parameters.
class QuickSelector : public PresetViewFixture {
protected:
    QuickSelector() {
        registerClass<kor::CView>("ui:view");
        registerClass<CQuickPresetSelector>("ui:quick-preset-selector");
        registerClass<kor::CPaletteObject>("palette");
        // The function-local static runs the lambda once per process, so the embedded palette file
        // is registered only once although this constructor runs for every test.
        static const bool registered = [] {
            registerEmbedded("../../../Gfx/Palettes/ViewDefault.pal", paletteBytes(false));
            return true;
        }();
        (void)registered;
        registerClass<kor::CWindowSharedData>("ui:window-shared-data");
        registerClass<kor::CUIParam>("ui:ui-param");
        registerClass<kor::CParamBridgeAudio>("ui:param-bridge");
        registerClass<CAnswerListener>("test:answer-listener");
        // Makes "PresetViews.xml" loadable by name for editorWithView().
        kor::CResourceReader::registerResources(kor::embedded::Description_PresetViews_xml::Table);
        kor::CObject* pal = nullptr;
        // An empty Lines result means the child was created with no error chain.
        EXPECT_EQ(addChild(tree.shared, pal, "core:object", "pal", {}), Lines{});
        kor::CObject* palette = nullptr;
        EXPECT_EQ(addChild(pal, palette, "palette", "Default", {{"file", "../../../Gfx/Palettes/ViewDefault.pal"}}),
                  Lines{});
        // A single-group parameter beside the fixture's eight-group "drymix".
        kor::CObject* modMain = tree.shared->findObjectInternal(CString("audio.modMain"));
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(modMain, made, "audio:param", "single",
                           {{"converter", "text"}, {"data-type", "string"}, {"def-values", "One"},
                            {"is-single-group", "true"}}),
                  Lines{});
        // The collector's "plugin.modMain.single" entry takes the info of the definition just
        // made, so its is-single-group setting reaches the parameter the "single-bridge" binds to.
        tree.collector->getParam(CString("plugin.modMain.single"))
            ->assignParamInfo(dynamic_cast<kor::CAudioParamDef*>(made)->info, nullptr, kor::CAudioParamDist());
    }

    // An editor with a root view and the bridges of the DC filter's preset name,
    // of "drymix", of "single" and of a parameter the engine does not have.
    link::Editor& editorWithView() {
        // Loads the definitions of PresetViews.xml into the editor's root; any error chain fails
        // the test.
        link::Editor& editor = openEditor();
        EXPECT_EQ(takeChain(editor.root->loadXMLData(CString("PresetViews.xml"), true)), Lines{});
        add<kor::CObject>(editor, "ui:window-shared-data", "window-shared-data", {});
        // The root view that selector() creates its selector under, found there as "ui.main".
        add<kor::CObject>(editor, "ui:view", "main", {{"is-root-view", "true"}, {"palette", "Default"}, {"width", "200"}, {"height", "100"}});
        // Each bridge binds one parameter through "ui.interface-client"; "none-bridge" names a
        // parameter the engine lacks, which the forced-title test uses to leave the title
        // parameter inactive.
        for (const auto& [name, param] : {std::pair{"name-bridge", "plugin.modMain.dc.name"},
                                          std::pair{"drymix-bridge", "plugin.modMain.drymix"},
                                          std::pair{"single-bridge", "plugin.modMain.single"},
                                          std::pair{"none-bridge", "plugin.modMain.no-such-param"}})
            add<kor::CObject>(editor, "ui:param-bridge", name, {{"interface-client", "ui.interface-client"}, {"param", param}});
        return editor;
    }
    // The product's selector: the DC filter's registry, the stock and user items
    // of the product's store, the title on the preset name.
    CQuickPresetSelector* selector(link::Editor& editor, AttributeList more = {}, Lines* errors = nullptr,
                                   const char* tag = "test:quick-preset-selector") {
        // Defaults for the product's selector; each key in `more` replaces the matching default,
        // and any other key is appended.
        AttributeList attributes = {{"param-registry", "plugin.param-registry-dc"},
                                    {"store-name", "dcfilter-presets"},
                                    {"store-name-user", "dcfilter-presets-user"},
                                    {"title-bridge", "ui.name-bridge"}};
        // For example, {{"title-bridge", "ui.drymix-bridge"}} overwrites the fourth default and
        // leaves four attributes, while {{"forced-title", "X"}} makes five.
        for (const auto& pair : more) {
            bool replaced = false;
            for (auto& given : attributes)
                if (std::string(given.first) == pair.first) {
                    given.second = pair.second;
                    replaced = true;
                }
            if (!replaced)
                attributes.push_back(pair);
        }
        // The creation map holds every attribute as a string value, as a template's parameters
        // would.
        kor::CMap<CString, kor::CAttribute> map;
        for (const auto& [key, value] : attributes)
            map.insertNode(CString(key))->value.setString(value);
        kor::CObject* main = editor.root->findObjectInternal(CString("ui.main"));
        kor::CObject* made = nullptr;
        // The tag names the template, and the error chain of the creation is collected into
        // `lines`.
        const Lines lines = takeChain(main->createChild(made, CString(tag), CString("selector"), true, &map, nullptr));
        // When the caller passes `errors`, it checks the chain itself; otherwise any error fails
        // the test here.
        if (errors != nullptr)
            *errors = lines;
        else
            EXPECT_EQ(lines, Lines{});
        // Null when creation failed or when the made object is not a quick preset selector.
        return dynamic_cast<CQuickPresetSelector*>(made);
    }
    // List 0 is the popup's only list here, as getSubListId shows in the first test.
    static Texts items(CQuickPresetSelector* s) {
        kor::CStructArray<CString, 32> texts;
        s->generateList(0, texts);
        Texts out;
        for (const CString& text : texts)
            out.push_back(text == kor::CTextWrapper::SeparatorLine ? "---" : str(text));
        return out;
    }
    // Gives one item's attributes as "key=value " pairs in map order, e.g. "selected-index=2
    // selected-list=preset-list "; the call must return 0.
    static std::string attrs(CQuickPresetSelector* s, int item) {
        kor::CMap<CString, CString> map;
        EXPECT_EQ(s->getListItemAttrs(0, item, map), 0u);
        std::string out;
        for (const auto& node : map)
            out += str(node.key) + "=" + str(node.value) + " ";
        return out;
    }
    static std::string title(CQuickPresetSelector* s) { return str(s->getStringAttribute(CString("title"))); }
    // The popup's result for an item, as the popup list hands it over.
    std::vector<int> pick(link::Editor& editor, CQuickPresetSelector* s, int item) {
        // Builds the event's arguments the way the popup does: the item's own attributes as
        // strings, plus "list-id" 0 and "index".
        kor::CMap<CString, CString> itemAttrs;
        s->getListItemAttrs(0, item, itemAttrs);
        kor::CMap<CString, kor::CAttribute> args;
        for (const auto& node : itemAttrs)
            args.insertNode(node.key)->value.setString(node.value);
        args.insertNode(CString("list-id"))->value.setInt(0);
        args.insertNode(CString("index"))->value.setInt(item);
        // Only messages sent after this mark are returned, as their type numbers, so an empty
        // vector means the pick sent nothing.
        const size_t from = editor.connector->sent.size();
        EXPECT_EQ(takeChain(s->runEvent(CString("popup-result"), args)), Lines{});
        return sentTypes(editor, from);
    }
    void setName(const char* text) {
        // Writes the engine-side preset name, and settle() lets the change reach the selector's
        // title.
        param("dc.name")->setStringElement(0, 0, CString(text), nullptr, nullptr, nullptr);
        settle();
    }
};

TEST_F(QuickSelector, StockNamesAloneThenTheUserPresetsAfterASeparator) {
    storeBanks(kor::LocalData, "dcfilter-presets", kStock);
    link::Editor& editor = editorWithView();
    CQuickPresetSelector* s = selector(editor);
    ASSERT_NE(s, nullptr);
    // With no user store yet, there are only the stock names and no separator.
    EXPECT_EQ(items(s), (Texts{"Off", "20 Hz", "40 Hz"}));
    // No item is active, and only the top level (parent -1) opens a list, list 0; item 0 opens
    // none.
    EXPECT_EQ(s->getActiveItem(0), -1);
    EXPECT_EQ(s->getSubListId(-1, 0), 0);
    EXPECT_EQ(s->getSubListId(0, 0), -1);
    // An empty first user bank adds nothing either.
    storeBanks(kor::LocalData, "dcfilter-presets-user", {{"", {}}});
    // A store write reaches the selector only after settle().
    settle();
    EXPECT_EQ(items(s), (Texts{"Off", "20 Hz", "40 Hz"}));
    // Three stored user banks: the first one's presets only.
    storeBanks(kor::LocalData, "dcfilter-presets-user",
               {{"", {{"9qkxA:Mine", {}}, {"9qkxA:Yours", {}}}}, {"b", {{"9qkxA:Not", {}}}}, {"c", {}}});
    settle();
    EXPECT_EQ(items(s), (Texts{"Off", "20 Hz", "40 Hz", "---", "Mine", "Yours"}));
    // Item 3 is the separator, which maps to user index -1; item 5 maps to user index 1 (5 minus
    // three stock items minus the separator); item -1 has no attributes.
    const struct {
        int item;
        const char* attrs;
    } cases[] = {{0, "selected-index=0 selected-list=preset-list "},
                 {2, "selected-index=2 selected-list=preset-list "},
                 {3, "selected-index=-1 selected-list=preset-list-user "},
                 {5, "selected-index=1 selected-list=preset-list-user "},
                 {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(attrs(s, c.item), c.attrs) << c.item;
    kor::CMap<CString, CString> none;
    // A list id other than 0 yields an empty map.
    s->getListItemAttrs(1, 0, none);
    EXPECT_EQ(none.getCount(), 0);
}

TEST_F(QuickSelector, APickSendsThePresetAndTheEngineShowsItsNameInTheTitle) {
    storeBanks(kor::LocalData, "dcfilter-presets", kStock);
    storeBanks(kor::LocalData, "dcfilter-presets-user", {{"", {{"9qkxA:Mine", {}}}}, {"b", {{"9qkxA:Not", {}}}}});
    link::Editor& editor = editorWithView();
    CQuickPresetSelector* s = selector(editor);
    settle();
    // The engine's preset name before any pick.
    EXPECT_EQ(title(s), "Default");
    // Item 1 is the stock "20 Hz"; the pick sends exactly one message, of type 14.
    ASSERT_EQ(pick(editor, s, 1), std::vector<int>{14});
    // The engine's latest result for that message has no error lines.
    EXPECT_EQ(editor.connector->results.back(), Lines{});
    settle();
    EXPECT_EQ(title(s), "20 Hz");
    // Item 4 is user index 0, "Mine": three stock items and the separator come before it.
    ASSERT_EQ(pick(editor, s, 4), std::vector<int>{14});
    settle();
    EXPECT_EQ(title(s), "Mine");
    // The separator line, and indexes past either list, send nothing.
    for (int item : {3, 5, 9})
        EXPECT_EQ(pick(editor, s, item), std::vector<int>{}) << item;
    // The event has a list but no "index", so nothing is sent.
    kor::CMap<CString, kor::CAttribute> noIndex;
    noIndex.insertNode(CString("selected-list"))->value.setString("preset-list");
    const size_t from = editor.connector->sent.size();
    EXPECT_EQ(takeChain(s->runEvent(CString("popup-result"), noIndex)), Lines{});
    EXPECT_EQ(sentTypes(editor, from), std::vector<int>{});
}

TEST_F(QuickSelector, ThePickTargetsTheGroupOfAMultiGroupTitleAndTheProgramOfASingleGroupOne) {
    storeBanks(kor::LocalData, "dcfilter-presets", kStock);
    link::Editor& editor = editorWithView();
    const struct {
        const char* bridge;
        const char* group;
        int target;
    } cases[] = {{"ui.drymix-bridge", "3", 3}, {"ui.single-bridge", "0", -1}, {"ui.name-bridge", "0", 0}};
    for (const auto& c : cases) {
        CQuickPresetSelector* s = selector(editor, {{"title-bridge", c.bridge}});
        settle();
        // The group is set after creation, so the value read at pick time decides the target.
        s->titleParam->group = std::atoi(c.group);
        const size_t from = editor.connector->sent.size();
        ASSERT_EQ(pick(editor, s, 0), std::vector<int>{14}) << c.bridge;
        // Message 14: type, listener id, the target program or group, the preset.
        EXPECT_EQ(link::int32At(editor.connector->sent[from], 4), s->registryListenerId) << c.bridge;
        EXPECT_EQ(link::int32At(editor.connector->sent[from], 8), c.target) << c.bridge;
        // Each case's selector is released before the next one is created under the same name.
        s->release();
    }
}

TEST_F(QuickSelector, TheForcedTitleReplacesTextsMatchingItsFilter) {
    link::Editor& editor = editorWithView();
    const struct {
        const char* forced;
        const char* filter;
        const char* name; // the engine's preset name; null: the title parameter is inactive
        const char* shown;
    } cases[] = {
        {"", "Off*", "Off", "Off"},
        {"DC filter", "Off*", "Off", "DC filter"},
        {"DC filter", "Off*", "Off 12 dB", "DC filter"},
        {"DC filter", "Off*", "20 Hz", "20 Hz"},
        {"DC filter", "?0 Hz", "20 Hz", "DC filter"},
        {"DC filter", "Off*", nullptr, ""},
        {"DC filter", "*", nullptr, "DC filter"},
    };
    for (const auto& c : cases) {
        // Labels a failing case, e.g. "DC filter|Off*|inactive".
        const std::string what = std::string(c.forced) + "|" + c.filter + "|" + (c.name ? c.name : "inactive");
        CQuickPresetSelector* s = selector(editor, {{"forced-title", c.forced},
                                                    {"forced-title-filter", c.filter},
                                                    {"title-bridge", c.name ? "ui.name-bridge" : "ui.none-bridge"}});
        // A null name writes nothing, so the title keeps whatever the unbound "none-bridge" gives.
        if (c.name != nullptr)
            setName(c.name);
        EXPECT_EQ(title(s), c.shown) << what;
        s->release();
    }
    // A change of either attribute applies the rule at once.
    CQuickPresetSelector* s = selector(editor);
    setName("Off");
    EXPECT_EQ(title(s), "Off");
    EXPECT_EQ(takeChain(s->setAttribute(CString("forced-title"), CString("Forced"), true)), Lines{});
    // No filter: only an empty text would match.
    EXPECT_EQ(title(s), "Off");
    // "Of?" matches "Off" exactly, so the forced title replaces it.
    EXPECT_EQ(takeChain(s->setAttribute(CString("forced-title-filter"), CString("Of?"), true)), Lines{});
    EXPECT_EQ(title(s), "Forced");
    // "On*" does not match "Off", so the engine's name is shown again.
    EXPECT_EQ(takeChain(s->setAttribute(CString("forced-title-filter"), CString("On*"), true)), Lines{});
    EXPECT_EQ(title(s), "Off");
}

TEST_F(QuickSelector, WithoutATitleParameterInitFails) {
    link::Editor& editor = editorWithView();
    Lines errors;
    // The untitled template gives the selector no title parameter; the returned pointer is ignored
    // and only the error chain is checked.
    selector(editor, {}, &errors, "test:quick-preset-selector-untitled");
    ASSERT_FALSE(errors.empty());
    // The first error line names the missing parameter.
    EXPECT_EQ(errors.front(), "No 'name' audio parameter.");
}

TEST_F(QuickSelector, WritesReloadBothListsAndUnreadableListsChangeNothing) {
    storeBanks(kor::LocalData, "dcfilter-presets", kStock);
    link::Editor& first = editorWithView();
    // Two editors with their own selectors read the same stores, so one write must reach both.
    link::Editor& second = editorWithView();
    CQuickPresetSelector* a = selector(first);
    CQuickPresetSelector* b = selector(second);
    settle();
    // Counts a's "dynamic-list-updated" events, so the test can check that unreadable writes
    // announce no update.
    CAnswerListener* heard = add<CAnswerListener>(first, "test:answer-listener", "heard", {});
    heard->listenObject(a->getFullName(), CString("dynamic-list-updated"), CString("on-answer"));
    storeBanks(kor::LocalData, "dcfilter-presets-user", {{"", {{"9qkxA:Mine", {}}}}});
    // Before settle() the write has not reached the selector, which still lists only the three
    // stock items.
    EXPECT_EQ(items(a).size(), 3u);
    settle();
    EXPECT_EQ(items(a), (Texts{"Off", "20 Hz", "40 Hz", "---", "Mine"}));
    EXPECT_EQ(items(b), items(a));
    const size_t before = heard->answers.size();
    EXPECT_GE(before, 1u);

    // The valid stored form of the stock list; `whole` copies all of its capacity bytes.
    const kor::CByteBuffer good = bankListBytes(kStock);
    const std::vector<unsigned char> whole(good.getData(), good.getData() + good.getCapacity());
    ByteWriter hugeCount;
    // Keeps everything after the first four bytes and puts 0x7FFFFFFF in their place.
    hugeCount.i32(0x7FFFFFFF).raw(std::vector<unsigned char>(whole.begin() + 4, whole.end()));
    // Three unreadable forms: cut short by two bytes, the huge leading value, and a single byte.
    const std::vector<std::vector<unsigned char>> damaged = {
        std::vector<unsigned char>(whole.begin(), whole.end() - 2), hugeCount.bytes, {7}};
    for (const auto& bytes : damaged) {
        for (const char* item : {"dcfilter-presets", "dcfilter-presets-user"})
            store(kor::LocalData, item, rawBytes(bytes), kor::tag("alst"));
        settle();
        // The lists read before stay as they were in both editors.
        EXPECT_EQ(items(a), (Texts{"Off", "20 Hz", "40 Hz", "---", "Mine"}));
        EXPECT_EQ(items(b), items(a));
    }
    // No damaged write announced an update.
    EXPECT_EQ(heard->answers.size(), before);
    // The picks still send the presets read before.
    EXPECT_EQ(pick(first, a, 4), std::vector<int>{14});
}

TEST_F(QuickSelector, ClosingTheEditorStopsListening) {
    link::Editor& editor = editorWithView();
    CQuickPresetSelector* s = selector(editor);
    // The selector registered a listener with the registry; -1 would mean it has none.
    const int id = s->registryListenerId;
    ASSERT_NE(id, -1);
    const size_t from = editor.connector->sent.size();
    s->release();
    // Releasing sends exactly one message, of type 10, which carries the listener id at byte 4.
    ASSERT_EQ(sentTypes(editor, from), std::vector<int>{10});
    EXPECT_EQ(link::int32At(editor.connector->sent[from], 4), id);
    // Writes after it reach nothing.
    storeBanks(kor::LocalData, "dcfilter-presets", kStock);
    settle();
}

} // namespace
} // namespace kortest
