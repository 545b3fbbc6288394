// The dynamics and synthesis modules pass their input through unchanged where
// they cannot run: a parameter slot the definition does not allocate (unbound),
// or a kernel the engine's registry could not take (index -1).
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Processes/CModCrunchAtk.h"
#include "Audio/Processes/CModCrunchRls.h"
#include "Audio/Processes/CModLeveler.h"
#include "Audio/Processes/CModPShift.h"
#include "Audio/Processes/CModSatDTH.h"
#include "Audio/Processes/CModTrans.h"
#include "Support/ModuleFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ModuleKind {
    const char* tag;
    kor::CObject* (*create)(const kor::CObjectHandlers*);
    void (*registerHandlers)(kor::CObjectHandlers&);
    std::vector<kortest::ModuleParam> params;
};

const std::vector<ModuleKind>& kinds() {
    static const std::vector<ModuleKind> all = {
        {"audio:modLeveler", &kor::CModLevelerDef::create, &kor::CModLevelerDef::registerHandlers,
         {{"mode", 0, "0"}, {"mix", 1, "0.5"}, {"linking", 2, "0.5"}}},
        {"audio:modTrans", &kor::CModTransDef::create, &kor::CModTransDef::registerHandlers,
         {{"sensefunc", 0, "4"}, {"sense", 1, "0"}, {"scale", 2, "2"}, {"time", 3, "0.025"}, {"decay-time", 4, "0.08"}}},
        {"audio:modSatDTH", &kor::CModSatDTHDef::create, &kor::CModSatDTHDef::registerHandlers,
         {{"mode", 0, "0"}, {"drive", 1, "10"}, {"phasefreq", 2, "100"}}},
        {"audio:modPShift", &kor::CModPShiftDef::create, &kor::CModPShiftDef::registerHandlers, {{"block-size", 0, "2205"}}},
        {"audio:modCrunchRls", &kor::CModCrunchRlsDef::create, &kor::CModCrunchRlsDef::registerHandlers,
         {{"release", 0, "0.15"}, {"drive", 1, "1"}, {"inverse", 2, "0"}}},
        {"audio:modCrunchAtk", &kor::CModCrunchAtkDef::create, &kor::CModCrunchAtkDef::registerHandlers,
         {{"attack", 0, "0.02"}, {"attack-type", 1, "0"}, {"inverse", 2, "0"}}},
    };
    return all;
}

class ModulePassThrough : public kortest::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        for (const ModuleKind& k : kinds())
            registerTag(k.tag, k.create, k.registerHandlers);
    }
    // Renders two channels of one group through the module; true when every
    // output sample equals its input sample.
    bool passes(const ModuleKind& kind, const std::vector<kortest::ModuleParam>& params) {
        const std::string name = "m" + std::to_string(count++);
        const kor::CAudioProcessDefBase* def =
            define(kind.tag, name.c_str(), {{"is-grouped", "true"}}, params);
        kor::CAudioProcessBase* p = make<kor::CAudioProcessBase>(def, ("plugin." + name).c_str(), {{0, 0}, {1, 0}});
        const std::vector<std::vector<double>> data{kortest::testSignal(300, 1), kortest::testSignal(300, 2)};
        render(p, data);
        render(p, data);
        if (sink->samples.size() != 2)
            return false;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 600; ++i)
                if (sink->samples[c][i] != data[c][i % 300])
                    return false;
        return true;
    }
    int count = 0;
};

TEST_F(ModulePassThrough, EveryModuleWithAnUnboundSlotPassesItsInputThrough) {
    for (const ModuleKind& kind : kinds()) {
        // Bound, each module changes the signal.
        EXPECT_FALSE(passes(kind, kind.params)) << kind.tag;
        std::vector<kortest::ModuleParam> missingLast(kind.params.begin(), kind.params.end() - 1);
        EXPECT_TRUE(passes(kind, missingLast)) << kind.tag;
    }
}

TEST_F(ModulePassThrough, ModulesWhoseKernelsFoundNoRoomInTheRegistryPassTheirInputThrough) {
    // Fill the registry, so that the modules' own kernels cannot be registered.
    for (int i = 0; ctx->getFunctionCount() < CNUVAKContext::kMaxFunctions; ++i) {
        const std::string id = "test.filler." + std::to_string(i);
        ASSERT_NE(ctx->registerFunction(id.c_str(), NUVAK_copy, 2, 1, 0, 1), -1);
    }
    for (const ModuleKind& kind : kinds()) {
        if (std::string(kind.tag) == "audio:modLeveler")
            continue; // the leveler runs built-in kernels only
        EXPECT_TRUE(passes(kind, kind.params)) << kind.tag;
    }
}

} // namespace
