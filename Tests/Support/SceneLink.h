#pragma once
// The editor end of the link in a benchmark's editor scene (EditorScene.h), and
// what the engine would send it:
// - SceneSharedRoot: a shared root of the scene's own for its lifetime, the one
//   before it restored at the end, so that scenes run one after another in one
//   process find what the earlier ones left in theirs;
// - SceneConnector ("bench:scene-connector"): a connector that counts what it is
//   asked to send and drops it; addSceneLink puts one and the editor end on it
//   under the scene's "ui";
// - a percent parameter's description and values handed to a bridge as the
//   engine's messages would hand them;
// - SceneDragEditor: an editor tree with the link, a bridge to one parameter, the
//   global settings and the window shared data whose mouse record a drag moves.
// A scene is fixed, and these scenes are strict: sceneCheck stops the process on
// an error, with the chain in the log first.
#include <cstdlib>
#include <vector>

#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioInterfaceClientConnector.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/EditorScene.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Views/CWindowSharedData.h"

namespace kortest {

// Stops the process on an error of a fixed scene; the chain goes to the log first.
inline void sceneCheck(unsigned long error) {
    if (error != 0) {
        kor::CErrorCodeInfo::fromCode(error)->echoLines();
        std::abort();
    }
}

// An object of class tag made under parent with these attributes, initialised;
// an error stops the process (sceneCheck).
inline kor::CObject* sceneChild(kor::CObject* parent, const char* tag, const char* name,
                                SceneAttributes attributes = {}) {
    const kor::CMap<kor::CString, kor::CAttribute> map = sceneValues(attributes);
    kor::CObject* made = nullptr;
    sceneCheck(parent->createChild(made, kor::CString(tag), kor::CString(name), false, nullptr, &map));
    return made;
}

// A shared root of the scene's own while it lives; the previous one comes back.
class SceneSharedRoot {
public:
    SceneSharedRoot() : previous(kor::CObject::SharedObject) {
        shared = new kor::CObject;
        shared->initRoot();
        kor::CObject::SharedObject = shared;
    }
    ~SceneSharedRoot() {
        kor::CObject::SharedObject = previous;
        shared->release();
    }
    SceneSharedRoot(const SceneSharedRoot&) = delete;
    SceneSharedRoot& operator=(const SceneSharedRoot&) = delete;

    // The percent converter where the editor end looks for it ("audio.paramcvt.percent").
    void addPercentConverter() {
        registerClass<kor::CObject>("core:object");
        registerClass<kor::CAudioParamConverterPercent>("audio:cvt-percent");
        kor::CObject* audio = sceneChild(shared, "core:object", "audio");
        sceneChild(sceneChild(audio, "core:object", "paramcvt"), "audio:cvt-percent", "percent");
    }

    kor::CObject* shared = nullptr;

private:
    kor::CObject* previous = nullptr;
};

// The transport of the scene's editor end: it counts what it is asked to send.
class SceneConnector : public kor::CAudioInterfaceClientConnector {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new SceneConnector;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CAudioInterfaceClientConnector::registerHandlers(table);
    }
    void sendDataToBase(CByteBuffer&) override { ++sent; }

    long long sent = 0;
};

struct SceneLink {
    SceneConnector* connector = nullptr;
    kor::CAudioInterfaceClient* client = nullptr;
};

// Under ui: "connector" (a SceneConnector) and the editor end clientName on it.
inline SceneLink addSceneLink(kor::CObject* ui, const char* clientName = "client") {
    registerClass<SceneConnector>("bench:scene-connector");
    registerClass<kor::CAudioInterfaceClient>("audio:interface-client");
    SceneLink link;
    link.connector = dynamic_cast<SceneConnector*>(sceneChild(ui, "bench:scene-connector", "connector"));
    link.client = dynamic_cast<kor::CAudioInterfaceClient*>(
        sceneChild(ui, "audio:interface-client", clientName, {{"client-connector", "^connector"}}));
    if (link.connector == nullptr || link.client == nullptr)
        std::abort();
    return link;
}

