#pragma once
// Components: how a host opens, calls and closes the components of a plug-in
// module, in the form the system's code calls them.
//
// A component is reached through one exported C function, its entry function. A
// host that has loaded the module finds the function by name and opens an instance
// with OpenComponentFromEntry; every later call of the instance is one call of the
// entry function with a selector (ComponentParameters::what), the selector's
// argument record and the instance's storage (what the component stored with
// SetComponentInstanceStorage while it opened). Close is the last call; after it
// every call of the instance (a second close too) answers badComponentInstance
// without reaching the component, as the platform does for a stale handle.
//
// The instance record lives in the shared platform library, which the module and
// the host both link: both sides see the same record.
//
// A host that knows a component only by its description (an effect names its
// editor's view component so) finds it among the registered components:
// whoever loads a module registers each of its components with its description
// and entry function, as the platform does from a module's declared components.
#include "Platform/MacTypes.h"

typedef OSStatus ComponentResult;

// Type codes of components and formats ('aufx', 'lpcm', the plug-in and vendor
// codes): four characters with the first in the most significant byte, so
// OSTypeCode("lpcm") == 0x6C70636D. (Unlike fourCC and kor::tag, which keep the
// reading order in memory.)
constexpr OSType OSTypeCode(const char (&text)[5]) {
    return static_cast<OSType>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<OSType>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<OSType>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<OSType>(static_cast<unsigned char>(text[3]));
}
static_assert(OSTypeCode("lpcm") == 0x6C70636Du);

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

struct ComponentInstanceRecord;
typedef ComponentInstanceRecord* ComponentInstance;

// A registered component.
struct ComponentRecord;
typedef ComponentRecord* Component;

// Selectors every component answers; the Audio Unit selectors are in AudioUnit.h.
enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentVersionSelect = -4,
};

// One call of a component.
struct ComponentParameters {
    // The selector.
    SInt16 what;
    // The instance called; for the open selector the new instance, whose storage the
    // component sets.
    ComponentInstance instance;
    // The selector's argument record (AudioUnit.h names one per selector); null for
    // open, close and version.
    void* args;
};

// The entry function of a component: the selector's result. The component's own
// entry function may name its storage type for the second parameter.
typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* params, void* storage);

enum : OSStatus {
    badComponentInstance = -2147450879,
    badComponentSelector = -2147450878,
};

// Opens an instance: makes its record (with the description, or zeros), then calls
// the entry function with the open selector. A failed open frees the record and
// returns the entry's result; success gives the instance.
OSStatus OpenComponentFromEntry(ComponentRoutineProcPtr entry, const ComponentDescription* description,
                                ComponentInstance* outInstance);
// Calls the entry function with the close selector, then marks the instance closed
// whatever the result; returns the entry's result (badComponentInstance for a null
// or already closed instance).
OSStatus CloseComponent(ComponentInstance instance);
// One call of the instance's entry function (how the API functions reach it);
// badComponentInstance for a null or closed instance.
ComponentResult CallComponentDispatch(ComponentInstance instance, SInt16 what, void* args);

// The component's storage for the instance, handed to every call of its entry.
void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
void* GetComponentInstanceStorage(ComponentInstance instance);
// The instance's description: what the host opened it with, until the component
// fills in its own (as a component does while it opens).
void GetComponentInstanceDescription(ComponentInstance instance, ComponentDescription* outDescription);
void SetComponentInstanceDescription(ComponentInstance instance, const ComponentDescription* description);
// The version a component reports (the version selector): its result.
ComponentResult GetComponentVersion(ComponentInstance instance);

// Registers a component under its description; null when description or entry is
// missing. The registration lasts until UnregisterComponent (or the process ends).
Component RegisterComponent(const ComponentDescription* description, ComponentRoutineProcPtr entry);
// Removes a registration (instances already open are not affected); paramErr when
// the component is not registered.
OSErr UnregisterComponent(Component component);
// The next registered component after `after` (null: the first), in the order of
// registration, that matches `looking`: a zero type, subtype or manufacturer
// matches any; the flags must agree where the componentFlagsMask of `looking`
// has bits. Null when none follows, or when `after` is not registered.
Component FindNextComponent(Component after, const ComponentDescription* looking);
// The description the component was registered with; paramErr when it is not registered.
OSErr GetComponentInfo(Component component, ComponentDescription* outDescription);
// Opens an instance of a registered component (as OpenComponentFromEntry, with the
// registered description as the instance's).
OSStatus OpenAComponent(Component component, ComponentInstance* outInstance);
