// The MIDI controller table: loading the stored controller map.
#include "Audio/Presets/CAudioCCTable.h"

#include "Audio/Params/CAudioParam.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioCCTable")

namespace kor {

const char* const CAudioCCTable::CCItemName = "ccmap";

CObject* CAudioCCTable::create(const CObjectHandlers* handlers) {
    CAudioCCTable* object = new CAudioCCTable;
    object->setHandlers(handlers);
    return object;
}

CAudioCCTable::CAudioCCTable() {
    m_bridge.m_owner = this;
}

CAudioCCTable::~CAudioCCTable() {
    m_bridge.setBridgeBase(nullptr, nullptr);
}

unsigned long CAudioCCTable::initChilds() {
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    if (LocalData != nullptr) {
        const CString item(CCItemName); // the store keys its bridges by item name
        m_bridge.setBridgeBase(LocalData, &item);
    }
    if (unsigned long err = loadTable()) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        CErrorCodeInfo::release(err);
    }
    return 0;
}

void CAudioCCTable::releaseBridges() {
    m_bridge.setBridgeBase(nullptr, nullptr);
    CObject::releaseBridges();
}

unsigned long CAudioCCTable::loadTable() {
    CSyncObjectLock lock(m_tableLock);
    for (CAudioParam*& entry : m_table)
        entry = nullptr;
    if (LocalData == nullptr)
        return 0;
    CByteBuffer bytes;
    LocalData->getData(CString(CCItemName), bytes, tag("adat"));
    if (bytes.getCapacity() <= 0)
        return 0;
    CMemoryReader in(bytes.getData(), bytes.getCapacity());
    int count = 0;
    if (unsigned long err = in.readInt32(count))
        return thisSource.at(getFullName()).passOn(err);
    if (count < 1)
        return 0;
    // Nothing is allocated per entry: a count beyond the data ends at the first
    // failing read, keeping the entries read so far.
    CString path;
    for (int i = 0; i < count; ++i) {
        int controller = 0;
        if (unsigned long err = in.readInt32(controller))
            return thisSource.at(getFullName()).passOn(err);
        if (unsigned long err = in.readString(path))
            return thisSource.at(getFullName()).passOn(err);
        if (controller < 0 || controller >= kControllerCount)
            continue;
        // Parameters live in the collector, not in the object tree, so a path names
        // a parameter only where a tree object is one.
        m_table[controller] = dynamic_cast<CAudioParam*>(findObjectInternal(path));
    }
    return 0;
}

CAudioParam* CAudioCCTable::getParam(int controller) const {
    if (controller < 0 || controller >= kControllerCount)
        return nullptr;
    return m_table[controller];
}

} // namespace kor
