// Process definitions: their attributes and defaults, the stack index shift
// check, and the expansion of parameter names relative to a process.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Objects/CObject.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kor::CAttribute;
using kor::CAudioProcessDefBase;
using kor::CMap;
using kor::CObject;
using kor::CString;
using kortest::takeChain;

struct PlainDefinition : CAudioProcessDefBase {
    static CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new PlainDefinition;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override { return new kor::CAudioProcessBase; }
};

class ProcessDefinition : public ::testing::Test {
protected:
    void SetUp() override {
        kortest::registerClass<PlainDefinition>("test:plain-process-def");
        root = new CObject;
        root->initRoot();
    }
    void TearDown() override { root->release(); }

    unsigned long make(PlainDefinition*& def, std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CMap<CString, CAttribute> values;
        for (const auto& a : attributes)
            values.insertNode(a.first)->value = CAttribute(a.second);
        return root->createChild(def, "test:plain-process-def", "def", false, nullptr, &values);
    }

    CObject* root = nullptr;
};

TEST_F(ProcessDefinition, WithoutAttributesEveryFlagTakesItsDefault) {
    PlainDefinition* def = nullptr;
    ASSERT_EQ(takeChain(make(def, {})), std::vector<std::string>{});
    ASSERT_NE(def, nullptr);
    for (int32_t flag : {def->isStacked, def->isSmoothUpdate, def->isMultiband, def->isWhole, def->isTerminalWhole,
                         def->isGrouped, def->isPrototype, def->isOutOfOrder, def->isGroup0, def->isElement0,
                         def->useAllParamGroups, def->useAllParamElements, def->isWeightedInput})
        EXPECT_EQ(flag, 0);
    EXPECT_EQ(def->useTimeShift, 1);
    EXPECT_EQ(def->stackIndexShift, 0);
    EXPECT_EQ(def->bypassStateId, -1);
    EXPECT_TRUE(def->stackParam.empty());
}

TEST_F(ProcessDefinition, AttributesAreRead) {
    PlainDefinition* def = nullptr;
    ASSERT_EQ(takeChain(make(def, {{"is-stacked", "true"},
                                   {"stack-index-shift", "2"},
                                   {"stack-param", "group-count"},
                                   {"is-weighted-input", "1"},
                                   {"use-time-shift", "false"},
                                   {"bypass-state-id", "3"},
                                   {"is-outoforder", "true"}})),
              std::vector<std::string>{});
    EXPECT_EQ(def->isStacked, 1);
    EXPECT_EQ(def->stackIndexShift, 2);
    EXPECT_EQ(kortest::str(def->stackParam), "group-count");
    EXPECT_EQ(def->isWeightedInput, 1);
    EXPECT_EQ(def->useTimeShift, 0);
    EXPECT_EQ(def->bypassStateId, 3);
    EXPECT_EQ(def->isOutOfOrder, 1);
}

TEST_F(ProcessDefinition, ANegativeStackIndexShiftFails) {
    PlainDefinition* def = nullptr;
    const auto lines = takeChain(make(def, {{"stack-index-shift", "-1"}}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Invalid stack index shift value '-1' specified.");
    def = nullptr;
    EXPECT_EQ(takeChain(make(def, {{"stack-index-shift", "0"}})), std::vector<std::string>{});
}

TEST_F(ProcessDefinition, ParameterNamesExpandRelativeToTheProcess) {
    PlainDefinition* def = nullptr;
    ASSERT_EQ(make(def, {}), 0u);
    const char* const cases[][3] = {
        {"plugin.modMain.modInRouter", "^io-params.in-routing", "plugin.modMain.io-params.in-routing"},
        {"plugin.modMain.modUpsampler", "^oversampling", "plugin.modMain.oversampling"},
        {"plugin.modMain.modDeepThump", "modPShiftGain.gain", "plugin.modMain.modDeepThump.modPShiftGain.gain"},
        {"plugin.modMain.modDeepThump", "sub-gain", "plugin.modMain.modDeepThump.sub-gain"},
        {"plugin.modMain", "/plugin.modMain.meter-rmstime", "plugin.modMain.meter-rmstime"},
        {"plugin.modMain", "modMeterOut.rms-time", "plugin.modMain.modMeterOut.rms-time"},
        {"a.b.c", "^^x", "a.x"},
        {"a.b.c", "^.x", "a.b.x"},
        {"a.b.c", "^", "a.b"},
        {"a.b.c", "", "a.b.c"},
        {"abc", "^x", ".x"},
        {"a.b", "/^x", "^x"},
        {"a.b", "^^^^y", ".y"},
        {"a", "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kortest::str(def->expandParamName(c[1], c[0])), c[2]) << c[0] << " " << c[1];
        // Strings of 32-bit characters expand alike.
        CString wideName(c[1]);
        CString wideBase(c[0]);
        wideName.forceUnicodeNoCheck();
        wideBase.forceUnicodeNoCheck();
        const CString wide = def->expandParamName(wideName, wideBase);
        EXPECT_TRUE(wide == CString(c[2])) << c[0] << " " << c[1];
    }
}

} // namespace
