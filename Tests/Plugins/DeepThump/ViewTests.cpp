// How the effect names its editor's view component, on the fixture
// description. The fixture is PluginFixture.h.
#include <gtest/gtest.h>

#include <string>

#include "PluginFixture.h"

using namespace kor;
using kortest::ChildReport;
using pluginfixture::Instance;

namespace {

TEST(AudioWrapperAUView, TheEffectDescribesOneViewComponentOfItsCodeAndVendor) {
    kortest::TempFolder folder;
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        pluginfixture::startUp(folder);
        Instance instance;
        UInt32 size = 0;
        Boolean writable = true;
        const OSStatus info = AudioUnitGetPropertyInfo(instance.component, kAudioUnitProperty_GetUIComponentList,
                                                       kAudioUnitScope_Global, 0, &size, &writable);
        ComponentDescription descriptions[2] = {};
        UInt32 bytes = sizeof descriptions;
        const OSStatus got = AudioUnitGetProperty(instance.component, kAudioUnitProperty_GetUIComponentList,
                                                  kAudioUnitScope_Global, 0, descriptions, &bytes);
        const auto code = [](OSType c) {
            return std::string{static_cast<char>(c >> 24), static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                               static_cast<char>(c)};
        };
        report["view"] = std::to_string(info) + " " + std::to_string(size / sizeof(ComponentDescription)) + " " +
                         std::to_string(got) + " " + code(descriptions[0].componentType) + " " +
                         code(descriptions[0].componentSubType) + " " + code(descriptions[0].componentManufacturer) +
                         " " + std::to_string(descriptions[0].componentFlags) + " " +
                         std::to_string(descriptions[0].componentFlagsMask);
        instance.close();
        unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("view"), "0 1 0 auvw 9qkx Krvl 0 0");
}

} // namespace
