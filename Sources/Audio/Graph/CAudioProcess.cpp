#include "Audio/Graph/CAudioProcess.h"

#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcess")

CAudioProcess::CAudioProcess() {
    // The composite's output is the output of the children attached to it.
    hasOwnOutput = 0;
}

CAudioProcess::~CAudioProcess() {
    runOrder.setItemCount(0);
    sinkCount = 0;
    childList.setItemCount(0);
    for (auto* n = childTable.getFirstNode(); n != childTable.getEnd(); n = childTable.getNextNode(n))
        delete n->value;
    childTable.clear();
    outputLinks.setItemCount(0);
}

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
        const CString childName = child->getStringAttribute("name", CString());
        const unsigned long error = addProcess(child, childName);
        if (error)
            return thisSource.at(name != nullptr ? *name : CString()).passOn(error);
    }
    return 0;
}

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

void CAudioProcess::removeProcess(const CString& childName) {
    auto* node = childTable.findNode(childName);
    if (node == nullptr || !node->value->isAlive)
        return;
    node->value->isAlive = 0;
    removedCount += 1;
    linksChanged = 1;
}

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

void CAudioProcess::update() {}

void CAudioProcess::clear() {
    CAudioProcessBase::clear();
    for (int i = 0; i < runOrder.getCount(); ++i)
        runOrder[i]->clear();
}

void CAudioProcess::disconnect() {
    for (int i = 0; i < childList.getCount(); ++i) {
        CProcessDef* entry = childList[i];
        if (entry->activeCount > 0 && entry->process.get() != nullptr)
            entry->process.get()->disconnect();
    }
    CAudioProcessBase::disconnect();
}

bool CAudioProcess::isStateSelected(int32_t stateId) const { return stateId == -1; }

unsigned long CAudioProcess::createChildProcess(CProcessDef& entry) {
    const unsigned long error = entry.def->createProcess(entry.process, &entry.fullName, env, time, groupIndex,
                                                         elementIndex, false, isPerItem != 0, false);
    if (error != 0)
        return thisSource.at(entry.fullName).passOn(error);
    return 0;
}

bool CAudioProcess::isProcessBypassed(const CAudioProcessDefBase*) const { return false; }

bool CAudioProcess::isProcessLinkBypassed(const CAudioProcessLinkDef*) const { return false; }

} // namespace kor
