/*
 * Keeps the engine a convolver runs and hands replacements over: setImpulse builds an engine and
 * parks it as pending under the critical region, and process, on the running thread, takes it
 * before its block and deletes the engine it replaces.
 */
#include "Audio/Engine/CConvolver.h"

#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CConvolver")

namespace kor {

CConvolver::CConvolver(CNUVAKContext* ctx, int size, bool immediateMode)
    : context(ctx), blockSize(size), immediate(immediateMode ? 1 : 0) {
    MPCreateCriticalRegion(&lock);
}

CConvolver::~CConvolver() {
    delete engine;
    delete pending;
    if (lock != nullptr)
        MPDeleteCriticalRegion(lock);
}

unsigned long CConvolver::setImpulse(const CNUVAKBlockList& impulse) {
    CConvolverEngine* made = nullptr;
    const unsigned long error = CConvolverEngine::create(context, blockSize, immediate != 0, impulse, made);
    if (error)
        return thisSource.passOn(error);
    // Only an engine set before any block has run, with none installed or pending, skips the
    // hand-over.
    if (!started && engine == nullptr && pending == nullptr) {
        engine = made;
        return 0;
    }
    MPEnterCriticalRegion(lock, kDurationForever);
    CConvolverEngine* replaced = pending;
    pending = made;
    pendingFlag.store(1, std::memory_order_release);
    MPExitCriticalRegion(lock);
    // A pending engine that was never taken over is deleted after leaving the region, which keeps
    // the region held only for the pointer swap.
    delete replaced;
    return 0;
}

void CConvolver::process(int32_t inRef, int32_t outRef, int n) {
    started = 1;
    if (pendingFlag.load(std::memory_order_acquire) != 0) {
        MPEnterCriticalRegion(lock, kDurationForever);
        CConvolverEngine* taken = pending;
        pending = nullptr;
        pendingFlag.store(0, std::memory_order_relaxed);
        MPExitCriticalRegion(lock);
        if (taken != nullptr) {
            delete engine;
            engine = taken; // its levels start unprimed and prime from this block
        }
    }
    if (engine != nullptr)
        engine->process(inRef, outRef, n);
}

} // namespace kor
