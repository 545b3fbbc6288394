// The text engine's hot paths: wrapping and laying out a long text (a list or a
// help text of 500 paragraphs) and one keystroke in a long paragraph, which wraps
// that paragraph again and lays the text out, as the view then asks for the text's
// size. Fixture fonts (glyphs 10 pixels wide) in a shared tree of the benchmark's
// own.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Core/Objects/CObject.h"
#include "Support/TextFixtures.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Window/KeyCodes.h"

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

// One word of 1,000 or 4,000 letters in a line of 30: it overflows, and each
// letter it adds must not search the line again for a place to break (the time
// grows with the length, not with its square).
void BM_TextWrapOverflowingWord(benchmark::State& state) {
    TextBenchTree tree;
    if (tree.fonts == nullptr) {
        state.SkipWithError("fixture fonts not built");
        return;
    }
    CTextWrapper wrapper;
    setUp(wrapper, tree.fonts, 300.0);
    wrapper.addParagraph(("ab " + std::string(static_cast<size_t>(state.range(0)), 'x')).c_str());
    for (auto _ : state) {
        wrapper.requireFullUpdate();
        wrapper.update();
        benchmark::DoNotOptimize(wrapper.textWidth);
    }
}
BENCHMARK(BM_TextWrapOverflowingWord)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// A letter typed in the middle of a 2,000-character paragraph of a wrapped edit
// field; the paragraph is put back every 256 keystrokes, outside the timing.
void BM_TextKeystrokeIn2000CharacterParagraph(benchmark::State& state) {
    TextBenchTree tree;
    if (tree.fonts == nullptr) {
        state.SkipWithError("fixture fonts not built");
        return;
    }
    std::mt19937 random(2000);
    const std::string text = benchParagraph(random, 2000).substr(0, 2000);
    CTextEditor editor;
    setUp(editor, tree.fonts, 300.0);
    editor.addParagraph(text.c_str());
    int typed = 0;
    for (auto _ : state) {
        if (typed % 256 == 0) {
            state.PauseTiming();
            editor.changeParagraph(0, text.c_str());
            editor.getCursorFromOffset(0, 1000, editor.cursor, false, true, false);
            editor.resetSelection(false);
            state.ResumeTiming();
        }
        bool done = false;
        editor.handleKeyPress('a' + typed % 26, false, false, done);
        double width = 0.0, height = 0.0;
        editor.getTextSize(width, height);
        benchmark::DoNotOptimize(height);
        ++typed;
    }
}
BENCHMARK(BM_TextKeystrokeIn2000CharacterParagraph)->Unit(benchmark::kMicrosecond);

} // namespace
