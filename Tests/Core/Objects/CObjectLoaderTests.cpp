#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Support/ObjectClasses.h"
#include "Description_ObjectModelEditor_xml.h"
#include "Description_ObjectModelShared_xml.h"

namespace kortest {
namespace {

const char* const kEditor = "ObjectModelEditor.xml";
const char* const kShared = "ObjectModelShared.xml";

std::vector<unsigned char> payloadOf(const char* name) {
    CResourceReader reader;
    EXPECT_EQ(reader.open(name), 0u);
    long long size = 0;
    EXPECT_EQ(reader.getSize(size), 0u);
    const unsigned char* data = reader.getDataPtr();
    EXPECT_NE(data, nullptr);
    return std::vector<unsigned char>(data, data + size);
}

class CObjectLoader : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        static const bool registered = [] {
            CResourceReader::registerResources(embedded::Description_ObjectModelEditor_xml::Table);
            CResourceReader::registerResources(embedded::Description_ObjectModelShared_xml::Table);
            return true;
        }();
        (void)registered;
        // The shared tree, as the application builds it at load.
        ASSERT_EQ(CObject::SharedObject, nullptr);
        CObject* shared = new CObject;
        CObject::SharedObject = shared;
        shared->initRoot();
        ASSERT_EQ(takeChain(shared->loadXMLData(kShared, true)), std::vector<std::string>{});
        handlerCalls().clear();
    }
    void TearDown() override {
        CObject* shared = CObject::SharedObject;
        CObject::SharedObject = nullptr;
        shared->release();
    }

    // An editor tree: a root initialised first, then its description loaded into it.
    CObject* loadEditor(RootScope& root, bool initialise = true) {
        EXPECT_EQ(takeChain(root->loadXMLData(kEditor, initialise)), std::vector<std::string>{});
        return root.root;
    }

    static std::string text(const CObject* object, const char* attribute) {
        const CAttribute* value = object->getAttribute(attribute);
        if (value == nullptr)
            return "<missing>";
        return value->getString() ? str(*value->getString()) : "<not text>";
    }
};

TEST_F(CObjectLoader, SharedDescriptionRegistersItsTemplates) {
    const CObject* shared = CObject::SharedObject;
    EXPECT_EQ(shared->getState(), CObject::StateLoaded);
    const auto& templates = shared->getRuntimeTemplates();
    ASSERT_EQ(templates.getCount(), 2);
    const CObject* plugin = shared->getRuntimeTemplates().findNode(CString("plugin"))->value;
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(str(plugin->getClassTag()), "template");
    EXPECT_EQ(plugin->getState(), CObject::StateLoaded);
    ASSERT_NE(plugin->getTemplateData(), nullptr);
    EXPECT_EQ(str(plugin->getTemplateData()->m_classTag), "core:object");
    EXPECT_EQ(plugin->getTemplateData()->m_inPlace, 1);
    EXPECT_EQ(plugin->getAttributes().getCount(), 2); // "name" and "full-name"
    EXPECT_EQ(plugin->getChildCount(), 0);
    EXPECT_EQ(text(shared->findObjectInternal("project"), "app-version"), "1.2");
}

