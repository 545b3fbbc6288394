#pragma once
// kor::CAudioProcess, the composite process: a node that holds a graph of named
// child processes made from the child definitions of its CAudioProcessDef. It
// builds links between the children, its own input and its own output (the
// automatic chain in document order, the explicit links, node children that
// merge and pass links on), turns the difference between two builds into route
// changes, creates a child's process only while a routed link uses it, orders the
// active children so that each runs after its sources, and runs them once per
// sub-block. Bypass states and link states follow parameters through the
// composite's event list: update() feeds them the due events, and every change
// they take sets linksChanged, so the same sub-block runs with the rebuilt graph.
// A rebuild happens only when linksChanged is set; otherwise a sub-block costs
// one walk over runOrder.
//
// Sources: CAudioProcess.cpp (life cycle, children, per-block work, states and
// parameter filters), CAudioProcessLinks.cpp (link building, routing and run
// order).
#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioProcessBypassState;
class CAudioProcessBypassStateDef;
class CAudioProcessDefBase;
class CAudioProcessLinkDef;
class CAudioProcessLinkState;
class CAudioProcessLinkStateDef;

class CAudioProcess : public CAudioProcessBase {
public:
    // One child entry.
    struct CProcessDef : CCheckedObject {
        // One link into a child, or into the composite's output.
        struct CSrcLink {
            CProcessDef* src; // null: the composite's own input
            int32_t srcPort;
            int32_t dstPort;
            int32_t count;     // links of the current build
            int32_t prevCount; // links of the previous build
        };
        using CLinkList = CArray<CSrcLink, 32>;

        CProcessDef() = default;
        CProcessDef(const CProcessDef&) = delete;
        CProcessDef& operator=(const CProcessDef&) = delete;

        CString fullName;
        int32_t isAlive = 1;
        int32_t isNode = 0;
        const CAudioProcessDefBase* def = nullptr;
        // Present exactly while the entry is active (activeCount above 0), unless
        // its creation failed.
        CPtrKeeper<CAudioProcessBase*> process;
        CLinkList srcLinks;
        int32_t orderIndex = 0;
        // References of routed links that use the entry (the active set's count).
        int32_t activeCount = 0;
        // Set when making the child's process failed: it takes no part in builds.
        int32_t creationFailed = 0;
    };
    using CLinkList = CProcessDef::CLinkList;

    CAudioProcess();
    ~CAudioProcess() override;

    unsigned long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    // --- Children ---
    unsigned long addProcess(const CAudioProcessDefBase* childDef, const CString& childName);
    // Marks a child removed; the next rebuild purges it.
    void removeProcess(const CString& childName);

    // --- Links (CAudioProcessLinks.cpp) ---
    void createLinks();
    // Adds one link into dst (the composite's output when null) from src (the
    // composite's input when null).
    void createLink(CProcessDef* src, int srcPort, CProcessDef* dst, int dstPort);
    // Adds to dst the links that feed the node, resolved through chained nodes.
    void createNodeLinks(CProcessDef* node, CProcessDef* dst, int dstPort);
    // 1 when the chain of main inputs leads back to the composite's input; a
    // chain longer than the number of children (a cycle) is not valid.
    int32_t isDefLinkValid(CProcessDef* entry) const;
    void cleanupLinks();

    // --- Routing and order (CAudioProcessLinks.cpp) ---
    void updateLinks();
    void updateProcessLinks(CProcessDef* dst, CLinkList& links);
    void addActiveProcess(CProcessDef* entry);
    void removeActiveProcess(CProcessDef* entry);
    void clearLinkRefs();

    // --- Parameter filters, link states and bypass states ---
    // Makes, initialises (names expanded relative to the composite) and attaches
    // the definition's filter; a filter that fails to initialise is destroyed.
    unsigned long addParamFilter(const CAudioParamFilterDef* filterDef);
    // Never fails; the state follows its parameter for the composite's group.
    unsigned long addLinkState(const CAudioProcessLinkStateDef* stateDef);
    // One run-time state per declaration; a later id replaces an earlier one in
    // the map (the earlier keeps taking changes).
    void addBypassState(const CAudioProcessBypassStateDef* stateDef);
    // Whether the bypass state a child definition names is enabled.
    bool isProcessBypassed(const CAudioProcessDefBase* childDef) const;
    // Whether any bypass state a link definition names is enabled.
    bool isProcessLinkBypassed(const CAudioProcessLinkDef* linkDef) const;
    // The state of that id in this composite's own map, or null.
    CAudioProcessBypassState* findBypassState(int32_t id) const;

    // Whether a child takes part in a build: alive and not bypassed.
    bool isEligible(const CProcessDef* entry) const;

    // --- Fields ---
    CLinkList outputLinks;
    CMap<CString, CProcessDef*> childTable;
    CArray<CProcessDef*, 8 * static_cast<int>(sizeof(void*))> childList;
    // Owned.
    CArray<CAudioParamFilter*, 8 * static_cast<int>(sizeof(void*))> paramFilters;
    CArray<CAudioProcessLinkState*, 8 * static_cast<int>(sizeof(void*))> linkStates;
    CArray<CAudioProcessBypassState*, 8 * static_cast<int>(sizeof(void*))> bypassStates;
    CMap<int32_t, CAudioProcessBypassState*> bypassStateMap;
    int32_t removedCount = 0;
    int32_t linksChanged = 0;
    // The output sink's count in the active set.
    int32_t sinkCount = 0;
    CArray<CAudioProcessBase*, 8 * static_cast<int>(sizeof(void*))> runOrder;

private:
    void createNodeLinksBounded(CProcessDef* node, CProcessDef* dst, int dstPort, int depth);
    // Whether the link group of a state id is built: -1 always, others while a
    // link state selects them.
    bool isStateSelected(int32_t stateId) const;
    // Makes the child's process into its entry; logs nothing itself.
    unsigned long createChildProcess(CProcessDef& entry);
    // Resolves a link end: "*" is the composite itself (null, ok); a child that is
    // missing, removed or not eligible gives ok false.
    CProcessDef* resolveEnd(const CString& endName, bool& ok) const;
    void routeOrder();
    // Zeroes the links of every alive child whose main inputs do not lead back to
    // the composite's input, and the links that leave such a child.
    void dropInvalidChildren();

    // Scratch list of the automatic chain, kept to avoid reallocating per build.
    CArray<CProcessDef*, 8 * static_cast<int>(sizeof(void*))> chain;
    // Process creations that failed during the current build.
    int32_t creationFailures = 0;
};

} // namespace kor
