/*
 * Tests the red-black tree behind CMap. checkTree walks the nodes and checks the sentinel, the
 * root, strict key order, parent links, red nodes with black children and equal black heights,
 * then returns the node count. Most tests run CMap next to std::map or a list of expected keys,
 * then call checkTree after inserts, removals, copies or swaps. Together they cover node addresses
 * that stay put, floor lookup, deletion of nodes with two children, height under sorted input,
 * deep copies, pointer and double keys, value destruction, pool-allocated nodes and swap.
 */
#include "Core/Foundation/CMap.h"

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Foundation/cptr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

using kor::CMap;

namespace {

// Checks order, parent links, colours and black heights; returns the number of
// nodes reached from the root.
template <class K, class V>
int checkTree(const CMap<K, V>& map) {
    using Links = typename CMap<K, V>::Links;
    using Node = typename CMap<K, V>::Node;
    // Colour 0 is black and 1 is red, going by the messages below. The sentinel must be black and
    // link to itself.
    const Links* sentinel = map.getSentinel();
    EXPECT_EQ(sentinel->colour, 0);
    EXPECT_EQ(sentinel->left, sentinel);
    EXPECT_EQ(sentinel->right, sentinel);
    const Links* root = map.getRoot();
    if (root == sentinel)
        return 0;
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->colour, 0) << "the root is black";
    int count = 0;
    // Returns the black height of the subtree.
    auto walk = [&](auto&& self, const Links* n, const K* low, const K* high) -> int {
        // A sentinel counts as one black level, so a black node with two sentinel children has
        // black height 2 and a red one has 1.
        if (n == sentinel)
            return 1;
        ++count;
        const K& key = static_cast<const Node*>(n)->key;
        // low and high are bounds set by the ancestors. Going left passes this key as the new
        // upper bound, going right as the new lower bound. The strict compare also rejects
        // duplicate keys.
        if (low) {
            EXPECT_GT(kor::mapKeyCompare(key, *low), 0);
        }
        if (high) {
            EXPECT_LT(kor::mapKeyCompare(key, *high), 0);
        }
        if (n->colour == 1) {
            EXPECT_EQ(n->left->colour, 0) << "a red node has black children";
            EXPECT_EQ(n->right->colour, 0) << "a red node has black children";
        } else {
            EXPECT_EQ(n->colour, 0);
        }
        if (n->left != sentinel) {
            EXPECT_EQ(n->left->parent, n);
        }
        if (n->right != sentinel) {
            EXPECT_EQ(n->right->parent, n);
        }
        const int left = self(self, n->left, low, &key);
        const int right = self(self, n->right, &key, high);
        EXPECT_EQ(left, right) << "equal black heights";
        // Only a black node adds to the height; the left side's height stands for both, since they
        // were checked equal.
        return left + (n->colour == 0 ? 1 : 0);
    };
    walk(walk, root, nullptr, nullptr);
    EXPECT_EQ(count, map.getCount());
    return count;
}

template <class K, class V>
int height(const CMap<K, V>& map) {
    // Counts nodes on the longest root-to-sentinel path; a sentinel counts 0.
    auto depth = [&](auto&& self, const typename CMap<K, V>::Links* n) -> int {
        return map.isSentinel(n) ? 0 : 1 + std::max(self(self, n->left), self(self, n->right));
    };
    return depth(depth, map.getRoot());
}

template <class K, class V>
std::vector<K> keysInOrder(const CMap<K, V>& map) {
    std::vector<K> keys;
    // Stops when getNextNode reaches getEnd() rather than null.
    for (auto* n = map.getFirstNode(); n != map.getEnd(); n = map.getNextNode(n))
        keys.push_back(n->key);
    return keys;
}

} // namespace

