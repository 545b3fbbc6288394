// Fonts and font objects: the stream form with its metrics, glyphs by character
// code, the five style slots built from a tree's children, and the line metrics
// the text layout takes from them at a user-interface scale.
#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CFontObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/Services/CLocalSettings.h"
#include "Support/EditorTree.h"
#include "Support/ErrorChain.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ScopedUIScale.h"
#include "Support/RecordingConsole.h"

namespace {

using namespace kor;
using kortest::takeChain;
using Bytes = std::vector<uint8_t>;

// Codes for the fixture font, with gaps (34 to 64, 67 to 96 and more) and 937 as the highest. The
// image count is 938, one slot for each code from 0 to 937; a code with no glyph, or past the end,
// gives null.
const std::vector<int> kCodes = {32, 33, 65, 66, 97, 233, 937};

TEST(Font, GlyphsByCodeAndMetricsRoundTrip) {
    // A fixture font with ascent 14, descent 3 and internal leading 3, as the checks below read
    // them back.
    const Bytes stream = kortest::buildFontBytes(kCodes, 14, 3, 3);
    CFont font;
    ASSERT_EQ(takeChain(kortest::loadFromBytes(font, stream)), std::vector<std::string>{});
    EXPECT_EQ(font.ascent, 14);
    EXPECT_EQ(font.descent, 3);
    EXPECT_EQ(font.internalLeading, 3);
    EXPECT_EQ(font.getImageCount(), 938);
    EXPECT_NE(font.getGlyph(65), nullptr);
    EXPECT_EQ(font.getGlyph(67), nullptr);
    EXPECT_EQ(font.getGlyph(31), nullptr);
    EXPECT_EQ(font.getGlyph(938), nullptr);
    const CImageLayer* glyph = font.getGlyph(937)->getLayer(0);
    EXPECT_EQ(glyph->bytesPerPixel, 1);
    // The fixture's advance is 4 + code % 5: for 937, 937 % 5 = 2, which gives 6.
    EXPECT_EQ(glyph->advance, 4 + 937 % 5);
    EXPECT_EQ(font.getDataSetId(), 0x746E6F66);
    // A read font stores its metrics and glyph records (without pictures).
    CFont again;
    ASSERT_EQ(kortest::loadFromBytes(again, kortest::storeToBytes(font)), 0u);
    EXPECT_EQ(again.descent, 3);
    EXPECT_EQ(again.getImageCount(), 938);
}

TEST(Font, VersionTwoLoadsNothing) {
    // A version-2 stream loads without error yet leaves the font empty: no images and ascent 0.
    const Bytes two = {2, 0, 0, 0, 1, 0, 0, 0};
    CFont font;
    EXPECT_EQ(takeChain(kortest::loadFromBytes(font, two)), std::vector<std::string>{});
    EXPECT_EQ(font.getImageCount(), 0);
    EXPECT_EQ(font.ascent, 0);
}

TEST(Font, MetricsOutsideTheirRangeFailTheLoad) {
    // An ascent of -1 and a descent of 1025 each fail with a message beginning "Font metric ";
    // values of 14 and 3 load in the other tests.
    for (const auto& [ascent, descent, leading] : std::vector<std::tuple<int, int, int>>{{-1, 3, 3}, {14, 1025, 3}}) {
        CFont font;
        const std::string line =
            kortest::takeFirstErrorLine(kortest::loadFromBytes(font, kortest::buildFontBytes({65}, ascent, descent, leading)));
        EXPECT_EQ(line.rfind("Font metric ", 0), 0u) << line;
    }
}

// Every prefix shorter than the full stream, the empty one included, must give an error, so no
// partial font passes as complete.
TEST(Font, EveryTruncationFails) {
    const Bytes stream = kortest::buildFontBytes({65, 66}, 10, 3, 3);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        CFont font;
        ASSERT_FALSE(takeChain(kortest::loadFromBytes(font, Bytes(stream.begin(), stream.begin() + cut))).empty()) << cut;
    }
}

