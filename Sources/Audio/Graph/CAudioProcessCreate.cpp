// Process creation: a definition makes its run-time process and sets it up.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessDefBase")

namespace kor {

// The multiband and stacked processes are made in CAudioProcessMB.cpp and
// CAudioProcessStack.cpp.

unsigned long CAudioProcessDefBase::createProcess(CPtrKeeper<CAudioProcessBase*>& keeper, const CString* fullName,
                                                  CAudioProcessEnv* env, double time, int groupIndex,
                                                  int elementIndex, bool isInnerProcess, bool isPerItem,
                                                  bool isBandProcess) const {
    if (env == nullptr || fullName == nullptr)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessDefBase_createProcess_NoEnvironment "
                   "A process of '%1' needs a name and a process environment.",
                   getFullName());
    CAudioProcessBase* node = nullptr;
    bool registerKernels = false;
    // The multiband wrapper is made unless this call is for a band, and the stacked wrapper unless
    // it is for an inner process. Every other call makes the plain process object.
    if (isMultiband && !isBandProcess) {
        node = createMultibandProcess();
    } else if (isStacked && !isInnerProcess) {
        node = createStackedProcess();
    } else {
        node = createProcessObject();
        // Only the first plain process of a definition in an environment registers its kernels
        // below; registeredDefs records the definitions already seen.
        if (env->registeredDefs.findNode(this) == nullptr) {
            env->registeredDefs.insertNode(static_cast<const CAudioProcessDefBase*>(this))->value = 0;
            registerKernels = true;
        }
    }
    if (node == nullptr)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessDefBase_createProcess_NoProcessClass "
                   "No process class for the definition '%1'.",
                   getFullName());
    // A wrapper produces no output of its own.
    if ((isMultiband && !isBandProcess) || (isStacked && !isInnerProcess))
        node->hasOwnOutput = 0;

    node->groupIndex = groupIndex;
    node->name = fullName;
    node->def = this;
    node->env = env;
    node->time = time;
    node->isInnerProcess = isInnerProcess ? 1 : 0;
    node->isPerItem = isPerItem ? 1 : 0;
    // Example: elementIndex 2 with stack-index-shift 1 gives 3.
    node->elementIndex = elementIndex + stackIndexShift;
    node->useAllParamGroups = useAllParamGroups;
    node->useAllParamElements = useAllParamElements;
    node->useTimeShift = useTimeShift;
    node->audioEnv = env->audioEnv;
    node->context = env->context;
    // The sample rate starts at 44100 Hz, and samplePeriod is its reciprocal.
    node->sampleRate = 44100.0;
    node->samplePeriod = 1.0 / 44100.0;
    node->mainPort = &node->getInputPortData(0);

    CAudioParamCollector* collector = env->collector;
    // Only a process that is neither inner nor per band enters remaps and creates parameters.
    // Remaps go in first because createParams skips names that are already remapped.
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
    // The kernel lookup runs for every process, after the optional registration.
    node->getNUVAKFunc0();
    // The keeper holds the node before init so that a failure can release it through reset.
    keeper.set(node);
    const unsigned long error = node->init();
    if (error != 0) {
        // A process that failed to initialise never runs: it goes at once.
        keeper.reset();
        return thisSource.at(getFullName()).passOn(error);
    }
    return 0;
}

} // namespace kor
