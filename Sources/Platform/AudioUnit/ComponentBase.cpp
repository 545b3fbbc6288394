/*
 * Gives each component a base object tied to its instance, with empty lifecycle hooks and a zero
 * version to override, plus a mapping from the exception in flight to a result.
 */
#include "Platform/AudioUnit/ComponentBase.h"

#include <cstdint>
#include <exception>
#include <new>

ComponentBase::ComponentBase(ComponentInstance instance) : mComponentInstance(instance) {}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

ComponentResult ComponentBase::Version() { return 0; }

ComponentDescription ComponentBase::GetComponentDescription() const {
    ComponentDescription description{};
    if (mComponentInstance != nullptr)
        GetComponentInstanceDescription(mComponentInstance, &description);
    return description;
}

ComponentResult ComponentResultOfCurrentException() noexcept {
    try {
        // Rethrowing with no exception being handled terminates the process, so this only works
        // inside a catch block.
        throw;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (long value) {
        // A long that fits in 32 bits passes through unchanged; 5000000000 held in a 64-bit long
        // gives -1.
        return value >= INT32_MIN && value <= INT32_MAX ? static_cast<ComponentResult>(value) : -1;
    } catch (short value) {
        return value;
    } catch (...) {
        return -1;
    }
}
