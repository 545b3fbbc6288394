/*
 * Builds `.fnt` files from a text source. The source lists the glyph codes every font holds, the
 * `draw` remaps and one `font` line per output file. Each font opens its face through one shared
 * `FreeType` wrapper, which caches faces across fonts. `makeFont` measures design advances and
 * maps them linearly onto the font's advance range. It then rasterises each glyph at each stored
 * scale, crops it to ink and codes it into a single-layer image. Each font is stored, read back,
 * compared and only then written.
 */
#include "Fonts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageLayer.h"

#include "../Common/ToolFiles.h"
#include "Output.h"
#include "SourceText.h"

namespace gfxgen {

namespace {

// Coverage below this is transparent to the layer coder (alpha 0 to 3): such
// pixels are no ink.
constexpr int kInkAlpha = 4;

// One `font` line's settings; `number` is its source line for error reports.
struct FontLine {
    int number = 0;
    std::string file;
    std::string face;
    double pixelSize = 0.0;
    int ascent = 0, descent = 0, internalLeading = 0;
    int smallest = 0, largest = 0, space = 0;
};

// "<low>-<high>" or "<code>" as a range of codes.
void parseCodes(const SourceFile& file, const SourceLine& line, const std::string& word, std::vector<int>& codes) {
    // "65-90" gives 65 to 90; "65" has no dash and gives 65 to 65.
    const size_t dash = word.find('-');
    const std::string lowText = word.substr(0, dash);
    const std::string highText = dash == std::string::npos ? lowText : word.substr(dash + 1);
    const int low = static_cast<int>(parseNumber(file, line.number, lowText, 32, kor::CImageSet::kMaxImageNumber, "code"));
    const int high = static_cast<int>(parseNumber(file, line.number, highText, 32, kor::CImageSet::kMaxImageNumber, "code"));
    // The cast-back comparison rejects fractional codes, and `high < low` rejects descending
    // ranges.
    if (low != std::stod(lowText) || high != std::stod(highText) || high < low)
        file.fail(line.number, "'" + word + "' is not a code or an ascending range of whole codes");
    // Codes must ascend across words and lines, so `codes` stays sorted and free of duplicates,
    // which the `binary_search` in `makeFonts` relies on.
    if (!codes.empty() && low <= codes.back())
        file.fail(line.number, "codes must ascend: '" + word + "' follows " + std::to_string(codes.back()));
    for (int c = low; c <= high; ++c)
        codes.push_back(c);
}

// Like `parseNumber`, but also fails for a value with a fraction.
int wholeNumber(const SourceFile& file, int line, const std::string& word, int low, int high, const char* what) {
    const double value = parseNumber(file, line, word, low, high, what);
    if (value != std::floor(value))
        file.fail(line, std::string(what) + " '" + word + "' is not a whole number");
    return static_cast<int>(value);
}

// Owns the FreeType library and every face opened through it; the destructor frees the faces
// before the library.
class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&library) != 0)
            throw Failure("gfxgen: error: FreeType does not start");
    }
    ~FreeType() {
        for (auto& [name, face] : faces)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    // The face of a file in the folder, opened once.
    FT_Face face(const std::string& path) {
        // Searches the cache linearly, so asking for the same path again returns the same face.
        for (auto& [name, face] : faces)
            if (name == path)
                return face;
        FT_Face face = nullptr;
        // A face that fails to open is not cached, so a later request tries again.
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
            return nullptr;
        faces.emplace_back(path, face);
        return face;
    }

private:
    FT_Library library = nullptr;
    std::vector<std::pair<std::string, FT_Face>> faces;
};

// The glyph's hinted grey coverage at a pixel size, cut to its ink (the pixels
// the coder does not drop) as 32-bit pixels, white with the coverage as alpha;
// left and top place it from the pen on the baseline. No ink: width 0.
struct Raster {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, left = 0, top = 0;
};

