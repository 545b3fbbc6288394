/*
 * Connects the editor's visualisation listeners to the audio interface client. init binds to the
 * client, installs this object as its viz processor and starts a timer. Each tick in onTimer ages
 * every registration and then asks the client for data, whose reply arrives in onVizData. That
 * method delivers records whose stamp has been reached through addVizData, which filters by export
 * slot, group and channel. Records stamped later wait in heldData, keyed by stamp, until a later
 * reply's time passes them. Listeners are kept per visualisation name, each with its own
 * subscription id at the client.
 */
#include "UI/Binding/CVizExchange.h"

#include <cmath>

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Foundation/cptr.h"
#include "Core/Streams/CInputStream.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CVizExchange")

namespace kor {

namespace {

// The bytes the stream still holds, or -1 when it cannot tell.
long long bytesLeft(CInputStream& input) {
    // Only a positional stream reports size and position; any failure yields -1, which turns off
    // the record count check in onVizData.
    auto* stream = dynamic_cast<CPosInputStream*>(&input);
    long long size = 0;
    long long position = 0;
    if (stream == nullptr || stream->getSize(size) != 0 || stream->getPosition(position) != 0)
        return -1;
    return size - position;
}

} // namespace

CObject* CVizExchange::create(const CObjectHandlers* handlers) {
    CVizExchange* object = new CVizExchange;
    object->setHandlers(handlers);
    return object;
}

void CVizExchange::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("on-clear", &CVizExchange::_onClear);
    table.regEvent("on-timer", &CVizExchange::_onTimer);
}

// The registered events reach the virtual handlers through these static entry points.
unsigned long CVizExchange::_onClear(CObject* object) {
    if (unsigned long err = static_cast<CVizExchange*>(object)->onClear())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CVizExchange::_onTimer(CObject* object) {
    if (unsigned long err = static_cast<CVizExchange*>(object)->onTimer())
        return thisSource.passOn(err);
    return 0;
}

CVizExchange::~CVizExchange() {
    // Drops the records still held for a later time.
    clearHeld();
}

unsigned long CVizExchange::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CAudioInterfaceClient*> client;
    // Init fails when the object named by "interface-client" cannot be found.
    const unsigned long err = findObjectByAttr(client, CString("interface-client"), true);
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    interfaceClient = client;
    double rate = getDoubleAttribute(CString("viz-fps"), 0.0);
    // Below one tick a second, or not a number at all, the rate is one a second.
    if (!(rate >= 1.0) || !std::isfinite(rate))
        rate = 1.0;
    vizFPS = rate;
    // The client's "clear" event reaches onClear through "on-clear".
    listenObject(interfaceClient->getFullName(), CString("clear"), CString("on-clear"));
    // From here on, the client hands message payloads to onVizData and onExportSlotNames.
    interfaceClient->setVizProcessor(this);
    // A quarter second's worth of ticks: viz-fps 30 gives lround(7.5) = 8, while the minimum rate
    // of 1 gives 0, so listeners are then cleared on the first silent tick.
    idleThreshold = static_cast<int32_t>(std::lround(vizFPS * 0.25));
    CMap<CString, CAttribute> args;
    args.insertNode("fps")->value.setDouble(vizFPS);
    CObject* timer = nullptr;
    if (unsigned long error = createChild(timer, CString("core:timer"), CString("timer"), false, &args, nullptr))
        return thisSource.at(getFullName()).passOn(error);
    listenObject(timer->getFullName(), CString("tick"), CString("on-timer"));
    // Answered later through onExportSlotNames.
    interfaceClient->requestExportSlotNames();
    return 0;
}

void CVizExchange::releaseBridges() {
    // The processor is reset only while it is still this object, so a processor set since then is
    // left in place.
    if (interfaceClient != nullptr && interfaceClient->getVizProcessor() == this)
        interfaceClient->setVizProcessor(nullptr);
    unregisterAllListeners();
    CObject::releaseBridges();
}

void CVizExchange::unregisterAllListeners() {
    if (interfaceClient == nullptr)
        return;
    // Subscriptions end at the client, but the maps keep their entries.
    for (auto* name = listeners.getFirstNode(); name != nullptr; name = listeners.getNextNode(name))
        for (auto* entry = name->value.getFirstNode(); entry != nullptr; entry = name->value.getNextNode(entry))
            interfaceClient->unlistenViz(entry->value.subscriptionId);
}

