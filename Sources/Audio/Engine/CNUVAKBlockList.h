#pragma once
// A run of samples held in pieces of kernel-engine blocks: each node names a
// block reference (offset included) and the number of samples from there on.
// The list holds one use of every block it names. The convolver takes its
// impulse response in this form.
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

#include <cstdint>

class CNUVAKContext;

namespace kor {

class CNUVAKBlockList : public CCheckedObject {
public:
    struct CNode : public CCheckedObject {
        int32_t ref = -1;  // block reference of the piece's first sample
        int32_t count = 0; // samples in the piece
        CNode* next = nullptr;
    };

    // Reads the samples of a list in order, piece by piece.
    class CIterator {
    public:
        explicit CIterator(const CNUVAKBlockList& list);
        // Skips used-up pieces; false when no sample is left.
        bool more();
        // After more(): the reference of the next sample and the samples left in
        // its piece.
        int32_t ref() const { return m_ref; }
        int32_t left() const { return m_left; }
        // Consumes count samples (at most left()) of the current piece.
        void advance(int32_t count);

    private:
        const CNode* m_node;
        int32_t m_ref;
        int32_t m_left;
    };

    explicit CNUVAKBlockList(CNUVAKContext* context);
    ~CNUVAKBlockList();
    CNUVAKBlockList(const CNUVAKBlockList&) = delete;
    CNUVAKBlockList& operator=(const CNUVAKBlockList&) = delete;

    // Appends count samples from ref on, taking one use of the block. Pieces of
    // no samples are not kept.
    void append(int32_t ref, int32_t count);
    // Returns every use and empties the list.
    void clear();

    CNUVAKContext* getContext() const { return m_context; }
    int32_t total = 0;
    CNode* head = nullptr;

private:
    CNUVAKContext* m_context;
    CNode* m_tail = nullptr;
};

} // namespace kor
