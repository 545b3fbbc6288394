// The engine end of the link: editor edits. An editor opens an undo record under
// an id it made, changes and resets parameters under it and submits or discards
// it. The first change of an element in a record asks the host to begin a gesture
// on it (when a host parameter is bound to it); submitting or discarding the
// record ends them all, in key order.
#include <climits>
#include <cstdio>

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceCore.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Core/System/CConsole.h"

namespace kor {

namespace {

// An edit-item key is element x 256 + group: only groups below 256 and elements
// whose key fits an int32 have one.
constexpr int kEditGroups = 256;
constexpr int kMaxEditElement = (INT_MAX - (kEditGroups - 1)) / kEditGroups;

} // namespace

void CAudioInterfaceBase::createUndoData(int undoId, const CString& label, bool combinable, int combineKey) {
    CSyncObjectLock hold(undoLock);
    auto* node = m_undoRecords.findNode(undoId);
    if (node == nullptr) {
        if (m_undoRecords.getCount() >= kMaxListeners) {
            char text[120];
            std::snprintf(text, sizeof(text), "Too many open undo records (%d); record %d ignored.", kMaxListeners,
                          undoId);
            CConsole::writeToLog(CString(text));
            return;
        }
        node = m_undoRecords.insertNode(undoId);
    }
    CAudioParamUndoRecord* record = new CAudioParamUndoRecord(label, combinable, combineKey);
    if (node->value) {
        // The record that was open under this id goes unsubmitted; its gestures end.
        finishParamEdits(node->value.get());
    }
    node->value = record;
}

void CAudioInterfaceBase::removeUndoData(int undoId) {
    CSyncObjectLock hold(undoLock);
    auto* node = m_undoRecords.findNode(undoId);
    if (node == nullptr)
        return;
    finishParamEdits(node->value.get());
    m_undoRecords.deleteNode(node);
}

void CAudioInterfaceBase::submitUndoData(int undoId, const CString& label) {
    CSyncObjectLock hold(undoLock);
    auto* node = m_undoRecords.findNode(undoId);
    if (node == nullptr)
        return;
    CAudioParamUndoRecord* record = node->value.release();
    m_undoRecords.deleteNode(node);
    if (record == nullptr)
        return;
    finishParamEdits(record);
    if (!label.empty())
        record->label = label;
    // The history owns the record from here; it may report (message 30) while the
    // undo lock is still held.
    addUndoData(record, &hold);
}

void CAudioInterfaceBase::finishParamEdits(CAudioParamUndoRecord* record) {
    if (record == nullptr)
        return;
    CArray<CMap<int, CAudioParam*>*, 32> maps;
    record->getAllEditItems(maps);
    for (int i = 0; i < maps.getCount(); ++i)
        for (auto* item = maps[i]->getFirstNode(); item != nullptr; item = maps[i]->getNextNode(item))
            if (m_core != nullptr)
                m_core->endParamEdit(item->value, item->key % kEditGroups, item->key / kEditGroups);
}

void CAudioInterfaceBase::changeParam(int listenerId, const CAudioParamChangeData& change, int undoId) {
    CSyncObjectLock hold(undoLock);
    auto* listener = m_paramListeners.findNode(listenerId);
    if (listener == nullptr)
        return;
    CAudioParam* param = listener->value.param;
    CAudioParamSync scope(nullptr, param->lock);
    if (!param->isAssigned() || !change.fits(param->info.storageInfo))
        return;
    auto* open = m_undoRecords.findNode(undoId);
    CAudioParamUndoRecord* record = open != nullptr ? open->value.get() : nullptr;
    if (record != nullptr) {
        CAudioParamUndoEntry& entry = record->entries.insertNode(param->getName())->value;
        if (change.group >= 0 && change.group < kEditGroups && change.firstElement >= 0 && change.count > 0) {
            for (int i = 0; i < change.count; ++i) {
                const int element = change.firstElement + i;
                if (element < change.firstElement || element > kMaxEditElement)
                    break;
                const int key = element * kEditGroups + change.group;
                if (entry.editItems.findNode(key) != nullptr)
                    continue;
                if (m_core != nullptr)
                    m_core->beginParamEdit(param, change.group, element);
                entry.editItems.insertNode(key)->value = param;
            }
        }
    }
    if (param->info.isStorable)
        param->touchPresetNameParams(change.group, record);
    CAudioParamDist dist;
    dist.undo = record;
    param->setElements(change, &scope, dist);
}

void CAudioInterfaceBase::resetParam(int listenerId, int group, int element, int undoId) {
    CSyncObjectLock hold(undoLock);
    auto* listener = m_paramListeners.findNode(listenerId);
    if (listener == nullptr)
        return;
    CAudioParam* param = listener->value.param;
    CAudioParamSync scope(nullptr, param->lock);
    if (!param->isAssigned())
        return;
    auto* open = m_undoRecords.findNode(undoId);
    CAudioParamDist dist;
    dist.undo = open != nullptr ? open->value.get() : nullptr;
    param->resetElement(group, element, &scope, dist);
}

} // namespace kor
