// gfxgen's fonts, run as the build runs it on small sources of its own: a font
// made with the given metrics and glyph codes, a code drawn from the face's glyph
// of another, and every refusal naming the source file and line and leaving no
// font behind.
#include "Support/BuildPaths.h"
#include "Support/ToolProcess.h"
#include "Tools/ToolPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Core/Streams/CMemoryReader.h"
#include "UI/Graphics/CFont.h"

#ifdef KOR_HAS_GFXGEN

using namespace kortest;

namespace {

// The folder of the DejaVu faces, read once at start; font lines name their faces relative to it.
const std::string kFaces = kortest::buildPath("KOR_DEJAVU_FOLDER");

class GfxgenFonts : public ::testing::Test {
protected:
    // Each call overwrites fonts.txt and runs gfxgen's fonts mode with the faces folder and the
    // test folder as output, so every make in a test writes into the same folder.
    ToolResult make(const std::string& source) {
        writeFile(folder.path("fonts.txt"), source);
        return runTool(gfxgenPath(), {"fonts", folder.path("fonts.txt"), kFaces, folder.path()});
    }

    TempFolder folder;
};

int32_t int32At(const std::vector<uint8_t>& bytes, size_t at) {
    // Reads a little-endian 32-bit integer, or -1 when fewer than 4 bytes remain; bytes 0x61 0 0 0
    // give 97. Byte 3 is widened to unsigned before the shift so that a high bit cannot overflow
    // int.
    return at + 4 > bytes.size() ? -1
                                 : static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                                        static_cast<uint32_t>(bytes[at + 3]) << 24);
}

TEST_F(GfxgenFonts, MakesEachFontWithItsGlyphsAndMetrics) {
    // The second to fourth numbers of each font line are the ascent, descent and leading that the
    // cases below expect at the end of the file.
    const ToolResult r = make("glyphs 32-126\nglyphs 915 937\n"
                              "font a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n"
                              "font b_b.fnt DejaVuSans-Bold.ttf 9 12 4 1 2 9 3\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const struct {
        const char* file;
        int ascent, descent, leading;
    } cases[] = {{"a.fnt", 13, 3, 2}, {"b_b.fnt", 12, 4, 1}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = readBytes(folder.path(c.file));
        // More than 28 bytes keeps the header reads at 0 to 16 and the trailer reads in range.
        ASSERT_GT(bytes.size(), 28u) << c.file;
        EXPECT_EQ(int32At(bytes, 0), 1) << c.file;  // font version
        EXPECT_EQ(int32At(bytes, 4), 1) << c.file;  // image-set version
        EXPECT_EQ(int32At(bytes, 8), 0) << c.file;  // no ranges
        EXPECT_EQ(int32At(bytes, 12), 97) << c.file; // 95 + 2 glyphs
        EXPECT_EQ(int32At(bytes, 16), 32) << c.file; // the first image is the space
        // The last 12 bytes hold ascent, descent and leading, in that order.
        EXPECT_EQ(int32At(bytes, bytes.size() - 12), c.ascent) << c.file;
        EXPECT_EQ(int32At(bytes, bytes.size() - 8), c.descent) << c.file;
        EXPECT_EQ(int32At(bytes, bytes.size() - 4), c.leading) << c.file;
    }
}

// Whether two glyphs of the font file are the same layer (at the scale in force):
// frame, placement, advance and coded pixels.
bool sameGlyph(const std::vector<uint8_t>& bytes, int a, int b) {
    kor::CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
    kor::CFont font;
    // A load failure or a missing glyph counts as different.
    if (font.loadSetFromStream(&reader) != 0 || font.getGlyph(a) == nullptr || font.getGlyph(b) == nullptr)
        return false;
    const kor::CImageLayer& x = *font.getGlyph(a)->getLayer(0);
    const kor::CImageLayer& y = *font.getGlyph(b)->getLayer(0);
    // Compares the first layer only, including its coded pixel block byte for byte.
    return x.width == y.width && x.height == y.height && x.left == y.left && x.top == y.top &&
           x.advance == y.advance && x.codedWidth == y.codedWidth && x.codedHeight == y.codedHeight &&
           x.getBlockSize() == y.getBlockSize() &&
           std::equal(x.getBlock(), x.getBlock() + x.getBlockSize(), y.getBlock());
}

