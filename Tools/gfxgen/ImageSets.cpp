/*
 * Builds one image set, named by its `<set>.txt` source, into `<set>.is`. `SetMaker::read` turns
 * the lines into plans: ranges, images with layers and the shape lines under them, named
 * definitions, and `frame` lines expanded into one image per piece. `make` needs those plans and
 * runs after `read`. It paints each layer on a `Canvas`, following `use` and `frame` lines into
 * definitions, crops to ink and codes the result. Equal layers are painted once and copied by a
 * description key. `makeImageSet` then stores the set, reads it back, compares and writes.
 */
#include "ImageSets.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "UI/Graphics/CImage.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/CImageSet.h"

#include "../Common/ToolFiles.h"
#include "Output.h"
#include "Painter.h"
#include "SourceText.h"

namespace gfxgen {

namespace {

// The range names of each of the product's image sets (views, states and mark-up
// name them); "" is the unnamed range.
const std::map<std::string, std::set<std::string>>& knownSets() {
    // Sets with an empty name list allow no `range` line at all, not even the unnamed one.
    static const std::map<std::string, std::set<std::string>> sets = {
        {"autoscroll", {"Left", "Right"}},
        {"button",
         {"", "Active", "Arrow", "ArrowLeft", "ArrowRight", "ArrowSm", "ArrowUp", "ArrowUpDn", "Color",
          "DynListArrow", "HR", "IconCMD", "IconCTRL", "IconLMB", "IconLMBD", "IconRMB", "IconRMBD", "IconWheel",
          "Lamp", "LampOff", "Pushed"}},
        {"buttonab", {"", "Active", "B", "Pushed"}},
        {"checkbox", {"", "Active", "Pushed", "Tick"}},
        {"close", {"", "Pushed"}},
        {"csurface", {}},
        {"editbox", {""}},
        {"frame", {""}},
        {"groupcaption", {"", "Pushed"}},
        {"history", {"", "Active", "Pushed"}},
        {"instancename", {""}},
        {"knob", {"", "LabelBG"}},
        {"levelmeter", {""}},
        {"listoutline", {"Arrow"}},
        {"palicon", {"", "Active", "Pushed"}},
        {"popup", {""}},
        {"popup2", {""}},
        {"ruler", {""}},
        {"scroller",
         {"HBar", "HBase", "HButtonNext", "HButtonNextPushed", "HButtonPrev", "HButtonPrevPushed", "Pan",
          "PanPushed", "VBar", "VBase", "VButtonNext", "VButtonNextPushed", "VButtonPrev", "VButtonPrevPushed"}},
        {"statusbar", {""}},
        {"texture", {}},
        {"korvalo", {}},
    };
    return sets;
}

// Caps on layer width and height, and on shape coordinates and offsets.
constexpr int kMaxLayerSize = 1024;
constexpr double kMaxCoordinate = 4096.0;
// Transparent source pixels kept around the ink, so that the scaler's filter
// sees the blank beyond the ink and not a copy of the picture's edge.
constexpr int kInkMargin = 24;

// One shape line of a layer, moved by (dx, dy).
struct ShapeRef {
    // Points into `file.lines`, so the parsed source must outlive every plan.
    const SourceLine* line = nullptr;
    double dx = 0.0, dy = 0.0;
};

// One `layer` line: its colour slot, its size in layer units, the origin offset given by `at`, and
// whether it holds colour or intensity.
struct LayerPlan {
    int line = 0;
    int slot = 0;
    int width = 0, height = 0;
    double atX = 0.0, atY = 0.0;
    bool colour = false;
    std::vector<ShapeRef> shapes;
};

// One image plan may cover several image numbers, with the turn interpolated from `turn0` to
// `turn1` across them.
struct ImagePlan {
    int line = 0;
    std::vector<int> numbers;
    bool hasTurn = false;
    double turn0 = 0.0, turn1 = 0.0;
    std::vector<LayerPlan> layers;
};

int wholeNumber(const SourceFile& file, int line, const std::string& word, int low, int high, const char* what) {
    const double value = parseNumber(file, line, word, low, high, what);
    if (value != std::floor(value))
        file.fail(line, std::string(what) + " '" + word + "' is not a whole number");
    return static_cast<int>(value);
}

// "<n>" or "<n>-<m>" (ascending) as image numbers.
std::vector<int> parseNumbers(const SourceFile& file, int line, const std::string& word) {
    // The search for the range dash starts at position 1, so a leading minus is not taken as the
    // dash; "-3" then fails the range check as one number.
    const size_t dash = word.find('-', 1);
    const std::string a = word.substr(0, dash), b = dash == std::string::npos ? a : word.substr(dash + 1);
    const int first = wholeNumber(file, line, a, 0, kor::CImageSet::kMaxImageNumber, "image number");
    const int last = wholeNumber(file, line, b, 0, kor::CImageSet::kMaxImageNumber, "image number");
    if (last < first)
        file.fail(line, "'" + word + "' is not an ascending range of image numbers");
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

// The word `""` (two quote characters) names the unnamed range.
std::string rangeName(const std::string& word) { return word == "\"\"" ? std::string() : word; }

// A shade word: "<i>", "<i>:<i>", "#rrggbb", "#rrggbb:#rrggbb" or "clear", each
// optionally followed by "/<opacity>".
Shade parseShade(const SourceFile& file, int line, const std::string& word, bool colour) {
    Shade shade;
    std::string body = word;
    const size_t slash = word.find('/');
    if (slash != std::string::npos) {
        // A trailing "/0.5" sets the opacity, and the rest is parsed as the shade.
        shade.opacity = static_cast<float>(parseNumber(file, line, word.substr(slash + 1), 0.0, 1.0, "opacity"));
        body = word.substr(0, slash);
    }
    // `clear` erases; any intensity or colour words are ignored.
    if (body == "clear") {
        shade.erase = true;
        return shade;
    }
    const size_t colon = body.find(':');
    // Without a colon, both parts are the whole body, so top and bottom get the same shade:
    // "10:200" goes from 10 to 200, and "10" is flat.
    const std::string parts[2] = {body.substr(0, colon), colon == std::string::npos ? body : body.substr(colon + 1)};
    float* targets[2] = {shade.top, shade.bottom};
    for (int k = 0; k < 2; ++k) {
        const std::string& p = parts[k];
        if (colour) {
            if (p.size() != 7 || p[0] != '#' || p.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
                file.fail(line, "'" + word + "' is not a colour shade (#rrggbb, #rrggbb:#rrggbb or clear)");
            // "#ff8000" gives red 255, green 128 and blue 0.
            const long v = std::strtol(p.c_str() + 1, nullptr, 16);
            targets[k][0] = static_cast<float>((v >> 16) & 255);
            targets[k][1] = static_cast<float>((v >> 8) & 255);
            targets[k][2] = static_cast<float>(v & 255);
        } else {
            if (!p.empty() && p[0] == '#')
                file.fail(line, "'" + word + "' is a colour; this layer takes intensities 0 to 255");
            const double v = parseNumber(file, line, p, 0, 255, "intensity");
            // An intensity fills all three channels alike.
            targets[k][0] = targets[k][1] = targets[k][2] = static_cast<float>(v);
        }
    }
    return shade;
}

// Collects a set's plans in `read` and builds the set in `make`; `ranges` and `images` are public
// for `makeImageSet`'s checks.
class SetMaker {
public:
    SetMaker(const SourceFile& file, std::string setName) : file(file), setName(std::move(setName)) {}

    void read();
    std::unique_ptr<kor::CImageSet> make();

    std::vector<std::pair<std::string, kor::CRange>> ranges;
    std::vector<ImagePlan> images;

private:
    void paintShapes(Canvas& canvas, const std::vector<ShapeRef>& shapes, const ImagePlan& image, double turn,
                     bool colour, int depth);
    void paintShape(Canvas& canvas, const ShapeRef& ref, const ImagePlan& image, double turn, bool colour);
    std::unique_ptr<kor::CImageLayer> makeLayer(const LayerPlan& layer, const ImagePlan& image, double turn);

    const SourceFile& file;
    std::string setName;
    // Definition name to its body lines, in source order.
    std::map<std::string, std::vector<const SourceLine*>> defines;
    // Image number to the line that first claimed it, for duplicate reports.
    std::map<int, int> numberLines;
    kor::CImageScaler scaler;
    // Layers already made, by their resolved description: equal layers (a knob's
    // body in every frame) are painted and coded once.
    std::map<std::string, const kor::CImageLayer*> made;
    // Owns copies of the made layers; `made` points into them, because each made layer is handed
    // to its image.
    std::vector<std::unique_ptr<kor::CImageLayer>> keep;
};

void SetMaker::read() {
    // The set name must be one of `knownSets`, which also gives the range names allowed.
    const auto known = knownSets().find(setName);
    if (known == knownSets().end())
        file.fail(file.lines.empty() ? 1 : file.lines.front().number,
                  "'" + setName + "' is not one of the product's image sets");
    const std::set<std::string>& rangeNames = known->second;
    std::set<std::string> rangesSeen;
    std::string defining;
    int defineLine = 0;
    // Records the first line for each image number and fails a second claim, naming the first
    // line.
    const auto claim = [&](int number, int line) {
        const auto [at, fresh] = numberLines.emplace(number, line);
        if (!fresh)
            file.fail(line, "image " + std::to_string(number) + " is made twice (first at line " +
                                std::to_string(at->second) + ")");
    };
    for (const SourceLine& line : file.lines) {
        const std::string& key = line.words[0];
        // Inside a definition, every line except `end` joins its body, and structural keys are
        // refused.
        if (!defining.empty()) {
            if (key == "end")
                defining.clear();
            else if (key == "define" || key == "image" || key == "layer" || key == "frame" || key == "range")
                file.fail(line.number, "'" + key + "' inside the definition of '" + defining + "' (no 'end')");
            else
                defines[defining].push_back(&line);
            continue;
        }
        if (key == "define") {
            expectWords(file, line, 2, 2, "define <name>");
            defining = line.words[1];
            defineLine = line.number;
            if (!defines.emplace(defining, std::vector<const SourceLine*>()).second)
                file.fail(line.number, "'" + defining + "' is defined twice");
        } else if (key == "range") {
            expectWords(file, line, 3, 4, "range <name or \"\"> <first> [<last>]");
            const std::string name = rangeName(line.words[1]);
            if (!rangeNames.count(name))
                file.fail(line.number, "unknown range name '" + line.words[1] + "' for the set " + setName);
            if (!rangesSeen.insert(name).second)
                file.fail(line.number, "the range '" + line.words[1] + "' is given twice");
            kor::CRange range;
            range.first = wholeNumber(file, line.number, line.words[2], 0, kor::CImageSet::kMaxImageNumber, "first");
            // `last` defaults to `first` and may not be below it.
            range.last = line.words.size() == 4 ? wholeNumber(file, line.number, line.words[3], range.first,
                                                              kor::CImageSet::kMaxImageNumber, "last")
                                                : range.first;
            ranges.emplace_back(name, range);
        } else if (key == "image") {
            expectWords(file, line, 2, 5, "image <number or first-last> [turn <t0> <t1>]");
            ImagePlan image;
            image.line = line.number;
            image.numbers = parseNumbers(file, line.number, line.words[1]);
            if (line.words.size() > 2) {
                // Accepts either the number word alone or exactly `turn <t0> <t1>` after it.
                if (line.words.size() != 5 || line.words[2] != "turn")
                    file.fail(line.number, "expected: image <number or first-last> [turn <t0> <t1>]");
                image.hasTurn = true;
                image.turn0 = parseNumber(file, line.number, line.words[3], -4, 4, "turn");
                image.turn1 = parseNumber(file, line.number, line.words[4], -4, 4, "turn");
            }
            for (int n : image.numbers)
                claim(n, line.number);
            images.push_back(image);
        } else if (key == "layer") {
            expectWords(file, line, 4, 8, "layer <slot> <width> <height> [at <x> <y>] [colour]");
            // A layer attaches to the most recent image plan.
            if (images.empty())
                file.fail(line.number, "a layer before any image");
            LayerPlan layer;
            layer.line = line.number;
            layer.slot = wholeNumber(file, line.number, line.words[1], 0, 255, "colour slot");
            layer.width = wholeNumber(file, line.number, line.words[2], 1, kMaxLayerSize, "width");
            layer.height = wholeNumber(file, line.number, line.words[3], 1, kMaxLayerSize, "height");
            for (size_t k = 4; k < line.words.size(); ++k) {
                // `at` needs two words after it; otherwise the line fails as malformed.
                if (line.words[k] == "at" && k + 2 < line.words.size()) {
                    layer.atX = parseNumber(file, line.number, line.words[k + 1], -kMaxLayerSize, kMaxLayerSize, "x");
                    layer.atY = parseNumber(file, line.number, line.words[k + 2], -kMaxLayerSize, kMaxLayerSize, "y");
                    k += 2;
                } else if (line.words[k] == "colour")
                    layer.colour = true;
                else
                    file.fail(line.number, "expected: layer <slot> <width> <height> [at <x> <y>] [colour]");
            }
            images.back().layers.push_back(layer);
        } else if (key == "frame") {
            expectWords(file, line, 6, 14,
                        "frame <first> <corner> <edge> <slot> <definition> [pieces <index>...]");
            // `first` is capped at the maximum less 7, so piece 7 still has a valid number.
            const int first = wholeNumber(file, line.number, line.words[1], 0, kor::CImageSet::kMaxImageNumber - 7,
                                          "first image");
            const int corner = wholeNumber(file, line.number, line.words[2], 1, kMaxLayerSize / 2, "corner");
            const int edge = wholeNumber(file, line.number, line.words[3], 1, kMaxLayerSize, "edge");
            const int slot = wholeNumber(file, line.number, line.words[4], 0, 255, "colour slot");
            std::vector<int> pieces;
            if (line.words.size() > 6) {
                if (line.words[6] != "pieces" || line.words.size() == 7)
                    file.fail(line.number, "expected: frame ... [pieces <index>...]");
                for (size_t k = 7; k < line.words.size(); ++k)
                    pieces.push_back(wholeNumber(file, line.number, line.words[k], 0, 7, "piece"));
            } else
                pieces = {0, 1, 2, 3, 4, 5, 6, 7};
            // The eight pieces of a frame drawn whole at (2 corner + edge) square, in
            // the frame's order: bottom, left, right and top edge, then the corners
            // bottom-left, bottom-right, top-left and top-right.
            const int far = corner + edge;
            // Each row gives x, y, width and height in the whole frame. With corner 4 and edge 10,
            // `far` is 14 and the bottom edge (piece 0) is at (4, 14), 10 by 4.
            const int at[8][4] = {{corner, far, edge, corner}, {0, corner, corner, edge}, {far, corner, corner, edge},
                                  {corner, 0, edge, corner},   {0, far, corner, corner}, {far, far, corner, corner},
                                  {0, 0, corner, corner},      {far, 0, corner, corner}};
            for (int piece : pieces) {
                ImagePlan image;
                image.line = line.number;
                image.numbers = {first + piece};
                claim(first + piece, line.number);
                LayerPlan layer;
                layer.line = line.number;
                layer.slot = slot;
                layer.width = at[piece][2];
                layer.height = at[piece][3];
                // The piece's only shape is the `frame` line itself, shifted by the piece's
                // negative offset, so the whole frame is painted and the layer's window cuts out
                // that piece.
                layer.shapes.push_back(
                    ShapeRef{&line, -static_cast<double>(at[piece][0]), -static_cast<double>(at[piece][1])});
                image.layers.push_back(layer);
                images.push_back(image);
            }
        } else {
            // Any other key is a shape of the last layer, checked only when painted.
            if (images.empty() || images.back().layers.empty())
                file.fail(line.number, "'" + key + "' is neither a setting nor a shape of a layer");
            images.back().layers.back().shapes.push_back(ShapeRef{&line, 0.0, 0.0});
        }
    }
    if (!defining.empty())
        file.fail(defineLine, "the definition of '" + defining + "' has no 'end'");
    // Images made by `frame` lines always hold a layer; this catches `image` lines with none.
    for (const ImagePlan& image : images)
        if (image.layers.empty())
            file.fail(image.line, "an image without layers");
}

// Expands `use` and `frame` lines into their definitions, adding each level's offset to the
// caller's. `depth` counts the levels, and use beyond eight fails.
void SetMaker::paintShapes(Canvas& canvas, const std::vector<ShapeRef>& shapes, const ImagePlan& image, double turn,
                           bool colour, int depth) {
    for (const ShapeRef& ref : shapes) {
        const SourceLine& line = *ref.line;
        const bool isFrame = line.words[0] == "frame";
        if (line.words[0] == "use" || isFrame) {
            if (!isFrame)
                expectWords(file, line, 2, 4, "use <definition> [<dx> <dy>]");
            // A `frame` line names its definition in word 5.
            const std::string& name = line.words[isFrame ? 5 : 1];
            const auto found = defines.find(name);
            if (found == defines.end())
                file.fail(line.number, "'" + name + "' is not defined");
            if (depth > 8)
                file.fail(line.number, "definitions used more than eight deep");
            double dx = ref.dx, dy = ref.dy;
            if (!isFrame && line.words.size() > 2) {
                if (line.words.size() != 4)
                    file.fail(line.number, "expected: use <definition> [<dx> <dy>]");
                dx += parseNumber(file, line.number, line.words[2], -kMaxCoordinate, kMaxCoordinate, "dx");
                dy += parseNumber(file, line.number, line.words[3], -kMaxCoordinate, kMaxCoordinate, "dy");
            }
            std::vector<ShapeRef> inner;
            for (const SourceLine* l : found->second)
                inner.push_back(ShapeRef{l, dx, dy});
            paintShapes(canvas, inner, image, turn, colour, depth + 1);
        } else
            paintShape(canvas, ref, image, turn, colour);
    }
}

// Draws one shape line, shifted by the reference's accumulated offset.
void SetMaker::paintShape(Canvas& canvas, const ShapeRef& ref, const ImagePlan& image, double turn, bool colour) {
    const SourceLine& line = *ref.line;
    const std::string& kind = line.words[0];
    // The number arguments, "@" standing for the image's turn; the shade is last.
    const auto numbers = [&](size_t count, const char* form) {
        // Each shape takes exactly its kind word, `count` numbers and the shade word.
        expectWords(file, line, count + 2, count + 2, form);
        std::vector<double> v;
        for (size_t k = 1; k <= count; ++k) {
            // "@" takes the image's turn and is refused in images declared without one.
            if (line.words[k] == "@") {
                if (!image.hasTurn)
                    file.fail(line.number, "'@' in an image without a turn");
                v.push_back(turn);
            } else
                v.push_back(parseNumber(file, line.number, line.words[k], -kMaxCoordinate, kMaxCoordinate, "value"));
        }
        return v;
    };
    const auto shade = [&]() { return parseShade(file, line.number, line.words.back(), colour); };
    const double dx = ref.dx, dy = ref.dy;
    if (kind == "rect") {
        const auto v = numbers(4, "rect <x> <y> <width> <height> <shade>");
        canvas.rect(v[0] + dx, v[1] + dy, v[2], v[3], 0.0, shade());
    } else if (kind == "rrect") {
        const auto v = numbers(5, "rrect <x> <y> <width> <height> <radius> <shade>");
        canvas.rect(v[0] + dx, v[1] + dy, v[2], v[3], v[4], shade());
    } else if (kind == "ellipse") {
        const auto v = numbers(4, "ellipse <cx> <cy> <rx> <ry> <shade>");
        canvas.ellipse(v[0] + dx, v[1] + dy, v[2], v[3], shade());
    } else if (kind == "circle") {
        const auto v = numbers(3, "circle <cx> <cy> <r> <shade>");
        canvas.ellipse(v[0] + dx, v[1] + dy, v[2], v[2], shade());
    } else if (kind == "ring") {
        const auto v = numbers(4, "ring <cx> <cy> <r0> <r1> <shade>");
        canvas.ring(v[0] + dx, v[1] + dy, v[2], v[3], shade());
    } else if (kind == "arc") {
        const auto v = numbers(6, "arc <cx> <cy> <r0> <r1> <turn from> <turn to> <shade>");
        canvas.arc(v[0] + dx, v[1] + dy, v[2], v[3], v[4], v[5], shade());
    } else if (kind == "ray") {
        const auto v = numbers(6, "ray <cx> <cy> <r0> <r1> <turn> <width> <shade>");
        // A turn of 0.5 gives angle 0, along +x; the ray runs from radius `r0` to `r1` along it.
        const double angle = (v[4] - 0.5) * 2.0 * 3.14159265358979323846;
        const double ux = std::cos(angle), uy = std::sin(angle);
        canvas.line(v[0] + dx + v[2] * ux, v[1] + dy + v[2] * uy, v[0] + dx + v[3] * ux, v[1] + dy + v[3] * uy, v[5],
                    shade());
    } else if (kind == "line") {
        const auto v = numbers(5, "line <x0> <y0> <x1> <y1> <width> <shade>");
        canvas.line(v[0] + dx, v[1] + dy, v[2] + dx, v[3] + dy, v[4], shade());
    } else if (kind == "poly") {
        const size_t count = line.words.size() - 2;
        // At least eight words: the kind, three points and the shade, with the coordinates in
        // pairs.
        if (line.words.size() < 8 || count % 2 != 0)
            file.fail(line.number, "expected: poly <x> <y> <x> <y> <x> <y> [<x> <y>...] <shade>");
        auto v = numbers(count, "poly <x> <y>... <shade>");
        for (size_t k = 0; k < v.size(); k += 2)
            v[k] += dx, v[k + 1] += dy;
        canvas.polygon(v, shade());
    } else if (kind == "noise") {
        const auto v = numbers(2, "noise <seed> <period> <shade>");
        // The seed must be a non-negative whole number, and the period at least 1.
        if (v[0] < 0 || v[0] != std::floor(v[0]) || v[1] < 1)
            file.fail(line.number, "noise takes a whole seed and a period of at least 1");
        canvas.noise(static_cast<unsigned>(v[0]), v[1], shade());
    } else
        file.fail(line.number, "unknown shape '" + kind + "'");
}

// Paints one layer at `kImageSourceScale`, crops it to its ink plus `kInkMargin` and codes the
// crop.
std::unique_ptr<kor::CImageLayer> SetMaker::makeLayer(const LayerPlan& plan, const ImagePlan& image, double turn) {
    Canvas canvas(plan.width, plan.height, kImageSourceScale, plan.colour);
    paintShapes(canvas, plan.shapes, image, turn, plan.colour, 0);
    int x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    std::vector<uint8_t> pixels;
    if (canvas.inkBox(kInkMargin, x0, y0, x1, y1)) {
        canvas.bleed(x0, y0, x1, y1);
        pixels = canvas.pixels(x0, y0, x1, y1);
    } else {
        // With no ink, the layer codes one transparent pixel at the origin.
        x0 = y0 = 0, x1 = y1 = 1;
        pixels.assign(4, 0); // nothing inked: one transparent pixel
    }
    // The `at` origin, in source pixels; the crop's offset is taken relative to it.
    const int originX = static_cast<int>(std::lround(plan.atX * kImageSourceScale));
    const int originY = static_cast<int>(std::lround(plan.atY * kImageSourceScale));
    auto layer = std::make_unique<kor::CImageLayer>();
    if (!layer->compile(&scaler, kImageSourceScale, plan.slot, pixels.data(), x1 - x0, y1 - y0, 32, x0 - originX,
                        y0 - originY, 0, 0, 0.0, plan.colour ? 4 : 2))
        file.fail(plan.line, "the layer coder refused the layer");
    // The frame is the layer's size at each scale, rounded up, whatever ink it holds.
    for (auto& entry : layer->scaledData) {
        // The 1e-9 keeps exact products from rounding up: width 10 at scale 1.5 stays 15.
        entry.value.width = static_cast<int32_t>(std::ceil(plan.width * entry.key - 1e-9));
        entry.value.height = static_cast<int32_t>(std::ceil(plan.height * entry.key - 1e-9));
    }
    return layer;
}

std::unique_ptr<kor::CImageSet> SetMaker::make() {
    auto set = std::make_unique<kor::CImageSet>();
    // Ranges are set before any image.
    for (const auto& [name, range] : ranges)
        set->setRange(kor::CString(name.c_str()), range.first, range.last);
    for (const ImagePlan& image : images) {
        const int first = image.numbers.front(), last = image.numbers.back();
        for (int number : image.numbers) {
            // Numbers 10 to 14 with turns 0 to 1 give image 12 a turn of 0.5; a single number uses
            // `turn0`.
            const double turn = last == first ? image.turn0
                                              : image.turn0 + (image.turn1 - image.turn0) * (number - first) /
                                                                  static_cast<double>(last - first);
            auto picture = std::make_unique<kor::CImage>();
            for (const LayerPlan& plan : image.layers) {
                // The layer's description with the turn resolved where a shape uses it.
                std::ostringstream key;
                // 17 digits keep distinct offsets and turns from printing alike.
                key.precision(17);
                key << plan.slot << ' ' << plan.width << ' ' << plan.height << ' ' << plan.atX << ' ' << plan.atY << ' '
                    << plan.colour;
                bool usesTurn = false;
                for (const ShapeRef& ref : plan.shapes) {
                    // Shapes are identified by source line number and offset, so the same lines at
                    // the same offset give the same key.
                    key << '|' << ref.line->number << ' ' << ref.dx << ' ' << ref.dy;
                    for (const std::string& word : ref.line->words)
                        usesTurn = usesTurn || word == "@";
                }
                // The turn joins the key only when a shape line of the plan holds "@", so
                // turn-free layers are shared across the range.
                if (usesTurn)
                    key << "|@" << turn;
                auto layer = std::make_unique<kor::CImageLayer>();
                const auto found = made.find(key.str());
                if (found != made.end()) {
                    // Each image receives its own layer object, filled as a copy of the stored
                    // original's data.
                    layer->colorIndex = found->second->colorIndex;
                    layer->bytesPerPixel = found->second->bytesPerPixel;
                    for (const auto& entry : found->second->scaledData)
                        layer->scaledData.insertNode(entry.key)->value = entry.value;
                } else {
                    layer = makeLayer(plan, image, turn);
                    auto original = std::make_unique<kor::CImageLayer>();
                    original->colorIndex = layer->colorIndex;
                    original->bytesPerPixel = layer->bytesPerPixel;
                    for (const auto& entry : layer->scaledData)
                        original->scaledData.insertNode(entry.key)->value = entry.value;
                    made[key.str()] = original.get();
                    keep.push_back(std::move(original));
                }
                picture->layers.add(layer.release());
            }
            set->setImage(number, picture.release());
        }
    }
    return set;
}

} // namespace

// Fails for an unreadable source, a name not ending in ".txt", or a set without images.
void makeImageSet(const std::string& sourcePath, const std::string& outputFolder) {
    std::string text;
    if (!kortool::readFile(sourcePath, text))
        throw Failure(sourcePath + ": error: cannot read the file");
    const SourceFile file = parseSource(sourcePath, text);
    // With no slash, `npos + 1` is 0, so the whole path is the name.
    std::string name = sourcePath.substr(sourcePath.find_last_of('/') + 1);
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".txt") != 0)
        throw Failure(sourcePath + ": error: an image-set source is named <set>.txt");
    name.resize(name.size() - 4);
    SetMaker maker(file, name);
    maker.read();
    if (maker.images.empty())
        file.fail(file.lines.empty() ? 1 : file.lines.back().number, "the set holds no image");
    const std::unique_ptr<kor::CImageSet> set = maker.make();

