#include "Audio/Engine/CNUVAKContextObject.h"

#include "Core/System/CErrorCodeInfo.h"

#include <new>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CNUVAKContextObject")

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
        return thisSource.at(m_fullName).passOn(error);
    if (m_context == nullptr) {
        // The engine comes from the global heap, not from the pools.
        m_context = new (std::nothrow) CNUVAKContext;
        if (m_context == nullptr)
            return thisSource.at(m_fullName)
                .raise("@korstr_CNUVAKContextObject_init_NoMemory Unable to create the kernel engine.");
    }
    return 0;
}

void CNUVAKContextObject::performRelease() {
    CObject::performRelease();
    delete m_context;
    m_context = nullptr;
}

} // namespace kor
