#include "Audio/Engine/CNUVAKContextObject.h"

#include "Core/System/CErrorCodeInfo.h"

#include <new>

namespace kor {

CObject* CNUVAKContextObject::create(const CObjectHandlers* handlers) {
    CNUVAKContextObject* object = new CNUVAKContextObject;
    object->setHandlers(handlers);
    return object;
}

// An object deleted without performRelease still returns its engine.
CNUVAKContextObject::~CNUVAKContextObject() { delete m_context; }

unsigned long CNUVAKContextObject::init() {
    const unsigned long error = CObject::init();
    if (error)
        return createErrorCode(error, "Sources/Audio/CNUVAKContextObject", __LINE__, m_fullName);
    if (m_context == nullptr) {
        // The engine comes from the global heap, not from the pools.
        m_context = new (std::nothrow) CNUVAKContext;
        if (m_context == nullptr)
            return createErrorCode(0, "Sources/Audio/CNUVAKContextObject", __LINE__, m_fullName,
                                   "@korstr_CNUVAKContextObject_init_NoMemory Unable to create the kernel engine.");
    }
    return 0;
}

void CNUVAKContextObject::performRelease() {
    CObject::performRelease();
    delete m_context;
    m_context = nullptr;
}

} // namespace kor
