#pragma once
// The MIDI controller table ("audio:cctable"): one parameter reference per MIDI
// controller number 0..127, loaded once from the product's application data item
// "ccmap" (tag "adat"): int32 count, then per entry int32 controller and the
// string path of the parameter object, resolved relative to the table. Nothing in
// the system reads the table after loading, and nothing writes the item.
//
// The item is outside input: controller numbers outside 0..127 are skipped, and a
// map that cannot be read leaves the entries read so far and is only logged.
#include "Audio/Params/CSyncObject.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CAudioParam;
class CObjectHandlers;

class CAudioCCTable : public CObject {
public:
    static constexpr int kControllerCount = 128;
    // The application data item of the map.
    static const char* const CCItemName;

    static CObject* create(const CObjectHandlers* handlers);

    CAudioCCTable();
    ~CAudioCCTable() override;

    // Initialises the children, attaches to the item's announcements and loads the
    // table; a damaged map is logged, never an error.
    unsigned long initChilds() override;
    void releaseBridges() override;

    // (Re)loads the table from the item.
    unsigned long loadTable();
    // Writes nothing (no part of the system stores the map).
    unsigned long storeTable() { return 0; }
    // Changes of the item are ignored: the table is loaded once.
    void onEvent(const CBridgeEventData*) {}

    // The parameter of a controller, or null (also for numbers outside 0..127).
    CAudioParam* getParam(int controller) const;

private:
    class CItemBridge : public CApplicationDataBridge<CAudioCCTable> {
    public:
        void onEvent(const CBridgeEventData* data) override { m_owner->onEvent(data); }
    };

    CSyncObject m_tableLock;
    CAudioParam* m_table[kControllerCount] = {};
    CItemBridge m_bridge;
};

} // namespace kor