// Raises a `Failure` that the caller turns into a line error.
Raster rasterise(FT_Face face, FT_UInt glyph, double pixelSize) {
    Raster r;
    // The size is in 26.6 fixed point at 72 dpi, so points equal pixels: 12.5 px gives 800.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64.0)), 72, 72) != 0 ||
        FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        throw Failure("FreeType cannot render the glyph");
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // An empty bitmap (a blank glyph) passes whatever its pixel mode.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
        throw Failure("FreeType did not render grey coverage");
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    // The box starts empty (`x1 = -1`), so with no ink pixel, `x1` stays negative.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    // Rows are addressed by `pitch`, the bitmap's row stride.
    const auto at = [&](int x, int y) { return bitmap.buffer[static_cast<long>(y) * bitmap.pitch + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y) >= kInkAlpha) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return r;
    r.width = x1 - x0 + 1;
    r.height = y1 - y0 + 1;
    // `left` is the ink's x offset from the pen; `top` is negative above the baseline. With
    // `bitmap_top` 10 and `y0` 2, `top` is -8, so the ink starts 8 px above the baseline.
    r.left = face->glyph->bitmap_left + x0;
    r.top = -face->glyph->bitmap_top + y0;
    r.pixels.resize(static_cast<size_t>(r.width) * r.height * 4);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            uint8_t* p = &r.pixels[(static_cast<size_t>(y) * r.width + x) * 4];
            // The colour is always white, and only alpha carries the coverage.
            p[0] = p[1] = p[2] = 255;
            p[3] = at(x0 + x, y0 + y);
        }
    return r;
}

// A code whose glyph is drawn from the face's glyph of another code.
struct DrawnAs {
    int number = 0; // the source line
    int code = 0, faceCode = 0;
};

