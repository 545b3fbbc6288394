#pragma once
// The output module ("audio:modOutput"): the sink of the graph. It computes
// nothing (the plug-in core reads its input); at every configuration change of
// its input it publishes the chain's latency, its input latency in samples, to
// the process environment.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModOutput : public CAudioProcessBase {
public:
    void update() override;
};

class CModOutputDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModOutput_create(const CObjectHandlers* handlers);
void CModOutput_registerHandlers(CObjectHandlers& table);

} // namespace kor
