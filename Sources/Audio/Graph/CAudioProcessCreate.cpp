// Process creation: a definition makes its run-time process and sets it up.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {
const char* const kLocation = "Sources/Audio/CAudioProcessDefBase";
}

// The multiband and stacked processes come with their own classes.
CAudioProcessBase* CAudioProcessDefBase::createMultibandProcess() const { return nullptr; }

CAudioProcessBase* CAudioProcessDefBase::createStackedProcess() const { return nullptr; }

unsigned long CAudioProcessDefBase::createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, const CString* fullName,
                                                  CAudioProcessEnv* env, double time, int groupIndex,
                                                  int elementIndex, bool isInnerProcess, bool isPerItem,
                                                  bool isBandProcess) const {
    CAudioProcessBase* node = nullptr;
    bool registerKernels = false;
    if (isMultiband && !isBandProcess) {
        node = createMultibandProcess();
    } else if (isStacked && !isInnerProcess) {
        node = createStackedProcess();
    } else {
        node = createProcessObject();
        if (env->registeredDefs.findNode(this) == nullptr) {
            env->registeredDefs.insertNode(static_cast<const CAudioProcessDefBase*>(this))->value = 0;
            registerKernels = true;
        }
    }
    if (node == nullptr)
        return createErrorCode(0, kLocation, __LINE__, getFullName(),
                               "@korstr_CAudioProcessDefBase_createProcess_NoProcessClass "
                               "No process class for the definition '%1'.",
                               getFullName());
    if ((isMultiband && !isBandProcess) || (isStacked && !isInnerProcess))
        node->hasOwnOutput = 0;

    node->groupIndex = groupIndex;
    node->name = fullName;
    node->def = this;
    node->env = env;
    node->time = time;
    node->isInnerProcess = isInnerProcess ? 1 : 0;
    node->isPerItem = isPerItem ? 1 : 0;
    node->elementIndex = elementIndex + stackIndexShift;
    node->useAllParamGroups = useAllParamGroups;
    node->useAllParamElements = useAllParamElements;
    node->useTimeShift = useTimeShift;
    node->audioEnv = env->audioEnv;
    node->context = env->context;
    node->sampleRate = 44100.0;
    node->samplePeriod = 1.0 / 44100.0;
    node->mainPort = &node->getInputPortData(0);

    CAudioParamCollector* collector = env->collector;
    if (!isInnerProcess && !isBandProcess && collector != nullptr) {
        for (int i = 0; i < remaps.getCount(); ++i) {
            const CString orig = expandParamName(remaps[i]->origName, *fullName);
            const CString target = expandParamName(remaps[i]->newName, *fullName);
            node->remapKeys.add(orig);
            collector->enterRemap(orig, target);
        }
        createParams(*fullName, collector, time);
    }

    node->regParam0();
    if (registerKernels)
        node->regNUVAKFunc0();
    node->getNUVAKFunc0();
    keeper.set(node);
    const unsigned long error = node->init();
    if (error != 0) {
        // A process that failed to initialise never runs: it goes at once.
        keeper.reset();
        return createErrorCode(error, kLocation, __LINE__, getFullName());
    }
    return 0;
}

} // namespace kor
