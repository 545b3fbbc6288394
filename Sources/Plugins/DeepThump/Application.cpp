#include "Plugins/DeepThump/Application.h"

#include <utility>

#include "Audio/Engine/CConvolverLevel.h"
#include "Audio/Engine/CNUVAKBlockCache.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Link/CAudioVizSlotManager.h"
#include "Audio/Presets/CAudioPresetBankCache.h"
#include "Core/Services/CApplicationData.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Text/CString.h"
#include "Core/System/CSystem.h"
#include "Core/System/CThread.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "UI/Window/CFileDialog.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindow.h"
#include "UI/Graphics/CImageLoader.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/Application")

CStartUpTraceEntry StartUpTrace[kStartUpTraceSize];
int StartUpTraceCount = 0;

namespace {

const char* const kMaker = "Korvalo";
const char* const kFolder = "Audio Plug-Ins";
const char* const kProduct = "Deep Thump";

// The destructors registered by start-up, in order of registration.
struct CRegisteredDestructor {
    const char* object;
    void (*destroy)();
};
constexpr int kMaxDestructors = 32;
CRegisteredDestructor RegisteredDestructors[kMaxDestructors];
int RegisteredCount = 0;

void trace(const char* object, int built) {
    if (StartUpTraceCount < kStartUpTraceSize)
        StartUpTrace[StartUpTraceCount++] = {object, built};
}

// Records that the object has been built and registers its destructor.
void registerDestructor(const char* object, void (*destroy)()) {
    trace(object, 1);
    if (RegisteredCount < kMaxDestructors)
        RegisteredDestructors[RegisteredCount++] = {object, destroy};
}

// Gives a string's pool block back and leaves it empty.
void freeString(CString& text) { CString gone(std::move(text)); }

void createRegion(MPCriticalRegionID& region) {
    if (region == nullptr)
        MPCreateCriticalRegion(&region);
}

void deleteRegion(MPCriticalRegionID& region) {
    if (region != nullptr)
        MPDeleteCriticalRegion(region);
    region = nullptr;
}

// --- The process-wide objects, in order of construction ---

// 1. The allocator's pools are constant-initialised in their set-up state; at
//    unload every chunk goes back to the system heap.
void destroyPools() { CMemoryBlockPoolAllocator::releasePools(); }

// 2. The empty string is constant-initialised and holds no storage.
void destroyEmptyString() {}

// 3.
void buildModuleName() {
    freeString(CSystem::AppModuleName);
    freeString(CSystem::AppModulePath);
}
void destroyModuleName() { buildModuleName(); }

// 4.
void buildThreadNames() { CThreadList::construct(); }
void destroyThreadNames() { CThreadList::destroy(); }

// 5. The registry of live bridge bases is built on its first use; the stores of
//    step 7 are its first users. Every base has left it by unload.
void destroyBridgeRegistry() {}

// 6.
void buildResourceList() { CResourceReader::MemoryResList.clear(); }
void destroyResourceList() { CResourceReader::MemoryResList.clear(); }

// 7. The decoded factory banks that opening instances copy live in the pools
//    and were read from the resources: they go before either.
void destroyPresetBankCache() { CAudioPresetBankCache::clear(); }
//    The sample-block buffers closed instances left for the next ones to reserve
//    (system heap memory) are freed with them.
void destroySampleBlockCache() { CNUVAKBlockCache::clear(); }

// 8.
void buildGlobalData() {
    GlobalData = new CGlobalData(kMaker, kFolder);
}
void destroyGlobalData() {
    delete GlobalData;
    GlobalData = nullptr;
}

// 9.
void buildLocalData() { LocalData = new CLocalData(kMaker, kFolder, kProduct); }
void destroyLocalData() {
    delete LocalData;
    LocalData = nullptr;
}

// 10.
void buildSharedObject() { CObject::SharedObject = nullptr; }
void destroySharedObject() {
    CObject* shared = CObject::SharedObject;
    CObject::SharedObject = nullptr;
    if (shared != nullptr)
        shared->release();
}

// 11.
void buildDefHandlers() { CApplication::createDefHandlers(); }
void destroyDefHandlers() { CApplication::destroyDefHandlers(); }

// 12.
void buildCreators() { CObject::Creators.clear(); }
void destroyCreators() { CObject::Creators.clear(); }

// 13. The notify-server lock is made with its registry; ids count from 1 again.
void buildNotifyServers() {
    MPEnterCriticalRegion(CNotifyServer::IdSync, kDurationForever);
    CNotifyServer::LastId = 0;
    MPExitCriticalRegion(CNotifyServer::IdSync);
}
void destroyNotifyServers() {
    MPEnterCriticalRegion(CNotifyServer::IdSync, kDurationForever);
    CNotifyServer::NotifyServers.clear();
    MPExitCriticalRegion(CNotifyServer::IdSync);
}

// 14.
void destroyObjectHandlers() { CApplication::releaseObjectHandlers(); }

// 15.
void buildImageLoaders() { CImageLoader::Loaders.clear(); }
void destroyImageLoaders() { CImageLoader::Loaders.clear(); }

// 16.
void buildVizSlotManager() { createRegion(CAudioVizCollector::GlobalVizSlotManagerSync); }
void destroyVizSlotManager() {
    delete CAudioVizCollector::GlobalVizSlotManager;
    CAudioVizCollector::GlobalVizSlotManager = nullptr;
    deleteRegion(CAudioVizCollector::GlobalVizSlotManagerSync);
}

// 17.
void buildKeyboardHook() { KeyboardHook = new CKeyboardHook; }
void destroyKeyboardHook() {
    delete KeyboardHook;
    KeyboardHook = nullptr;
}

// 18.
void buildWindowRegistry() {
    createRegion(CWindow::UniqueWindowIdSync);
    CWindow::LastUniqueWindowId = 0;
}
void destroyWindowRegistry() {
    CWindow::UniqueWindows.clear();
    deleteRegion(CWindow::UniqueWindowIdSync);
}

// 19.
void buildTextStatics() {
    CTextWrapper::DisabledPrefix = "[N/A]";
    CTextWrapper::SeparatorLine = "[IMG=is.button#HR:Action]";
}
void destroyTextStatics() {
    freeString(CTextWrapper::DisabledPrefix);
    freeString(CTextWrapper::SeparatorLine);
}

// 20.
void buildFileDialog() { FileDialog = new CFileDialog; }
void destroyFileDialog() {
    delete FileDialog;
    FileDialog = nullptr;
}

// Built after the application, destroyed first: the critical region of the
// convolver levels' offset slot counters.
void destroyConvolverOffsetSync() { CConvolverLevel::deleteOffsetSync(); }

void destroyApplication() {
    if (Application != nullptr) {
        Application->release();
        Application = nullptr;
    }
}

struct CStartUpStep {
    const char* object;
    void (*build)();
    void (*destroy)();
};

const CStartUpStep Steps[] = {
    {"pools", nullptr, &destroyPools},
    {"empty-string", nullptr, &destroyEmptyString},
    {"module-name", &buildModuleName, &destroyModuleName},
    {"thread-names", &buildThreadNames, &destroyThreadNames},
    {"bridge-registry", nullptr, &destroyBridgeRegistry},
    {"resource-list", &buildResourceList, &destroyResourceList},
    {"preset-bank-cache", nullptr, &destroyPresetBankCache},
    {"sample-block-cache", nullptr, &destroySampleBlockCache},
    {"global-data", &buildGlobalData, &destroyGlobalData},
    {"local-data", &buildLocalData, &destroyLocalData},
    {"shared-object", &buildSharedObject, &destroySharedObject},
    {"default-handlers", &buildDefHandlers, &destroyDefHandlers},
    {"creators", &buildCreators, &destroyCreators},
    {"notify-servers", &buildNotifyServers, &destroyNotifyServers},
    {"object-handlers", nullptr, &destroyObjectHandlers},
    {"image-loaders", &buildImageLoaders, &destroyImageLoaders},
    {"viz-slot-manager", &buildVizSlotManager, &destroyVizSlotManager},
    {"keyboard-hook", &buildKeyboardHook, &destroyKeyboardHook},
    {"window-registry", &buildWindowRegistry, &destroyWindowRegistry},
    {"text-statics", &buildTextStatics, &destroyTextStatics},
    {"file-dialog", &buildFileDialog, &destroyFileDialog},
};

} // namespace

