/*
 * Keeps layout numbers as pooled variable records, each with an optional postfix program and a
 * list of the variables whose programs name it. CExpressionWriter builds a CExpression and
 * registers its constants here. assignExpression copies the program into the record, links the
 * record into the referrer list of each live variable it names and evaluates it at once. Each
 * evaluation runs the program on one shared stack; setVariableValue then stores the result,
 * evaluates every referrer one level deeper and queues the owner. The pending lists pair an object
 * list with a pointer index, which removeObject keeps free of destroyed areas.
 */
#include "UI/Views/CExpressionSystem.h"

#include <cmath>
#include <cstring>

#include "Core/System/CConsole.h"
#include "Core/Text/CString.h"

namespace kor {

// --- CExpressionWriter ---

void CExpressionWriter::put(uint32_t slot) {
    // Once one token has been dropped every later one is too, so a program is never written with a
    // hole in the middle.
    if (overflow || !room(1)) {
        overflow = true;
        return;
    }
    e.tokens[e.count++] = slot;
}

CExpressionWriter& CExpressionWriter::clear() {
    e.count = 0;
    overflow = false;
    return *this;
}

CExpressionWriter& CExpressionWriter::var(int id) {
    // Room for both slots is checked first: an opcode written without its id would make the next
    // token read as that id.
    if (overflow || !room(2)) {
        overflow = true;
        return *this;
    }
    put(CExpressionSystem::OpPushVariable);
    put(static_cast<uint32_t>(id));
    return *this;
}

CExpressionWriter& CExpressionWriter::constant(double value) {
    if (overflow || !room(2)) {
        overflow = true;
        return *this;
    }
    put(CExpressionSystem::OpPushConstant);
    // The constant is narrowed to float before registration, and its slot holds the index into the
    // system's constant table, not the value.
    put(static_cast<uint32_t>(system.registerConstant(static_cast<float>(value))));
    return *this;
}

CExpressionWriter& CExpressionWriter::op(int code) {
    put(static_cast<uint32_t>(code));
    return *this;
}

CExpressionWriter& CExpressionWriter::program(const CExpression& other) {
    // A negative count counts as overflow; otherwise all of other's tokens go in or none do.
    if (overflow || other.count < 0 || !room(other.count)) {
        overflow = true;
        return *this;
    }
    std::memcpy(e.tokens + e.count, other.tokens, sizeof(uint32_t) * static_cast<std::size_t>(other.count));
    e.count += other.count;
    return *this;
}

CExpressionWriter& CExpressionWriter::copy(const CExpression& other) {
    // Copying a program onto itself would clear it before reading it, so that case returns
    // untouched.
    if (&other == &e)
        return *this;
    clear();
    return program(other);
}

// --- CExpressionSystem ---

CExpressionSystem::CExpressionSystem() = default;

CExpressionSystem::~CExpressionSystem() {
    for (CPendingList& pending : lists)
        CMemoryBlockPoolAllocator::freemem(pending.slots);
    for (int b = 0; b < blockCount; ++b) {
        for (int i = 0; i < kBlockRecords; ++i) {
            CVariableRecord& r = blocks[b][i];
            CMemoryBlockPoolAllocator::freemem(r.heapProgram);
            CMemoryBlockPoolAllocator::freemem(r.heapReferrers);
        }
        CMemoryBlockPoolAllocator::freemem(blocks[b]);
    }
}

float CExpressionSystem::getValue(int id) const {
    return isLive(id) ? record(id).value : 0.0f;
}

int CExpressionSystem::getProgramLength(int id) const {
    return isLive(id) ? record(id).programCount : 0;
}

int CExpressionSystem::getReferrerCount(int id) const {
    return isLive(id) ? record(id).referrerCount : 0;
}

int CExpressionSystem::getReferrer(int id, int index) const {
    return record(id).referrers()[index];
}

void* CExpressionSystem::getOwner(int id) const {
    return isLive(id) ? record(id).owner : nullptr;
}

// Called only when the free list is empty, so pointing freeHead at the new block loses no free
// record.
bool CExpressionSystem::allocateBlock() {
    if (blockCount >= kMaxBlocks)
        return false;
    void* memory = CMemoryBlockPoolAllocator::allocmem(sizeof(CVariableRecord) * kBlockRecords);
    std::memset(memory, 0, sizeof(CVariableRecord) * kBlockRecords);
    CVariableRecord* block = static_cast<CVariableRecord*>(memory);
    // Ids run on across blocks: block 1 holds ids 512 to 1023, which record() finds as id / 512
    // and id % 512.
    const int firstId = blockCount * kBlockRecords;
    for (int i = 0; i < kBlockRecords; ++i)
        block[i].nextFree = i + 1 < kBlockRecords ? static_cast<uint16_t>(firstId + i + 1) : kNoVariable;
    blocks[blockCount++] = block;
    recordCount += kBlockRecords;
    freeHead = static_cast<uint16_t>(firstId);
    return true;
}

int CExpressionSystem::registerVariable(void* object, const float*& value) {
    // With 64 blocks of 512 records, the 32768 ids of the log line are the whole pool.
    if (freeHead == kNoVariable && !allocateBlock()) {
        CConsole::writeToLog(CString("Too many layout variables: all 32768 are in use"));
        return -1;
    }
    const int id = freeHead;
    CVariableRecord& r = record(id);
    freeHead = r.nextFree;
    r.heapProgram = nullptr;
    r.programCapacity = 0;
    r.programCount = 0;
    r.owner = object;
    r.nextFree = kNoVariable;
    r.live = true;
    r.value = 0.0f;
    r.heapReferrers = nullptr;
    r.referrerCount = 0;
    r.referrerCapacity = kInlineReferrers;
    value = &r.value;
    return id;
}

void CExpressionSystem::releaseProgram(CVariableRecord& r) {
    CMemoryBlockPoolAllocator::freemem(r.heapProgram);
    r.heapProgram = nullptr;
    r.programCapacity = 0;
    r.programCount = 0;
}

void CExpressionSystem::unregisterVariable(int id) {
    if (!isLive(id))
        return;
    CVariableRecord& r = record(id);
    // Every variable whose program names this one loses its program and reads 0.
    // The 0 is set as any value is, so that what follows that variable follows it
    // too: set directly, a container whose last child goes would keep the size
    // computed from that child when its new program gives 0 again.
    while (r.referrerCount > 0) {
        // Each pass handles the front referrer: removing its program takes it out of this list, so
        // the next one moves to the front.
        const int referrer = r.referrers()[0];
        if (isLive(referrer)) {
            processVariableReferrers(referrer, true);
            releaseProgram(record(referrer));
            evaluations = 0;
            setVariableValue(referrer, 0.0f, 0);
        }
        // A referrer that named nothing here any more (or is gone) still leaves the list.
        if (r.referrerCount > 0 && r.referrers()[0] == referrer)
            removeReferrer(id, static_cast<uint16_t>(referrer));
    }
    // Then this variable leaves the referrer lists of what its own program names, before its
    // program is freed.
    processVariableReferrers(id, true);
    releaseProgram(r);
    CMemoryBlockPoolAllocator::freemem(r.heapReferrers);
    r.heapReferrers = nullptr;
    r.referrerCount = 0;
    r.referrerCapacity = 0;
    r.value = 0.0f;
    r.owner = nullptr;
    r.live = false;
    r.nextFree = freeHead;
    freeHead = static_cast<uint16_t>(id);
}

int CExpressionSystem::registerConstant(float value) {
    // Linear search, first match wins: with 1.0 at index 0, registering 1.00005 returns 0 and adds
    // nothing.
    for (int i = 0; i < constants.getCount(); ++i)
        if (std::fabs(constants[i] - value) <= kThreshold)
            return i;
    constants.add(value);
    return constants.getCount() - 1;
}

void CExpressionSystem::addReferrer(int target, uint16_t id) {
    CVariableRecord& r = record(target);
    uint16_t* list = r.referrers();
    for (int i = 0; i < r.referrerCount; ++i)
        if (list[i] == id)
            return;
    // Growing by two means inline capacity 4 becomes 6, then 8; the old entries are copied before
    // the old heap list is freed.
    if (r.referrerCount == r.referrerCapacity) {
        // Full: the list grows by two entries.
        const int capacity = r.referrerCapacity + 2;
        uint16_t* grown = static_cast<uint16_t*>(CMemoryBlockPoolAllocator::allocmem(sizeof(uint16_t) * capacity));
        std::memcpy(grown, list, sizeof(uint16_t) * r.referrerCount);
        CMemoryBlockPoolAllocator::freemem(r.heapReferrers);
        r.heapReferrers = grown;
        r.referrerCapacity = static_cast<uint16_t>(capacity);
        list = grown;
    }
    list[r.referrerCount++] = id;
}

void CExpressionSystem::removeReferrer(int target, uint16_t id) {
    CVariableRecord& r = record(target);
    uint16_t* list = r.referrers();
    for (int i = 0; i < r.referrerCount; ++i) {
        if (list[i] == id) {
            std::memmove(list + i, list + i + 1, sizeof(uint16_t) * (r.referrerCount - i - 1));
            --r.referrerCount;
            return;
        }
    }
}

void CExpressionSystem::processVariableReferrers(int id, bool remove) {
    const CVariableRecord& r = record(id);
    const uint16_t* program = r.program();
    for (int i = 0; i < r.programCount; ++i) {
        // A constant's operand is skipped so that an index equal to OpPushVariable's code, such as
        // 11, is not taken as an opcode.
        if (program[i] == OpPushConstant) {
            ++i;
        } else if (program[i] == OpPushVariable) {
            if (++i >= r.programCount)
                break;
            const int named = program[i];
            // A program may name an id that is not live (it is not well formed
            // then); such an id has no referrer list to enter.
            if (!isLive(named))
                continue;
            if (remove)
                removeReferrer(named, static_cast<uint16_t>(id));
            else
                addReferrer(named, static_cast<uint16_t>(id));
        }
    }
}

void CExpressionSystem::assignExpression(int id, const CExpression& expression) {
    if (!isLive(id) || expression.count < 0 || expression.count > CExpression::kSlotCount)
        return;
    // The old program's links are dropped while it can still be read; the tokens below overwrite
    // it.
    processVariableReferrers(id, true);
    CVariableRecord& r = record(id);
    const int count = expression.count;
    // Up to 12 tokens live inline; a heap program is reallocated only when its capacity differs
    // from the new count, so 20 tokens after 15 means a new allocation.
    if (count <= kInlineTokens) {
        releaseProgram(r);
    } else if (r.programCapacity != count) {
        CMemoryBlockPoolAllocator::freemem(r.heapProgram);
        r.heapProgram = static_cast<uint16_t*>(CMemoryBlockPoolAllocator::allocmem(sizeof(uint16_t) * count));
        r.programCapacity = static_cast<uint16_t>(count);
    }
    uint16_t* program = r.program();
    for (int i = 0; i < count; ++i)
        program[i] = static_cast<uint16_t>(expression.tokens[i] & 0xFFFFu);
    r.programCount = static_cast<uint16_t>(count);
    processVariableReferrers(id, false);
    evaluations = 0;
    // Depth 0: the variable's own value is stored at depth 1 and its referrers run from there; an
    // empty program evaluates to 0.
    evaluateVariable(id, 0);
}

void CExpressionSystem::assignPermanentValue(int id, double value) {
    if (!isLive(id))
        return;
    processVariableReferrers(id, true);
    releaseProgram(record(id));
    evaluations = 0;
    setVariableValue(id, static_cast<float>(value), 0);
}

void CExpressionSystem::removeExpression(int id) {
    if (!isLive(id))
        return;
    // Unlike assignPermanentValue nothing is set, so referrers are not re-evaluated and nothing is
    // queued.
    processVariableReferrers(id, true);
    releaseProgram(record(id));
}

bool CExpressionSystem::runProgram(const CVariableRecord& r, float& result) {
    const uint16_t* program = r.program();
    const int count = r.programCount;
    // The one member stack is used only here: propagation starts after this returns, so nested
    // evaluations never share it while it holds values.
    float* s = stack;
    int top = 0; // values on the stack
    for (int i = 0; i < count; ++i) {
        switch (program[i]) {
        case OpPushConstant: {
            // Both a missing operand and a push onto a full 256-entry stack end the run as not
            // well formed.
            if (i + 1 >= count || top >= kStackSize)
                return false;
            const int index = program[++i];
            if (index >= constants.getCount())
                return false;
            s[top++] = constants[index];
            break;
        }
        case OpPushVariable: {
            if (i + 1 >= count || top >= kStackSize)
                return false;
            const int named = program[++i];
            if (!isLive(named))
                return false;
            s[top++] = record(named).value;
            break;
        }
        case OpDivide:
            if (top < 2)
                return false;
            // Division by zero is not checked here; an infinite or NaN result is refused when it
            // is stored.
            s[top - 2] = s[top - 2] / s[top - 1];
            --top;
            break;
        case OpDivideOr: {
            if (top < 3)
                return false;
            const float a = s[top - 3], b = s[top - 2], c = s[top - 1];
            // With 9 3 7 the result is 3; with 9 0 7 it is 7, and the three values become one.
            s[top - 3] = std::fabs(b) > kThreshold ? a / b : c;
            top -= 2;
            break;
        }
        case OpHalve:
            if (top < 1)
                return false;
            s[top - 1] = s[top - 1] * 0.5f;
            break;
        case OpFloor:
            if (top < 1)
                return false;
            s[top - 1] = std::floor(s[top - 1]);
            break;
        case OpMax:
            if (top < 2)
                return false;
            if (s[top - 1] > s[top - 2])
                s[top - 2] = s[top - 1];
            --top;
            break;
        case OpMaxOfCount: {
            if (top < 1)
                return false;
            const float n = s[top - 1];
            const float whole = std::round(n);
            // The count is a registered constant, which may be shared with a
            // constant up to 0.0001 away: within that it is whole.
            if (!(std::fabs(n - whole) <= kThreshold) || whole < 0.0f || whole > static_cast<float>(top - 1))
                return false;
            const int values = static_cast<int>(whole);
            if (values == 0) {
                s[top - 1] = 0.0f;
                break;
            }
            // Continuing that example, the scan covers s[0] to s[2], the count is popped with the
            // values and 8 is left in s[0].
            float greatest = -1e20f;
            for (int k = top - 1 - values; k < top - 1; ++k)
                if (s[k] > greatest)
                    greatest = s[k];
            top -= values;
            s[top - 1] = greatest;
            break;
        }
        case OpSubtract:
            if (top < 2)
                return false;
            s[top - 2] = s[top - 2] - s[top - 1];
            --top;
            break;
        case OpMultiply:
            if (top < 2)
                return false;
            s[top - 2] = s[top - 2] * s[top - 1];
            --top;
            break;
        case OpAdd:
            if (top < 2)
                return false;
            s[top - 2] = s[top - 2] + s[top - 1];
            --top;
            break;
        case OpRound:
            if (top < 1)
                return false;
            s[top - 1] = std::round(s[top - 1]);
            break;
        default:
            // Codes above 11 have no operand and no effect.
            break;
        }
    }
    // A program must leave exactly one value: 2 3 without an operator leaves two and fails.
    if (top != 1)
        return false;
    result = s[0];
    return true;
}

void CExpressionSystem::evaluateVariable(int id, int depth) {
    // Propagation evaluates a variable once per path that reaches it: a cycle
    // that fans out would take exponential time before the depth limit ends it.
    if (++evaluations > kMaxEvaluations) {
        if (evaluations == kMaxEvaluations + 1)
            CConsole::writeToLog(CString("Too many recursions"));
        return;
    }
    float result = 0.0f;
    const CVariableRecord& r = record(id);
    // A failed run returns before storing, so the value is kept and nothing downstream is
    // re-evaluated or queued; an empty program yields 0.
    if (r.programCount > 0 && !runProgram(r, result))
        return;
    setVariableValue(id, result, depth + 1);
}

void CExpressionSystem::setVariableValue(int id, float value, int depth) {
    if (depth > kMaxDepth) {
        CConsole::writeToLog(CString("Too many recursions"));
        return;
    }
    CVariableRecord& r = record(id);
    // Not-a-number fails the test; an infinite length is never stored either.
    if (!(std::fabs(r.value - value) > kThreshold) || !std::isfinite(value))
        return;
    // A change of 0.0001 or less has already returned above without storing, which also ends a
    // cycle once its values settle; stored first, the new value is what referrers read.
    r.value = value;
    // The list may change while referrers run: its count is read before each step.
    for (int i = 0; i < r.referrerCount; ++i)
        evaluateVariable(r.referrers()[i], depth);
    // The owner is queued after all referrers have run, and addToList keeps it at most once per
    // list.
    if (r.owner != nullptr)
        updateObject(r.owner);
}

int CExpressionSystem::slotOf(const void* object, int capacity) {
    // The pointer's low four bits are dropped, the rest multiplied by a fixed odd constant, and
    // bits from 40 up masked to the power-of-two capacity.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) >> 4;
    return static_cast<int>((key * 0x9E3779B97F4A7C15ull) >> 40) & (capacity - 1);
}

bool CExpressionSystem::indexAdd(CPendingList& pending, void* object) {
    // Growth keeps the table at most half full: capacity 64 holds 32 entries, and the 33rd doubles
    // it to 128 before probing.
    if (2 * (pending.used + 1) > pending.capacity)
        indexRebuild(pending, pending.capacity == 0 ? 64 : 2 * pending.capacity);
    // Linear probing wraps with the mask and always meets a null slot because the table is never
    // full.
    for (int i = slotOf(object, pending.capacity);; i = (i + 1) & (pending.capacity - 1)) {
        if (pending.slots[i] == object)
            return false;
        if (pending.slots[i] == nullptr) {
            pending.slots[i] = object;
            ++pending.used;
            return true;
        }
    }
}

void CExpressionSystem::indexRebuild(CPendingList& pending, int capacity) {
    if (capacity != pending.capacity) {
        CMemoryBlockPoolAllocator::freemem(pending.slots);
        pending.slots = static_cast<void**>(CMemoryBlockPoolAllocator::allocmem(sizeof(void*) * capacity));
        pending.capacity = capacity;
    }
    std::memset(static_cast<void*>(pending.slots), 0, sizeof(void*) * capacity);
    pending.used = 0;
    if (!pending.list)
        return;
    // In addToList the new object is not in the list yet when this runs, so it is inserted by the
    // probe that follows the rebuild.
    for (int i = 0; i < pending.list->getCount(); ++i)
        indexAdd(pending, (*pending.list)[i]);
}

void CExpressionSystem::addToList(ListKind kind, void* object) {
    CPendingList& pending = lists[kind];
    if (!pending.list)
        pending.list = new CObjectList();
    // The owner of several variables that change in turn is added again and again.
    const int count = pending.list->getCount();
    if (count > 0 && (*pending.list)[count - 1] == object)
        return;
    // The index decides membership, so an object queued earlier keeps its first place and is not
    // added again.
    if (indexAdd(pending, object))
        pending.list->add(object);
}

CObjectList* CExpressionSystem::takeList(ListKind kind) {
    CPendingList& pending = lists[kind];
    // The index still holds the taken entries; it is cleared at its current capacity so the next
    // addition starts empty.
    CObjectList* list = pending.list.release();
    if (pending.used > 0)
        indexRebuild(pending, pending.capacity);
    return list;
}

void CExpressionSystem::enterListInWork(CObjectList* list) {
    listsInWork.add(list);
}

void CExpressionSystem::leaveListInWork(CObjectList* list) {
    for (int i = listsInWork.getCount() - 1; i >= 0; --i) {
        if (listsInWork[i] == list) {
            listsInWork.removeAt(i);
            return;
        }
    }
}

void CExpressionSystem::removeObject(void* object) {
    for (CPendingList& pending : lists) {
        if (!pending.list)
            continue;
        for (int i = 0; i < pending.list->getCount(); ++i) {
            if ((*pending.list)[i] == object) {
                pending.list->removeAt(i);
                // Open addressing cannot null one slot without breaking probe chains past it, so
                // the index is rebuilt from the shortened list.
                indexRebuild(pending, pending.capacity);
                break;
            }
        }
    }
    // Lists in work are blanked in place, not shortened, so a pass stepping through them by index
    // skips no entry.
    for (int l = 0; l < listsInWork.getCount(); ++l) {
        CObjectList& list = *listsInWork[l];
        for (int i = 0; i < list.getCount(); ++i)
            if (list[i] == object)
                list[i] = nullptr;
    }
}

} // namespace kor
