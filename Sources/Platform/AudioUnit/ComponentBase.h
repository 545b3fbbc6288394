#pragma once
// The root of a component's object: the instance it serves and the calls every
// component answers (post-construction, pre-destruction, version).
#include "Platform/AudioUnit/Components.h"

class ComponentBase {
public:
    explicit ComponentBase(ComponentInstance instance);
    virtual ~ComponentBase();
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Called by the entry function right after construction, and right before the
    // object is deleted by the close selector.
    virtual void PostConstructor();
    virtual void PreDestructor();
    // The component's version (the version selector).
    virtual ComponentResult Version();

    ComponentInstance GetComponentInstance() const { return mComponentInstance; }
    ComponentDescription GetComponentDescription() const;

protected:
    ComponentInstance mComponentInstance;
};

// Inside a catch (...) block: the result that the exception being handled stands
// for. std::bad_alloc gives -108; a thrown OSStatus, long or short (OSErr) integer
// gives its value (a long outside the 32-bit range gives -1); anything else -1.
ComponentResult ComponentResultOfCurrentException() noexcept;
