#include "Platform/AudioUnit/Components.h"

#include "Platform/AudioUnit/ComponentInstanceRecord.h"

#include <new>

OSStatus OpenComponentFromEntry(ComponentRoutineProcPtr entry, const ComponentDescription* description,
                                ComponentInstance* outInstance) {
    if (outInstance == nullptr)
        return paramErr;
    *outInstance = nullptr;
    if (entry == nullptr)
        return paramErr;
    ComponentInstanceRecord* record = new (std::nothrow) ComponentInstanceRecord;
    if (record == nullptr)
        return memFullErr;
    record->entry = entry;
    if (description != nullptr)
        record->description = *description;
    ComponentParameters params{kComponentOpenSelect, record, nullptr};
    const ComponentResult result = entry(&params, nullptr);
    if (result != noErr) {
        delete record;
        return result;
    }
    *outInstance = record;
    return noErr;
}

OSStatus CloseComponent(ComponentInstance instance) {
    if (instance == nullptr)
        return badComponentInstance;
    ComponentParameters params{kComponentCloseSelect, instance, nullptr};
    const ComponentResult result = instance->entry(&params, instance->storage.load());
    delete instance;
    return result;
}

ComponentResult CallComponentDispatch(ComponentInstance instance, SInt16 what, void* args) {
    if (instance == nullptr)
        return badComponentInstance;
    ComponentParameters params{what, instance, args};
    return instance->entry(&params, instance->storage.load());
}

void SetComponentInstanceStorage(ComponentInstance instance, void* storage) { instance->storage.store(storage); }

void* GetComponentInstanceStorage(ComponentInstance instance) { return instance->storage.load(); }

void GetComponentInstanceDescription(ComponentInstance instance, ComponentDescription* outDescription) {
    if (outDescription != nullptr)
        *outDescription = instance->description;
}

void SetComponentInstanceDescription(ComponentInstance instance, const ComponentDescription* description) {
    if (description != nullptr)
        instance->description = *description;
}

ComponentResult GetComponentVersion(ComponentInstance instance) {
    return CallComponentDispatch(instance, kComponentVersionSelect, nullptr);
}
