// The plug-in core: construction, building the instance from the "plugin"
// template, the project identity, post-initialisation, the latency hand-shake
// and the order of release.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Engine/CNUVAKContextObject.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Presets/CAudioCCTable.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CApplicationData.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioWrapper")

namespace kor {

// The bridge needs its owner both to call updateProgramDisplay and to recognise changes this core
// sent itself, so it is set before postInit can attach the bridge to a base.
CAudioWrapper::CAudioWrapper() { programChangeBridge.m_owner = this; }

CAudioWrapper::~CAudioWrapper() {
    // The processes go before the tree whose parameters and engine they use.
    if (mainProcess)
        mainProcess->disconnect();
    if (outputProcess)
        outputProcess->disconnect();
    mainProcess.reset();
    outputProcess.reset();
    // These raw pointers are cleared so that none outlives what it was taken from; outputModule is
    // the output process seen as a CModOutput.
    outputModule = nullptr;
    mainInputPort = nullptr;
    mainInputConfig = nullptr;
    if (rootObject != nullptr) {
        rootObject->release();
        rootObject = nullptr;
    }
    // The bridges below may outlive their bases (the collector and the master
    // registry went with the tree); a bridge whose base is gone touches nothing.
    programChangeBridge.setBridgeBase(nullptr, nullptr);
    // The core owns its global parameters, which addGlobalParam allocates. They are deleted newest
    // first, and the count is reset so that the array holds no freed pointer.
    for (int i = globalParams.getCount() - 1; i >= 0; --i)
        delete globalParams[i];
    globalParams.setItemCount(0);
    hostParamIndex.clear();
}

unsigned long CAudioWrapper::init() {
    // 1-4: the instance's own root and the template's objects under it.
    if (Application == nullptr)
        return thisSource.raise("@korstr_CAudioWrapper_init_NoApp No application object created.");
    if (unsigned long err = Application->initRootObject(rootObject, CString()))
        return thisSource.passOn(err);
    CObject* plugin = nullptr;
    if (unsigned long err =
            rootObject->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr, nullptr))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(pluginObject, CString("plugin")))
        return thisSource.passOn(err);
    // 5-11: the plug-in object's flags and the project's identity and counts.
    sideChain = pluginObject->getBoolAttribute(CString("sidechain"), false);
    if (unsigned long err = rootObject->findObjectChecked(projectObject, CString("shared::project")))
        return thisSource.passOn(err);
    appName = projectObject->getStringAttribute(CString("app-name"));
    appVendor = projectObject->getStringAttribute(CString("app-vendor"));
    if (appName.empty())
        return thisSource.raise("@korstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (appVendor.empty())
        return thisSource.raise("@korstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    useHostBPM = pluginObject->getBoolAttribute(CString("use-host-bpm"), false);
    intChannelCount = projectObject->getIntAttribute(CString("plugin-intchannel-count"), 0);
    // Missing attributes read as 0, which the ranges reject, so the project must state both
    // counts: 2 internal channels and 1 group pass, while 33 channels or 9 groups fail with their
    // own error.
    if (intChannelCount < 1 || intChannelCount > kMaxIntChannelCount)
        return thisSource.raise("@korstr_CAudioWrapper_init_InvalidIntChannelCount Invalid "
                                "'plugin-intchannel-count' attribute value.");
    groupCount = projectObject->getIntAttribute(CString("plugin-group-count"), 0);
    if (groupCount < 1 || groupCount > kMaxGroupCount)
        return thisSource.raise("@korstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' "
                                "attribute value.");
    // 12: identity.
    if (unsigned long err = acquirePluginCode())
        return thisSource.passOn(err);
    if (unsigned long err = parseVersion())
        return thisSource.passOn(err);
    // 13: the template's objects and the two process definitions.
    if (unsigned long err = rootObject->findObjectChecked(kernelContextObject, CString("plugin.nuvak-context")))
        return thisSource.passOn(err);
    // Each path must resolve: the first object the template lacks ends init with the lookup's
    // error.
    if (unsigned long err = rootObject->findObjectChecked(audioEnv, CString("plugin.audio-env")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(paramCollector, CString("plugin.param-collector")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(vizCollector, CString("plugin.viz-collector")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(interfaceBase, CString("plugin.interface-base")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(extParamList, CString("plugin.ext-param-list")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(ccTable, CString("plugin.cctable")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(paramRegistry, CString("plugin.param-registry")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(mainProcessDef, CString("shared::audio.modMain")))
        return thisSource.passOn(err);
    if (unsigned long err = rootObject->findObjectChecked(outputProcessDef, CString("shared::audio.modOutput")))
        return thisSource.passOn(err);
    // 14: the process environment.
    kernelContext = kernelContextObject->getContext();
    // processEnv is filled before the processes are made because both createProcess calls receive
    // its address.
    processEnv.audioEnv = audioEnv;
    processEnv.context = kernelContext;
    processEnv.collector = paramCollector;
    processEnv.viz = vizCollector;
    // 15: the host-driven parameters (made now, described by the processes).
    hostOversamplingModeParam = paramCollector->getParam(CString("plugin.modMain.host-oversampling-mode"));
    oversamplingParam = paramCollector->getParam(CString("plugin.modMain.oversampling"));
    hostOfflineParam = paramCollector->getParam(CString("plugin.modMain.host-offline"));
    hostLatencyChangeParam = paramCollector->getParam(CString("plugin.modMain.host-latency-change"));
    hostBPMParam = paramCollector->getParam(CString("plugin.modMain.host-bpm"));
    bypassParam = paramCollector->getParam(CString("plugin.modMain.modBypass.enable"));
    // 16-18: the two processes.
    mainProcessPath = CString("plugin.modMain");
    // The paths are members rather than temporaries because createProcess is handed their
    // addresses, as with processEnv.
    if (unsigned long err =
            mainProcessDef->createProcess(mainProcess, &mainProcessPath, &processEnv, 0.0, 0, 0, false, false, false))
        return thisSource.passOn(err);
    outputProcessPath = CString("plugin.modOutput");
    if (unsigned long err = outputProcessDef->createProcess(outputProcess, &outputProcessPath, &processEnv, 0.0, 0, 0,
                                                             false, false, false))
        return thisSource.passOn(err);
    outputModule = dynamic_cast<CModOutput*>(outputProcess.get());
    if (outputModule == nullptr)
        return thisSource.raise("@korstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                                "'shared::audio.modOutput' is not of required 'CModOutput' type.");
    // 19: the global parameters.
    addGlobalParam("plugin.modMain.meter-rmstime", LocalData, "integration-time");
    // addGlobalParam skips a null store, so without LocalData or GlobalData no global is made for
    // the parameters meant for that store.
    addGlobalParam("plugin.modMain.meter-releasetime", LocalData, "release-time");
    addGlobalParam("plugin.modMain.meter-peaktime", LocalData, "peak-level-hold-time");
    addGlobalParam("plugin.modMain.denorm-enable", GlobalData, "denorm-enable");
    // 20-21: the main input and the route to the output process.
    mainInputPort = mainProcess->connectInputPort(0, 0, 0.0);
    if (unsigned long err = mainProcess->attachProcessToOutput(outputProcess, 0, 0))
        return thisSource.passOn(err);
    // 22: the host parameters know the core and their ids.
    for (int i = 0; i < extParamList->getCount(); ++i) {
        CAudioExtParam* hostParam = extParamList->getParam(i);
        // Each host parameter learns this core as its bridge and its position in extParamList as
        // its id, which the core's host-parameter calls take as index.
        hostParam->hostBridge = this;
        hostParam->hostIndex = i;
        CAudioParam* param = hostParam->getParam();
        if (param == nullptr)
            continue;
        auto* entry = hostParamIndex.findNode(param);
        if (entry == nullptr)
            entry = hostParamIndex.insertNode(param);
        // The key puts the element index above the low 8 bits that hold the group: element 3 of
        // group 1 gives 3 << 8 | 1 = 769. The shift goes through unsigned, and keys stay distinct
        // only while the group is below 256.
        const int key = static_cast<int>(static_cast<unsigned>(hostParam->elementIndex) << 8) | hostParam->group;
        auto* index = entry->value.findNode(key);
        if (index == nullptr)
            index = entry->value.insertNode(key);
        // When two host parameters show the same element, the later one's id overwrites the
        // earlier one, so the map keeps the highest id.
        index->value = i;
    }
    // The room of the values a host times inside its render calls.
    pendingHostValues.init(extParamList->getCount());
    dueHostValues.init(extParamList->getCount());
    const int hostParams = extParamList->getCount();
    // The left values and stamps get one slot per host parameter, indexed by host id like the
    // schedules. All of them start empty, so the first render call finds nothing left to set.
    leftHostValues.realloc(hostParams > 0 ? hostParams : 0);
    hostValueStamps.realloc(hostParams > 0 ? hostParams : 0);
    for (int i = 0; i < hostParams; ++i) {
        leftHostValues[i] = CLeftHostValue();
        hostValueStamps[i] = 0;
    }
    leftHostValueCount = 0;
    // 23: stream defaults.
    sideChainChannelCount = 0;
    reinitPending.store(1);
    inputChannelCount = 1;
    outputChannelCount = 1;
    // 24: the user's oversampling level for offline rendering.
    oversamplingLevel = GlobalData != nullptr
                            ? parseOversamplingLevel(GlobalData->getString(CString("oversampling-level"), CString("1")))
                            : 1;
    return 0;
}

void CAudioWrapper::addGlobalParam(const char* paramName, CApplicationData* store, const char* item) {
    if (store == nullptr)
        return;
    // The global is appended before attach, so it is owned and freed by the destructor from the
    // moment it exists.
    CGlobalParam* global = new CGlobalParam;
    globalParams.add(global);
    global->attach(paramCollector, CString(paramName), store, CString(item));
}

// Text that is not an integer gives 1, as does a missing item through the "1" default that init
// passes.
int32_t CAudioWrapper::parseOversamplingLevel(const CString& text) { return text.getInt(1); }

unsigned long CAudioWrapper::acquirePluginCode() {
    const CString text = projectObject->getStringAttribute(CString("plugin-code"));
    // The code must be exactly four characters; anything else, an empty string included, fails.
    if (text.length() != 4)
        return thisSource.raise("@korstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in "
                                "string '%1'.",
                                text);
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) + static_cast<uint32_t>(text.charAt(i));
    pluginCode = code;
    return 0;
}

unsigned long CAudioWrapper::parseVersion() {
    const CString text = projectObject->getStringAttribute(CString("app-version"));
    CStructArray<CString, 32> parts;
    text.split(parts, '.', true);
    if (parts.getCount() != 2 && parts.getCount() != 3)
        return thisSource.raise("@korstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification "
                                "in string '%1'.",
                                text);
    // getInt(-1) turns a part that is not an integer into -1, which the range check below rejects.
    versionMajor = parts[0].getInt(-1);
    versionMinor = parts[1].getInt(-1);
    versionRevision = parts.getCount() == 3 ? parts[2].getInt(-1) : 0;
    // Minor and revision are packed into 8 bits each (getPackedVersion): a larger
    // one would run into the next field.
    if (versionMajor < 0 || versionMinor < 0 || versionRevision < 0 || versionMinor > kMaxVersionPart ||
        versionRevision > kMaxVersionPart)
        return thisSource.raise("@korstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification "
                                "in string '%1'.",
                                text);
    return 0;
}

uint32_t CAudioWrapper::getPackedVersion() const {
    // Version 1.4.2 packs to 65536 + 1024 + 2 = 66562. The major part is not range-checked and
    // fills the bits from 16 up.
    return static_cast<uint32_t>(versionMajor) << 16 | static_cast<uint32_t>(versionMinor) << 8 |
           static_cast<uint32_t>(versionRevision);
}

CAudioInterfaceBaseConnector* CAudioWrapper::getBaseConnector() const {
    return interfaceBase != nullptr ? interfaceBase->getConnector() : nullptr;
}

void CAudioWrapper::postInit() {
    // Needs a successful init: interfaceBase and paramCollector are used here without a check.
    interfaceBase->setWrapper(this);
    if (paramRegistry != nullptr) {
        programChangeBridge.setBridgeBase(static_cast<CBridgeBase*>(paramRegistry.get()), nullptr);
        // The hook is a plain function that takes this core as its context pointer, so the
        // registry can ask for reserveRenderMemory when it activates without knowing the core's
        // type.
        paramRegistry->setActivationHook(
            [](void* wrapper) { static_cast<CAudioWrapper*>(wrapper)->reserveRenderMemory(); }, this);
    }
    paramCollector->enableRegistries();
    // One start and finish pair runs the silent pass with the registries enabled, before
    // initialised is set.
    startProcessing();
    finishProcessing();
    initialised = true;
}

void CAudioWrapper::setLatencyChange() {
    // A new change re-arms the hand-shake: pending is raised and queried is cleared, so the next
    // markLatencyChange takes effect.
    latencyChangePending.store(1);
    latencyQueried.store(0);
}

void CAudioWrapper::markLatencyChange() {
    // Only the first query after setLatencyChange clears pending: a second markLatencyChange finds
    // queried at 1 and changes nothing until setLatencyChange arms the hand-shake again.
    if (latencyQueried.load() != 0)
        return;
    latencyChangePending.store(0);
    latencyQueried.store(1);
}

void CAudioWrapper::clearViz() {
    if (vizCollector != nullptr)
        vizCollector->clear();
    if (interfaceBase != nullptr)
        interfaceBase->clearClient();
}

CAudioWrapper::CProgramChangeBridge::~CProgramChangeBridge() { setBridgeBase(nullptr, nullptr); }

void CAudioWrapper::CProgramChangeBridge::onEvent(const CBridgeEventData* data) {
    // An event this core sent itself is not shown back; an event without data is still shown.
    if (data != nullptr && data->sender == m_owner)
        return;
    m_owner->updateProgramDisplay();
}

} // namespace kor
