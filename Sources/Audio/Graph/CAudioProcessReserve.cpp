// The render reserve: what the processes of a definition tree may take from the
// memory pools on the render thread, summed per size class on the main thread
// (CAudioProcessDefBase::addRenderReserve) so that a reserve can make it
// available beforehand.
#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessLinkState.h"
#include "Audio/Graph/CAudioProcessMB.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

namespace kor {

namespace {

// Per node: its main and side port records, an input object per port (each
// with the configuration its port starts with), and configurations that a
// layout change brings: a new one per input object while the old one drains,
// and one per output route and its successor.
constexpr int32_t kPortRecords = 2;
constexpr int32_t kInputObjects = 2;
constexpr int32_t kConfigs = 2 * kInputObjects + 2 * 2;
// Parameter events a node holds at once.
constexpr int32_t kEventNodes = 16;

// The pool block an array of type A holds once it has n items: none while its
// capacity (which grows from 0 to 2 * count + 1 each time it is full) fits the
// inline store.
template <class A>
std::size_t grownArrayBytes(int32_t n) {
    int32_t capacity = 0;
    while (capacity < n)
        capacity = 2 * capacity + 1;
    if (capacity <= A::BufferType::kInlineCount)
        return 0;
    return sizeof(typename A::SlotType) * static_cast<std::size_t>(capacity);
}

void addChildren(const CObject* object, CMemoryBlockReserve& reserve, int32_t copies, int32_t channels) {
    for (int i = 0; i < object->getChildCount(); ++i) {
        const CObject* child = object->getChild(i);
        if (const auto* def = dynamic_cast<const CAudioProcessDefBase*>(child))
            def->addRenderReserve(reserve, copies, channels);
        else
            addChildren(child, reserve, copies, channels);
    }
}

} // namespace

void CAudioProcessBase::addNodeReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels) {
    const int32_t queues = channels > 1 ? channels : 1;
    reserve.add(sizeof(CInputPortData), kPortRecords * copies);
    reserve.add(sizeof(CInputPortObject), kInputObjects * copies);
    reserve.add(sizeof(CAudioConfig), kConfigs * copies);
    reserve.add(sizeof(CAudioBlockQueue), kConfigs * queues * copies);
    reserve.add(CAudioBlockQueue::extraRingSize(), kConfigs * copies);
    reserve.add(timedPageSize(), copies);
    reserve.add(sizeof(CLocalKeyPage), copies);
    // The fast path's copy tables: an entry per channel of each port record,
    // beyond their inline room over many channels.
    const int32_t entries = kPortRecords * queues;
    const std::size_t blockCopies = grownArrayBytes<decltype(fastBlockCopies)>(entries);
    if (blockCopies > 0)
        reserve.add(blockCopies, copies);
    const std::size_t queueCopies = grownArrayBytes<decltype(fastQueueCopies)>(entries);
    if (queueCopies > 0)
        reserve.add(queueCopies, copies);
    CAudioEventList::addNodeReserve(reserve, kEventNodes, copies);
}

struct CAudioProcessDefBase::CKeptReserve : CCheckedObject {
    int32_t channels = 0;
    CMemoryBlockReserve reserve;
    CKeptReserve* next = nullptr;
};

void CAudioProcessDefBase::addKeptRenderReserve(CMemoryBlockReserve& reserve, int32_t channels) const {
    CKeptReserve* head = keptReserves.load(std::memory_order_acquire);
    int kept = 0;
    for (const CKeptReserve* entry = head; entry != nullptr; entry = entry->next, ++kept) {
        if (entry->channels == channels) {
            reserve.add(entry->reserve);
            return;
        }
    }
    auto* entry = new CKeptReserve;
    entry->channels = channels;
    addRenderReserve(entry->reserve, 1, channels);
    reserve.add(entry->reserve);
    if (kept >= kKeptReserves) {
        delete entry;
        return;
    }
    // Published at the head; a thread that published one first for the same
    // count only leaves a second, equal sum behind it.
    entry->next = head;
    while (!keptReserves.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                               std::memory_order_acquire)) {
    }
}

struct CAudioProcessDefBase::CKeptFind : CCheckedObject {
    CObjectMatch match = nullptr;
    CObjectList found;
    CKeptFind* next = nullptr;
};

