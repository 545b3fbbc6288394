/*
 * Builds a brush-set file from a text source of settings. Every line is read first, so the
 * `subpixel-bits`, `oversampling` and `brush` lines may come in any order. Each width is then
 * compiled into a new `kor::CBrush` of one `kor::CBrushSet`, using one shared scaler and with
 * standard output silenced. Each compiled brush is checked for its scaled entries and mask sizes.
 * The set is serialised with `storeSet` and read back with `loadSet` for comparison, and the bytes
 * reach `writeOutput` only when that comparison holds.
 */
#include "Brushes.h"

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CImageScaler.h"

#include "../Common/ToolFiles.h"
#include "Output.h"
#include "SourceText.h"

namespace gfxgen {

namespace {

// compile writes a progress line per row of masks to the standard output; the
// build log does not need them.
template <class F>
void quietly(F&& f) {
    // Flushes first so that text already buffered goes to the real output, not to the null device.
    std::fflush(stdout);
    // Keeps a copy of descriptor 1 so the real output can be put back after `f` runs.
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    // If the null device cannot be opened, `f` still runs, with its output left visible.
    if (null >= 0)
        dup2(null, 1);
    f();
    // Flushes again so that `f`'s buffered text is discarded before the real output returns.
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (null >= 0)
        close(null);
}

} // namespace

// Throws `Failure` on an unreadable source and reports every source error through `file.fail` with
// the line number.
void makeBrushes(const std::string& sourcePath, const std::string& outputPath) {
    std::string text;
    if (!kortool::readFile(sourcePath, text))
        throw Failure(sourcePath + ": error: cannot read the file");
    const SourceFile file = parseSource(sourcePath, text);
    int subPixelBits = -1;
    int oversampling = -1;
    // A brush width together with its source line, so that compile errors point at that line.
    struct Line {
        int number;
        double width;
    };
    std::vector<Line> widths;
    for (const SourceLine& line : file.lines) {
        const std::string& key = line.words[0];
        if (key == "subpixel-bits") {
            expectWords(file, line, 2, 2, "subpixel-bits <B>");
            subPixelBits = static_cast<int>(parseNumber(file, line.number, line.words[1], 0,
                                                        kor::CBrush::kMaxSubPixelBits, "sub-pixel bits"));
            // Catches fractions the cast drops: "3.5" casts to 3, which differs from 3.5.
            if (subPixelBits != std::stod(line.words[1]))
                file.fail(line.number, "sub-pixel bits must be a whole number");
        } else if (key == "oversampling") {
            expectWords(file, line, 2, 2, "oversampling <V>");
            oversampling = static_cast<int>(parseNumber(file, line.number, line.words[1], 1, 256, "oversampling"));
            if (oversampling != std::stod(line.words[1]))
                file.fail(line.number, "oversampling must be a whole number");
        } else if (key == "brush") {
            expectWords(file, line, 2, 2, "brush <width>");
            // Widths may be fractional, bounded to 0 to 8.
            widths.push_back({line.number, parseNumber(file, line.number, line.words[1], 0.0, 8.0, "width")});
        } else
            file.fail(line.number, "unknown setting '" + key + "'");
    }
    const int last = file.lines.empty() ? 1 : file.lines.back().number;
    if (subPixelBits < 0 || oversampling < 0 || widths.empty())
        file.fail(last, "the source needs subpixel-bits, oversampling and at least one brush");
    if (static_cast<int>(widths.size()) > kor::CBrushSet::kMaxBrushes)
        file.fail(widths.back().number, "more brushes than a brush set holds");

    const auto set = std::make_unique<kor::CBrushSet>();
    kor::CImageScaler scaler;
    for (const Line& w : widths) {
        kor::CBrush& brush = set->addBrush();
        // The brush is added to the set before compiling, so `compile` fills the set's own entry
        // in place.
        quietly([&] { brush.compile(&scaler, w.width, oversampling, subPixelBits); });
        // A compiled brush must hold exactly three scaled entries.
        if (brush.scaledData.getCount() != 3)
            file.fail(w.number, "compile refused the brush");
        // Each stored scale must be present, and its mask must fit the set's limit.
        for (double scale : kor::CBrush::kStoredScales)
            if (brush.scaledData.findNode(scale) == nullptr ||
                brush.scaledData.findNode(scale)->value.maskSize > kor::CBrush::kMaxMaskSize)
                file.fail(w.number, "the brush's masks are larger than a brush set holds");
    }
    const std::vector<uint8_t> bytes = storeSet(*set, outputPath);
    const auto check = std::make_unique<kor::CBrushSet>();
    loadSet(*check, bytes, outputPath);
    // The round trip compares the brush count and, per brush, the width, the sub-pixel bits and a
    // positive mask size.
    bool same = check->getCount() == set->getCount();
    for (int i = 0; same && i < set->getCount(); ++i)
        same = check->getBrush(i)->width == set->getBrush(i)->width &&
               check->getBrush(i)->subPixelBits == set->getBrush(i)->subPixelBits &&
               check->getBrush(i)->maskSize > 0;
    if (!same)
        throw Failure(outputPath + ": error: the brush set read back differs from the one written");
    writeOutput(outputPath, bytes);
}

} // namespace gfxgen