void CVizExchange::registerVizListener(CVizListener* listener, const CString& name, int slot, int group,
                                       int channel) {
    auto* entry = listeners.findNode(name);
    if (entry == nullptr)
        entry = listeners.insertNode(name);
    // A repeat registration returns here without a second subscription.
    if (entry->value.findNode(listener) != nullptr)
        return;
    CListener record;
    // Without a client the id is 0 and nothing is subscribed.
    record.subscriptionId = interfaceClient != nullptr ? interfaceClient->listenViz(slot, name) : 0;
    record.exportSlot = slot;
    record.group = group;
    record.channel = channel;
    // A new record starts with cleared set to 1, so no clear is sent before its first data.
    entry->value.insertNode(listener)->value = record;
}

void CVizExchange::unregisterVizListener(CVizListener* listener, const CString& name) {
    auto* entry = listeners.findNode(name);
    if (entry == nullptr)
        return;
    auto* record = entry->value.findNode(listener);
    if (record == nullptr)
        return;
    if (interfaceClient != nullptr)
        interfaceClient->unlistenViz(record->value.subscriptionId);
    entry->value.deleteNode(record);
    // The name entry is removed together with its last listener.
    if (entry->value.getCount() == 0)
        listeners.deleteNode(entry);
}

unsigned long CVizExchange::onTimer() {
    for (auto* name = listeners.getFirstNode(); name != nullptr; name = listeners.getNextNode(name)) {
        // A listener may unregister itself while it clears: the next record is
        // taken before the call.
        for (auto* entry = name->value.getFirstNode(); entry != nullptr;) {
            auto* next = name->value.getNextNode(entry);
            CListener& record = entry->value;
            // idleTicks counts up to idleThreshold, and the next tick clears once. With a
            // threshold of 8, eight ticks after data count up and the ninth calls onClear; nothing
            // more happens until addVizData resets both fields.
            if (record.idleTicks != idleThreshold) {
                ++record.idleTicks;
            } else if (record.cleared == 0) {
                record.cleared = 1;
                entry->key->onClear();
            }
            entry = next;
        }
    }
    if (interfaceClient != nullptr)
        interfaceClient->requestVizData();
    return 0;
}

unsigned long CVizExchange::onClear() {
    // Held records are dropped first, so they are never delivered after the clear.
    clearHeld();
    for (auto* name = listeners.getFirstNode(); name != nullptr; name = listeners.getNextNode(name))
        for (auto* entry = name->value.getFirstNode(); entry != nullptr;) {
            auto* next = name->value.getNextNode(entry);
            // Marked cleared so the timer does not clear them again before new data arrives.
            entry->value.cleared = 1;
            entry->key->onClear();
            entry = next;
        }
    return 0;
}

void CVizExchange::clearHeld() {
    heldData.clear();
    heldCount = 0;
}