TEST_F(CObjectLoader, EditorDescriptionBuildsTheTree) {
    RootScope root;
    loadEditor(root);
    EXPECT_EQ(root->getState(), CObject::StateLoaded);
    // Root attributes: "false" is the int 0, "true" stays text, an empty value exists.
    EXPECT_EQ(text(root.root, "title"), "Main");
    EXPECT_EQ(root->getAttribute("off")->getKind(), CAttribute::kInt);
    EXPECT_FALSE(root->getBoolAttribute("off", true));
    EXPECT_EQ(text(root.root, "off"), "0");
    EXPECT_EQ(root->getAttribute("flag")->getKind(), CAttribute::kString);
    EXPECT_TRUE(root->getBoolAttribute("flag", false));
    EXPECT_EQ(text(root.root, "blank"), "");

    const CObject* panel = root->findObjectInternal("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getState(), CObject::StateLoaded);
    EXPECT_EQ(text(panel, "align"), "left"); // "/^center" under a root holding "left"

    const CObject* caption = root->findObjectInternal("panel.caption");
    ASSERT_NE(dynamic_cast<const CTestWidget*>(caption), nullptr);
    EXPECT_EQ(str(caption->getClassTag()), "test:widget");
    EXPECT_EQ(text(caption, "a"), "Panel");
    EXPECT_EQ(text(caption, "b"), "panel.caption");
    const CObject* second = root->findObjectInternal("panel.caption#1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(second, "a"), "none");
    EXPECT_EQ(second->getAttribute("b")->getKind(), CAttribute::kInt); // "/^false" became "false"

    // Each due handler ran once, in registration order, object by object; "false"
    // made no handler due.
    EXPECT_EQ(handlerCalls(),
              (std::vector<std::string>{"panel.caption:a=Panel", "panel.caption:b=panel.caption",
                                        "panel.caption:fail=no", "panel.caption#1:a=none"}));

    const CObject* styled = root->findObjectInternal("panel.styled");
    EXPECT_EQ(text(styled, "title"), "Style: Panel");
    EXPECT_EQ(text(styled, "font"), "Sans");
    EXPECT_EQ(text(styled, "parent-font"), ""); // a path names one object: no search upwards

    EXPECT_NE(root->findObjectInternal("knob#5"), nullptr);
    EXPECT_NE(root->findObjectInternal("knob#6"), nullptr);
    EXPECT_EQ(str(root->findObjectInternal("knob")->getFullName()), "knob");
    EXPECT_EQ(root->getRuntimeTemplates().getCount(), 2);
    EXPECT_TRUE(root->isTemplateAvailable("button"));
    EXPECT_FALSE(root->isTemplateAvailable("inner"));
}

TEST_F(CObjectLoader, LoadingWithoutInitialisationKeepsTheTargetState) {
    RootScope root;
    loadEditor(root, false);
    EXPECT_EQ(root->getState(), CObject::StateNew);
    EXPECT_EQ(root->findObjectInternal("panel")->getState(), CObject::StateLoaded);
    EXPECT_EQ(root->findObjectInternal("panel.caption")->getState(), CObject::StateLoaded);
}

TEST_F(CObjectLoader, SchemeFollowersTakeLaterChangesWhole) {
    RootScope root;
    loadEditor(root);
    CObject* panel = root->findObjectInternal("panel");
    ASSERT_EQ(panel->setAttribute("title", "Settings", false), 0u);
    EXPECT_EQ(text(root->findObjectInternal("panel.styled"), "title"), "Settings");
}

TEST_F(CObjectLoader, TemplatesInstantiateWithAttributesInOrder) {
    RootScope root;
    loadEditor(root);
    handlerCalls().clear();

    CMap<CString, CAttribute> initial;
    initial.insertNode("a")->value.setString("initial-a");
    initial.insertNode("c")->value.setString("initial-c");
    initial.insertNode("b")->value.setString("initial-b");
    CMap<CString, CAttribute> creation;
    creation.insertNode("b")->value.setString("creation-b");

    CTestWidget* button = nullptr;
    const auto lines = takeChain(root->createChild(button, "button", "ok", true, &creation, &initial));
    ASSERT_EQ(lines, std::vector<std::string>{});
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getState(), CObject::StateChildsDone);
    EXPECT_EQ(str(button->getClassTag()), "test:widget");
    EXPECT_EQ(str(button->getFullName()), "ok");
    EXPECT_EQ(text(button, "a"), "from-template");
    EXPECT_EQ(text(button, "b"), "creation-b");
    EXPECT_EQ(text(button, "c"), "initial-c");
    EXPECT_EQ(text(button, "caption"), "Untitled");
    // Handlers ran once each, before the template's children existed.
    EXPECT_EQ(handlerCalls(), (std::vector<std::string>{"ok:a=from-template", "ok:b=creation-b"}));

    ASSERT_EQ(button->getChildCount(), 3);
    EXPECT_EQ(str(button->getChild(0)->getFullName()), "ok.face");
    EXPECT_EQ(text(button->getChild(0), "color"), "red");
    EXPECT_EQ(str(button->getChild(1)->getFullName()), "ok.face#1");
    EXPECT_EQ(button->getChild(0)->getState(), CObject::StateLoaded);
    EXPECT_TRUE(button->isTemplateAvailable("inner"));
    EXPECT_FALSE(root->isTemplateAvailable("inner"));

    // The nested template, found from the object that holds it.
    cptr<CObject*> inner;
    ASSERT_EQ(takeChain(button->createChild(inner, "inner", "in", true, nullptr, nullptr)),
              std::vector<std::string>{});
    EXPECT_EQ(text(inner, "a"), "inner-a");
    EXPECT_NE(inner->findObjectInternal(".dot"), nullptr);
    EXPECT_EQ(str(inner->findObjectInternal(".dot")->getFullName()), "ok.in.dot");

    // A second instance is independent of the first.
    CObject* again = nullptr;
    ASSERT_EQ(root->createChild(again, "button", "ok", true, nullptr, nullptr), 0u);
    EXPECT_EQ(str(again->getFullName()), "ok#1");
    EXPECT_EQ(text(again, "b"), "template-b");
}

TEST_F(CObjectLoader, TemplatesShadowClassesAndSharedTemplates) {
    RootScope root;
    loadEditor(root);
    CObject* made = nullptr;
    ASSERT_EQ(root->createChild(made, "test:other", "o", false, nullptr, nullptr), 0u);
    EXPECT_EQ(dynamic_cast<CTestOther*>(made), nullptr);
    EXPECT_EQ(str(made->getClassTag()), "core:object");
    EXPECT_EQ(text(made, "shadowed"), "yes");
    // Without a visible template the tag is a class tag.
    CObject* elsewhere = nullptr;
    ASSERT_EQ(CObject::SharedObject->createChild(elsewhere, "test:other", "o", false, nullptr, nullptr), 0u);
    EXPECT_NE(dynamic_cast<CTestOther*>(elsewhere), nullptr);

    // The editor's own "button" wins over the shared one; "plugin" comes from the shared tree.
    CObject* button = nullptr;
    ASSERT_EQ(root->createChild(button, "button", "b", true, nullptr, nullptr), 0u);
    EXPECT_EQ(text(button, "from-shared"), "<missing>");
    CObject* plugin = nullptr;
    ASSERT_EQ(root->createChild(plugin, "plugin", "plugin", true, nullptr, nullptr), 0u);
    EXPECT_EQ(text(plugin, "kind"), "instance");
    EXPECT_EQ(text(plugin->findObjectInternal("plugin.engine"), "version"), "v1.2");
    EXPECT_EQ(text(plugin->findObjectInternal("plugin.params"), "a"), "instance");

    // A template lower in the tree wins over one higher up.
    CObject* styled = root->findObjectInternal("panel.styled");
    CObject* lower = nullptr;
    ASSERT_EQ(styled->createChild(lower, "button", "b", true, nullptr, nullptr), 0u);
    EXPECT_EQ(text(lower, "panel-button"), "yes");
    EXPECT_EQ(str(lower->getClassTag()), "core:object");
}

TEST_F(CObjectLoader, CreateChildFailures) {
    RootScope root;
    loadEditor(root);
    const int children = root->getChildCount();

    CObject* result = reinterpret_cast<CObject*>(0x10);
    auto lines = takeChain(root->createChild(result, "nope", "n", true, nullptr, nullptr));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Run-time template 'nope' does not exist.");
    EXPECT_EQ(result, reinterpret_cast<CObject*>(0x10));
    EXPECT_EQ(root->getChildCount(), children);

    // Without the requirement the tag is a class tag (here one no creator knows).
    {
        RecordingConsole log;
        ASSERT_EQ(root->createChild(result, "nope", "n", false, nullptr, nullptr), 0u);
        EXPECT_EQ(str(result->getClassTag()), "nope");
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Creating CObject \"n\" (tag \"nope\")"});
    }

    CTestOther* other = nullptr;
    lines = takeChain(root->createChild(other, "button", "x", true, nullptr, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Object of invalid class created (child tag 'button', child name 'x').");
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(root->getChildCount(), children + 1);
    EXPECT_EQ(root->findObjectInternal("x"), nullptr);

    // A failing handler during initialisation: the child stays, the error comes up.
    CMap<CString, CAttribute> failing;
    failing.insertNode("fail")->value.setString("yes");
    CTestWidget* widget = nullptr;
    lines = takeChain(root->createChild(widget, "test:widget", "w", false, &failing, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Handler failed.");
    EXPECT_NE(widget, nullptr);
    EXPECT_EQ(root->findObjectInternal("w"), widget);
}

TEST_F(CObjectLoader, ReleasingATemplateHolderRemovesTheTemplate) {
    RootScope root;
    loadEditor(root);
    CObject* holder = root->getRuntimeTemplates().findNode(CString("button"))->value;
    holder->release();
    EXPECT_TRUE(root->isTemplateAvailable("test:other"));
    // The shared tree's "button" is visible again.
    CObject* button = nullptr;
    ASSERT_EQ(root->createChild(button, "button", "b", true, nullptr, nullptr), 0u);
    EXPECT_EQ(text(button, "from-shared"), "yes");
    root->getRuntimeTemplates().findNode(CString("test:other"))->value->release();
    EXPECT_FALSE(root->isTemplateAvailable("test:other"));
    EXPECT_EQ(root->getRuntimeTemplates().getCount(), 0);
}

TEST_F(CObjectLoader, AFileDescriptionCopiesItsTemplates) {
    const std::vector<unsigned char> payload = payloadOf(kEditor);
    const std::string path = ::testing::TempDir() + "objcore-editor.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(payload.data(), 1, payload.size(), file), payload.size());
    std::fclose(file);

    RootScope root;
    ASSERT_EQ(takeChain(root->loadXMLData(path.c_str(), true)), std::vector<std::string>{});
    std::remove(path.c_str());
    const CObject* holder = root->getRuntimeTemplates().findNode(CString("button"))->value;
    EXPECT_EQ(holder->getTemplateData()->m_inPlace, 0);
    CObject* button = nullptr;
    ASSERT_EQ(root->createChild(button, "button", "b", true, nullptr, nullptr), 0u);
    EXPECT_EQ(text(button, "a"), "from-template");
    CObject* inner = nullptr;
    ASSERT_EQ(button->createChild(inner, "inner", "i", true, nullptr, nullptr), 0u);
    EXPECT_EQ(text(inner, "a"), "inner-a");
}

TEST_F(CObjectLoader, AMissingResourceFails) {
    RootScope root;
    const auto lines = takeChain(root->loadXMLData("no-such-description.xml", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to open file 'no-such-description.xml' for reading.");
    EXPECT_EQ(root->getChildCount(), 0);
}

// Every strict prefix of a description, read in place or copied, is refused cleanly.
TEST_F(CObjectLoader, EveryCutIsRefused) {
    const std::vector<unsigned char> payload = payloadOf(kEditor);
    for (size_t cut = 0; cut < payload.size(); ++cut) {
        SCOPED_TRACE(cut);
        for (bool inPlace : {true, false}) {
            // Its own copy of exactly the cut length, so the sanitizers catch any overrun.
            std::vector<unsigned char> bytes(payload.begin(), payload.begin() + static_cast<long>(cut));
            RootScope root;
            const auto lines = takeChain(
                root->loadXMLPayload(bytes.data(), static_cast<long long>(bytes.size()), inPlace, true));
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].find("Malformed description: "), 0u) << lines[0];
        }
    }
}

TEST_F(CObjectLoader, OutOfRangeHeaderFieldsAreRefused) {
    const std::vector<unsigned char> payload = payloadOf(kEditor);
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<unsigned char> bytes(payload);
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
        return bytes;
    };
    const std::vector<std::vector<unsigned char>> cases = {
        patched(0, 0x00010001u), // more strings than 16-bit indices reach
        patched(0, 0xFFFFFFFFu), // a count that overflows 4 x C
        patched(4, 0xFFFFFFF0u), // a pool longer than the payload
        patched(4, 0),           // a pool shorter than its table
        patched(8, 0xFFFFFFFFu), // a string offset beyond the pool
        patched(8, 0),           // a string offset inside the table
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        RootScope root;
        const auto lines = takeChain(
            root->loadXMLPayload(cases[i].data(), static_cast<long long>(cases[i].size()), true, true));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].find("Malformed description: "), 0u) << lines[0];
    }
}

