#pragma once
// The numbers of one view tree's layout. Every size, offset, border and ratio of a
// view area is a variable of the tree's expression system: a 32-bit float that is
// either set directly (a permanent value) or computed by a short postfix program
// over constants and other variables. A change of a variable re-evaluates, at
// once and depth first, every variable whose program names it, and queues the
// owner of each changed variable for the next delayed layout pass. Besides the
// variables the system keeps the four lists of areas that wait for delayed work.
//
// Programs are checked as they run: a program that is not well formed (an
// operator short of operands, a push past the stack, an operand that names no
// constant or no live variable, a maximum whose count is not a whole number
// within the values held) ends its evaluation and the variable keeps its value.
// A result that is not finite is never stored, and one assignment sets off at most
// kMaxEvaluations evaluations.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Foundation/CPtrKeeper.h"

namespace kor {

// A program as a caller fills it: token codes, each followed by its operand where
// it has one, in slots [0, count). Only the low 16 bits of a slot are kept when
// the program is assigned.
struct CExpression {
    static constexpr int kSlotCount = 256;

    uint32_t tokens[kSlotCount];
    int32_t count = 0;
};

// A list of area pointers in order of first addition, each at most once.
using CObjectList = CArray<void*, 8 * static_cast<int>(sizeof(void*))>;

class CExpressionSystem;

// Writes a program into a CExpression, never past its 256 slots: a token that
// does not fit is dropped, overflowed() turns true and nothing more is written
// (the program is then not well formed and will not evaluate). Builders check room() for a whole term
// before they write it.
class CExpressionWriter {
public:
    CExpressionWriter(CExpression& expression, CExpressionSystem& system) : e(expression), system(system) {}

    bool room(int slots) const { return e.count + slots <= CExpression::kSlotCount; }
    bool overflowed() const { return overflow; }

    // Empties the program.
    CExpressionWriter& clear();
    // Pushes a variable's value (OpPushVariable id).
    CExpressionWriter& var(int id);
    // Pushes a constant, registered with the system (OpPushConstant index).
    CExpressionWriter& constant(double value);
    // An operator without operand.
    CExpressionWriter& op(int code);
    // Appends the tokens of another program (which pushes one value).
    CExpressionWriter& program(const CExpression& other);
    // Makes this program a copy of another.
    CExpressionWriter& copy(const CExpression& other);

private:
    void put(uint32_t slot);

    CExpression& e;
    CExpressionSystem& system;
    bool overflow = false;
};

class CExpressionSystem : public CCheckedObject {
public:
    // Token codes.
    enum Token : uint32_t {
        OpPushConstant = 0, // operand: constant index
        OpDivide = 1,       // a b -> a / b
        OpDivideOr = 2,     // a b c -> a / b when |b| > 0.0001, else c
        OpHalve = 3,        // x -> x * 0.5
        OpFloor = 4,        // x -> floor(x)
        OpMax = 5,          // a b -> the greater (a when equal)
        OpMaxOfCount = 6,   // a1 .. an n -> the greatest, from -1e20; n = 0 gives 0
        OpSubtract = 7,     // a b -> a - b
        OpMultiply = 8,     // a b -> a * b
        OpAdd = 9,          // a b -> a + b
        OpRound = 10,       // x -> nearest whole number, halves away from zero
        OpPushVariable = 11 // operand: variable id
    };

    static constexpr int kBlockRecords = 512;
    static constexpr int kMaxBlocks = 64;
    static constexpr int kMaxVariables = kBlockRecords * kMaxBlocks;
    // Ends the free list; never names a variable.
    static constexpr uint16_t kNoVariable = 65535;
    static constexpr int kStackSize = 256;
    // Propagation deeper than this many levels stops with "Too many recursions".
    static constexpr int kMaxDepth = 200;
    // Evaluations that one assignment may set off; past them propagation stops
    // with "Too many recursions" (a layout needs a few hundred).
    static constexpr int kMaxEvaluations = 100000;
    // Values and constants closer than this count as equal.
    static constexpr float kThreshold = 0.0001f;
    static constexpr int kInlineTokens = 12;
    static constexpr int kInlineReferrers = 4;

    CExpressionSystem();
    ~CExpressionSystem();
    CExpressionSystem(const CExpressionSystem&) = delete;
    CExpressionSystem& operator=(const CExpressionSystem&) = delete;

    // A new variable owned by object, value 0, no program; value receives the
    // address of its value, valid until it is unregistered. Returns its id, or -1
    // (logged) when all 64 blocks are in use.
    int registerVariable(void* object, const float*& value);
    // Detaches and frees the variable: every variable whose program names it loses
    // its program and becomes 0 for good (propagated like any new value). An id
    // that names no live variable is ignored.
    void unregisterVariable(int id);
    // The index of a constant within 0.0001 of value; appended when there is none.
    int registerConstant(float value);
    // Makes expression the variable's program and brings everything that depends
    // on it up to date. A count outside 0 .. 256 is refused (nothing changes).
    void assignExpression(int id, const CExpression& expression);
    // Removes the program and sets the value, bringing its dependants up to date.
    void assignPermanentValue(int id, double value);
    // Removes the program and keeps the value as it is: the variable stops
    // following what its program named (the arrangement clears positions this way).
    void removeExpression(int id);

