// The visualisation collector as the product builds it: its creator row and the
// shared description's "audio.param-enable-viz" after start-up, a collector that
// switches a meter's "-enable" parameter with that description, and a collector
// that takes part in the export slots, whose slot manager unload deletes.
// Start-up runs in a child process of its own (Support/ChildProcess.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Core/Objects/CObject.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ErrorChain.h"
#include "Support/ProductStartUp.h"

using namespace kor;
using kortest::ChildReport;

namespace {

// Builds an attribute map from the given key and value pairs, each stored as a string, asks parent
// to create a child of the given tag and name with those attributes, and returns the error text
// taken from the result; the test expects the text of all its calls together to be empty.
std::string addChild(CObject* parent, CObject*& child, const char* tag, const char* name,
                     std::initializer_list<std::pair<const char*, const char*>> attributes) {
    CMap<CString, CAttribute> values;
    for (const auto& [key, value] : attributes)
        values.insertNode(CString(key))->value.setString(value);
    // made is reused across calls, so clearing it first keeps a failed creation from leaving the
    // previous child here for the next dynamic_cast to test.
    child = nullptr;
    return kortest::takeErrorText(parent->createChild(child, tag, name, false, nullptr, &values));
}

TEST(ProductViz, CollectorsSwitchMetersWithTheSharedEnableDefinition) {
    // The folder is made outside the child, and the child points the preferences at it before
    // start-up runs.
    kortest::TempFolder folder;
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        kortest::RecordingConsole console;
        // Start-up must run before the lookups below, which search CObject::SharedObject for the
        // shared definition.
        startUpApplication();
        const auto* def = dynamic_cast<const CAudioParamDef*>(
            CObject::SharedObject->findObjectInternal(CString("audio.param-enable-viz")));
        if (def != nullptr) {
            const CAudioParamInfo& info = def->info;
            report["definition"] = kortest::str(info.converterNames[0]) + " " + std::to_string(info.minValues[0]) +
                                   " " + std::to_string(info.maxValues[0]) + " " +
                                   std::to_string(info.defValues[0][0]) + " global " +
                                   std::to_string(info.isGlobal) + " persistent " +
                                   std::to_string(info.isPersistent) + " storable " +
                                   std::to_string(info.isStorable);
        }

        // A root of its own, initialised before any child is added, holds the plugin tree that
        // this test builds and releases.
        CObject* root = new CObject;
        root->initRoot();
        CObject* plugin = nullptr;
        CObject* made = nullptr;
        std::string errors = addChild(root, plugin, "core:object", "plugin", {});
        errors += addChild(plugin, made, "audio:audio-env", "audio-env", {});
        // The collectors get their environment and parameter collector through these attribute
        // values, so the order of creation matters: each must come after what it names.
        errors += addChild(plugin, made, "audio:param-collector", "param-collector", {{"env", "^audio-env"}});
        auto* parameters = dynamic_cast<CAudioParamCollector*>(made);
        errors += addChild(plugin, made, "audio:viz-collector", "viz-collector",
                           {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
        auto* viz = dynamic_cast<CAudioVizCollector*>(made);
        // A second collector of the same process takes part in the export slots.
        errors += addChild(plugin, made, "audio:viz-collector", "viz-export",
                           {{"env", "^audio-env"},
                            {"param-collector", "^param-collector"},
                            {"export-slot-param", "plugin.modMain.export-slot"}});
        auto* exporter = dynamic_cast<CAudioVizCollector*>(made);
        report["errors"] = errors;
        // Guarded so that a failed creation is reported through errors instead of dereferencing a
        // null pointer.
        if (viz != nullptr && parameters != nullptr && exporter != nullptr) {
            // Attaching the output meter and updating the attachments is what sets its "-enable"
            // parameter; the test expects a value of 1 whose info names the shared definition.
            viz->attachViz(viz->getViz("plugin.modMain.modMeterOut"));
            viz->updateAttachments();
            CAudioParam* enable = parameters->getParam("plugin.modMain.modMeterOut-enable");
            report["enable"] = std::to_string(enable->values.getGroupValues(0)[0]) + " " +
                               kortest::str(enable->info.name);
            // While the exporting collector exists the test expects instance id 1 and a global
            // slot manager.
            report["instance"] = std::to_string(exporter->getInstanceId()) + " " +
                                 (CAudioVizCollector::GlobalVizSlotManager != nullptr ? "manager" : "none");
        }
        // The plugin tree is released before unloading, and the manager must be gone after the
        // unload.
        root->release();
        unloadApplication();
        report["manager after unload"] = CAudioVizCollector::GlobalVizSlotManager != nullptr ? "kept" : "gone";
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    // Expected: converter enum-enable, range 0 to 1, default 0, global, neither persistent nor
    // storable.
    EXPECT_EQ(child.report.at("definition"),
              "enum-enable 0.000000 1.000000 0.000000 global 1 persistent 0 storable 0");
    EXPECT_EQ(child.report.at("errors"), "");
    EXPECT_EQ(child.report.at("enable"), "1.000000 audio.param-enable-viz");
    EXPECT_EQ(child.report.at("instance"), "1 manager");
    EXPECT_EQ(child.report.at("manager after unload"), "gone");
}

} // namespace