namespace {

void findMatching(const CObject& object, CAudioProcessDefBase::CObjectMatch match,
                  CAudioProcessDefBase::CObjectList& found) {
    if (match(object))
        found.add(&object);
    for (int i = 0; i < object.getChildCount(); ++i)
        findMatching(*object.getChild(i), match, found);
}

} // namespace

void CAudioProcessDefBase::findKept(CObjectMatch match, CObjectList& found) const {
    CKeptFind* head = keptFinds.load(std::memory_order_acquire);
    int kept = 0;
    for (const CKeptFind* entry = head; entry != nullptr; entry = entry->next, ++kept) {
        if (entry->match == match) {
            found.setItemCount(entry->found.getCount());
            for (int i = 0; i < found.getCount(); ++i)
                found[i] = entry->found[i];
            return;
        }
    }
    found.setItemCount(0);
    findMatching(*this, match, found);
    if (kept >= kKeptFinds)
        return;
    auto* entry = new CKeptFind;
    entry->match = match;
    entry->found.setItemCount(found.getCount());
    for (int i = 0; i < found.getCount(); ++i)
        entry->found[i] = found[i];
    // Published at the head; a thread that published one first for the same
    // function only leaves a second, equal list behind it.
    entry->next = head;
    while (!keptFinds.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                            std::memory_order_acquire)) {
    }
}

void CAudioProcessDefBase::releaseKept() {
    CKeptReserve* entry = keptReserves.exchange(nullptr, std::memory_order_acquire);
    while (entry != nullptr) {
        CKeptReserve* next = entry->next;
        delete entry;
        entry = next;
    }
    CKeptFind* find = keptFinds.exchange(nullptr, std::memory_order_acquire);
    while (find != nullptr) {
        CKeptFind* next = find->next;
        delete find;
        find = next;
    }
}

void CAudioProcessDefBase::addRenderReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels) const {
    if (copies <= 0)
        return;
    // A multiband or stacked process is a process of its own around the
    // processes of the definition's class.
    if (isMultiband)
        reserve.add(sizeof(CAudioProcessMB), copies);
    if (isStacked)
        reserve.add(sizeof(CAudioProcessStack), copies);
    if (isMultiband || isStacked)
        CAudioProcessBase::addNodeReserve(reserve, copies, channels);
    const int32_t inner = innerCopies(copies, channels);
    if (isStacked) {
        // A group stack per group of the input (a routing may put every channel
        // in a group of its own), with its level and an item per copy.
        reserve.add(sizeof(CAudioProcessStack::CGroupStack), inner);
        reserve.add(sizeof(CAudioProcessStack::CStackLevel), inner);
        reserve.add(sizeof(CAudioProcessStack::CStackItem), inner);
    }
    reserve.add(processObjectSize(), inner);
    CAudioProcessBase::addNodeReserve(reserve, inner, channels);
    // Each process registers the parameters of the definition's slots.
    reserve.add(sizeof(CMap<const void*, CAudioProcessBase::CRegParam>::Node), inner * slots.getCount());
    addChildren(this, reserve, inner, channels);
}

int32_t CAudioProcessDefBase::innerCopies(int32_t copies, int32_t channels) const {
    // A stacked definition makes a process of its class once per group of its
    // input: as many as there are channels at most, each over as many at most.
    return isStacked ? copies * (channels > 1 ? channels : 1) : copies;
}

std::size_t CAudioProcessDefBase::processObjectSize() const { return sizeof(CAudioProcessBase); }

std::size_t CAudioProcessDef::processObjectSize() const { return sizeof(CAudioProcess); }

void CAudioProcessDef::addRenderReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels) const {
    CAudioProcessDefBase::addRenderReserve(reserve, copies, channels);
    const int32_t inner = innerCopies(copies, channels);
    // Per composite: an entry and a name-table node per child, its states and
    // its parameter filters.
    reserve.add(sizeof(CAudioProcess::CProcessDef), subDefs.getCount() * inner);
    reserve.add(sizeof(CMap<CString, CAudioProcess::CProcessDef*>::Node), subDefs.getCount() * inner);
    reserve.add(sizeof(CAudioProcessLinkState), linkStateDefs.getCount() * inner);
    reserve.add(sizeof(CAudioProcessBypassState), bypassStateDefs.getCount() * inner);
    for (int i = 0; i < filterDefs.getCount(); ++i)
        reserve.add(filterDefs[i]->filterObjectSize(), inner);
}

} // namespace kor
