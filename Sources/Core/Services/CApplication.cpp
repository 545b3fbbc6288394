#include "Core/Services/CApplication.h"

#include <cstdint>

#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Services/CTimer.h"
#include "Platform/EventLoop.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CApplication")

CApplication* Application = nullptr;

namespace {

const CApplication::CCreatorEntry NoCreators[] = {{nullptr, nullptr, nullptr}};
const CApplication::CResourceEntry NoResources[] = {{nullptr, nullptr}};

// Runs init, initAttrs and initChilds of a fresh root; the first failure ends it.
unsigned long initialiseEmptyRoot(CObject* root) {
    unsigned long error = root->init();
    if (!error)
        error = root->initAttrs();
    if (!error)
        error = root->initChilds();
    return error;
}

// The size prefix of an embedded block: an unsigned 32-bit little-endian integer.
uint32_t blockSize(const unsigned char* block) {
    return static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
           static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
}

} // namespace

const CApplication::CCreatorEntry* CApplication::Creators = NoCreators;
const CApplication::CResourceEntry* CApplication::Resources = NoResources;
CStructArray<CObjectHandlers, 8 * static_cast<int>(sizeof(void*))> CApplication::ObjectHandlers;
CObjectHandlers* CApplication::DefHandlerTable = nullptr;

void CApplication::createDefHandlers() {
    if (DefHandlerTable == nullptr)
        DefHandlerTable = new CObjectHandlers;
    CObject::DefHandlers = DefHandlerTable;
}

void CApplication::destroyDefHandlers() {
    if (CObject::DefHandlers == DefHandlerTable)
        CObject::DefHandlers = nullptr;
    delete DefHandlerTable;
    DefHandlerTable = nullptr;
}

void CApplication::releaseObjectHandlers() {
    ObjectHandlers.setItemCount(0);
    // Back to the inline store, so the list holds no pool block once the pools go.
    ObjectHandlers.getBuffer().realloc(0);
}

unsigned long CApplication::init() {
    CConsole::writeToLog(CString("Initializing application..."));

    createDefHandlers();
    DefHandlerTable->regEvent(CString("release-child-bridged"), &CObject::_onReleaseChildBridged);

    for (const CCreatorEntry* row = Creators; row != nullptr && row->create != nullptr; ++row) {
        CObjectHandlers& table = ObjectHandlers.add();
        if (row->registerHandlers != nullptr)
            row->registerHandlers(table);
        if (unsigned long error = CObject::registerCreator(CString(row->tag), row->create, &table))
            return thisSource.passOn(error);
    }

    for (const CResourceEntry* row = Resources; row != nullptr && row->block != nullptr; ++row) {
        const uint32_t size = blockSize(row->block);
        // A block is built into the image by the build; a size that an int cannot
        // hold would still be refused by every reader, so it is clamped to none.
        CResourceReader::CResourceInfo& info = CResourceReader::MemoryResList.insertNode(CString(row->name))->value;
        info.data = row->block + 4;
        info.size = size > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int>(size);
    }

    if (unsigned long error = initSharedObject(CString("SharedData.xml"))) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
    return 0;
}

unsigned long CApplication::initSharedObject(const CString& fileName) {
    if (CObject::SharedObject != nullptr)
        return thisSource.raise("@korstr_CApplication_initSharedObject Shared object already exists.");
    CObject* shared = new CObject;
    CObject::SharedObject = shared;
    shared->initRoot();
    shared->setNotifyServer(nullptr);
    const unsigned long error = fileName.empty() ? initialiseEmptyRoot(shared) : shared->loadXMLData(fileName, true);
    // On failure the partly built tree stays the shared tree.
    return error ? thisSource.passOn(error) : 0;
}

unsigned long CApplication::initRootObject(CObject*& root, const CString& fileName) {
    if (CObject::SharedObject == nullptr)
        return thisSource.raise("@korstr_CApplication_initRootObject No shared object created.");
    CObject* object = new CObject;
    object->initRoot();
    // The server takes the next id under CNotifyServer::IdSync and enters the registry.
    object->setNotifyServer(new CNotifyServer);
    const unsigned long error = fileName.empty() ? initialiseEmptyRoot(object) : object->loadXMLData(fileName, true);
    if (error) {
        object->release();
        return thisSource.passOn(error);
    }
    root = object;
    return 0;
}

void CApplication::release() {
    CConsole::writeToLog(CString("Finalizing application..."));
    delete this;
}

void CApplication::run() {
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), 0.0, 1.0 / 30.0, NewEventLoopTimerUPP(&EventTimerCallback), nullptr,
                          &timer);
    RunApplicationEventLoop();
    if (timer != nullptr)
        RemoveEventLoopTimer(timer);
}

} // namespace kor
