#include "Core/Objects/CBridge.h"

#include "Core/Foundation/CArray.h"

namespace kor {

namespace {

// The registry of live bases: 64 sets of base addresses (the value is always 0),
// each guarded by its own region, so that operations on different bases rarely
// wait for each other. Built on first use, which is the construction of the first
// base, so that static bases of other sources (the application data stores) find
// it ready; destroyed after them at unload.
struct CBridgeBaseRegistry {
    CBridgeBaseRegistry() {
        for (auto& region : BridgeBaseRegSync)
            MPCreateCriticalRegion(&region);
    }
    ~CBridgeBaseRegistry() {
        for (auto& region : BridgeBaseRegSync)
            MPDeleteCriticalRegion(region);
    }

    CMap<CBridgeBase*, int> BridgeBaseReg[CBridgeBase::kRegistryMaps];
    MPCriticalRegionID BridgeBaseRegSync[CBridgeBase::kRegistryMaps] = {};
};

CBridgeBaseRegistry& registry() {
    static CBridgeBaseRegistry instance;
    return instance;
}

// Holds the region of a base's registry map for one scope.
class CRegistryHold {
public:
    explicit CRegistryHold(const CBridgeBase* base)
        : m_index(CBridgeBase::registryIndex(base)), m_map(registry().BridgeBaseReg[m_index]) {
        MPEnterCriticalRegion(registry().BridgeBaseRegSync[m_index], kDurationForever);
    }
    ~CRegistryHold() { MPExitCriticalRegion(registry().BridgeBaseRegSync[m_index]); }
    CRegistryHold(const CRegistryHold&) = delete;
    CRegistryHold& operator=(const CRegistryHold&) = delete;

    bool holds(const CBridgeBase* base) const {
        return m_map.findNode(const_cast<CBridgeBase*>(base)) != nullptr;
    }
    CMap<CBridgeBase*, int>& map() { return m_map; }

private:
    int m_index;
    CMap<CBridgeBase*, int>& m_map;
};

} // namespace

// --- Base ---

int CBridgeBase::registryIndex(const CBridgeBase* base) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(base);
    return static_cast<int>(((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & (kRegistryMaps - 1));
}

bool CBridgeBase::isRegistered(const CBridgeBase* base) {
    if (base == nullptr)
        return false;
    CRegistryHold hold(base);
    return hold.holds(base);
}

CBridgeBase::CBridgeBase() {
    MPCreateCriticalRegion(&m_lock);
    CRegistryHold hold(this);
    hold.map().insertNode(this)->value = 0;
}

CBridgeBase::~CBridgeBase() {
    shutdownBridgeBase();
    MPDeleteCriticalRegion(m_lock);
}

void CBridgeBase::shutdownBridgeBase() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    {
        // From here on no bridge touches this base.
        CRegistryHold hold(this);
        hold.map().remove(this);
    }
    // The groups are emptied under the base's lock, and the bridges are visited
    // after it is left: a bridge's lock is never taken inside a base's lock, so
    // every path takes the locks in one order (bridge, registry, base). No
    // attached bridge can go or move meanwhile: one that tries finds this base
    // unregistered while still attached, and waits until its link is cleared.
    CArray<CBridge*, 16 * static_cast<int>(sizeof(CBridge*))> attached;
    MPEnterCriticalRegion(m_lock, kDurationForever);
    for (auto& group : m_groups)
        for (auto& entry : group.value)
            attached.add(entry.key);
    m_groups.clear();
    MPExitCriticalRegion(m_lock);
    for (int i = 0; i < attached.getCount(); ++i) {
        CBridge* bridge = attached[i];
        // The bridges are not called and stay alive, detached; their owners own them.
        MPEnterCriticalRegion(bridge->m_lock, kDurationForever);
        if (bridge->m_base == this) {
            bridge->m_base = nullptr;
            bridge->m_attached = false;
        }
        MPExitCriticalRegion(bridge->m_lock);
    }
}

long CBridgeBase::getFilter(const void* filter) {
    return static_cast<long>(reinterpret_cast<intptr_t>(filter));
}

void CBridgeBase::attachBridge(CBridge* bridge, long filter) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    m_groups.insertNode(filter)->value.insertNode(bridge)->value = 0;
    MPExitCriticalRegion(m_lock);
}

void CBridgeBase::detachBridge(CBridge* bridge, long filter) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    if (auto* group = m_groups.findNode(filter)) {
        group->value.remove(bridge);
        if (group->value.getCount() == 0)
            m_groups.deleteNode(group);
    }
    MPExitCriticalRegion(m_lock);
}

void CBridgeBase::sendBridgeEvent(const CBridgeEventData* data) {
    const long filter = data != nullptr ? data->filter : 0;
    MPEnterCriticalRegion(m_lock, kDurationForever);
    if (auto* group = m_groups.findNode(filter)) {
        for (auto& entry : group->value)
            entry.key->onEvent(data);
    }
    MPExitCriticalRegion(m_lock);
}

bool CBridgeBase::tryHoldSends() { return MPEnterCriticalRegion(m_lock, kDurationImmediate) == noErr; }

void CBridgeBase::releaseSends() { MPExitCriticalRegion(m_lock); }

int CBridgeBase::getBridgeCount(long filter) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    const auto* group = m_groups.findNode(filter);
    const int count = group != nullptr ? group->value.getCount() : 0;
    MPExitCriticalRegion(m_lock);
    return count;
}

int CBridgeBase::getGroupCount() {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    const int count = m_groups.getCount();
    MPExitCriticalRegion(m_lock);
    return count;
}

// --- Bridge ---

CBridge::CBridge() {
    MPCreateCriticalRegion(&m_lock);
}

CBridge::~CBridge() {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    leaveBaseLocked();
    MPExitCriticalRegion(m_lock);
    MPDeleteCriticalRegion(m_lock);
}

void CBridge::leaveBaseLocked() {
    while (m_base != nullptr && m_attached) {
        {
            CRegistryHold hold(m_base);
            if (hold.holds(m_base)) {
                m_base->detachBridge(this, m_filter);
                m_attached = false;
                break;
            }
        }
        // The base is being destroyed on another thread and will clear the link
        // under this bridge's lock: let it in.
        MPExitCriticalRegion(m_lock);
        MPYield();
        MPEnterCriticalRegion(m_lock, kDurationForever);
    }
    m_base = nullptr;
    m_attached = false;
}

void CBridge::setBridgeBase(CBridgeBase* base, const void* filter) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    leaveBaseLocked();
    m_base = base;
    if (base != nullptr) {
        CRegistryHold hold(base);
        if (hold.holds(base)) {
            m_filter = base->getFilter(filter);
            base->attachBridge(this, m_filter);
            m_attached = true;
        }
    }
    MPExitCriticalRegion(m_lock);
}

void CBridge::detachBridgeBase() {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    // A bridge still in a live base's group leaves it, so that the base never
    // calls or visits it after it has gone.
    leaveBaseLocked();
    MPExitCriticalRegion(m_lock);
}

CBridgeBase* CBridge::getBridgeBase() {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    CBridgeBase* base = m_base;
    MPExitCriticalRegion(m_lock);
    return base;
}

long CBridge::getFilter() {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    const long filter = m_filter;
    MPExitCriticalRegion(m_lock);
    return filter;
}

bool CBridge::isAttached() {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    const bool attached = m_attached;
    MPExitCriticalRegion(m_lock);
    return attached;
}

} // namespace kor
