#pragma once
// kor::CAudioProcessDefOf<P>, the definition of a process class P: a process
// definition (CAudioProcessDefBase) whose processes are new P objects, with the
// static create that a creator row names. Its handler registration is the plain
// object's (CObject::registerHandlers: "release-child-bridged" only), which every
// process definition keeps. A module needs nothing more than
//
//     using CModFooDef = CAudioProcessDefOf<CModFoo>;
//
// and the row creatorRow<CModFooDef>("audio:modFoo") in its folder's table
// (Audio/Processes/Creators.h). A definition that reads attributes of its own
// derives from the template and gives itself a create of its own with make<>
// (CModProcessSwitchDef).
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CAudioProcessBase;

template <class P> class CAudioProcessDefOf : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcessObject() const override { return new P; }

    // A process class that makes objects of its own on the render path (the
    // module terminals: their instances) adds them with a static
    // addProcessReserve(reserve, copies, channels, definition).
    void addRenderReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels) const override {
        CAudioProcessDefBase::addRenderReserve(reserve, copies, channels);
        if constexpr (requires { P::addProcessReserve(reserve, copies, channels, *this); })
            P::addProcessReserve(reserve, copies, channels, *this);
    }

    // A new, empty definition from the block pool that uses the class's handler table.
    static CObject* create(const CObjectHandlers* handlers) { return make<CAudioProcessDefOf>(handlers); }

protected:
    std::size_t processObjectSize() const override { return sizeof(P); }

    // A new, empty definition of class D (this template or a class derived from it)
    // that uses the handler table.
    template <class D> static CObject* make(const CObjectHandlers* handlers) {
        D* def = new D;
        def->setHandlers(handlers);
        return def;
    }
};

} // namespace kor
