#pragma once
// The component's start-up routine and its unload counterpart. The component's
// load runs startUpApplication once per host process, before any entry point is
// called; its unload runs unloadApplication. Both run on the loader's thread.
//
// Start-up builds every process-wide object of the framework in a fixed order and
// registers each one's destructor right after building it; then it reads the local
// settings, initialises the file dialog manager and creates the application object
// (kor::Application), whose destructor is registered last. Unload runs the
// registered destructors in exactly the reverse order, so the application goes
// first and the allocator's pools last. Nothing of a failure reaches the loader:
// a failed start-up is logged and leaves kor::Application null.
#include "Core/Services/CApplication.h"

namespace kor {

// Builds the process-wide objects and the application object with the product's tables.
void startUpApplication();
// The same with other tables (a test's, say).
void startUpApplicationWithTables(const CApplication::CCreatorEntry* creators,
                                  const CApplication::CResourceEntry* resources);
// Runs the registered destructors in reverse order; nothing when none is registered.
void unloadApplication();

// What start-up and unload did, in order: the name of each process-wide object
// when it was built and its destructor registered (built = 1), and when it was
// destroyed (built = 0). The application's entry is the registration of its
// destructor, made also when start-up failed. Plain static storage, so it
// outlives the pools.
struct CStartUpTraceEntry {
    const char* object;
    int built;
};
constexpr int kStartUpTraceSize = 64;
extern CStartUpTraceEntry StartUpTrace[kStartUpTraceSize];
extern int StartUpTraceCount;

} // namespace kor