// Font objects in an editor tree, their style children added and initChilds run
// again, as a description runs it once its children exist. Fonts come from
// embedded fixture resources.
class FontObjectTest : public kortest::EditorTreeTest {
protected:
    // One child to add: its name picks the style slot, and each attribute is set only when its
    // string is given.
    struct Style {
        const char* name;
        const char* file;     // null: no "file"
        const char* isStyle;  // null: no "is-font-style"
    };
    void SetUp() override {
        EditorTreeTest::SetUp();
        kortest::registerClass<CObject>("core:object");
        kortest::registerClass<CFontObject>("font");
        // The static flag runs the registration once per process, although SetUp runs for each
        // test. base and base_b share metrics 14/3/3, small has ascent 10, and title has 16/5/4
        // and only code 65.
        static const bool registered = [] {
            kortest::registerEmbedded("Fixture/base.fnt", kortest::buildFontBytes(kCodes, 14, 3, 3));
            kortest::registerEmbedded("Fixture/base_b.fnt", kortest::buildFontBytes(kCodes, 14, 3, 3));
            kortest::registerEmbedded("Fixture/small.fnt", kortest::buildFontBytes(kCodes, 10, 3, 3));
            kortest::registerEmbedded("Fixture/title.fnt", kortest::buildFontBytes({65}, 16, 5, 4));
            return true;
        }();
        (void)registered;
    }
    // A font object whose children are the styles; the error of its initChilds.
    std::vector<std::string> build(const std::vector<Style>& styles, CFontObject*& made) {
        // Created as ui.base, the path that the tests' error lines show. The children are added
        // after it exists, and then initChilds runs again to fill the style slots from them.
        made = make<CFontObject>(ui, "font", "base"); // built once without children
        CObject* child = nullptr;
        for (const Style& s : styles) {
            CMap<CString, CAttribute> attributes;
            if (s.file)
                attributes.insertNode(CString("file"))->value.setString(s.file);
            if (s.isStyle)
                attributes.insertNode(CString("is-font-style"))->value.setString(s.isStyle);
            EXPECT_EQ(takeChain(made->createChild(child, "core:object", s.name, false, nullptr, &attributes)),
                      std::vector<std::string>{});
        }
        return takeChain(made->initChilds());
    }
    // The line metrics the text layout takes: over the five styles (the regular
    // font for a missing one), the largest rounded ascent and descent, and the
    // largest rounded ascent less the rounded internal leading.
    static std::vector<long> lineMetrics(const CFontObject& object) {
        const double u = LocalSettings.getScale();
        long ascent = 0, descent = 0, body = 0;
        for (int s = 0; s < CFontObject::kStyleCount; ++s) {
            // A missing style counts as the regular font; with no regular font either, the slot
            // adds nothing.
            const CFont* font = object.getStyle(s) ? object.getStyle(s) : object.getStyle(CFontObject::StyleRegular);
            if (!font)
                continue;
            ascent = std::max(ascent, std::lround(font->ascent * u));
            descent = std::max(descent, std::lround(font->descent * u));
            // Ascent and leading are rounded separately before the subtraction, which matters at
            // scale 1.25 below.
            body = std::max(body, std::lround(font->ascent * u) - std::lround(font->internalLeading * u));
        }
        return {ascent, descent, body};
    }
};

// Only StyleRegular of the five slots is filled; index 5 lies past the last slot and gives null.
TEST_F(FontObjectTest, OnlyARegularStyleLeavesFourEmptySlots) {
    CFontObject* object = nullptr;
    ASSERT_EQ(build({{"regular", "Fixture/base.fnt", "true"}}, object), std::vector<std::string>{});
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(object->getStyle(s) != nullptr, s == CFontObject::StyleRegular) << s;
    EXPECT_EQ(object->getStyle(5), nullptr);
}