// "draw 96 43": the grave accent's slot holds the face's plus, ink and advance;
// without the line it holds the accent.
TEST_F(GfxgenFonts, DrawsACodeFromTheFacesGlyphOfAnother) {
    const std::string font = "font a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n";
    ASSERT_EQ(make("glyphs 32-126\n" + font).exitCode, 0);
    // Without a draw line the two glyphs differ, so a later match comes from the draw line.
    EXPECT_FALSE(sameGlyph(readBytes(folder.path("a.fnt")), 96, 43));
    const ToolResult r = make("glyphs 32-126\ndraw 96 43\n" + font);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> bytes = readBytes(folder.path("a.fnt"));
    EXPECT_TRUE(sameGlyph(bytes, 96, 43));
    // Glyph 45 still differs from 43, so the draw line changed only code 96.
    EXPECT_FALSE(sameGlyph(bytes, 45, 43));
}

TEST_F(GfxgenFonts, RefusesNamingTheSourceLine) {
    const std::string glyphs = "glyphs 32-126\n";
    const struct {
        const char* source;
        int line;
        const char* says;
    } cases[] = {
        {"font a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\nfont a.fnt DejaVuSans-Bold.ttf 11 13 3 2 3 12 4\n", 3,
         "made twice"},
        {"font a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\nglyphs 19968\n", 2, "has no glyph for the code 19968"},
        {"glyphs 20\nfont a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n", 2, "outside 32 to"},
        {"glyphs 100\nfont a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n", 2, "codes must ascend"},
        {"font a.fnt DejaVuSans.ttf 11 13 3 2 3 12 x\n", 2, "is not a number"},
        {"font a.fnt DejaVuSans.ttf 11 99 3 2 3 12 4\n", 2, "ascent 99 is outside"},
        {"font a.fnt DejaVuSans.ttf 11 13 3 2 3 12.5 4\n", 2, "is not a whole number"},
        {"font a.fnt DejaVuSans.ttf 24 13 3 2 3 12 4\n", 2, "beyond the ascent or the descent"},
        {"font a.fnt NoSuchFace.ttf 11 13 3 2 3 12 4\n", 2, "cannot open the face"},
        {"font a.pal DejaVuSans.ttf 11 13 3 2 3 12 4\n", 2, "ending in \".fnt\""},
        {"font a.fnt DejaVuSans.ttf 11 13 3\n", 2, "expected: font"},
        {"colour a.fnt\n", 2, "unknown setting"},
        {"draw 200 43\nfont a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n", 2, "the code 200 is not one of the glyphs"},
        {"draw 96 19968\nfont a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n", 2, "has no glyph for the code 19968"},
        {"draw 96 43\ndraw 96 45\nfont a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n", 3, "drawn twice"},
        {"draw 96\nfont a.fnt DejaVuSans.ttf 11 13 3 2 3 12 4\n", 2, "expected: draw"},
    };
    // All cases share one folder; since no case makes a font, a.fnt must still be absent after
    // each one.
    for (const auto& c : cases) {
        const ToolResult r = make(glyphs + c.source);
        EXPECT_EQ(r.exitCode, 1) << c.source;
        // Each error must start with "<source path>:<line>: error: ", with the line counted from 1
        // in the written file.
        const std::string where = folder.path("fonts.txt") + ":" + std::to_string(c.line) + ": error: ";
        EXPECT_NE(r.err.find(where), std::string::npos) << c.source << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.source << "\n" << r.err;
        EXPECT_FALSE(exists(folder.path("a.fnt"))) << c.source;
    }
}

} // namespace

#endif
