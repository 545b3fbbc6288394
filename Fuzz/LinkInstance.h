#pragma once
// The plug-in instance the link fuzz targets decode into: the link tests' fixture
// (parameters, registries, the visualisation collector, the engine end over a
// loopback transport), built once per process and kept for every input.
#include <cstdlib>

#include "Support/LinkFixture.h"
#include "Core/System/CErrorCodeInfo.h"

namespace linkfuzz {

class Instance : public kortest::link::LinkFixture {
public:
    void TestBody() override {}

    // Drops what the loopback transport and the core double kept of the last input.
    void forget() {
        engine->sent.clear();
        for (auto& queue : engine->queues)
            queue.second.clear();
        core.gestures.clear();
    }

    using LinkFixture::base;
    using LinkFixture::core;
    using LinkFixture::engine;
};

inline void ok(unsigned long code) {
    kor::CErrorCodeInfo::release(code);
}

// The instance, built on first use; a fixture that fails to build stops the run.
inline Instance& instance() {
    static Instance* made = [] {
        auto* built = new Instance;
        if (built->engine == nullptr || built->base == nullptr)
            std::abort();
        return built;
    }();
    return *made;
}

} // namespace linkfuzz
