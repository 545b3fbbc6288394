// What the product's graphics data adds to its start-up: the five palettes, the
// brush set, the ten fonts and the 22 image sets, each loaded by name through the
// product's resource table as the shared description's objects load them (the
// layers and brush masks keep the scale 1.0 and point into the embedded bytes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CPalette.h"

namespace {

using namespace kor;

const std::vector<std::string>& names(int kind) {
    static const std::vector<std::string> palettes = {"Blue", "Default", "Green", "Military", "Red"};
    static const std::vector<std::string> fonts = {"base", "base_b", "micro", "micro_b", "micro-sm",
                                                   "micro-sm_b", "small", "small_b", "title", "title_b"};
    static const std::vector<std::string> imageSets = {
        "autoscroll", "button", "buttonab", "checkbox", "close", "csurface", "editbox", "frame",
        "groupcaption", "history", "instancename", "knob", "levelmeter", "listoutline", "palicon", "popup",
        "popup2", "ruler", "scroller", "statusbar", "texture", "korvalo"};
    return kind == 0 ? palettes : (kind == 2 ? fonts : imageSets);
}

template <class Set>
void load(const std::string& name, benchmark::State& state) {
    Set set;
    if (unsigned long code = set.loadSet(CString(name.c_str()))) {
        CErrorCodeInfo::release(code);
        state.SkipWithError(("cannot load " + name).c_str());
    }
    benchmark::ClobberMemory();
}

// kind 0: the palettes, 1: the brush set, 2: the fonts, 3: the image sets, 4: all 38.
void BM_EmbeddedGraphicsLoad(benchmark::State& state) {
    static const bool registered = [] {
        CResourceReader::registerResources(ProductResources);
        return true;
    }();
    (void)registered;
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (kind == 0 || kind == 4)
            for (const std::string& name : names(0))
                load<CPalette>("../../../Gfx/Palettes/" + name + ".pal", state);
        if (kind == 1 || kind == 4)
            load<CBrushSet>("../../../Gfx/Brushes/brushes.bs", state);
        if (kind == 2 || kind == 4)
            for (const std::string& name : names(2))
                load<CFont>("../../../Gfx/Fonts/" + name + ".fnt", state);
        if (kind == 3 || kind == 4)
            for (const std::string& name : names(3))
                load<CImageSet>("../../../Gfx/Imagesets/" + name + ".is", state);
    }
}
BENCHMARK(BM_EmbeddedGraphicsLoad)->ArgName("kind")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace
