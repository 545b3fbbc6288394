#pragma once
// kor::CApplication, the application object. The start-up routine creates it
// once per process; it registers the creator table (class tag to the class that
// implements it) and the resource table (name to embedded data block), builds the
// shared object tree from the embedded shared description, and later makes a root
// object, with a notify server of its own, for each effect instance and editor.
// It runs no thread, timer or window.
//
// The two tables belong to the product: it points Creators and Resources at its
// own tables before the application object is initialised.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Text/CString.h"

namespace kor {

class CApplication : public CCheckedObject {
public:
    // One row of a creator table; a table ends with a row whose create function is null.
    struct CCreatorEntry {
        const char* tag;
        CObject::CreateProc create;
        // Fills the class's handler table.
        void (*registerHandlers)(CObjectHandlers& table);
    };
    // One row of a resource table: a size-prefixed block and its exact name; a
    // table ends with a row whose block is null.
    typedef CResourceReader::CResourceEntry CResourceEntry;

    // The tables that init registers; both start as empty tables.
    static const CCreatorEntry* Creators;
    static const CResourceEntry* Resources;
    // One handler table per registered creator row, in table order; owned.
    static CStructArray<CObjectHandlers, 8 * static_cast<int>(sizeof(void*))> ObjectHandlers;
    // The default handler table that CObject::DefHandlers points to while it lives.
    static CObjectHandlers* DefHandlerTable;

    // Registers the default handler, the creator table and the resource table and
    // builds the shared tree from "SharedData.xml". A duplicate class tag ends it
    // with an error; a shared tree that fails to load is only logged.
    unsigned long init();
    // Builds the shared tree from the named description, or an empty shared root
    // when the name is empty. Fails when a shared tree exists already.
    unsigned long initSharedObject(const CString& fileName);
    // Makes a new root object with a notify server of its own, loaded from the
    // named description or empty; root is set only on success. Fails without a
    // shared tree.
    unsigned long initRootObject(CObject*& root, const CString& fileName);
    // Logs "Finalizing application..." and frees the application object. The
    // shared tree is left to its own destruction at unload.
    void release();
    // Runs the platform's application event loop with a timer that yields to
    // other cooperative threads every 1/30 s; nothing in the plug-in calls it.
    void run();

    // Makes the default handler table and points CObject::DefHandlers at it
    // (when it is not there yet).
    static void createDefHandlers();
    // Clears CObject::DefHandlers and frees the table.
    static void destroyDefHandlers();
    // Frees every handler table of ObjectHandlers, with the list's storage.
    static void releaseObjectHandlers();
};

// The application object: null before start-up, after a failed start-up and after unload.
extern CApplication* Application;

} // namespace kor
