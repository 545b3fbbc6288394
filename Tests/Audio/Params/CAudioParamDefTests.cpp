// Definitions read from descriptions: "audio:param" (layout, flags, names,
// converters, defaults), "audio:param-alloc", "audio:param-remap" and the scope
// definition, with their messages and missing-attribute log lines.
#include "Support/ParamTestSupport.h"

#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Params/CAudioParamScopeDef.h"
#include "Support/RecordingConsole.h"

using namespace kor;
using namespace kortest;

namespace {

// A counter gives each definition a unique name (def1, def2, ...), so many definitions can sit
// side by side in one tree within one test.
class ParamDefinitions : public ::testing::Test {
protected:
    // Each definition gets a name of its own; path() is the last one's path.
    Lines make(CObject*& object, const char* tag, const AttributeList& attributes) {
        // The name is replaced on every call, so path() must be read before the next make.
        name = "def" + std::to_string(++made_);
        return addChild(tree.definitions, object, tag, name.c_str(), attributes);
    }
    std::string path() const { return "audio.modMain.modDeepThump." + name; }
    template <class T>
    T* made(const char* tag, const AttributeList& attributes) {
        // Fails the test on any error line. The cast yields null if the object built for the tag
        // is not a T.
        CObject* object = nullptr;
        EXPECT_EQ(make(object, tag, attributes), Lines{});
        return dynamic_cast<T*>(object);
    }

    ParamTree tree;
    std::string name;

private:
    int made_ = 0;
};

TEST_F(ParamDefinitions, ADefinitionBecomesADescription) {
    auto* def = made<CAudioParamDef>("audio:param", {{"converter", "percent"}, {"min-values", "0.0"},
                                                     {"max-values", "100.0"}, {"def-values", "0.0"},
                                                     {"visual-name", "Dry mix"}, {"is-storable", "true"}});
    const CAudioParamInfo& info = def->info;
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.storageInfo, (CAudioParamStorageInfo{1, 0, 0}));
    EXPECT_EQ(info.isStorable, 1);
    EXPECT_EQ(info.isGlobal, 1);
    EXPECT_EQ(kortest::str(info.name), path());
    EXPECT_EQ(kortest::str(info.visualName), "Dry mix");
    EXPECT_EQ(info.maxValues[0], 1.0);
    EXPECT_EQ(info.defValues.getCount(), 1);
}

// Persistence wins over storability (storable 0), and storable implies global even with is-global
// false. With no flags, all three are 0.
TEST_F(ParamDefinitions, FlagsFollowPersistenceAndStorability) {
    struct Case {
        AttributeList flags;
        int persistent, storable, global;
    } cases[] = {
        {{{"is-persistent", "true"}, {"is-storable", "true"}}, 1, 0, 1},
        {{{"is-storable", "true"}, {"is-global", "false"}}, 0, 1, 1},
        {{{"is-global", "true"}}, 0, 0, 1},
        {{}, 0, 0, 0},
    };
    for (Case& c : cases) {
        AttributeList attributes = {{"converter", "real"}, {"min-values", "0"}, {"max-values", "1"},
                                    {"def-values", "0"}};
        attributes.insert(attributes.end(), c.flags.begin(), c.flags.end());
        auto* def = made<CAudioParamDef>("audio:param", attributes);
        EXPECT_EQ(def->info.isPersistent, c.persistent);
        EXPECT_EQ(def->info.isStorable, c.storable);
        EXPECT_EQ(def->info.isGlobal, c.global);
    }
}

TEST_F(ParamDefinitions, LayoutAndConverterTexts) {
    // The converter text is split on spaces with the extra blanks dropped, giving exactly two
    // names. "0*50" parses as defaults for the two elements.
    auto* def = made<CAudioParamDef>("audio:param", {{"element-size", "2"}, {"converter", " real  percent "},
                                                     {"min-values", "0 0"}, {"max-values", "1 100"},
                                                     {"def-values", "0*50"}, {"data-type", "String"}});
    EXPECT_EQ(def->info.storageInfo.elementSize, 2);
    // "String" with a capital letter is not taken as the string type: the data type stays 0.
    EXPECT_EQ(def->info.storageInfo.dataType, 0);
    ASSERT_EQ(def->info.converterNames.getCount(), 2);
    EXPECT_EQ(kortest::str(def->info.converterNames[1]), "percent");
    // Lower-case "str" selects the string storage. The unreadable element size "x" falls back to
    // 1, so the non-float size check does not trip.
    auto* text = made<CAudioParamDef>("audio:param", {{"element-size", "x"}, {"converter", "text"},
                                                      {"data-type", "str"}, {"def-values", "Unnamed instance"}});
    EXPECT_EQ(text->info.storageInfo, (CAudioParamStorageInfo{1, 1, 0}));
}

