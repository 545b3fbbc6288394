#pragma once
// "audio:param-collector": the owner of every audio parameter of one plug-in
// instance. It keeps the parameters by full name and creates one on the first
// request, resolves names through the remap table that the process graph fills,
// offers parameters to the preset registries, queues change events for the next
// render call and hands them to the subscribers of their parameters, and carries
// the parameters' announcements as their bridge base (filter: the parameter).
//
// Threads and locks: `sync` (re-entrant) guards the parameter map and the registry
// lists. The audio environment's spin lock guards the queue only: queueing, whole
// list hand-over and the swap at the start of distributeEvents, which only tries
// it (the render thread never waits for a thread that queues). Distribution,
// direct delivery, subscription and process creation never overlap and take no
// lock; the remap table is read without one.
//
// Lock order with the preset registries and the undo history: a registry's
// `sync` and `paramMapSync` and the undo lock come before this collector's `sync`
// (they ask for parameters by name while held); under `sync` the collector enters
// only a parameter's lock and a registry's innermost `pendingSync` (offering a
// parameter), never a registry's `sync` or `paramMapSync`: enableRegistries
// enables the registries after leaving it.
#include <cstdint>

#include "Audio/Params/CAudioEventList.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CSyncObject.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Foundation/cptr.h"
#include "Core/Objects/CBridge.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioEnv;
class CAudioParamRegistryBase;
class CAudioParamStorage;

class CAudioParamCollector : public CObject, public CBridgeBase {
public:
    // Both bases come from the pools; the object is one block.
    using CObject::operator new;
    using CObject::operator delete;

    struct CParamNameRemap {
        CString newName;
        int32_t useCount = 0;
    };
    typedef CInitArray<cptr<CAudioParamRegistryBase*>, 32> CRegistryList;

    // The creator of "audio:param-collector".
    static CObject* create(const CObjectHandlers* handlers);
    ~CAudioParamCollector() override;

    // Binds the audio environment named by "env" (required).
    unsigned long init() override;

    // The parameter of that exact name, created (without description) on first
    // request; never null.
    CAudioParam* getParam(const CString& name);
    // As getParam after following the remaps. A chain that comes back to a name
    // already on it stops there (logged once per name).
    CAudioParam* getParamRemapped(const CString& name);
    // 1 when the name is remapped to another name.
    int isParamRemapped(const CString& name) const;
    // Binds a parameter to the collector and offers it to the registries.
    void initParam(CAudioParam& parameter, const CString& name);

    // Remap entries of the process graph: entering an orig name again replaces its
    // target and raises its use count; leaving lowers it, removing the entry with
    // its last user.
    void enterRemap(const CString& orig, const CString& newName);
    void leaveRemap(const CString& orig);

    // A new subscription of a process's event list and storage; the storage takes
    // the distributed layout and the list the distributed state (time -1.0) and the
    // open round's matching events. The caller links it into its own chain.
    CAudioParamSubscriber* registerSubscriber(CAudioParam* parameter, CAudioEventList* eventList,
                                              CAudioParamStorage* storage, bool* pendingFlag, int group,
                                              int element, double time);
    // Unlinks a subscription from its parameter and returns it to the pool.
    void unregisterSubscriber(CAudioParamSubscriber* record);

    // Queues a change for the next distribution (direct false; merged while
    // processing is stopped) or hands it to the subscribers at once (direct true).
    void addEvent(CAudioParam* parameter, const CAudioParamChangeData& change, bool direct, double time);
    // Merges a whole list of events into the queue in one step: an empty queue
    // takes the list over (the keeper is left empty), else the events are merged or
    // referenced and the list stays with the caller.
    void attachEventList(CPtrKeeper<CAudioEventList*>& list);
    // Takes the queue and hands its events, their times raised by `time`, to the
    // subscribers. Run once at the start of each render call; after warm-up it
    // allocates nothing from the system, and it never waits: when another thread
    // holds the spin lock (queueing), the queue stays for the next call.
    // First it makes the announcements the real-time thread left, of each
    // parameter whose lock and the announcement lock are free.
    void distributeEvents(double time);

    void registerRegistry(CAudioParamRegistryBase* registry);
    void unregisterRegistry(CAudioParamRegistryBase* registry);
    // The first registry, in offering order, whose path is name; null for none.
    CAudioParamRegistryBase* getRegistry(const CString& name);
    // Offers every parameter (ascending names), then enables every registry. Once.
    void enableRegistries();
    // Rebuilds `registries`: longer prefixes first, equal ones in registration order.
    void updateRegLists();

    CAudioEnv* getAudioEnv() const { return env; }
    int getDistributionRound() const { return distributionRound; }
    // For tests and tools: the queued events (null when nothing is queued).
    const CAudioEventList* getQueuedEvents() const { return queuedEvents; }

    int32_t distributionRound = 0;
    int32_t registriesEnabled = 0;
    CAudioEnv* env = nullptr;
    CAudioEventList* queuedEvents = nullptr;
    CSyncObject sync;
    CMap<CString, CAudioParam> params;
    CMap<int, CRegistryList> registryGroups;
    CRegistryList registries;
    CMap<CString, CParamNameRemap> remaps;
    CArray<CAudioParam*, 8 * static_cast<int>(sizeof(void*))> touchedParams;
    // Names whose remap chain came back to itself, logged once each (under sync).
    CMap<CString, int> loggedRemapCycles;
    // The parameters whose announcements the real-time thread left (linked through
    // their nextDeferred); touched by that thread only.
    CAudioParam* deferredParams = nullptr;

private:
    // Offers a parameter to the registries: enumerated ones first (the first taker
    // ends it), else every other one.
    void offerParam(CAudioParam& parameter, const CString* name);
    // Hands an event to the parameter's open round and its matching subscribers.
    void deliverEvent(CAudioEvent* event);
};

} // namespace kor
