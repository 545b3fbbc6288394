/*
 * Keeps a singly linked list of pieces, each holding one use of its block through the context:
 * append takes the use, clear gives each one back and deletes the nodes, and the destructor
 * clears. The iterator reads the pieces front to back.
 */
#include "Audio/Engine/CNUVAKBlockList.h"

#include "Audio/Engine/CNUVAKContext.h"

namespace kor {

CNUVAKBlockList::CIterator::CIterator(const CNUVAKBlockList& list)
    : m_node(list.head), m_ref(list.head ? list.head->ref : -1), m_left(list.head ? list.head->count : 0) {}

bool CNUVAKBlockList::CIterator::more() {
    // A loop, so that it moves on past used-up pieces until it reaches one with samples left or
    // the end of the list.
    while (m_left <= 0) {
        if (m_node == nullptr || m_node->next == nullptr) {
            m_node = nullptr;
            m_left = 0;
            return false;
        }
        m_node = m_node->next;
        m_ref = m_node->ref;
        m_left = m_node->count;
    }
    return true;
}

void CNUVAKBlockList::CIterator::advance(int32_t count) {
    m_ref = nuvakBlockRefAt(m_ref, count);
    m_left -= count;
}

CNUVAKBlockList::CNUVAKBlockList(CNUVAKContext* context) : m_context(context) {}

CNUVAKBlockList::~CNUVAKBlockList() { clear(); }

void CNUVAKBlockList::append(int32_t ref, int32_t count) {
    // An empty piece gets no node and takes no use.
    if (count <= 0)
        return;
    CNode* node = new CNode;
    node->ref = ref;
    node->count = count;
    m_context->retainBlock(ref);
    if (m_tail)
        m_tail->next = node;
    else
        head = node;
    m_tail = node;
    total += count;
}

void CNUVAKBlockList::clear() {
    while (head != nullptr) {
        CNode* next = head->next;
        m_context->releaseBlock(head->ref);
        delete head;
        head = next;
    }
    m_tail = nullptr;
    total = 0;
}

} // namespace kor
