/*
 * A composite audio process: at init it records its children, parameter filters, link states and
 * bypass states from a graph definition, then for each chunk it runs its children in runOrder.
 * Children are kept by name in childTable, which owns the entries, and in childList in the order
 * added; createChildProcess makes a child's process separately. The linksChanged flag is the
 * shared state: adding or removing a child, adding a state, or a state change seen by update sets
 * it. process clears it and calls updateLinks before the next chunk's children run.
 */
#include "Audio/Graph/CAudioProcess.h"

#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Graph/CAudioProcessLinkState.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {
// Names of a parameter filter's sources or destinations expanded in local
// arrays (more go through a CStructArray, on the system heap).
constexpr int kLocalFilterNames = 8;
} // namespace

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcess")

CAudioProcess::CAudioProcess() {
    // The composite's output is the output of the children attached to it.
    hasOwnOutput = 0;
}

// The run order and bypass map are emptied before the states they point at are deleted. States and
// filters are deleted from the arrays that own them, last added first, and child entries are
// deleted through childTable.
CAudioProcess::~CAudioProcess() {
    runOrder.setItemCount(0);
    sinkCount = 0;
    bypassStateMap.clear();
    for (int i = bypassStates.getCount() - 1; i >= 0; --i)
        delete bypassStates[i];
    bypassStates.setItemCount(0);
    for (int i = linkStates.getCount() - 1; i >= 0; --i)
        delete linkStates[i];
    linkStates.setItemCount(0);
    for (int i = paramFilters.getCount() - 1; i >= 0; --i)
        delete paramFilters[i];
    paramFilters.setItemCount(0);
    childList.setItemCount(0);
    for (auto* n = childTable.getFirstNode(); n != childTable.getEnd(); n = childTable.getNextNode(n))
        delete n->value;
    childTable.clear();
    outputLinks.setItemCount(0);
}

// Stops at the first child or filter that fails and passes its error on; those added before it
// stay. Prototype definitions are skipped. Link and bypass states come last and report no error.
unsigned long CAudioProcess::init() {
    const auto* graph = dynamic_cast<const CAudioProcessDef*>(def);
    if (graph == nullptr)
        return thisSource.at(name != nullptr ? *name : CString())
            .raise("@korstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
                   "supplied.");
    for (int i = 0; i < graph->subDefs.getCount(); ++i) {
        const CAudioProcessDefBase* child = graph->subDefs[i];
        if (child->isPrototype)
            continue;
        // A child without a name attribute gets the empty name, so a second unnamed child is
        // refused as a duplicate.
        const CString childName = child->getStringAttribute("name", CString());
        const unsigned long error = addProcess(child, childName);
        if (error)
            return thisSource.at(name != nullptr ? *name : CString()).passOn(error);
    }
    for (int i = 0; i < graph->filterDefs.getCount(); ++i) {
        const unsigned long error = addParamFilter(graph->filterDefs[i]);
        if (error)
            return thisSource.at(name != nullptr ? *name : CString()).passOn(error);
    }
    for (int i = 0; i < graph->linkStateDefs.getCount(); ++i)
        addLinkState(graph->linkStateDefs[i]);
    for (int i = 0; i < graph->bypassStateDefs.getCount(); ++i)
        addBypassState(graph->bypassStateDefs[i]);
    return 0;
}

