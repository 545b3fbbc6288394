// The text engine's hot path: wrapping and laying out a long text (a list or a
// help text of 500 paragraphs). Fixture fonts (glyphs 10 pixels wide) in a shared
// tree of the benchmark's own.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Core/Objects/CObject.h"
#include "Support/TextFixtures.h"
#include "UI/Text/CTextWrapper.h"

namespace {

using namespace kor;

// A shared tree holding the fixture fonts, made once; in use while an instance lives.
class TextBenchTree {
public:
    TextBenchTree() : previous(CObject::SharedObject) {
        static CObject* shared = nullptr;
        static kortest::TextResources* resources = nullptr;
        if (shared == nullptr) {
            shared = new CObject;
            CObject::SharedObject = shared;
            shared->initRoot();
            resources = new kortest::TextResources;
            if (!resources->build())
                resources->fonts = nullptr;
        }
        CObject::SharedObject = shared;
        fonts = resources->fonts;
    }
    ~TextBenchTree() { CObject::SharedObject = previous; }

    CFontObject* fonts = nullptr;

private:
    CObject* previous;
};

// Words of 2 to 9 letters with some bold and colour mark-up, about `length` characters.
std::string benchParagraph(std::mt19937& random, int length) {
    std::string text;
    while (static_cast<int>(text.size()) < length) {
        const unsigned kind = random() % 12;
        if (kind == 0)
            text += "[B]";
        else if (kind == 1)
            text += "[/B]";
        else if (kind == 2)
            text += "[C1]";
        const int letters = 2 + static_cast<int>(random() % 8);
        for (int k = 0; k < letters; ++k)
            text += static_cast<char>('a' + random() % 26);
        text += ' ';
    }
    return text;
}

void setUp(CTextWrapper& wrapper, CFontObject* fonts, double width) {
    wrapper.setFontObject(fonts);
    wrapper.setTextAlignment(CTextWrapper::AlignLeft);
    wrapper.setTextAlignmentV(CTextWrapper::AlignVTop);
    wrapper.setIsWrapped(true);
    wrapper.setWrapWidth(width);
    wrapper.setAvailableHeight(400.0);
}

void BM_TextWrapAndLayout500Paragraphs(benchmark::State& state) {
    TextBenchTree tree;
    if (tree.fonts == nullptr) {
        state.SkipWithError("fixture fonts not built");
        return;
    }
    CTextWrapper wrapper;
    setUp(wrapper, tree.fonts, 300.0);
    std::mt19937 random(500);
    for (int p = 0; p < 500; ++p)
        wrapper.addParagraph(benchParagraph(random, 120).c_str());
    wrapper.update();
    for (auto _ : state) {
        wrapper.requireFullUpdate();
        wrapper.update();
        benchmark::DoNotOptimize(wrapper.textHeight);
    }
    state.counters["lines"] = wrapper.lineMap.getCount();
}
BENCHMARK(BM_TextWrapAndLayout500Paragraphs)->Unit(benchmark::kMicrosecond);

} // namespace