// Every 16-bit field after the string pool set to 0xFFFF: a string index outside
// the pool, a count beyond what remains, or (for the kind byte's neighbours) a
// different node layout; each either loads or is refused as a malformed
// description.
TEST_F(CObjectLoader, SixteenBitFieldsOutOfRangeFailCleanly) {
    const std::vector<unsigned char> payload = payloadOf(kEditor);
    const uint32_t poolLength =
        payload[4] | payload[5] << 8 | payload[6] << 16 | static_cast<uint32_t>(payload[7]) << 24;
    int refused = 0, loaded = 0;
    for (size_t offset = 8 + poolLength; offset + 1 < payload.size(); ++offset) {
        SCOPED_TRACE(offset);
        std::vector<unsigned char> bytes(payload);
        bytes[offset] = 0xFF;
        bytes[offset + 1] = 0xFF;
        RootScope root;
        const std::vector<std::string> lines =
            takeChain(root->loadXMLPayload(bytes.data(), static_cast<long long>(bytes.size()), true, true));
        if (lines.empty()) {
            ++loaded;
            continue;
        }
        ++refused;
        EXPECT_EQ(lines[0].find("Malformed description: "), 0u) << lines[0];
    }
    // Both outcomes occur: string indices are refused, some layouts still read.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

TEST_F(CObjectLoader, ATemplateBodyThatIsNotAnElementIsRefusedAtInstantiation) {
    // A hand-made description: pool {"", "template", "t", "core:object"}, a root
    // with one child: the template "t" whose body holds a template record.
    const unsigned char bytes[] = {
        4,   0,   0,   0,   37,  0,   0,   0,                                // C = 4, L = 16 + 21
        16,  0,   0,   0,   17,  0,   0,   0,   26,  0, 0,   0, 28, 0, 0, 0, // offsets
        0,   't', 'e', 'm', 'p', 'l', 'a', 't', 'e', 0, 't', 0,              // "", "template", "t"
        'c', 'o', 'r', 'e', ':', 'o', 'b', 'j', 0,                           // "core:obj" (index 3)
        0,   0,   0,   0,                                                    // root prefix
        0,   0,   0,   1,   0,                                               // root: no attributes, one child
        1,   0,   2,   0,                                                    // child: "template" named "t"
        1,   3,   0,   12,  0,   0,   0,                        // template record, body of 12 bytes
        3,   0,   0,   0,   1,   3,   0,   1,   0,   0, 0,   0, // body: prefix, then a template record
    };
    static_assert(sizeof(bytes) == 8 + 37 + 4 + 5 + 4 + 7 + 12);
    RootScope root;
    ASSERT_EQ(takeChain(root->loadXMLPayload(bytes, sizeof(bytes), false, true)), std::vector<std::string>{});
    ASSERT_TRUE(root->isTemplateAvailable("t"));
    CObject* made = nullptr;
    const auto lines = takeChain(root->createChild(made, "t", "x", true, nullptr, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Malformed description: template body is not an element.");
}

// Reading one node without its children, with initialisation on: the object still
// completes its initialisation, and the read position stays after the attributes.
TEST_F(CObjectLoader, ANodeReadWithoutItsChildrenIsStillInitialised) {
    // An element with the attribute a = 1 and one child that must not be read.
    const unsigned char node[] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 0};
    CObject::CStringMap* pool = new CObject::CStringMap;
    pool->m_count = 3;
    pool->m_strings.add() = CString("");
    pool->m_strings.add() = CString("a");
    pool->m_strings.add() = CString("1");
    RootScope root;
    CObject* child = nullptr;
    ASSERT_EQ(root->addChild(child, "core:object", "c", false), 0u);
    const unsigned char* pos = node;
    const auto lines =
        takeChain(child->loadXMLDataInner(pos, node + sizeof(node), pool, true, true, true, false, true));
    pool->releaseReference();
    ASSERT_EQ(lines, std::vector<std::string>{});
    EXPECT_EQ(child->getState(), CObject::StateLoaded);
    EXPECT_EQ(text(child, "a"), "1");
    EXPECT_EQ(child->getChildCount(), 0);
    EXPECT_EQ(pos, node + 11);
}

} // namespace
} // namespace kortest