    // The pending lists (each object at most once, in order of first addition).
    void rearrangeObject(void* object) { addToList(ListRearrange, object); }
    void updateObject(void* object) { addToList(ListUpdate, object); }
    void compactSizeObject(void* object) { addToList(ListCompactSize, object); }
    void redrawObject(void* object) { addToList(ListRedraw, object); }

    enum ListKind { ListRearrange = 0, ListCompactSize = 1, ListRedraw = 2, ListUpdate = 3, kListCount = 4 };
    // The list as it is now (null before its first addition).
    const CObjectList* getList(ListKind kind) const { return lists[kind].list.get(); }
    bool hasEntries(ListKind kind) const {
        return lists[kind].list.get() != nullptr && lists[kind].list->getCount() > 0;
    }
    // Detaches the whole list; the caller owns it (null when there is none). The
    // next addition starts a new list.
    CObjectList* takeList(ListKind kind);

    // A list taken over by a pass that is working through it: while entered here,
    // removeObject blanks the object's slots in it (null) instead of leaving a
    // pointer to an object that is gone.
    void enterListInWork(CObjectList* list);
    void leaveListInWork(CObjectList* list);
    // Takes object out of the four lists (later entries move up) and blanks it in
    // the lists in work. An area calls it when it is destroyed.
    void removeObject(void* object);

    // Reading.
    int getConstantCount() const { return constants.getCount(); }
    float getConstant(int index) const { return constants[index]; }
    int getRecordCount() const { return recordCount; }
    int getBlockCount() const { return blockCount; }
    bool isLive(int id) const { return id >= 0 && id < recordCount && record(id).live; }
    // The value of a live variable (0 for any other id).
    float getValue(int id) const;
    // The program length and referrer ids of a live variable (for tests).
    int getProgramLength(int id) const;
    int getReferrerCount(int id) const;
    int getReferrer(int id, int index) const;
    // The owner of a live variable (null for any other id).
    void* getOwner(int id) const;

private:
    struct CVariableRecord {
        // Program: inline for up to 12 tokens, else heapProgram (capacity tokens).
        uint16_t* heapProgram;
        uint16_t inlineProgram[kInlineTokens];
        uint16_t programCapacity;
        uint16_t programCount;
        void* owner;
        uint16_t nextFree;
        bool live;
        float value;
        // Referrers: inline for up to 4 ids, else heapReferrers.
        uint16_t* heapReferrers;
        uint16_t inlineReferrers[kInlineReferrers];
        uint16_t referrerCount;
        uint16_t referrerCapacity;

        uint16_t* program() { return heapProgram ? heapProgram : inlineProgram; }
        const uint16_t* program() const { return heapProgram ? heapProgram : inlineProgram; }
        uint16_t* referrers() { return heapReferrers ? heapReferrers : inlineReferrers; }
        const uint16_t* referrers() const { return heapReferrers ? heapReferrers : inlineReferrers; }
    };

    CVariableRecord& record(int id) { return blocks[id / kBlockRecords][id % kBlockRecords]; }
    const CVariableRecord& record(int id) const { return blocks[id / kBlockRecords][id % kBlockRecords]; }

    bool allocateBlock();
    void releaseProgram(CVariableRecord& r);
    void addReferrer(int target, uint16_t id);
    void removeReferrer(int target, uint16_t id);
    void processVariableReferrers(int id, bool remove);
    // Runs the program; false when it is not well formed or leaves other than one value.
    bool runProgram(const CVariableRecord& r, float& result);
    void evaluateVariable(int id, int depth);
    void setVariableValue(int id, float value, int depth);
    void addToList(ListKind kind, void* object);

    // A pending list with an index of its entries, so that the membership test
    // of an addition does not walk the list: an open-addressed table of the
    // object pointers (null marks a free slot), at most half full.
    struct CPendingList {
        CPtrKeeper<CObjectList*> list;
        void** slots = nullptr;
        int capacity = 0; // a power of two, or 0
        int used = 0;
    };
    static int slotOf(const void* object, int capacity);
    // Whether object is in the index; else adds it there (true when it was absent).
    static bool indexAdd(CPendingList& pending, void* object);
    static void indexRebuild(CPendingList& pending, int capacity);

    CArray<float, 8 * static_cast<int>(sizeof(float))> constants;
    uint16_t freeHead = kNoVariable;
    CPendingList lists[kListCount];
    float stack[kStackSize];
    int32_t recordCount = 0;
    int32_t blockCount = 0;
    CVariableRecord* blocks[kMaxBlocks] = {};
    CArray<CObjectList*, 4 * static_cast<int>(sizeof(void*))> listsInWork;
    // Evaluations since the last assignment began.
    int32_t evaluations = 0;
};

} // namespace kor
