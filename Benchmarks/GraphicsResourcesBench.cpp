// The graphics resources: building a colour ramp, loading a palette of the
// shipped size (591 colours, 6 families) from memory, palette lookups, compiling
// a brush (the three stored scales; "per_scale" is a third of it), and reducing a
// 350 x 370 picture to 70 x 74 with the image scaler.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CBrush.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/CPalette.h"

namespace {

using namespace kor;

void BM_ColorAssign(benchmark::State& state) {
    CColor color;
    int r = 0;
    for (auto _ : state) {
        color.assign(r, 248, 216, 0.5, 1.0, 0.0);
        r = (r + 1) & 255;
        benchmark::DoNotOptimize(color.rampR[128]);
    }
}
BENCHMARK(BM_ColorAssign);

void BM_PaletteLoad591(benchmark::State& state) {
    CPalette source;
    kortest::buildProductSizedPalette(source);
    const std::vector<uint8_t> bytes = kortest::storeToBytes(source);
    for (auto _ : state) {
        CPalette palette;
        CMemoryReader reader(bytes.data(), static_cast<int>(bytes.size()));
        CErrorCodeInfo::release(palette.loadSetFromStream(&reader));
        benchmark::DoNotOptimize(palette.getColors().getCount());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PaletteLoad591)->Unit(benchmark::kMicrosecond);

void BM_PaletteFindColor(benchmark::State& state) {
    CPalette palette;
    kortest::buildProductSizedPalette(palette);
    const CString plain("Role120_Hover");
    const CString family("Alarm_ActiveHover");
    bool member = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(member ? palette.findColor(family, 0.5) : palette.findColor(plain, 0.0));
}
BENCHMARK(BM_PaletteFindColor)->ArgName("family_member")->Arg(0)->Arg(1);

void BM_BrushCompile(benchmark::State& state) {
    const double width = state.range(0) / 100.0;
    const int oversampling = static_cast<int>(state.range(1));
    CImageScaler scaler;
    // compile prints one progress line per row of masks; keep them off the report.
    kortest::withoutStandardOutput([&] {
        for (auto _ : state) {
            CBrush brush;
            brush.compile(&scaler, width, oversampling, 4);
            benchmark::DoNotOptimize(brush.scaledData.getCount());
        }
    });
    state.counters["per_scale"] =
        benchmark::Counter(3.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrushCompile)->ArgNames({"width_x100", "oversampling"})->Args({148, 16})->Args({296, 16})
    ->Unit(benchmark::kMillisecond);

void BM_ScalerReduce350x370To70x74(benchmark::State& state) {
    std::mt19937 random(5);
    std::vector<unsigned char> picture(350 * 370);
    for (auto& b : picture)
        b = static_cast<unsigned char>(random());
    CImageScaler scaler;
    CImageScaler::CByteBuffer out;
    for (auto _ : state) {
        scaler.rescaleImage(picture.data(), 350, 370, 70, 74, 5.0, out, 0.0, 0.0);
        benchmark::DoNotOptimize(out.getData());
    }
}
BENCHMARK(BM_ScalerReduce350x370To70x74)->Unit(benchmark::kMicrosecond);

} // namespace
