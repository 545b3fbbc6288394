// gfxgen's image sets, run as the build runs it on small sources of its own: a set
// made with its ranges, images, layers and frames at the three stored scales, and
// every refusal naming the source file and line and leaving no set behind.
#include "Support/BuildPaths.h"
#include "Support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Core/Streams/CMemoryReader.h"
#include "Tools/ToolPaths.h"
#include "UI/Graphics/CImageSet.h"

#ifdef KOR_HAS_GFXGEN

using namespace kortest;

namespace {

class GfxgenImageSets : public ::testing::Test {
protected:
    // Writes the source as <set>.txt and makes <set>.is from it.
    ToolResult make(const std::string& set, const std::string& source) {
        writeFile(folder.path(set + ".txt"), source);
        return runTool(gfxgenPath(), {"imagesets", folder.path(set + ".txt"), folder.path()});
    }

    TempFolder folder;
};

TEST_F(GfxgenImageSets, MakesTheSetWithItsRangesLayersAndFrames) {
    const ToolResult r = make("checkbox", "range \"\" 1\nrange Tick 2 3\n"
                                          "image 1\nlayer 0 14 14\n  rrect 0 0 14 14 3 120\n"
                                          "image 2-3 turn 0 0.5\nlayer 1 21 20 at 10 10\n  ray 10 10 2 8 @ 2 255\n"
                                          "layer 2 7 7\n  circle 3.5 3.5 3 clear\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> bytes = readBytes(folder.path("checkbox.is"));
    kor::CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    kor::CImageSet set;
    ASSERT_EQ(set.loadSetFromStream(&reader), 0u);
    EXPECT_EQ(set.getImageCount(), 4);
    EXPECT_EQ(set.getImage(0), nullptr);
    EXPECT_EQ(set.getRange(kor::CString("")).first, 1);
    EXPECT_EQ(set.getRange(kor::CString("Tick")).first, 2);
    EXPECT_EQ(set.getRange(kor::CString("Tick")).last, 3);
    ASSERT_NE(set.getImage(1), nullptr);
    EXPECT_EQ(set.getImage(1)->getLayerCount(), 1);
    for (int n : {2, 3}) {
        ASSERT_NE(set.getImage(n), nullptr);
        ASSERT_EQ(set.getImage(n)->getLayerCount(), 2);
        const kor::CImageLayer& layer = *set.getImage(n)->getLayer(0);
        EXPECT_EQ(layer.colorIndex, 1);
        EXPECT_EQ(layer.bytesPerPixel, 2);
        EXPECT_EQ(layer.width, 21);
        EXPECT_EQ(layer.height, 20);
        // Drawn about its position: the coded pixels start left of and above it.
        EXPECT_LT(layer.left, 0);
        EXPECT_LT(layer.top, 0);
        EXPECT_EQ(set.getImage(n)->getLayer(1)->colorIndex, 2);
    }
    // Image 2 points left (turn 0), image 3 right (turn 0.5).
    EXPECT_LT(set.getImage(2)->getLayer(0)->left, set.getImage(3)->getLayer(0)->left);
}

TEST_F(GfxgenImageSets, StoresEveryLayerAtTheThreeScalesWithItsFrameRoundedUp) {
    const ToolResult r = make("frame", "range \"\" 1 8\ndefine f\n  rrect 0 0 25 25 6 120\n  rrect 1 1 23 23 5 200\nend\n"
                                       "frame 1 8 9 0 f\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> bytes = readBytes(folder.path("frame.is"));
    // The first layer: version, range count, the range "" (name, first, last), the
    // image count, number 1, one layer: slot, bytes per pixel, 3 scales.
    kor::CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    int32_t v = 0;
    for (int k = 0; k < 2; ++k)
        reader.readInt32(v);
    kor::CString name;
    reader.readString(name);
    for (int k = 0; k < 8; ++k) // first, last, image count, number, layer count, slot, bytes a pixel, scales
        reader.readInt32(v);
    EXPECT_EQ(v, 3); // the scale count of image 1 (the bottom edge, 9 wide and 8 high)
    double scales[3];
    reader.read(scales, 24);
    EXPECT_EQ(scales[0], 0.8);
    EXPECT_EQ(scales[1], 1.0);
    EXPECT_EQ(scales[2], 1.25);
    for (double s : scales) {
        int32_t width = 0, height = 0, rest = 0;
        reader.readInt32(width);
        reader.readInt32(height);
        EXPECT_EQ(width, static_cast<int>(std::ceil(9 * s - 1e-9))) << s;
        EXPECT_EQ(height, static_cast<int>(std::ceil(8 * s - 1e-9))) << s;
        double advance = 1;
        reader.read(&advance, 8);
        EXPECT_EQ(advance, 0.0);
        for (int k = 0; k < 4; ++k)
            reader.readInt32(rest);
        uint32_t size = 0;
        reader.read(&size, 4);
        reader.consume(static_cast<int>(size));
    }
}

TEST_F(GfxgenImageSets, RefusesNamingTheSourceLine) {
    const struct {
        const char* set;
        const char* source;
        int line;
        const char* says;
    } cases[] = {
        {"button", "range Bogus 1\nimage 1\nlayer 0 4 4\n  rect 0 0 4 4 255\n", 1, "unknown range name 'Bogus'"},
        {"knob", "range \"\" 0\nimage 0\nlayer 0 4 4\n  rect 0 0 4 4 255\nimage 0\nlayer 0 4 4\n", 5,
         "image 0 is made twice (first at line 2)"},
        {"knob", "image 0-2\nlayer 0 4 4\nimage 2\n", 3, "image 2 is made twice"},
        {"close", "image 1\nlayer 0 0 4\n", 2, "width 0 is outside 1 to 1024"},
        {"close", "image 1\nlayer 0 4 2000\n", 2, "height 2000 is outside 1 to 1024"},
        {"close", "image 70000\n", 1, "image number 70000 is outside"},
        {"close", "image 1\nlayer 0 4 4\n  star 1 1 1 255\n", 3, "unknown shape 'star'"},
        {"close", "image 1\nlayer 0 4 4\n  ray 2 2 0 2 @ 1 255\n", 3, "'@' in an image without a turn"},
        {"close", "image 1\nlayer 0 4 4\n  rect 0 0 4 4 300\n", 3, "intensity 300 is outside"},
        {"close", "image 1\nlayer 0 4 4\n  rect 0 0 4 4 #ff0000\n", 3, "is a colour"},
        {"close", "image 1\nlayer 0 4 4 colour\n  rect 0 0 4 4 200\n", 3, "is not a colour shade"},
        {"close", "image 1\nlayer 0 4 4\n  use nothing\n", 3, "'nothing' is not defined"},
        {"close", "define a\n  rect 0 0 1 1 255\n", 1, "has no 'end'"},
        {"close", "  rect 0 0 1 1 255\n", 1, "neither a setting nor a shape"},
        {"close", "image 1\n", 1, "an image without layers"},
        {"nothing", "image 1\nlayer 0 4 4\n", 1, "not one of the product's image sets"},
    };
    for (const auto& c : cases) {
        const ToolResult r = make(c.set, c.source);
        EXPECT_EQ(r.exitCode, 1) << c.source;
        const std::string where = folder.path(std::string(c.set) + ".txt") + ":" + std::to_string(c.line) + ": error: ";
        EXPECT_NE(r.err.find(where), std::string::npos) << c.source << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.source << "\n" << r.err;
        EXPECT_FALSE(exists(folder.path(std::string(c.set) + ".is"))) << c.source;
    }
}

} // namespace

#endif
