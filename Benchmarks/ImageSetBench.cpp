// Image sets: reading a set of 90 images of 3 layers (knob-like pictures of 70 x 74
// pixels at scale 1.25, stored at the three scales) as an embedded resource (blocks
// shared), from a memory reader (blocks copied) and from a file; the block checks
// that a read runs, alone, to give their share; and compiling one 70 x 74 picture
// at the three stored scales with the image scaler.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/System/CErrorCodeInfo.h"
#include "Support/GraphicsFixtures.h"
#include "Support/TempFolder.h"
#include "UI/Graphics/CImageScaler.h"
#include "UI/Graphics/CImageSet.h"

namespace {

using namespace kor;

const std::vector<uint8_t>& knobSet() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<int> numbers;
        for (int n = 0; n < 90; ++n)
            numbers.push_back(n);
        return kortest::buildImageSetBytes(numbers, {{"", 0, 84}}, 3, 70, 74);
    }();
    return bytes;
}

void BM_ImageSetReadEmbedded(benchmark::State& state) {
    kortest::registerEmbedded("Bench/knob.is", knobSet());
    for (auto _ : state) {
        CImageSet set;
        CErrorCodeInfo::release(set.loadSet("Bench/knob.is"));
        benchmark::DoNotOptimize(set.getImageCount());
    }
    state.counters["bytes"] = static_cast<double>(knobSet().size());
}
BENCHMARK(BM_ImageSetReadEmbedded)->Unit(benchmark::kMicrosecond);

void BM_ImageSetReadMemoryReader(benchmark::State& state) {
    for (auto _ : state) {
        CImageSet set;
        CErrorCodeInfo::release(kortest::loadFromBytes(set, knobSet()));
        benchmark::DoNotOptimize(set.getImageCount());
    }
}
BENCHMARK(BM_ImageSetReadMemoryReader)->Unit(benchmark::kMicrosecond);

void BM_ImageSetReadFile(benchmark::State& state) {
    kortest::TempFolder folder;
    folder.writeFile("knob.is", std::string(knobSet().begin(), knobSet().end()));
    const CString path(folder.path("knob.is").c_str());
    for (auto _ : state) {
        CImageSet set;
        CErrorCodeInfo::release(set.loadSet(path));
        benchmark::DoNotOptimize(set.getImageCount());
    }
}
BENCHMARK(BM_ImageSetReadFile)->Unit(benchmark::kMicrosecond);

// The checks every read runs on the 270 kept blocks, alone.
void BM_ImageSetBlockChecks(benchmark::State& state) {
    CImageSet set;
    CErrorCodeInfo::release(kortest::loadFromBytes(set, knobSet()));
    for (auto _ : state) {
        unsigned long failures = 0;
        for (int n = 0; n < set.getImageCount(); ++n)
            for (int k = 0; k < set.getImage(n)->getLayerCount(); ++k) {
                const CImageLayer& layer = *set.getImage(n)->getLayer(k);
                failures |= CImageLayer::checkBlock(layer.getBlock(), layer.getBlockSize(), layer.bytesPerPixel,
                                                    layer.codedWidth, layer.codedHeight);
            }
        benchmark::DoNotOptimize(failures);
    }
}
BENCHMARK(BM_ImageSetBlockChecks)->Unit(benchmark::kMicrosecond);

void BM_LayerCompileThreeScales70x74(benchmark::State& state) {
    const std::vector<uint8_t> picture = kortest::discPicture(70, 74, 3);
    CImageScaler scaler;
    for (auto _ : state) {
        CImageLayer layer;
        layer.compile(&scaler, 1.25, 0, picture.data(), 70, 74, 32, 0, 0, 0, 0, 0.0, 2);
        benchmark::DoNotOptimize(layer.scaledData.getCount());
    }
}
BENCHMARK(BM_LayerCompileThreeScales70x74)->Unit(benchmark::kMicrosecond);

} // namespace