TEST(CMap, EmptyMap) {
    CMap<int, int> map;
    EXPECT_EQ(map.getCount(), 0);
    EXPECT_EQ(map.findNode(3), nullptr);
    EXPECT_EQ(map.getFirstNode(), nullptr);
    EXPECT_EQ(map.getLastNode(), nullptr);
    EXPECT_TRUE(map.isSentinel(map.getRoot()));
    // Removing an absent key and clearing an empty map must leave the map empty and usable.
    map.remove(3);
    map.clear();
    CMap<int, int> copy(map);
    EXPECT_EQ(copy.getCount(), 0);
    EXPECT_TRUE(copy.isSentinel(copy.getRoot()));
    // A copy gets its own sentinel, so its nodes never link into the source's sentinel.
    EXPECT_NE(copy.getSentinel(), map.getSentinel());
    EXPECT_EQ(checkTree(copy), 0);
}

TEST(CMap, InsertingAPresentKeyReturnsThePresentNode) {
    CMap<int, std::string> map;
    auto* node = map.insertNode(7);
    EXPECT_EQ(node->value, "") << "a new value is default-constructed";
    node->value = "seven";
    auto* again = map.insertNode(7);
    EXPECT_EQ(again, node);
    EXPECT_EQ(again->value, "seven");
    EXPECT_EQ(map.getCount(), 1);
    // Removing an absent key leaves the count unchanged.
    map.remove(8);
    EXPECT_EQ(map.getCount(), 1);
    map.deleteNode(node);
    EXPECT_EQ(map.getCount(), 0);
    EXPECT_TRUE(map.isSentinel(map.getRoot()));
}

TEST(CMap, MatchesStdMapUnderRandomInsertsAndRemovalsWithStableNodes) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        CMap<int, int> map;
        std::map<int, int> reference;
        // The node first handed out for each live key; it must never move.
        std::map<int, CMap<int, int>::Node*> nodes;
        // Range 64 gives keys -32..31, so most inserts and removals hit present keys. Range 2000
        // gives keys -1000..999.
        const int range = seed == 1 ? 64 : 2000; // a small range gives many hits on present keys
        for (int step = 0; step < 20000; ++step) {
            const int key = static_cast<int>(random() % static_cast<unsigned>(range)) - range / 2;
            // 0-4 inserts (50%), 5-7 remove (30%; 5 by key, 6 and 7 by node), and 8-9 look up
            // (20%).
            const unsigned what = random() % 10;
            if (what < 5) {
                auto* node = map.insertNode(key);
                auto [it, added] = reference.try_emplace(key, step);
                if (added) {
                    node->value = step;
                    nodes[key] = node;
                }
                // The same node address for a key for as long as it lives shows that rebalancing
                // relinks nodes and never moves keys or values between them.
                ASSERT_EQ(node, nodes[key]);
                ASSERT_EQ(node->value, it->second);
            } else if (what < 8) {
                const bool present = reference.erase(key) > 0;
                auto* node = map.findNode(key);
                ASSERT_EQ(node != nullptr, present);
                if (present) {
                    ASSERT_EQ(node, nodes[key]);
                    if (what == 5)
                        map.remove(key);
                    else
                        map.deleteNode(node);
                    nodes.erase(key);
                } else {
                    // Removing an absent key must be a no-op, and the count check below confirms
                    // it.
                    map.remove(key);
                }
            } else {
                auto* node = map.findNode(key);
                auto it = reference.find(key);
                ASSERT_EQ(node != nullptr, it != reference.end());
                if (node) {
                    ASSERT_EQ(node->value, it->second);
                }
            }
            ASSERT_EQ(map.getCount(), static_cast<int>(reference.size()));
            // The full tree check runs every 500 steps and on the last 99 to keep the test fast.
            if (step % 500 == 0 || step > 19900)
                checkTree(map);
        }
        // Every live node still holds its key and value at the address first given.
        for (auto& [key, node] : nodes) {
            EXPECT_EQ(node->key, key);
            EXPECT_EQ(node->value, reference.at(key));
        }
        std::vector<int> expected;
        for (auto& entry : reference)
            expected.push_back(entry.first);
        EXPECT_EQ(keysInOrder(map), expected);
        std::vector<int> descending;
        for (auto* n = map.getLastNode(); n != map.getEnd(); n = map.getPrevNode(n))
            descending.push_back(n->key);
        EXPECT_EQ(descending, std::vector<int>(expected.rbegin(), expected.rend()));
        // Deleting every node, in random order, leaves a valid empty map.
        std::vector<int> keys = expected;
        std::shuffle(keys.begin(), keys.end(), random);
        for (int key : keys) {
            map.remove(key);
            // keys.size() does not change in this loop, so every removal is checked only when the
            // map started with fewer than 300 keys, as in the range-64 seed.
            if (keys.size() < 300)
                checkTree(map);
        }
        EXPECT_EQ(map.getCount(), 0);
        EXPECT_TRUE(map.isSentinel(map.getRoot()));
        EXPECT_EQ(checkTree(map), 0);
    }
}