// Returns a font holding one single-layer image per code in `codes`.
std::unique_ptr<kor::CFont> makeFont(FreeType& freeType, const SourceFile& file, const FontLine& f,
                                     const std::string& faceFolder, const std::vector<int>& codes,
                                     const std::vector<DrawnAs>& drawn) {
    const std::string facePath = faceFolder + "/" + f.face;
    FT_Face face = freeType.face(facePath);
    if (face == nullptr)
        file.fail(f.number, "cannot open the face " + facePath);

    // Advances at 1.0: the face's own (in its design units) mapped linearly from
    // its smallest and largest over the glyphs onto [smallest, largest]; the space
    // takes its own.
    std::vector<FT_UInt> glyphs;
    std::vector<FT_Fixed> designAdvances;
    FT_Fixed low = std::numeric_limits<FT_Fixed>::max(), high = std::numeric_limits<FT_Fixed>::min();
    for (int code : codes) {
        // A `draw` line swaps in another face code, and errors then name that `draw` line;
        // `makeFonts` rejects a code drawn twice, so at most one entry matches.
        int faceCode = code;
        int line = f.number;
        for (const DrawnAs& d : drawn)
            if (d.code == code)
                faceCode = d.faceCode, line = d.number;
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(faceCode));
        if (glyph == 0)
            file.fail(line, "the face " + f.face + " has no glyph for the code " + std::to_string(faceCode));
        FT_Fixed advance = 0;
        // `FT_LOAD_NO_SCALE` gives the advance in design units, independent of pixel size.
        if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0)
            file.fail(f.number, "FreeType cannot measure the code " + std::to_string(code));
        glyphs.push_back(glyph);
        designAdvances.push_back(advance);
        // The space stays out of the range because it takes its own advance.
        if (code != 32) {
            low = std::min(low, advance);
            high = std::max(high, advance);
        }
    }
    // The non-space glyphs need at least two distinct advances; with none at all, `low` stays
    // above `high`.
    if (high <= low)
        file.fail(f.number, "the glyphs' advances do not span a range");

    auto font = std::make_unique<kor::CFont>();
    font->ascent = f.ascent;
    font->descent = f.descent;
    font->internalLeading = f.internalLeading;
    for (size_t i = 0; i < codes.size(); ++i) {
        const int code = codes[i];
        // Linear map, rounded: with `smallest` 4, `largest` 12 and design advances from 500 to
        // 1500, a design advance of 1000 gives 4 + 500·8/1000 = 8.
        const double advance1 =
            code == 32 ? f.space
                       : static_cast<double>(std::lround(f.smallest + static_cast<double>(designAdvances[i] - low) *
                                                                          (f.largest - f.smallest) / (high - low)));
        auto layer = std::make_unique<kor::CImageLayer>();
        // Each glyph is rasterised separately at each stored scale, at `pixelSize` times that
        // scale.
        for (double scale : kor::CImageLayer::kStoredScales) {
            Raster r;
            try {
                r = rasterise(face, glyphs[i], f.pixelSize * scale);
            } catch (const Failure& failure) {
                file.fail(f.number, std::string(failure.what()) + " (code " + std::to_string(code) + ")");
            }
            // No ink more than a pixel beyond the line's ascent or descent.
            if (r.width > 0 && (-r.top > f.ascent * scale + 1.0 || r.top + r.height > f.descent * scale + 1.0))
                file.fail(f.number, "the code " + std::to_string(code) + " at scale " + std::to_string(scale) +
                                        " inks from " + std::to_string(-r.top) + " above the baseline to " +
                                        std::to_string(r.top + r.height) +
                                        " below it: more than a pixel beyond the ascent or the descent; "
                                        "take a smaller pixel size");
            // Scale 1.0 keeps the exact whole advance; other scales round the scaled value.
            const double advance = scale == 1.0 ? advance1 : static_cast<double>(std::lround(advance1 * scale));
            // The frame height is the line height (ascent plus descent) at this scale, rounded.
            const int frameHeight = static_cast<int>(std::lround((f.ascent + f.descent) * scale));
            // A glyph without ink is one transparent pixel in a frame of no width.
            static const uint8_t kClear[4] = {0, 0, 0, 0};
            const bool ink = r.width > 0;
            // A glyph without ink becomes one clear pixel at the pen, with frame width 0.
            const int width = ink ? r.width : 1, height = ink ? r.height : 1;
            const int left = ink ? r.left : 0, top = ink ? r.top : 0;
            // The frame width reaches from the pen to the ink's right edge, and never below 0.
            const int frameWidth = ink ? std::max(0, r.left + r.width) : 0;
            if (!layer->compile(scale, 0, ink ? r.pixels.data() : kClear, width, height, 32, left, top,
                                frameWidth - width, frameHeight - height, advance, 1, true))
                file.fail(f.number, "the layer coder refused the code " + std::to_string(code));
        }
        auto image = std::make_unique<kor::CImage>();
        // The image takes the released layer, and the font then takes the released image.
        image->layers.add(layer.release());
        font->setImage(code, image.release());
    }
    return font;
}

} // namespace