// Expands each source and destination name against this process's name. On an init error the new
// filter is deleted; on success it is attached at the current time and owned by paramFilters.
unsigned long CAudioProcess::addParamFilter(const CAudioParamFilterDef* filterDef) {
    const CString& base = name != nullptr ? *name : CString::EmptyString;
    CAudioParamCollector* collector = env != nullptr ? env->collector : nullptr;
    if (collector == nullptr)
        return thisSource.at(base).raise(
            "@korstr_CAudioProcess_addParamFilter_NoCollector No parameter collector for the parameter filter '%1'.",
            filterDef->getFullName());
    CAudioParamFilter* filter = filterDef->createParamFilter();
    unsigned long error = 0;
    const int sourceCount = filterDef->sourceNames.getCount();
    const int destinationCount = filterDef->destinationNames.getCount();
    // Both counts must fit: 3 sources and 9 destinations take the heap path.
    if (sourceCount <= kLocalFilterNames && destinationCount <= kLocalFilterNames) {
        // The expanded names in local arrays: a process made on the render
        // thread takes their text from the pools only.
        CString sources[kLocalFilterNames];
        CString destinations[kLocalFilterNames];
        for (int i = 0; i < sourceCount; ++i)
            sources[i] = def->expandParamName(filterDef->sourceNames[i], base);
        for (int i = 0; i < destinationCount; ++i)
            destinations[i] = def->expandParamName(filterDef->destinationNames[i], base);
        error = filter->init(filterDef, collector, sources, sourceCount, destinations, destinationCount);
    } else {
        CStructArray<CString, 32> sources;
        CStructArray<CString, 32> destinations;
        for (int i = 0; i < sourceCount; ++i)
            sources.add(def->expandParamName(filterDef->sourceNames[i], base));
        for (int i = 0; i < destinationCount; ++i)
            destinations.add(def->expandParamName(filterDef->destinationNames[i], base));
        error = filter->init(filterDef, collector, sources, destinations);
    }
    if (error) {
        delete filter;
        return thisSource.at(base).passOn(error);
    }
    filter->attach(time);
    paramFilters.add(filter);
    return 0;
}

// The parameter name is attached as given, not expanded against the process name as bypass-state
// names are; the result is always 0.
unsigned long CAudioProcess::addLinkState(const CAudioProcessLinkStateDef* stateDef) {
    auto* state = new CAudioProcessLinkState(groupIndex, stateDef);
    attachParamByName(stateDef->param, state->storage, false, false);
    linkStates.add(state);
    linksChanged = 1;
    return 0;
}

void CAudioProcess::addBypassState(const CAudioProcessBypassStateDef* stateDef) {
    const CString& base = name != nullptr ? *name : CString::EmptyString;
    auto* state = new CAudioProcessBypassState(groupIndex, stateDef);
    attachParamByName(def->expandParamName(stateDef->param, base), state->storage, !stateDef->isMultiband,
                      stateDef->isGroup0 != 0);
    // The second storage is optional; with no name it is not attached and its param is set to
    // null.
    if (!stateDef->andParam.empty())
        attachParamByName(def->expandParamName(stateDef->andParam, base), state->andStorage,
                          !stateDef->isMultiband, stateDef->isAndGroup0 != 0);
    else
        state->andStorage.param = nullptr;
    bypassStateMap.insertNode(stateDef->id)->value = state;
    bypassStates.add(state);
    linksChanged = 1;
}

CAudioProcessBypassState* CAudioProcess::findBypassState(int32_t id) const {
    const auto* node = bypassStateMap.findNode(id);
    return node != nullptr ? node->value : nullptr;
}

// Only records the child. The full name joins the parent's and the child's with a dot: mix and eq
// give mix.eq, and a process without a name gives .eq.
unsigned long CAudioProcess::addProcess(const CAudioProcessDefBase* childDef, const CString& childName) {
    if (childTable.findNode(childName) != nullptr)
        return thisSource.at(name != nullptr ? *name : CString())
            .raise("@korstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", childName);
    auto* entry = new CProcessDef;
    entry->fullName = name != nullptr ? *name : CString();
    entry->fullName.append(".");
    entry->fullName.append(childName);
    entry->isNode = childDef->getClassTag().equalsText("audio:modNode") ? 1 : 0;
    entry->def = childDef;
    childTable.insertNode(childName)->value = entry;
    childList.add(entry);
    linksChanged = 1;
    return 0;
}

// An unknown name or an already removed child is ignored, so removedCount counts each child once.
// The entry stays in the table and list, marked not alive.
void CAudioProcess::removeProcess(const CString& childName) {
    auto* node = childTable.findNode(childName);
    if (node == nullptr || !node->value->isAlive)
        return;
    node->value->isAlive = 0;
    removedCount += 1;
    linksChanged = 1;
}