// Each case must fail. A missing def-values and an empty one give the same parsing message.
TEST_F(ParamDefinitions, ParameterDefinitionErrors) {
    struct Case {
        AttributeList attributes;
        const char* message;
    } cases[] = {
        {{{"element-size", "0"}}, "Invalid element size 0 specified."},
        {{{"element-size", "-2"}}, "Invalid element size -2 specified."},
        {{{"element-size", "2"}, {"data-type", "str"}}, "Invalid element size 2 for non-float data specified."},
        {{{"converter", "nothing"}}, "Audio parameter converter 'nothing' not found."},
        {{{"converter", "real"}, {"min-values", "0"}, {"max-values", "1"}}, "Default values parsing error."},
        {{{"converter", "real"}, {"min-values", "0"}, {"max-values", "1"}, {"def-values", ""}},
         "Default values parsing error."},
    };
    for (Case& c : cases) {
        CObject* object = nullptr;
        const Lines chain = make(object, "audio:param", c.attributes);
        ASSERT_GE(chain.size(), 2u) << c.message;
        EXPECT_EQ(chain[0], c.message);
        // The location line can be anywhere in the chain, so every line is scanned for one in the
        // definition's source that also ends with this definition's path.
        bool located = false;
        for (const std::string& line : chain)
            located = located || (line.rfind("Sources/Audio/CAudioParamDef(", 0) == 0 &&
                                  line.find(" // " + path()) != std::string::npos);
        EXPECT_TRUE(located) << c.message;
    }
}

TEST_F(ParamDefinitions, AllocationDefinitions) {
    auto* zero = made<CAudioParamAllocDef>("audio:param-alloc", {{"param-name", "freq"}, {"index", "0"}});
    EXPECT_EQ(zero->index, 0);
    EXPECT_EQ(kortest::str(zero->paramName), "freq");

    kortest::RecordingConsole console;
    CObject* object = nullptr;
    // A missing index is reported with empty text after two console lines, one per attempted read:
    // first as an int, then as a string.
    Lines chain = make(object, "audio:param-alloc", {{"param-name", "freq"}});
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "Invalid index value '' specified.");
    EXPECT_EQ(console.lines(),
              (Lines{"attr not found: index (int) // " + path(), "attr not found: index (string) // " + path()}));

    chain = make(object, "audio:param-alloc", {{"param-name", "freq"}, {"index", "-1"}});
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "Invalid index value '-1' specified.");

    console.clear();
    // The name is checked first. With an empty name the index is never looked up, so no
    // attribute-missing lines reach the console even though index is absent.
    chain = make(object, "audio:param-alloc", {{"param-name", ""}});
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "Invalid parameter name specified.");
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ParamDefinitions, RemapDefinitions) {
    auto* remap = made<CAudioParamRemapDef>("audio:param-remap", {{"orig", "modMix.mix"}, {"new", "drymix"}});
    EXPECT_EQ(kortest::str(remap->newName), "drymix");
    CObject* object = nullptr;
    // Without orig the new name is never checked; the message's spelling is matched as written.
    Lines chain = make(object, "audio:param-remap", {});
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "Invalid orignal parameter name specified.");
    chain = make(object, "audio:param-remap", {{"orig", "a"}});
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "Invalid new parameter name specified.");
}

// Only "true" and "1" set a flag. "TRUE", "yes" and "0" count as given but clear it. An empty text
// counts as not given, and then the flag is not checked.
TEST_F(ParamDefinitions, ScopeDefinitions) {
    struct Case {
        const char* text;
        int given;
        int flag;
    } cases[] = {{"true", 1, 1}, {"1", 1, 1}, {"TRUE", 1, 0}, {"yes", 1, 0}, {"0", 1, 0}, {"", 0, 7}};
    for (const Case& c : cases) {
        CObject* object = nullptr;
        ASSERT_EQ(make(object, "test:param-scope", {{"param-name", "gain"}, {"is-group0", c.text},
                                                    {"is-element0", c.text}}),
                  Lines{});
        auto* scope = dynamic_cast<CAudioParamScopeDef*>(object);
        EXPECT_EQ(scope->group0Given, c.given) << c.text;
        EXPECT_EQ(scope->element0Given, c.given) << c.text;
        if (c.given) {
            EXPECT_EQ(scope->group0, c.flag) << c.text;
            EXPECT_EQ(scope->element0, c.flag) << c.text;
        }
    }
    // Without param-name the scope definition is refused even though no flag is given.
    CObject* object = nullptr;
    const Lines chain = make(object, "test:param-scope", {});
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "Invalid parameter name specified.");
}

} // namespace
