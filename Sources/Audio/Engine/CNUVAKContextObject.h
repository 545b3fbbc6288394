#pragma once
// "audio:nuvak-context": the object of an instance's tree that owns its kernel
// engine. The engine is made by init and destroyed by performRelease.
#include "Audio/Engine/CNUVAKContext.h"
#include "Core/Objects/CObject.h"

namespace kor {

class CNUVAKContextObject : public CObject {
public:
    // The creator of "audio:nuvak-context".
    static CObject* create(const CObjectHandlers* handlers);

    ~CNUVAKContextObject() override;
    unsigned long init() override;
    void performRelease() override;

    // The engine; null until init has made it.
    CNUVAKContext* getContext() const { return m_context; }

private:
    CNUVAKContext* m_context = nullptr;
};

} // namespace kor