TEST(CMap, FloorLookupMatchesStdMap) {
    std::mt19937 random(7);
    CMap<double, int> map;
    std::map<double, int> reference;
    EXPECT_EQ(map.findNodeAtOrBelow(0.0), nullptr);
    for (int step = 0; step < 3000; ++step) {
        // Keys step by 0.5 from -50 upward, and probes step by 0.25 from -65, so many probes fall
        // between two keys.
        const double key = static_cast<int>(random() % 400) * 0.5 - 50.0;
        if (random() % 3 == 0) {
            map.remove(key);
            reference.erase(key);
        } else {
            map.insertNode(key)->value = step;
            reference[key] = step;
        }
        // Probes on keys, between keys and beyond both ends.
        const double probe = static_cast<int>(random() % 460) * 0.25 - 65.0;
        const auto* node = map.findNodeAtOrBelow(probe);
        // The floor in std::map is the element before upper_bound. When upper_bound is begin(), no
        // key is at or below the probe and CMap must return null.
        auto it = reference.upper_bound(probe);
        if (it == reference.begin()) {
            ASSERT_EQ(node, nullptr) << probe;
        } else {
            --it;
            ASSERT_NE(node, nullptr) << probe;
            ASSERT_EQ(node->key, it->first) << probe;
            ASSERT_EQ(node->value, it->second) << probe;
        }
    }
}

TEST(CMap, DeletingANodeWithTwoChildrenRelinksItsSuccessor) {
    CMap<int, int> map;
    std::vector<CMap<int, int>::Node*> nodes;
    for (int key = 0; key < 31; ++key) {
        auto* node = map.insertNode(key);
        node->value = key * 10;
        nodes.push_back(node);
    }
    // Delete nodes that have two children, one after another.
    for (int round = 0; round < 10; ++round) {
        // With 31 ascending keys, and 30 down to 21 after the deletions, the root still has two
        // children each round, as the asserts require.
        const auto* root = static_cast<const CMap<int, int>::Node*>(map.getRoot());
        ASSERT_FALSE(map.isSentinel(root->left));
        ASSERT_FALSE(map.isSentinel(root->right));
        const int key = root->key;
        // Deleting a two-child node must relink its successor into its place. The loop below
        // checks that every other node keeps its address, key and value, which would fail if the
        // successor's key were copied into the deleted node.
        map.deleteNode(const_cast<CMap<int, int>::Node*>(root));
        nodes[static_cast<std::size_t>(key)] = nullptr;
        checkTree(map);
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (!nodes[k])
                continue;
            EXPECT_EQ(map.findNode(static_cast<int>(k)), nodes[k]);
            EXPECT_EQ(nodes[k]->key, static_cast<int>(k));
            EXPECT_EQ(nodes[k]->value, static_cast<int>(k) * 10);
        }
    }
}

TEST(CMap, SortedInsertionKeepsTheTreeShallow) {
    for (bool ascending : {true, false}) {
        CMap<int, int> map;
        // 4095 = 2^12 - 1, so 2 * log2(n + 1) = 24. Descending input uses negative keys, so each
        // insert goes to the leftmost end.
        for (int i = 0; i < 4095; ++i)
            map.insertNode(ascending ? i : -i)->value = i;
        checkTree(map);
        EXPECT_LE(height(map), 2 * 12); // 2 * log2(n + 1)
    }
}

