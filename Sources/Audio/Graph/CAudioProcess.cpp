#include "Audio/Graph/CAudioProcess.h"

#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {
const char* const kLocation = "Sources/Audio/CAudioProcess";
}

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
        return createErrorCode(0, kLocation, __LINE__, name != nullptr ? *name : CString(),
                               "@korstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
                               "supplied.");
    for (int i = 0; i < graph->subDefs.getCount(); ++i) {
        const CAudioProcessDefBase* child = graph->subDefs[i];
        if (child->isPrototype)
            continue;
        const CString childName = child->getStringAttribute("name", CString());
        const unsigned long error = addProcess(child, childName);
        if (error)
            return createErrorCode(error, kLocation, __LINE__, name != nullptr ? *name : CString());
    }
    return 0;
}

unsigned long CAudioProcess::addProcess(const CAudioProcessDefBase* childDef, const CString& childName) {
    if (childTable.findNode(childName) != nullptr)
        return createErrorCode(0, kLocation, __LINE__, name != nullptr ? *name : CString(),
                               "@korstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.",
                               childName);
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
    // Made as process creation makes a process: identity, environment, time and
    // main port, then init; the child's definition may shift the element index.
    CAudioProcessBase* child = entry.def->createProcessObject();
    child->name = &entry.fullName;
    child->def = entry.def;
    child->env = env;
    child->time = time;
    child->groupIndex = groupIndex;
    child->elementIndex = elementIndex + entry.def->stackIndexShift;
    child->isInnerProcess = 0;
    child->isPerItem = isPerItem;
    child->useAllParamGroups = entry.def->useAllParamGroups;
    child->useAllParamElements = entry.def->useAllParamElements;
    child->useTimeShift = entry.def->useTimeShift;
    child->audioEnv = env != nullptr ? env->audioEnv : nullptr;
    child->context = env != nullptr ? env->context : context;
    child->mainPort = &child->getInputPortData(0);
    entry.process.set(child);
    child->regParam0();
    child->regNUVAKFunc0();
    child->getNUVAKFunc0();
    const unsigned long error = child->init();
    if (error != 0) {
        entry.process.reset();
        return createErrorCode(error, kLocation, __LINE__, entry.fullName);
    }
    return 0;
}

bool CAudioProcess::isProcessBypassed(const CAudioProcessDefBase*) const { return false; }

bool CAudioProcess::isProcessLinkBypassed(const CAudioProcessLinkDef*) const { return false; }

} // namespace kor