unsigned long CVizExchange::onVizData(CInputStream& stream) {
    double now = 0.0;
    // Payload layout: the engine's current time as a double, then groups of an int32 count, a name
    // and count records, ended by a count of 0.
    if (unsigned long err = stream.readDouble(now))
        return thisSource.at(getFullName()).passOn(err);
    // What is due goes out first, in the order of the stamps and of arrival.
    while (heldData.getCount() > 0) {
        auto* first = heldData.getFirstNode();
        if (!(first->key <= now))
            break;
        CStructArray<CHoldDataItem, 32> due;
        // The items are moved out before their node is deleted.
        due.takeOver(first->value);
        heldData.deleteNode(first);
        heldCount -= due.getCount();
        for (int i = 0; i < due.getCount(); ++i)
            addVizData(due[i].name, due[i].record);
    }
    int dropped = 0;
    for (;;) {
        int count = 0;
        if (unsigned long err = stream.readInt32(count))
            return thisSource.at(getFullName()).passOn(err);
        if (count == 0)
            break;
        CString name;
        if (unsigned long err = stream.readString(name))
            return thisSource.at(getFullName()).passOn(err);
        const long long left = bytesLeft(stream);
        // Each record needs at least kMinRecordBytes, so 80 bytes left allow at most 10 records. A
        // count of 11 ends the whole payload with an error, and records delivered before that stay
        // delivered.
        if (count > 0 && left >= 0 && count > left / kMinRecordBytes)
            return thisSource.at(getFullName())
                .raise("@korstr_CVizExchange_onVizData_BadCount Visualisation data of '%1' announces %2 records "
                       "in %3 bytes.",
                       name, itos(count), itos(static_cast<int>(left)));
        for (int i = 0; i < count; ++i) {
            CPtrKeeper<CAudioVizData*> record;
            if (unsigned long err = CAudioVizData::createAndLoad(stream, record))
                return thisSource.at(getFullName()).passOn(err);
            // createAndLoad may succeed without producing a record; that entry is skipped.
            if (!record)
                continue;
            const double stamp = record->time;
            // Only a finite stamp after now is held; a non-finite or already reached stamp goes
            // out at once.
            if (std::isfinite(stamp) && stamp > now) {
                // At the cap, a later-stamped record is counted and dropped instead of held.
                if (heldCount >= kMaxHeldRecords) {
                    ++dropped;
                    continue;
                }
                auto* entry = heldData.findNode(stamp);
                if (entry == nullptr)
                    entry = heldData.insertNode(stamp);
                // Records with the same stamp share one node and keep their arrival order.
                CHoldDataItem& item = entry->value.add();
                item.name = name;
                // Ownership moves from the keeper into the held item.
                item.record = record.release();
                ++heldCount;
            } else {
                addVizData(name, record);
            }
        }
    }
    // One log line per payload, however many records were dropped.
    if (dropped > 0) {
        CString line(getFullName());
        line.append(": ");
        line.append(itos(dropped));
        line.append(" visualisation records dropped, more than ");
        line.append(itos(kMaxHeldRecords));
        line.append(" held.");
        CConsole::writeToLog(line);
    }
    return 0;
}

void CVizExchange::addVizData(const CString& name, CPtrKeeper<CAudioVizData*>& record) {
    CAudioVizData* data = record.get();
    if (data == nullptr)
        return;
    // Data for a name that nobody listens to is discarded.
    auto* entry = listeners.findNode(name);
    if (entry == nullptr)
        return;
    // Listeners may register or unregister while they take a record: the
    // matching ones are collected first and looked up again before each call.
    CStructArray<CVizListener*, 8> matching;
    for (auto* node = entry->value.getFirstNode(); node != nullptr; node = entry->value.getNextNode(node)) {
        const CListener& r = node->value;
        // The slot must match exactly. The group filter applies only to slot -1 registrations, and
        // the channel filter is ignored for records with channel -1. E.g. a slot -1 listener with
        // group 2 skips a group 3 record, while a slot 5 listener takes any group.
        if (r.exportSlot != data->exportSlot)
            continue;
        if (r.group != -1 && r.group != data->group && r.exportSlot < 0)
            continue;
        if (r.channel != -1 && r.channel != data->channel && data->channel != -1)
            continue;
        matching.add(node->key);
    }
    for (int i = 0; i < matching.getCount(); ++i) {
        entry = listeners.findNode(name);
        if (entry == nullptr)
            return;
        auto* node = entry->value.findNode(matching[i]);
        if (node == nullptr)
            continue;
        // Fresh data resets the idle count and re-arms the clear.
        node->value.idleTicks = 0;
        node->value.cleared = 0;
        // The record stays owned by the caller's keeper.
        matching[i]->onData(name, data);
    }
}

unsigned long CVizExchange::onExportSlotNames(CInputStream& stream) {
    int count = 0;
    if (unsigned long err = stream.readInt32(count))
        return thisSource.at(getFullName()).passOn(err);
    // The old names are dropped before reading, so a payload that fails midway leaves only the
    // names read so far and sends no event.
    exportSlotNames.clear();
    for (int i = 0; i < count; ++i) {
        int slot = 0;
        if (unsigned long err = stream.readInt32(slot))
            return thisSource.at(getFullName()).passOn(err);
        CString name;
        if (unsigned long err = stream.readString(name))
            return thisSource.at(getFullName()).passOn(err);
        // An out-of-range slot is skipped only after its name is read, which keeps the stream
        // aligned; a repeated slot keeps its last name.
        if (slot < 0 || slot > kMaxExportSlot)
            continue;
        auto* node = exportSlotNames.findNode(slot);
        if (node == nullptr)
            node = exportSlotNames.insertNode(slot);
        node->value = name;
    }
    // Sent after every complete payload, even an empty one.
    if (unsigned long err = sendEvent(CString("export-slot-names-changed"), false))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

} // namespace kor