TEST_F(FontObjectTest, TheBaseFontsLineMetricsFollowTheScale) {
    CFontObject* object = nullptr;
    ASSERT_EQ(build({{"regular", "Fixture/base.fnt", "true"},
                     {"bold", "Fixture/base_b.fnt", "true"},
                     {"superscript", "Fixture/small.fnt", "true"}},
                    object),
              std::vector<std::string>{});
    EXPECT_EQ(object->getStyle(CFontObject::StyleSuperscript)->ascent, 10);
    // At scale 1: ascent max(14, 14, 10) = 14, descent 3, body 14 - 3 = 11. At 1.25: 14 × 1.25 =
    // 17.5 rounds to 18, 3 × 1.25 = 3.75 rounds to 4, body 18 - 4 = 14, while small gives only 13
    // - 4 = 9.
    EXPECT_EQ(lineMetrics(*object), (std::vector<long>{14, 3, 11}));
    kortest::ScopedUIScale scale(1.25);
    EXPECT_EQ(lineMetrics(*object), (std::vector<long>{18, 4, 14}));
}

TEST_F(FontObjectTest, AnUnknownStyleEndsTheBuild) {
    kortest::RecordingConsole console;
    CFontObject* object = nullptr;
    const std::vector<std::string> lines = build({{"bold", "Fixture/base_b.fnt", "true"},
                                                  {"Regular", "Fixture/base.fnt", "true"},
                                                  {"italic", "Fixture/base.fnt", "true"}},
                                                 object);
    ASSERT_FALSE(lines.empty());
    // Style names are matched by case, so 'Regular' is unknown. Children are read in order: bold,
    // before it, is loaded and italic, after it, is not. The last error line carries the font
    // object's path.
    EXPECT_EQ(lines[0], "Unknown font style 'Regular'.");
    EXPECT_NE(lines.back().find(") // ui.base"), std::string::npos) << lines.back();
    EXPECT_NE(object->getStyle(CFontObject::StyleBold), nullptr);
    EXPECT_EQ(object->getStyle(CFontObject::StyleItalic), nullptr); // not read
}

TEST_F(FontObjectTest, ChildrenThatAreNoStyleAreSkipped) {
    kortest::RecordingConsole console;
    CFontObject* object = nullptr;
    // The "false" value skips bold. The italic child without is-font-style is skipped too, and it
    // is logged with its path.
    ASSERT_EQ(build({{"bold", "Fixture/base_b.fnt", "false"}, {"italic", "Fixture/base.fnt", nullptr}}, object),
              std::vector<std::string>{});
    EXPECT_EQ(object->getStyle(CFontObject::StyleBold), nullptr);
    EXPECT_EQ(object->getStyle(CFontObject::StyleItalic), nullptr);
    const std::vector<std::string> logged = console.lines();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "attr not found: is-font-style (bool) // ui.base.italic"),
              logged.end());
}

TEST_F(FontObjectTest, ALaterChildOfOneStyleReplacesTheFont) {
    CFontObject* object = nullptr;
    ASSERT_EQ(build({{"bold", "Fixture/base_b.fnt", "true"}, {"bold", "Fixture/title.fnt", "true"}}, object),
              std::vector<std::string>{});
    // The later bold child, title.fnt with ascent 16, replaces base_b's font in the slot.
    EXPECT_EQ(object->getStyle(CFontObject::StyleBold)->ascent, 16);
}

TEST_F(FontObjectTest, AFailedLoadEndsTheBuildAndKeepsTheSlotsFont) {
    CFontObject* object = nullptr;
    // none.fnt is never registered, so its load fails. Bold keeps base_b (ascent 14), and the
    // regular child after the failure is never loaded.
    const std::vector<std::string> lines = build(
        {{"bold", "Fixture/base_b.fnt", "true"}, {"bold", "Fixture/none.fnt", "true"}, {"regular", "Fixture/base.fnt", "true"}},
        object);
    ASSERT_FALSE(lines.empty());
    ASSERT_NE(object->getStyle(CFontObject::StyleBold), nullptr);
    EXPECT_EQ(object->getStyle(CFontObject::StyleBold)->ascent, 14);
    EXPECT_EQ(object->getStyle(CFontObject::StyleRegular), nullptr);
}

} // namespace
