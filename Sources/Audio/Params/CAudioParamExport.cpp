// The exported form of a parameter's values (CAudioParam::exportStorage and
// importStorage): the description's name, then the stored form of the values of
// one group or all. Preset records keep these buffers as their items.
#include "Audio/Params/CAudioParam.h"

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamRegistryBase.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioParam")

namespace kor {

// Writes the description's name and then the values of one group or all into a memory buffer,
// under the parameter's lock. A failed write is echoed, not returned, and whatever was written is
// still exported to out.
void CAudioParam::exportStorage(CByteBuffer& out, CAudioParamSync* sync, int group) {
    CAudioParamSync scope(sync, lock);
    CMemoryWriteBuffer buffer;
    if (unsigned long error = buffer.writeString(info.name)) {
        error = thisSource.passOn(error);
        CSystem::echoErrorCodeInfo(error);
    }
    if (unsigned long error = values.store(buffer, group)) {
        error = thisSource.passOn(error);
        CSystem::echoErrorCodeInfo(error);
    }
    buffer.exportToBuffer(out);
}

unsigned long CAudioParam::importStorage(const CByteBuffer& in, CAudioParamSync* sync, bool intoResetValues,
                                         const CAudioParamDist& dist, int group, int element) {
    CAudioParamSync scope(sync, lock);
    // A write-locked parameter ignores the import and reports success.
    if (isWriteLocked())
        return 0;
    CMemoryReader reader(in.getData(), in.getCapacity());
    CString storedName;
    if (unsigned long error = reader.readString(storedName))
        return thisSource.passOn(error);

    CAudioParamDist work = dist;
    // A parameter without a description looks up the stored name among the shared definitions,
    // with undo dropped so that taking the description records nothing. No definition, or a
    // description that is not storable, ends with 0; the latter does so after the description is
    // taken.
    if (!isAssigned()) {
        work.undo = nullptr;
        CAudioParamDef* definition =
            CObject::SharedObject != nullptr
                ? dynamic_cast<CAudioParamDef*>(CObject::SharedObject->findObjectInternal(storedName))
                : nullptr;
        if (definition == nullptr)
            return 0;
        if (definition->info.isStorable) {
            // The record must load before the parameter takes the description, so
            // that a bad record leaves the parameter as it was.
            long long position = 0;
            // The probe reads from where the name ended on its own reader, so the main reader
            // stays at the values for importGroups.
            reader.getPosition(position);
            CMemoryReader check(in.getData() + position, in.getCapacity() - static_cast<int>(position));
            CAudioParamStorage probe;
            probe.setInfo(definition->info.storageInfo);
            if (unsigned long error = probe.load(check))
                return thisSource.passOn(error);
        }
        assignParamInfo(definition->info, &scope, work);
        if (!info.isStorable)
            return 0;
    }
    // previous is the group count before the import; applyGroups compares it with the new count to
    // find the groups that were added or removed.
    const int previous = values.getGroupCount();
    return importGroups(reader, scope, intoResetValues, work, group, element, previous);
}

// As importStorage, but over a form shared by several parameters: the name is read once, the
// definition looked up once, and the values read once per layout.
unsigned long CAudioParam::importReadForm(CAudioParamReadForm& form, CAudioParamSync* sync, bool intoResetValues,
                                          const CAudioParamDist& dist, int group, int element) {
    CAudioParamSync scope(sync, lock);
    if (isWriteLocked())
        return 0;
    if (unsigned long error = form.readName())
        return thisSource.passOn(error);

    CAudioParamDist work = dist;
    if (!isAssigned()) {
        work.undo = nullptr;
        CAudioParamDef* definition = form.findDefinition();
        if (definition == nullptr)
            return 0;
        // As in importStorage: the record must read before the description is taken.
        if (definition->info.isStorable)
            if (unsigned long error = form.readValues(definition->info.storageInfo))
                return thisSource.passOn(error);
        assignParamInfo(definition->info, &scope, work);
        if (!info.isStorable)
            return 0;
    }
    const int previous = values.getGroupCount();
    if (unsigned long error = form.readValues(intoResetValues ? resetValues.info : values.info))
        return thisSource.passOn(error);
    // For reset values of matching real layout the form's groups are moved, not copied. The form
    // is then marked unread, and a later readValues loads them again.
    if (intoResetValues && form.takeValues(resetValues)) {
        // The groups taken are the ones a copy would give.
        resetValues.clampValues(info);
        return 0;
    }
    applyGroups(form.getValues(), scope, intoResetValues, work, group, element, previous);
    return 0;
}

bool CAudioParamReadForm::takeValues(CAudioParamStorage& storage) {
    // Only real data of equal element size can be moved. Clearing m_takeValues lets a form give
    // its groups away at most once.
    if (!m_takeValues || !m_valuesRead || m_values.isStringData() || storage.isStringData() ||
        storage.info.elementSize != m_values.info.elementSize)
        return false;
    storage.takeRealGroups(m_values);
    m_takeValues = false;
    m_valuesRead = false;
    return true;
}

// --- A form read once ---

bool CAudioParamReadForm::isOver(const CByteBuffer& bytes) const {
    // A form matches a buffer only by identity, data pointer and length together, so a buffer
    // reallocated since counts as another.
    return &bytes == m_bytes && bytes.getData() == m_data && bytes.getCapacity() == m_length;
}

unsigned long CAudioParamReadForm::readName() {
    if (m_nameRead)
        return 0;
    CMemoryReader reader(m_data, m_length);
    CString name;
    if (unsigned long error = reader.readString(name))
        return error;
    // m_valuesAt records where the values start, so readValues can read them again in another
    // layout without the name.
    reader.getPosition(m_valuesAt);
    m_storedName = name;
    m_nameRead = true;
    return 0;
}

CAudioParamDef* CAudioParamReadForm::findDefinition() {
    if (!m_definitionFound) {
        m_definition = CObject::SharedObject != nullptr
                           ? dynamic_cast<CAudioParamDef*>(CObject::SharedObject->findObjectInternal(m_storedName))
                           : nullptr;
        m_definitionFound = true;
    }
    return m_definition;
}

unsigned long CAudioParamReadForm::readValues(const CAudioParamStorageInfo& layout) {
    // The stored form depends on the element size and the data type alone.
    if (m_valuesRead && m_values.info.elementSize == layout.elementSize && m_values.info.dataType == layout.dataType)
        return 0;
    // Cleared before the load so that a failed read leaves the form unread and the next call reads
    // again.
    m_valuesRead = false;
    CMemoryReader reader(m_data + m_valuesAt, m_length - static_cast<int>(m_valuesAt));
    m_values.setInfo(layout);
    if (unsigned long error = m_values.load(reader))
        return error;
    m_valuesRead = true;
    return 0;
}

unsigned long CAudioParam::importGroups(CInputStream& in, CAudioParamSync& scope, bool intoResetValues,
                                        const CAudioParamDist& dist, int group, int element, int previous) {
    // The whole record is read first: a bad one changes nothing and reaches no
    // undo record, queue or listener.
    CAudioParamStorage read;
    read.setInfo(intoResetValues ? resetValues.info : values.info);
    if (unsigned long error = read.load(in))
        return thisSource.passOn(error);
    applyGroups(read, scope, intoResetValues, dist, group, element, previous);
    return 0;
}

void CAudioParam::applyGroups(const CAudioParamStorage& read, CAudioParamSync& scope, bool intoResetValues,
                              const CAudioParamDist& dist, int group, int element, int previous) {
    if (intoResetValues) {
        resetValues.copyGroups(read);
        resetValues.clampValues(info);
        return;
    }

    // For the whole record, undo gets the old groups before the copy, then the new groups, with
    // the flag set for groups that appear or vanish. For example, previous 3 and groups 2 stores
    // originals of 0 to 2, new data of 0 and 1, and new data of 2 with the flag.
    if (group == -1) {
        CAudioParamUndoData* undo = dist.undo;
        const CString& key = getName();
        if (undo != nullptr)
            for (int g = 0; g < previous; ++g)
                undo->storeOriginalData(key, g, values, false);
        // Clamping works on the values alone: the copy clamped in place is the
        // clamped record copied.
        values.copyGroups(read);
        values.clampValues(info);
        const int groups = values.getGroupCount();
        if (undo != nullptr) {
            for (int g = previous; g < groups; ++g)
                undo->storeOriginalData(key, g, values, true);
            for (int g = 0; g < groups; ++g)
                undo->storeNewData(key, g, values, false);
            for (int g = groups; g < previous; ++g)
                undo->storeNewData(key, g, values, true);
        }
        // Each resulting group is queued, offered to the registry's enumerated presets, announced
        // and fed to the filters. Vanished groups get a record with count 0 and no values, and
        // they skip the registry.
        for (int g = 0; g < groups; ++g) {
            const CAudioParamChangeData change = groupRecord(values, g);
            queueChange(change, dist);
            if (registry != nullptr)
                registry->updateEnumPresets(change, dist);
            announceChange(change, &scope);
            feedFilters(change, dist);
        }
        for (int g = groups; g < previous; ++g) {
            CAudioParamChangeData vanished = groupRecord(values, g);
            vanished.group = g;
            vanished.count = 0;
            vanished.values = nullptr;
            queueChange(vanished, dist);
            announceChange(vanished, &scope);
            feedFilters(vanished, dist);
        }
        return;
    }

    // For a single group, a group below 0 or an element below -1 is ignored. Element -1 replaces
    // the whole group from 0; any other element writes from that position.
    if (group < 0 || element < -1)
        return;
    CAudioParamStorage loaded;
    loaded.setInfo(values.info);
    loaded.copyGroups(read);
    loaded.clampValues(info);
    const int elements = loaded.getElementCount(0);
    // Only the record's first group is used; when it is empty, the target group or element is
    // reset to its defaults instead.
    if (elements == 0) {
        resetToDefaults(group, element, &scope, dist);
        return;
    }
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = element == -1 ? 0 : element;
    change.count = elements;
    change.replace = element == -1 ? 1 : 0;
    change.source = this;
    change.setInfo(loaded.info);
    change.values = loaded.getGroupValues(0);
    change.items = &loaded.data;
    setElements(change, &scope, dist);
}

} // namespace kor