TEST(CMap, CopiesAreDeepWithTheSameShapeAndIndependent) {
    // Each value is an array holding one string, so a shallow copy would show up as a shared
    // element address.
    CMap<int, kor::CStructArray<std::string, 32>> map;
    for (int i = 0; i < 100; i += 3)
        map.insertNode(i)->value.add(std::string("item ") + std::to_string(i));
    CMap<int, kor::CStructArray<std::string, 32>> copy(map);
    ASSERT_EQ(copy.getCount(), map.getCount());
    checkTree(copy);
    // Same shape and colours, node for node.
    auto same = [&](auto&& self, auto* a, auto* b) -> void {
        ASSERT_EQ(map.isSentinel(a), copy.isSentinel(b));
        if (map.isSentinel(a))
            return;
        ASSERT_NE(a, b);
        EXPECT_EQ(a->colour, b->colour);
        auto* na = static_cast<const decltype(map)::Node*>(a);
        auto* nb = static_cast<const decltype(copy)::Node*>(b);
        EXPECT_EQ(na->key, nb->key);
        ASSERT_EQ(nb->value.getCount(), 1);
        EXPECT_EQ(na->value[0], nb->value[0]);
        // Equal strings at different addresses mean each value was copied, not shared.
        EXPECT_NE(&na->value[0], &nb->value[0]);
        self(self, a->left, b->left);
        self(self, a->right, b->right);
    };
    same(same, map.getRoot(), copy.getRoot());
    // Changes made through the copy must leave the source's keys and values as they were.
    copy.insertNode(1)->value.add(std::string("new"));
    copy.remove(3);
    copy.findNode(6)->value[0] = "changed";
    EXPECT_EQ(map.findNode(1), nullptr);
    EXPECT_NE(map.findNode(3), nullptr);
    EXPECT_EQ(map.findNode(6)->value[0], "item 6");
    checkTree(map);
    checkTree(copy);
    // Assignment replaces the map's contents with copies. Later edits to the map must not reach
    // the copy.
    map = copy;
    EXPECT_EQ(map.getCount(), copy.getCount());
    EXPECT_EQ(map.findNode(6)->value[0], "changed");
    checkTree(map);
    map.remove(6);
    map.insertNode(1000);
    EXPECT_EQ(copy.findNode(6)->value[0], "changed");
    checkTree(map);
    checkTree(copy);
}

TEST(CMap, PointerKeysOrderAsUnsignedAddresses) {
    auto* low = reinterpret_cast<int*>(uintptr_t{0x10});
    auto* mid = reinterpret_cast<int*>(uintptr_t{0x7FFFFFFF00000000});
    // Only the top bit is set. As a signed integer this key would be negative and sort first, so
    // the expected order needs unsigned comparison.
    auto* high = reinterpret_cast<int*>(uintptr_t{1} << (sizeof(void*) * 8 - 1));
    CMap<int*, int> map;
    map.insertNode(high)->value = 3;
    map.insertNode(low)->value = 1;
    map.insertNode(mid)->value = 2;
    EXPECT_EQ(keysInOrder(map), (std::vector<int*>{low, mid, high}));
    // A cptr holder finds the plain pointer key, and orders the same way.
    EXPECT_EQ(map.findNode(kor::cptr<int*>(high))->value, 3);
    CMap<kor::cptr<int*>, int> held;
    held.insertNode(kor::cptr<int*>(high));
    // A plain pointer is inserted into a cptr-keyed map.
    held.insertNode(low);
    held.insertNode(kor::cptr<int*>(mid));
    EXPECT_EQ(held.getFirstNode()->key.get(), low);
    // Inserting the plain pointer finds the present cptr key, so the count stays 3.
    EXPECT_EQ(held.insertNode(high), held.findNode(kor::cptr<int*>(high)));
    EXPECT_EQ(held.getCount(), 3);
}

