#pragma once
// kor::CMap: an ordered map of unique keys to values, as a red-black tree. One
// black sentinel inside the map object stands for every missing child, so an
// empty map allocates nothing. Each node is one block of the pool allocator and
// never moves: a node pointer stays valid until that node is deleted or the map
// is cleared or destroyed (deletion relinks the successor node, it never copies
// keys or values between nodes). Callers work with node pointers and read and
// write node->value directly; a node's key is never changed while it is in a map.
// Because the children link to the sentinel inside the map, a map object must not
// be relocated as raw bytes. No lock: the owner serialises access.
#include <cstdint>
#include <new>
#include <type_traits>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Foundation/cptr.h"

namespace kor {

class CString;

// ---------------------------------------------------------------------------
// Key order: negative, zero or positive as key is below, equal to or above probe.
// Found by argument-dependent lookup, so a key type may bring its own overload.

// String keys: the string's own comparison (case-sensitive, by character code,
// across both widths). Templates only so that this header needs no string header;
// they are instantiated where CString is complete.
template <class S>
    requires std::is_same_v<S, CString>
int mapKeyCompare(const S& key, const S& probe) {
    const int order = key.compare(probe);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A C text compares as the 8-bit string of it would, without building one: the
// key's character codes (signed) against the text's bytes (unsigned); the first
// difference decides, and a text that ends first is the smaller.
template <class S>
    requires std::is_same_v<S, CString>
int mapKeyCompare(const S& key, const char* text) {
    const int length = key.length();
    for (int i = 0;; ++i) {
        const int32_t k = i < length ? key.charAt(i) : 0;
        const int32_t t = static_cast<unsigned char>(text[i]);
        if (k == 0 || t == 0)
            return k == t ? 0 : (k == 0 ? -1 : 1);
        if (k != t)
            return k < t ? -1 : 1;
    }
}

namespace map_detail {

template <class T>
struct IsCptr : std::false_type {};
template <class P>
struct IsCptr<cptr<P>> : std::true_type {};

template <class T>
constexpr bool isAddress = std::is_pointer_v<T> || IsCptr<T>::value;

template <class T>
uintptr_t addressOf(const T& value) {
    if constexpr (IsCptr<T>::value)
        return value.address();
    else
        return reinterpret_cast<uintptr_t>(value);
}

} // namespace map_detail

template <class K, class K2>
int mapKeyCompare(const K& key, const K2& probe) {
    if constexpr (map_detail::isAddress<K> && map_detail::isAddress<std::decay_t<K2>>) {
        // Pointers order as unsigned addresses.
        const uintptr_t a = map_detail::addressOf(key);
        const uintptr_t b = map_detail::addressOf(static_cast<const std::decay_t<K2>&>(probe));
        return a < b ? -1 : (b < a ? 1 : 0);
    } else {
        // Numbers in their own order (0.0 and -0.0 are one key); records that
        // define < against the key type.
        return key < probe ? -1 : (probe < key ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------

template <class K, class V>
class CMap {
public:
    static constexpr int32_t kBlack = 0;
    static constexpr int32_t kRed = 1;

    struct Node;

    // The link-and-colour part of a node; the sentinel is one of these alone.
    struct Links {
        Links* left;
        Links* right;
        Links* parent;
        int32_t colour;
    };

    struct NodeData {
        template <class K2>
        explicit NodeData(const K2& k) : key(k), value() {}
        NodeData(const NodeData& other) = default;

        K key;
        V value;
    };

    struct Node : Links, NodeData {
        template <class K2>
        explicit Node(const K2& k) : Links{}, NodeData(k) {}
        Node(const NodeData& source) : Links{}, NodeData(source) {}
    };

    CMap() : m_sentinel{&m_sentinel, &m_sentinel, nullptr, kBlack}, m_root(&m_sentinel), m_count(0), m_end(nullptr) {}

    CMap(const CMap& source) : CMap() {
        m_count = source.m_count;
        if (source.m_root != &source.m_sentinel) {
            try {
                m_root = copyNode(source.rootNode(), nullptr, &source.m_sentinel);
            } catch (...) {
                m_count = 0;
                throw;
            }
        }
    }

    CMap& operator=(const CMap& source) {
        if (this != &source) {
            CMap copy(source);
            clear();
            // Adopt the copy's nodes: only the links to the sentinel need re-pointing.
            if (copy.m_root != &copy.m_sentinel) {
                m_root = copy.m_root;
                m_count = copy.m_count;
                repointSentinel(copy.rootNode(), &copy.m_sentinel);
                copy.m_root = &copy.m_sentinel;
                copy.m_count = 0;
            }
        }
        return *this;
    }

    // Exchanges the entries of two maps without copying or freeing a node: only the
    // links to each map's sentinel are re-pointed.
    void swap(CMap& other) {
        if (this == &other)
            return;
        Links* mine = m_root == &m_sentinel ? nullptr : m_root;
        Links* theirs = other.m_root == &other.m_sentinel ? nullptr : other.m_root;
        const int myCount = m_count;
        m_root = theirs ? theirs : &m_sentinel;
        m_count = other.m_count;
        other.m_root = mine ? mine : &other.m_sentinel;
        other.m_count = myCount;
        if (theirs)
            repointSentinel(rootNode(), &other.m_sentinel);
        if (mine)
            other.repointSentinel(other.rootNode(), &m_sentinel);
    }

    ~CMap() {
        if (m_root != &m_sentinel)
            freeAllChilds(rootNode());
    }

    int getCount() const { return m_count; }

    // The node of the key, or end (null).
    template <class K2>
    Node* findNode(const K2& key) {
        Links* n = m_root;
        while (n != &m_sentinel) {
            const int order = mapKeyCompare(asNode(n)->key, key);
            if (order == 0)
                return asNode(n);
            n = order > 0 ? n->left : n->right;
        }
        return m_end;
    }
    template <class K2>
    const Node* findNode(const K2& key) const {
        return const_cast<CMap*>(this)->findNode(key);
    }

    // The node with the greatest key not above key (a floor lookup), or null
    // when every key is above it or the map is empty.
    template <class K2>
    Node* findNodeAtOrBelow(const K2& key) const {
        Links* n = m_root;
        Node* best = nullptr;
        while (n != &m_sentinel) {
            const int order = mapKeyCompare(asNode(n)->key, key);
            if (order == 0)
                return asNode(n);
            if (order < 0) {
                best = asNode(n);
                n = n->right;
            } else {
                n = n->left;
            }
        }
        return best;
    }

    // The node of the key: the present one (its value untouched) or a new one
    // whose value is default-constructed (built-in types stay uninitialised).
    Node* insertNode(const K& key) { return insertNodeImpl(key); }
    Node* insertNode(const char* text)
        requires std::is_same_v<K, CString>
    {
        return insertNodeImpl(text);
    }
    template <class K2>
    Node* insertNode(const K2& key) {
        return insertNodeImpl(key);
    }

    // Removes a node of this map (never the sentinel): destroys its value, then its
    // key, frees it. Every other node keeps its address, key and value.
    void deleteNode(Node* z) {
        Links* y;
        Links* x;
        if (z->left == &m_sentinel) {
            y = z;
            x = z->right;
        } else if (z->right == &m_sentinel) {
            y = z;
            x = z->left;
        } else {
            y = z->right;
            while (y->left != &m_sentinel)
                y = y->left;
            x = y->right;
        }

        // Splice y out; x's parent is written even when x is the sentinel, for the fix-up.
        x->parent = y->parent;
        if (y->parent == nullptr)
            m_root = x;
        else if (y == y->parent->left)
            y->parent->left = x;
        else
            y->parent->right = x;

        if (y->colour == kBlack)
            deleteFixup(x);

        if (y != z) {
            // The successor node takes z's place, links and colour.
            y->left = z->left;
            y->right = z->right;
            y->parent = z->parent;
            y->colour = z->colour;
            if (y->left != &m_sentinel)
                y->left->parent = y;
            if (y->right != &m_sentinel)
                y->right->parent = y;
            if (z->parent == nullptr)
                m_root = y;
            else if (z->parent->left == z)
                z->parent->left = y;
            else
                z->parent->right = y;
        }
        m_sentinel.parent = nullptr;
        destroyNode(z);
        --m_count;
    }

    // findNode, then deleteNode when the key is present.
    template <class K2>
    void remove(const K2& key) {
        if (Node* n = findNode(key))
            deleteNode(n);
    }

    // Destroys and frees every node; the map is empty afterwards.
    void clear() {
        if (m_root != &m_sentinel) {
            freeAllChilds(rootNode());
            m_root = &m_sentinel;
            m_count = 0;
        }
    }

    // Ascending key order: the first node, or end when empty.
    Node* getFirstNode() const {
        if (m_root == &m_sentinel)
            return m_end;
        Links* n = m_root;
        while (n->left != &m_sentinel)
            n = n->left;
        return asNode(n);
    }
    // The node with the next greater key, or end after the last.
    Node* getNextNode(const Node* node) const {
        const Links* n = node;
        if (n->right != &m_sentinel) {
            Links* m = n->right;
            while (m->left != &m_sentinel)
                m = m->left;
            return asNode(m);
        }
        while (n->parent != nullptr && n == n->parent->right)
            n = n->parent;
        return n->parent ? asNode(n->parent) : m_end;
    }
    Node* getEnd() const { return m_end; }
    // Descending key order: the last node, or end when empty.
    Node* getLastNode() const {
        if (m_root == &m_sentinel)
            return m_end;
        Links* n = m_root;
        while (n->right != &m_sentinel)
            n = n->right;
        return asNode(n);
    }
    // The node with the next smaller key, or end before the first.
    Node* getPrevNode(const Node* node) const {
        const Links* n = node;
        if (n->left != &m_sentinel) {
            Links* m = n->left;
            while (m->right != &m_sentinel)
                m = m->right;
            return asNode(m);
        }
        while (n->parent != nullptr && n == n->parent->left)
            n = n->parent;
        return n->parent ? asNode(n->parent) : m_end;
    }

    // Deep copy of the subtree at s (a node of another map whose sentinel is
    // sourceSentinel), hung below parent; same shape and colours.
    Node* copyNode(const Node* s, Node* parent, const Links* sourceSentinel) {
        Node* n = newNode(static_cast<const NodeData&>(*s));
        n->parent = parent;
        n->colour = s->colour;
        n->left = &m_sentinel;
        n->right = &m_sentinel;
        try {
            if (s->left != sourceSentinel)
                n->left = copyNode(asNode(s->left), n, sourceSentinel);
            if (s->right != sourceSentinel)
                n->right = copyNode(asNode(s->right), n, sourceSentinel);
        } catch (...) {
            freeAllChilds(n);
            throw;
        }
        return n;
    }

    // Destroys and frees n (never the sentinel) and every node below it, post-order.
    void freeAllChilds(Node* n) {
        if (n->left != &m_sentinel)
            freeAllChilds(asNode(n->left));
        if (n->right != &m_sentinel)
            freeAllChilds(asNode(n->right));
        destroyNode(n);
    }

    // Iteration in ascending key order (over the nodes).
    template <class N>
    class Iterator {
    public:
        Iterator(const CMap* map, N* node) : m_map(map), m_node(node) {}
        N& operator*() const { return *m_node; }
        N* operator->() const { return m_node; }
        Iterator& operator++() {
            m_node = m_map->getNextNode(m_node);
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }

    private:
        const CMap* m_map;
        N* m_node;
    };
    Iterator<Node> begin() { return {this, getFirstNode()}; }
    Iterator<Node> end() { return {this, m_end}; }
    Iterator<const Node> begin() const { return {this, getFirstNode()}; }
    Iterator<const Node> end() const { return {this, m_end}; }

    // The tree's shape, for checks of its invariants.
    const Links* getRoot() const { return m_root; }
    const Links* getSentinel() const { return &m_sentinel; }
    bool isSentinel(const Links* links) const { return links == &m_sentinel; }

private:
    static Node* asNode(Links* links) { return static_cast<Node*>(links); }
    static const Node* asNode(const Links* links) { return static_cast<const Node*>(links); }
    Node* rootNode() const { return const_cast<Node*>(asNode(m_root)); }

    template <class Arg>
    Node* newNode(const Arg& arg) {
        void* block = CMemoryBlockPoolAllocator::allocmem(sizeof(Node));
        try {
            return ::new (block) Node(arg);
        } catch (...) {
            CMemoryBlockPoolAllocator::freemem(block);
            throw;
        }
    }

    void destroyNode(Node* n) {
        // The value goes first, then the key.
        n->value.~V();
        n->key.~K();
        CMemoryBlockPoolAllocator::freemem(static_cast<void*>(n));
    }

    template <class K2>
    Node* insertNodeImpl(const K2& key) {
        Links* parent = nullptr;
        Links* n = m_root;
        int order = 0;
        while (n != &m_sentinel) {
            order = mapKeyCompare(asNode(n)->key, key);
            if (order == 0)
                return asNode(n);
            parent = n;
            n = order > 0 ? n->left : n->right;
        }
        Node* z = newNode(key);
        z->parent = parent;
        z->left = &m_sentinel;
        z->right = &m_sentinel;
        z->colour = kRed;
        if (parent == nullptr)
            m_root = z;
        else if (order > 0)
            parent->left = z;
        else
            parent->right = z;
        insertFixup(z);
        ++m_count;
        return z;
    }

public:
    // Restores the red-black invariants after z was linked in red.
    void insertFixup(Node* node) {
        Links* z = node;
        while (z != m_root && z->parent->colour == kRed) {
            Links* p = z->parent;
            Links* g = p->parent;
            if (p == g->left) {
                Links* u = g->right;
                if (u->colour == kRed) {
                    p->colour = kBlack;
                    u->colour = kBlack;
                    g->colour = kRed;
                    z = g;
                } else {
                    if (z == p->right) {
                        z = p;
                        rotateLeft(z);
                    }
                    z->parent->colour = kBlack;
                    z->parent->parent->colour = kRed;
                    rotateRight(z->parent->parent);
                }
            } else {
                Links* u = g->left;
                if (u->colour == kRed) {
                    p->colour = kBlack;
                    u->colour = kBlack;
                    g->colour = kRed;
                    z = g;
                } else {
                    if (z == p->left) {
                        z = p;
                        rotateRight(z);
                    }
                    z->parent->colour = kBlack;
                    z->parent->parent->colour = kRed;
                    rotateLeft(z->parent->parent);
                }
            }
        }
        m_root->colour = kBlack;
    }

private:
    void rotateLeft(Links* x) {
        Links* y = x->right;
        x->right = y->left;
        if (y->left != &m_sentinel)
            y->left->parent = x;
        y->parent = x->parent;
        if (x->parent == nullptr)
            m_root = y;
        else if (x == x->parent->left)
            x->parent->left = y;
        else
            x->parent->right = y;
        y->left = x;
        x->parent = y;
    }

    void rotateRight(Links* x) {
        Links* y = x->left;
        x->left = y->right;
        if (y->right != &m_sentinel)
            y->right->parent = x;
        y->parent = x->parent;
        if (x->parent == nullptr)
            m_root = y;
        else if (x == x->parent->right)
            x->parent->right = y;
        else
            x->parent->left = y;
        y->right = x;
        x->parent = y;
    }

    void deleteFixup(Links* x) {
        while (x != m_root && x->colour == kBlack) {
            Links* p = x->parent;
            if (x == p->left) {
                Links* w = p->right;
                if (w->colour == kRed) {
                    w->colour = kBlack;
                    p->colour = kRed;
                    rotateLeft(p);
                    w = p->right;
                }
                if (w->left->colour == kBlack && w->right->colour == kBlack) {
                    w->colour = kRed;
                    x = p;
                } else {
                    if (w->right->colour == kBlack) {
                        w->left->colour = kBlack;
                        w->colour = kRed;
                        rotateRight(w);
                        w = p->right;
                    }
                    w->colour = p->colour;
                    p->colour = kBlack;
                    w->right->colour = kBlack;
                    rotateLeft(p);
                    x = m_root;
                }
            } else {
                Links* w = p->left;
                if (w->colour == kRed) {
                    w->colour = kBlack;
                    p->colour = kRed;
                    rotateRight(p);
                    w = p->left;
                }
                if (w->right->colour == kBlack && w->left->colour == kBlack) {
                    w->colour = kRed;
                    x = p;
                } else {
                    if (w->left->colour == kBlack) {
                        w->right->colour = kBlack;
                        w->colour = kRed;
                        rotateLeft(w);
                        w = p->left;
                    }
                    w->colour = p->colour;
                    p->colour = kBlack;
                    w->left->colour = kBlack;
                    rotateRight(p);
                    x = m_root;
                }
            }
        }
        x->colour = kBlack;
    }

    // Points every child link of the subtree at n that names oldSentinel at this map's sentinel.
    void repointSentinel(Links* n, const Links* oldSentinel) {
        if (n->left == oldSentinel)
            n->left = &m_sentinel;
        else
            repointSentinel(n->left, oldSentinel);
        if (n->right == oldSentinel)
            n->right = &m_sentinel;
        else
            repointSentinel(n->right, oldSentinel);
    }

    Links m_sentinel;
    Links* m_root;
    int m_count;
    Node* m_end;
};

} // namespace kor