// Handles chunks until no input is available or the input is used up. Links are rebuilt before the
// chunk's children run, so a change flagged by update, addProcess or removeProcess applies from
// this chunk on. Time advances by the chunk's length first: 512 samples at 48000 Hz add about
// 0.0107 s.
void CAudioProcess::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        if (linksChanged) {
            linksChanged = 0;
            updateLinks();
        }
        time += sampleCount / sampleRate;
        const int32_t usedUp = closeInputData();
        const int n = runOrder.getCount();
        for (int i = 0; i < n; ++i)
            runOrder[i]->process();
        if (usedUp)
            return;
    }
}

// Each event due before eventHorizon is offered to every link state and to both storages of every
// bypass state that follow its parameter, so one event can change several states, and any reported
// change flags the links. A due event is removed whether or not a state matched; later events keep
// their place.
void CAudioProcess::update() {
    CAudioEventList::CNode* previous = nullptr;
    for (CAudioEventList::CNode* node = eventList.head; node != nullptr;) {
        CAudioEvent* event = node->event;
        if (!(event->time < eventHorizon)) {
            previous = node;
            node = node->next;
            continue;
        }
        const void* key = event->param;
        for (int i = 0; i < linkStates.getCount(); ++i) {
            CAudioProcessLinkState* state = linkStates[i];
            if (state->storage.param == key && state->update(event->change))
                linksChanged = 1;
        }
        for (int i = 0; i < bypassStates.getCount(); ++i) {
            CAudioProcessBypassState* state = bypassStates[i];
            if (state->storage.param == key && state->update(event->change, false))
                linksChanged = 1;
            if (state->andStorage.param == key && state->update(event->change, true))
                linksChanged = 1;
        }
        // Out of the list: its reference goes, the entry back to the free list.
        node = eventList.removeAfter(previous);
    }
}

void CAudioProcess::clear() {
    CAudioProcessBase::clear();
    for (int i = 0; i < runOrder.getCount(); ++i)
        runOrder[i]->clear();
}

// Only children with an active count above zero and a made process are disconnected, and this
// happens before the composite itself.
void CAudioProcess::disconnect() {
    for (int i = 0; i < childList.getCount(); ++i) {
        CProcessDef* entry = childList[i];
        if (entry->activeCount > 0 && entry->process.get() != nullptr)
            entry->process.get()->disconnect();
    }
    CAudioProcessBase::disconnect();
}

// -1 means no state condition and always counts as selected; otherwise a link state must currently
// be at that state.
bool CAudioProcess::isStateSelected(int32_t stateId) const {
    if (stateId == -1)
        return true;
    for (int i = 0; i < linkStates.getCount(); ++i)
        if (linkStates[i]->state == stateId)
            return true;
    return false;
}

// The child gets this process's environment, time, group and element; its error is passed on under
// the child's full name.
unsigned long CAudioProcess::createChildProcess(CProcessDef& entry) {
    const unsigned long error = entry.def->createProcess(entry.process, &entry.fullName, env, time, groupIndex,
                                                         elementIndex, false, isPerItem != 0, false);
    if (error != 0)
        return thisSource.at(entry.fullName).passOn(error);
    return 0;
}

// A child whose bypass-state id has no state is never bypassed.
bool CAudioProcess::isProcessBypassed(const CAudioProcessDefBase* childDef) const {
    const CAudioProcessBypassState* state = findBypassState(childDef->bypassStateId);
    return state != nullptr && state->isEnabled(elementIndex);
}

// True when any bypass state the link lists is enabled for this element; a link that lists none is
// never bypassed.
bool CAudioProcess::isProcessLinkBypassed(const CAudioProcessLinkDef* linkDef) const {
    for (int i = 0; i < linkDef->bypassStateIds.getCount(); ++i) {
        const CAudioProcessBypassState* state = findBypassState(linkDef->bypassStateIds[i]);
        if (state != nullptr && state->isEnabled(elementIndex))
            return true;
    }
    return false;
}

} // namespace kor