// The bridge's parameter described as the engine describes it: one percent
// component from 0 to 1 named visualName, with one array of default values per
// group. The bridge must be active afterwards.
inline void describeScenePercent(kor::CParamBridgeAudio* bridge, const char* visualName,
                                 const std::vector<std::vector<double>>& groupDefaults) {
    kor::CAudioParamInfo info;
    info.storageInfo = {1, kor::CAudioParamStorageInfo::kRealData, 3};
    info.converterNames.add(kor::CString("percent"));
    sceneCheck(info.parseConverterNames());
    info.minValues.add(0.0);
    info.maxValues.add(1.0);
    info.visualName = visualName;
    info.valid = 1;
    for (const std::vector<double>& values : groupDefaults) {
        kor::CAudioParamInfo::CValueArray& defaults = info.defValues.add();
        defaults.realloc(static_cast<int>(values.size()));
        for (size_t e = 0; e < values.size(); ++e)
            defaults[static_cast<int>(e)] = values[e];
    }
    kor::CMemoryWriteBuffer description;
    sceneCheck(info.store(description));
    kor::CByteBuffer bytes;
    description.exportToBuffer(bytes);
    kor::CMemoryReader in(bytes.getData(), bytes.getCapacity());
    bridge->onParamInfoChange(in);
    if (!bridge->isActive())
        std::abort();
}

// The stored change record of the engine's values for a group's elements from
// first on (what a parameter-change message carries after the listener id).
inline std::vector<unsigned char> sceneChangeRecord(kor::CParamBridgeAudio* bridge, int group, int first,
                                                    std::vector<double> values) {
    kor::CAudioParamChangeData record;
    record.group = group;
    record.firstElement = first;
    record.count = static_cast<int>(values.size());
    record.setInfo(bridge->mirror.info);
    record.values = values.data();
    kor::CMemoryWriteBuffer out;
    sceneCheck(record.store(out));
    kor::CByteBuffer bytes;
    out.exportToBuffer(bytes);
    return std::vector<unsigned char>(bytes.getData(), bytes.getData() + bytes.getCapacity());
}

// A change record handed to the editor end for the bridge, as the link decodes one.
inline void deliverSceneChange(kor::CAudioInterfaceClient* client, kor::CParamBridgeAudio* bridge,
                               const std::vector<unsigned char>& record) {
    kor::CMemoryReader in(record.data(), static_cast<int>(record.size()));
    client->updateParam(bridge->listenId, in);
}

// The scene of a drag on one parameter: a shared root of its own with the percent
// converter, and an editor tree whose "ui" holds the link (addSceneLink), the
// bridge "bridge" to "plugin.bench.mix" through "ui.client", the global settings
// at dragPrecision and the window shared data. The bridge waits for its
// description (describeScenePercent).
struct SceneDragEditor {
    explicit SceneDragEditor(const char* dragPrecision) {
        registerClass<kor::CParamBridgeAudio>("ui:param-bridge");
        registerClass<kor::CGlobalSettings>("core:global-settings");
        registerClass<kor::CWindowSharedData>("ui:window-shared-data");
        shared.addPercentConverter();
        root = makeSceneTree(ui);
        link = addSceneLink(ui);
        bridge = dynamic_cast<kor::CParamBridgeAudio*>(
            sceneChild(ui, "ui:param-bridge", "bridge",
                       {{"interface-client", "ui.client"}, {"param", "plugin.bench.mix"}}));
        sceneChild(ui, "core:global-settings", "global-settings", {{"drag-precision", dragPrecision}});
        sharedData = dynamic_cast<kor::CWindowSharedData*>(
            sceneChild(ui, "ui:window-shared-data", "window-shared-data", {}));
        if (bridge == nullptr || sharedData == nullptr)
            std::abort();
    }
    ~SceneDragEditor() { root->release(); }
    SceneDragEditor(const SceneDragEditor&) = delete;
    SceneDragEditor& operator=(const SceneDragEditor&) = delete;

    // The mouse record as the window leaves it after a move to height y.
    void mouseAt(double y) {
        sharedData->hidInfo.cursorX = sharedData->hidInfo.eventCursorX = 200.0;
        sharedData->hidInfo.cursorY = sharedData->hidInfo.eventCursorY = y;
    }

    SceneSharedRoot shared;
    kor::CObject* root = nullptr;
    kor::CObject* ui = nullptr;
    SceneLink link;
    kor::CParamBridgeAudio* bridge = nullptr;
    kor::CWindowSharedData* sharedData = nullptr;
};

} // namespace kortest