void startUpApplication() { startUpApplicationWithTables(ProductCreators, ProductResources); }

void startUpApplicationWithTables(const CApplication::CCreatorEntry* creators,
                                  const CApplication::CResourceEntry* resources) {
    StartUpTraceCount = 0;
    for (const CStartUpStep& step : Steps) {
        if (step.build != nullptr)
            step.build();
        registerDestructor(step.object, step.destroy);
    }

    CSystem::init();
    LocalSettings.init();

    unsigned long error = FileDialog->init(CString(kMaker) + kProduct);
    if (error == 0) {
        CApplication::Creators = creators;
        CApplication::Resources = resources;
        Application = new CApplication;
        error = Application->init();
        if (error) {
            Application->release();
            Application = nullptr;
            CSystem::echoErrorCodeInfo(error);
        }
    } else {
        error = thisSource.passOn(error);
        CSystem::echoErrorCodeInfo(error);
    }
    // Registered whatever the outcome: at unload it finds the application or nothing.
    registerDestructor("application", &destroyApplication);
    CConvolverLevel::createOffsetSync();
    registerDestructor("convolver-offset-sync", &destroyConvolverOffsetSync);
}

void unloadApplication() {
    while (RegisteredCount > 0) {
        const CRegisteredDestructor& entry = RegisteredDestructors[--RegisteredCount];
        trace(entry.object, 0);
        entry.destroy();
    }
}

} // namespace kor
