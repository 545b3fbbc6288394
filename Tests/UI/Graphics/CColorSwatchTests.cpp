// Colour swatches: the index-to-name table filled from a description's children.
#include "UI/Graphics/CColorSwatch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Description_ColorSwatches_xml.h"
#include "Support/EditorTree.h"
#include "Support/RecordingConsole.h"

namespace {

using namespace kor;
using kortest::takeChain;

// Each test gets a fresh root object from makeTree, into which ColorSwatches.xml is loaded once;
// the class names the description uses and its embedded resource table are registered before that
// load.
class ColorSwatchTest : public kortest::EditorTreeTest {
protected:
    void SetUp() override {
        EditorTreeTest::SetUp();
        kortest::registerClass<CColorSwatch>("ui:color-swatch");
        kortest::registerClass<CObject>("core:object");
        CResourceReader::registerResources(embedded::Description_ColorSwatches_xml::Table);
        tree = makeTree();
        // takeChain turns the returned error chain into its lines, so an empty vector means the
        // load reported nothing; the ASSERT ends the test before any table is read.
        ASSERT_EQ(takeChain(tree->loadXMLData("ColorSwatches.xml", true)), std::vector<std::string>{});
    }
    void TearDown() override {
        tree->release();
        EditorTreeTest::TearDown();
    }
    // EXPECT is used here rather than ASSERT because gtest's fatal assertions only work in
    // functions returning void.
    static CObject* makeTree() {
        CObject* made = new CObject;
        made->initRoot();
        made->setNotifyServer(new CNotifyServer);
        EXPECT_EQ(takeChain(made->init()), std::vector<std::string>{});
        return made;
    }
    // Looks the object up by dotted path and copies its colour entries into an ordered map of
    // index to name; a missing object, or one of another class, fails the expectation and gives an
    // empty map.
    std::map<int, std::string> table(const char* path) {
        auto* swatch = dynamic_cast<CColorSwatch*>(tree->findObjectInternal(path));
        EXPECT_NE(swatch, nullptr) << path;
        std::map<int, std::string> names;
        if (swatch)
            for (const auto& node : swatch->getColors())
                names[node.key] = kortest::str(node.value);
        return names;
    }

    CObject* tree = nullptr;
};

TEST_F(ColorSwatchTest, TheProductSwatchesMapTheirIndices) {
    EXPECT_EQ(table("ui.color-swatch"),
              (std::map<int, std::string>{{0, "Custom1"}, {1, "Custom2"}, {2, "Custom3"}, {3, "Custom4"}, {4, "Custom5"}}));
    const auto spectrum = table("ui.color-swatch-spectrum");
    EXPECT_EQ(spectrum.size(), 10u);
    EXPECT_EQ(spectrum.at(1), "SpectrumGroup");
    EXPECT_EQ(spectrum.at(9), "Custom2");
    EXPECT_EQ(table("ui.slider.cs-color-swatch"), (std::map<int, std::string>{{0, "CSSliderBar"}}));
    auto* swatch = dynamic_cast<CColorSwatch*>(tree->findObjectInternal("ui.color-swatch-spectrum"));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(kortest::str(swatch->getColorName(10)), "");
    EXPECT_EQ(kortest::str(swatch->getColorName(0)), "Custom7");
}

TEST_F(ColorSwatchTest, OnlyColourChildrenCountAndTheLaterIndexWins) {
    // Only children that count as colours add entries, and where two of them share an index the
    // later name is kept.
    EXPECT_EQ(table("ui.mixed"), (std::map<int, std::string>{{2, "Panel"}, {5, ""}}));
    EXPECT_TRUE(table("ui.empty").empty());
}

// The console records only from here, after SetUp's load, so a second tree is loaded to capture
// the lines; each line names the missing attribute, its type and the child's dotted path.
TEST_F(ColorSwatchTest, MissingAttributesAreLoggedWithTheChildsPath) {
    kortest::RecordingConsole console;
    CObject* again = makeTree();
    ASSERT_EQ(takeChain(again->loadXMLData("ColorSwatches.xml", true)), std::vector<std::string>{});
    const std::vector<std::string> lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "attr not found: is-color (bool) // ui.mixed.plain"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "attr not found: color (string) // ui.mixed.nameless"), lines.end());
    // TearDown releases only the fixture's tree, so this one is released here.
    again->release();
}

} // namespace
