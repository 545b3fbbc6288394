// The section response that the generator tests evaluate (Support/SectionResponse.h)
// is what the kernels compute: the impulse response of each section type, run
// through that type's init and process-with-gain kernels, transformed at a few
// frequencies, equals the evaluated response.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Filters/CAudioFilterStackItem.h"
#include "Support/SectionResponse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using kor::CAudioFilterStackItem;
using kortest::Complex;

// The impulse response of a section through its kernels, n samples long.
std::vector<double> impulseResponse(CNUVAKContext& context, const CAudioFilterStackItem& section, int n) {
    const int32_t* set = context.filterKernelSet[section.type];
    std::vector<double> block = kortest::coefficientBlock(section);
    std::vector<double> state(static_cast<size_t>(set[CNUVAKContext::kSetStateBytes]) / sizeof(double) + 1, 0.0);
    std::vector<double> input(static_cast<size_t>(n), 0.0), output(static_cast<size_t>(n), 0.0);
    input[0] = 1.0;
    CNUVAKSchedule s;
    std::memset(&s, 0, sizeof s);
    s.data[0] = state.data();
    s.data[1] = block.data();
    context.entry(set[CNUVAKContext::kSetInit])->func(s);
    s.sampleCount = n;
    s.param = section.gain;
    s.data[0] = output.data();
    s.data[1] = state.data();
    s.data[2] = input.data();
    context.entry(set[CNUVAKContext::kSetProcessGain])->func(s);
    return output;
}

Complex transform(const std::vector<double>& h, double w) {
    Complex sum = 0.0;
    for (size_t k = 0; k < h.size(); ++k)
        sum += h[k] * std::polar(1.0, -w * static_cast<double>(k));
    return sum;
}

CAudioFilterStackItem section(int type, double gain, std::initializer_list<double> a, std::initializer_list<double> b) {
    CAudioFilterStackItem s;
    s.type = type;
    s.gain = gain;
    for (double v : a)
        s.a.add(v);
    for (double v : b)
        s.b.add(v);
    return s;
}

TEST(SectionResponse, EveryKernelFamilyMatchesItsEvaluatedResponse) {
    auto context = std::make_unique<CNUVAKContext>();
    // Coefficients of stable sections whose impulse responses die out well within
    // the length; the numerators of the shaped biquads are deliberately not the
    // shapes their kernels assume, which the response must ignore.
    std::vector<CAudioFilterStackItem> sections;
    sections.push_back(section(0, 0.7, {-0.3, 0.45}, {1.1, -0.5}));
    for (int type = 1; type <= 4; ++type)
        sections.push_back(section(type, -1.3, {0.25, -0.6}, {0.9, -0.4}));
    for (int type = 5; type <= 12; ++type)
        sections.push_back(section(type, 1.7, {}, {0.23}));
    for (int type = 13; type <= 20; ++type) {
        CAudioFilterStackItem s = section(type, 0.5, {}, {});
        const int pairs = type - 12;
        for (int j = 0; j < pairs; ++j) {
            s.a.add(0.05 + 0.8 * j / pairs);
            s.b.add(0.1 + 0.85 * j / pairs);
        }
        sections.push_back(s);
    }
    sections.push_back(section(23, 0.9, {0.1, -0.2, 0.3}, {0.4, -0.5, 0.6}));

    const int n = 8192;
    for (const CAudioFilterStackItem& s : sections) {
        const std::vector<double> h = impulseResponse(*context, s, n);
        // Decayed: the tail is negligible, so the finite transform is the response.
        double tail = 0.0;
        for (int k = n - 64; k < n; ++k)
            tail = std::max(tail, std::fabs(h[static_cast<size_t>(k)]));
        ASSERT_LT(tail, 1e-14) << "type " << s.type;
        for (double w : {0.0, 0.01, 0.3, 1.0, 2.0, 3.1, M_PI}) {
            const Complex want = transform(h, w);
            const Complex got = kortest::sectionResponse(s, w);
            EXPECT_LT(std::abs(got - want), 1e-9 * std::max(1.0, std::abs(want))) << "type " << s.type << " w " << w;
        }
    }
}

TEST(SectionResponse, ShortBlocksHaveNoResponse) {
    EXPECT_TRUE(std::isnan(kortest::sectionResponse(section(0, 1.0, {0.1}, {0.2, 0.3}), 0.5).real()));
    EXPECT_TRUE(std::isnan(kortest::sectionResponse(section(16, 1.0, {0.1, 0.2, 0.3, 0.4}, {0.1}), 0.5).real()));
    EXPECT_TRUE(std::isnan(kortest::sectionResponse(section(23, 1.0, {0.1, 0.2}, {}), 0.5).real()));
}

} // namespace
