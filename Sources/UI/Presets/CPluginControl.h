#pragma once
// kor::CPluginControl, class tag "ui:plugin-control": an invisible object of the
// editor that turns three commands into requests to the engine's preset registry
// named by "param-registry" (through the editor end "interface-client"): "on-reset"
// (back to the default values), "on-copy" (the current state into the compare
// state) and "on-ab" (swap the current and the compare state). It also keeps the
// engine's default preset equal to the user's stored one: the item
// "default-preset" of the product's store is read at start and sent when the
// object starts listening, and read and sent again whenever any editor of the
// process writes it (its bridge posts "default-preset-update" to the object's own
// thread). Without "param-registry" nothing is ever sent.
#include <cstdint>

#include "Audio/Link/CAudioInterfaceListeners.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CAudioInterfaceClient;
class CPluginControl;

// The subscription to the stored default preset.
class CPluginControlDefPresetBridge : public CApplicationDataBridge<CPluginControl> {
public:
    ~CPluginControlDefPresetBridge() override;
    // Posts "default-preset-update" to the owner's thread.
    void onEvent(const CBridgeEventData* data) override;
};

class CPluginControl : public CObject, public CAudioInterfaceRegistryListener {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onAB(CObject* object);
    static unsigned long _onCopy(CObject* object);
    static unsigned long _onReset(CObject* object);
    static unsigned long _onDefaultPresetUpdate(CObject* object);

    ~CPluginControl() override;

    // The client found, the stored default preset read, the registry listened to.
    unsigned long init() override;
    // The bridge attached to the stored default preset.
    unsigned long initChilds() override;
    // The bridge detached, the registry no longer listened to.
    void releaseBridges() override;

    // --- Virtual operations, in slot order ---
    // Sends the default preset when one has been read.
    void onRegistryAttach() override;
    virtual unsigned long onAB();
    virtual unsigned long onCopy();
    virtual unsigned long onReset();
    // Reads the stored default preset again and sends it when one has been read.
    virtual unsigned long onDefaultPresetUpdate();

    // Reads the stored default preset; a missing or unreadable item keeps what the
    // object had.
    void loadDefaultPreset();

    // --- Fields ---
    // Not owned.
    CAudioInterfaceClient* interfaceClient = nullptr;
    // -1 while the object listens to no registry.
    int32_t registryListenerId = -1;
    CPtrKeeper<CAudioPreset*> defaultPreset;
    bool defaultPresetLoaded = false;
    CPluginControlDefPresetBridge defaultPresetBridge;

protected:
    CPluginControl() = default;

private:
    // The item name the bridge filters on (the store reads it through the pointer).
    CString m_itemName;
};

} // namespace kor