TEST(CMap, DoubleKeysTreatZeroAndMinusZeroAsOneKey) {
    CMap<double, int> map;
    map.insertNode(0.0)->value = 1;
    // 0.0 == -0.0, so the second insert returns the first node with its value 1.
    EXPECT_EQ(map.insertNode(-0.0)->value, 1);
    EXPECT_EQ(map.getCount(), 1);
    map.insertNode(-1.5);
    map.insertNode(2.25);
    EXPECT_EQ(keysInOrder(map), (std::vector<double>{-1.5, 0.0, 2.25}));
}

TEST(CMap, ValuesAreDestroyedWithTheirNodes) {
    struct Counted {
        explicit Counted(int* c) : counter(c) {}
        ~Counted() { ++*counter; }
        int* counter;
    };
    int destroyed = 0;
    {
        CMap<int, kor::CPtrKeeper<Counted*>> map;
        for (int i = 0; i < 50; ++i)
            map.insertNode(i)->value = new Counted(&destroyed);
        map.remove(10);
        map.deleteNode(map.findNode(20));
        // remove and deleteNode each destroy one value, and clear destroys the other 48 for 50 in
        // total. The map's destructor then destroys the five added afterwards, giving 55.
        EXPECT_EQ(destroyed, 2);
        map.clear();
        EXPECT_EQ(destroyed, 50);
        EXPECT_EQ(map.getCount(), 0);
        for (int i = 0; i < 5; ++i)
            map.insertNode(i)->value = new Counted(&destroyed);
    }
    EXPECT_EQ(destroyed, 55);
}

TEST(CMap, NodesArePoolBlocksOfTheNodeSize) {
    CMap<int, double> map;
    auto* node = map.insertNode(1);
    // The node's pool header records the size class of the node's own size.
    EXPECT_EQ(kor::CMemoryBlockPoolAllocator::headerClass(node),
              kor::CMemoryBlockPoolAllocator::classOf(sizeof(*node)));
    int visited = 0;
    // Range-for visits nodes, so the one element is the inserted node itself.
    for (auto& n : map) {
        EXPECT_EQ(&n, node);
        ++visited;
    }
    EXPECT_EQ(visited, 1);
}

// swap exchanges the entries; each map's nodes then lead to its own sentinel, so
// both keep working (insertions and removals rebalance against the right sentinel).
TEST(CMap, SwapExchangesEntriesWithEmptyAndFullSides) {
    // The bits of sizes choose which side starts filled: 0 neither, 1 left only, 2 right only, 3
    // both.
    for (int sizes : {0, 1, 2, 3}) {
        const int leftCount = (sizes & 1) ? 40 : 0;
        const int rightCount = (sizes & 2) ? 7 : 0;
        CMap<int, int> left;
        CMap<int, int> right;
        for (int i = 0; i < leftCount; ++i)
            left.insertNode(i)->value = i;
        for (int i = 0; i < rightCount; ++i)
            right.insertNode(100 + i)->value = -i;
        left.swap(right);
        EXPECT_EQ(rightCount, left.getCount());
        EXPECT_EQ(leftCount, right.getCount());
        EXPECT_EQ(rightCount, checkTree(left));
        EXPECT_EQ(leftCount, checkTree(right));
        for (int i = 0; i < 30; ++i) {
            left.insertNode(500 + i);
            right.insertNode(700 + i);
        }
        for (int i = 0; i < 30; i += 2) {
            left.remove(500 + i);
            right.remove(700 + i);
        }
        // 30 keys are inserted on each side and the 15 even offsets removed, which leaves 15 more.
        EXPECT_EQ(rightCount + 15, checkTree(left));
        EXPECT_EQ(leftCount + 15, checkTree(right));
        if (rightCount > 0) {
            ASSERT_NE(nullptr, left.findNode(103));
            // Key 103 came from right, whose value for 100 + i is -i, so it holds -3.
            EXPECT_EQ(-3, left.findNode(103)->value);
        }
    }
}
