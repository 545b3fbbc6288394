#pragma once
// kor::CVizExchange, class tag "ui:viz-exchange": the editor end of the meter
// stream, one per open editor ("ui.viz-exchange"). Its timer ("timer", viz-fps
// ticks a second) asks the engine for visualisation data on every tick; the
// reply (message 40) comes back through the link's polling and is handed, record
// by record, to the listeners registered under the record's visualisation name.
// Records stamped after the engine's time are held until a later reply's time
// reaches them; a listener that heard nothing for the idle threshold of ticks is
// told once to clear. Message 41 brings the export slot names, which are kept
// and announced with "export-slot-names-changed".
//
// Payloads come from outside: a group's record count that cannot fit the bytes
// left ends the payload as a format error, at most kMaxHeldRecords records are
// held, a stamp that is not finite is delivered at once, and only export slot
// indexes 0..kMaxExportSlot are kept. Everything runs on the main thread; nothing
// here runs on the render thread.
#include <cstdint>

#include "Audio/Graph/CAudioVizData.h"
#include "Audio/Link/CAudioInterfaceListeners.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioInterfaceClient;
class CInputStream;

// What the exchange hands records to. The record belongs to the exchange and is
// valid only during the call.
class CVizListener : public CCheckedObject {
public:
    virtual ~CVizListener() = default;
    virtual void onClear() = 0;
    virtual void onData(const CString& name, CAudioVizData* data) = 0;
};

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    // The most records held for a later time; one more is dropped with a log line.
    static constexpr int kMaxHeldRecords = 4096;
    // Export slots are numbered 0..kMaxExportSlot.
    static constexpr int kMaxExportSlot = 47;
    // The smallest body of a framed record: type and length.
    static constexpr int kMinRecordBytes = 8;

    // One registration of a listener under a name.
    struct CListener {
        int32_t subscriptionId = 0;
        int32_t exportSlot = -1;
        int32_t group = -1;
        int32_t channel = -1;
        int32_t idleTicks = 0;
        int32_t cleared = 1;
    };
    // One record held for a later time.
    struct CHoldDataItem {
        CString name;
        CPtrKeeper<CAudioVizData*> record;
    };
    typedef CMap<CVizListener*, CListener> CListenerMap;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onClear(CObject* object);
    static unsigned long _onTimer(CObject* object);

    CVizExchange() = default;
    ~CVizExchange() override;

    // Binds to "interface-client", reads "viz-fps", creates the timer and asks for
    // the export slot names.
    unsigned long init() override;
    // Detaches from the client and ends every subscription; the records stay.
    void releaseBridges() override;

    // --- Virtual operations, in slot order ---
    // Drops the held records and tells every listener to clear.
    virtual unsigned long onClear();
    // One tick: idle counting and clears, then a request for data.
    virtual unsigned long onTimer();
    // The payload of message 40.
    unsigned long onVizData(CInputStream& stream) override;
    // The payload of message 41.
    unsigned long onExportSlotNames(CInputStream& stream) override;
    int getVizFPS() const override { return static_cast<int>(vizFPS); }

    // A listener under a name with its filters: slot -1 for this instance's own
    // data; group and channel -1 accept every one. A second registration of the
    // same listener under the name changes nothing.
    void registerVizListener(CVizListener* listener, const CString& name, int slot, int group, int channel);
    void unregisterVizListener(CVizListener* listener, const CString& name);
    // Ends every subscription at the client; the records stay.
    void unregisterAllListeners();
    // Hands one record to the matching listeners of the name.
    void addVizData(const CString& name, CPtrKeeper<CAudioVizData*>& record);

    const CMap<int, CString>& getExportSlotNames() const { return exportSlotNames; }
    const CMap<CString, CListenerMap>& getListeners() const { return listeners; }
    int getIdleThreshold() const { return idleThreshold; }
    double getRate() const { return vizFPS; }
    int getHeldCount() const { return heldCount; }

private:
    void clearHeld();

    // Not owned; null until init.
    CAudioInterfaceClient* interfaceClient = nullptr;
    double vizFPS = 1.0;
    CMap<int, CString> exportSlotNames;
    CMap<CString, CListenerMap> listeners;
    int32_t idleThreshold = 0;
    CMap<double, CStructArray<CHoldDataItem, 32>> heldData;
    int32_t heldCount = 0;
};

} // namespace kor