    const std::string outputPath = outputFolder + "/" + name + ".is";
    const std::vector<uint8_t> bytes = storeSet(*set, outputPath);
    const auto check = std::make_unique<kor::CImageSet>();
    loadSet(*check, bytes, outputPath);
    // The read-back set must match image count, range count, and per layer its `colorIndex` and
    // `bytesPerPixel`.
    bool same = check->getImageCount() == set->getImageCount() &&
                check->getRanges().getCount() == set->getRanges().getCount();
    for (int n = 0; same && n < set->getImageCount(); ++n) {
        const kor::CImage* a = set->getImage(n);
        const kor::CImage* b = check->getImage(n);
        same = (a == nullptr) == (b == nullptr) && (a == nullptr || a->getLayerCount() == b->getLayerCount());
        for (int l = 0; same && a != nullptr && l < a->getLayerCount(); ++l)
            same = a->getLayer(l)->colorIndex == b->getLayer(l)->colorIndex &&
                   a->getLayer(l)->bytesPerPixel == b->getLayer(l)->bytesPerPixel;
    }
    // Each range is looked up by name in the read-back set and must keep its first and last
    // numbers.
    for (const auto& [rangeName, range] : maker.ranges) {
        const kor::CRange r = check->getRange(kor::CString(rangeName.c_str()));
        same = same && r.first == range.first && r.last == range.last;
    }
    if (!same)
        throw Failure(outputPath + ": error: the set read back differs from the one written");
    writeOutput(outputPath, bytes);
}

} // namespace gfxgen