// Parses the whole source before opening any face, so setting errors appear before any FreeType
// work.
void makeFonts(const std::string& sourcePath, const std::string& faceFolder, const std::string& outputFolder) {
    std::string text;
    if (!kortool::readFile(sourcePath, text))
        throw Failure(sourcePath + ": error: cannot read the file");
    const SourceFile file = parseSource(sourcePath, text);
    std::vector<int> codes;
    std::vector<DrawnAs> drawn;
    std::vector<FontLine> fonts;
    std::set<std::string> files;
    for (const SourceLine& line : file.lines) {
        const std::string& key = line.words[0];
        if (key == "glyphs") {
            // A `glyphs` line may list many words, and several `glyphs` lines add up, still in
            // ascending order.
            expectWords(file, line, 2, 10000, "glyphs <code or low-high>...");
            for (size_t i = 1; i < line.words.size(); ++i)
                parseCodes(file, line, line.words[i], codes);
        } else if (key == "draw") {
            expectWords(file, line, 3, 3, "draw <code> <face code>");
            DrawnAs d;
            d.number = line.number;
            // Codes start at 33, so the space can never be drawn from another code; face codes may
            // reach 0x10FFFF, the top of the Unicode range.
            d.code = wholeNumber(file, line.number, line.words[1], 33, kor::CImageSet::kMaxImageNumber, "code");
            d.faceCode = wholeNumber(file, line.number, line.words[2], 33, 0x10FFFF, "face code");
            for (const DrawnAs& other : drawn)
                if (other.code == d.code)
                    file.fail(line.number, "the code " + line.words[1] + " is drawn twice");
            drawn.push_back(d);
        } else if (key == "font") {
            expectWords(file, line, 10, 10,
                        "font <file> <face> <pixel size> <ascent> <descent> <internal leading> <smallest> "
                        "<largest> <space>");
            FontLine f;
            f.number = line.number;
            f.file = line.words[1];
            f.face = line.words[2];
            // Requires at least one character before ".fnt", and no slash, so the output stays
            // inside `outputFolder`.
            if (f.file.size() < 5 || f.file.compare(f.file.size() - 4, 4, ".fnt") != 0 ||
                f.file.find('/') != std::string::npos)
                file.fail(line.number, "a font file is a plain name ending in \".fnt\"");
            if (f.face.find('/') != std::string::npos)
                file.fail(line.number, "a face is a file name in the face folder");
            if (!files.insert(f.file).second)
                file.fail(line.number, "the font " + f.file + " is made twice");
            f.pixelSize = parseNumber(file, line.number, line.words[3], 4.0, 64.0, "pixel size");
            f.ascent = wholeNumber(file, line.number, line.words[4], 1, 64, "ascent");
            f.descent = wholeNumber(file, line.number, line.words[5], 0, 64, "descent");
            // Internal leading is bounded by the ascent just read, and `largest` must exceed
            // `smallest`.
            f.internalLeading = wholeNumber(file, line.number, line.words[6], 0, f.ascent, "internal leading");
            f.smallest = wholeNumber(file, line.number, line.words[7], 1, 64, "smallest advance");
            f.largest = wholeNumber(file, line.number, line.words[8], f.smallest + 1, 128, "largest advance");
            f.space = wholeNumber(file, line.number, line.words[9], 1, 64, "space advance");
            fonts.push_back(f);
        } else
            file.fail(line.number, "unknown setting '" + key + "'");
    }
    const int last = file.lines.empty() ? 1 : file.lines.back().number;
    if (codes.empty() || fonts.empty())
        file.fail(last, "the source needs the glyph codes and at least one font");
    // `codes` ascends from at least 32, so its front is 32 exactly when the space is listed.
    if (codes.front() != 32)
        file.fail(last, "the glyphs must include the space (32)");
    for (const DrawnAs& d : drawn)
        if (!std::binary_search(codes.begin(), codes.end(), d.code))
            file.fail(d.number, "the code " + std::to_string(d.code) + " is not one of the glyphs");

    // One library for all fonts, so a face shared by several fonts is opened once.
    FreeType freeType;
    for (const FontLine& f : fonts) {
        const std::string outputPath = outputFolder + "/" + f.file;
        const std::unique_ptr<kor::CFont> font = makeFont(freeType, file, f, faceFolder, codes, drawn);
        const std::vector<uint8_t> bytes = storeSet(*font, outputPath);
        const auto check = std::make_unique<kor::CFont>();
        loadSet(*check, bytes, outputPath);
        // The read-back font must match image count and line metrics and hold no ranges.
        bool same = check->getImageCount() == font->getImageCount() && check->ascent == f.ascent &&
                    check->descent == f.descent && check->internalLeading == f.internalLeading &&
                    check->getRanges().getCount() == 0;
        // Each code must be present in both fonts or absent in both, and a present image must hold
        // one layer.
        for (int code = 0; same && code < font->getImageCount(); ++code) {
            const kor::CImage* a = font->getImage(code);
            const kor::CImage* b = check->getImage(code);
            same = (a == nullptr) == (b == nullptr) && (a == nullptr || b->getLayerCount() == 1);
        }
        if (!same)
            throw Failure(outputPath + ": error: the font read back differs from the one written");
        writeOutput(outputPath, bytes);
    }
}

} // namespace gfxgen
