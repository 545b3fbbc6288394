#pragma once
// kor::CFileDialog lets an object of the editor ask for a file to open or a name to
// save under, and hands the answer back to that object as one of its events.
//
// A request returns at once: it lays an invisible anchor window over the requesting
// window and posts "korf" (class "korx", the request id as "kori") to it. When the
// main loop delivers that, the dialog runs application-modal over the anchor window;
// the answer is sent as the requester's named event with the attributes "path" (the
// folder, ending in "/"), "filename" and "extension" (all empty after a cancel);
// then "korc" closes the anchor window and the request is forgotten.
//
// One manager, kor::FileDialog, is built by the start-up. Everything runs on the
// main thread; the sync region guards the pending requests and the next id and is
// never held across a platform dialog or window call.
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Platform/CarbonEvents.h"
#include "Platform/FileDialogs.h"
#include "Platform/MacWindows.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CFileDialog : public CCheckedObject {
public:
    enum CFileDialogMode {
        kModeOpen = 0,   // open an existing file
        kModeSave = 1,   // save under a chosen name
        kModeChoose = 2, // not available on this platform
    };

    // The record of one request.
    struct CFileDialogParams {
        WindowRef anchorWindow = nullptr; // null in the default record
        NavDialogRef dialog = nullptr;
        NavObjectFilterUPP filterProc = nullptr;
        NavEventUPP eventProc = nullptr;
        int id = 0;
        EventHandlerUPP windowProc = nullptr;
        CString folder; // recorded, not given to this platform's dialogs
        CString fileName;
        CString extension; // without "."; added to a chosen name that has none
        CMap<CString, CString> filters; // extension to description
        int mode = kModeOpen;
        int notifyServerId = 0;
        CString requester; // the requester's path
        CString eventName;
    };

    // The anchor window's events.
    static const unsigned long kEventClass; // "korx"
    static const unsigned long kKindRun;    // "korf"
    static const unsigned long kKindClose;  // "korc"
    static const unsigned long kParamId;    // "kori"

    CFileDialog();
    // Deletes the sync region; the anchor windows of requests still pending go too.
    ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // The name is not used on this platform; always 0.
    unsigned long init(const CString& name);

    // A request of the global manager; window is the requesting window (WindowRef).
    static unsigned long createDialog(void* window, CObject* requester, const CString& eventName, int mode,
                                      const CString& folder, const CString& fileName, const CString& extension,
                                      const CString& description);

    // "korf": runs the dialog of the request.
    unsigned long handleEvent(int id);
    // The user's answer (the empty path for a cancel or a failed answer).
    void handleResult(int id, const CString& path);
    // "korc": closes the anchor window and forgets the request.
    void handleClose(int id);

    bool isInitialized() const { return m_initialized != 0; }
    int getPendingCount();

private:
    // A copy of the id's record, or of the default record.
    CFileDialogParams copyRecord(int id);

    int32_t m_initialized = 0;
    CFileDialogParams m_defaultParams;
    CMap<int, CFileDialogParams> m_pending;
    int m_nextId = 1;
    MPCriticalRegionID m_sync = nullptr;

    friend Boolean FileDialog_FilterProc(AEDesc*, void*, void*, NavFilterModes);
};

// The process-wide manager; null before the start-up and after unload.
extern CFileDialog* FileDialog;

OSStatus FileDialog_WndProc(EventHandlerCallRef callRef, EventRef event, void* userData);
void FileDialog_EventProc(NavEventCallbackMessage message, NavCBRecPtr params, void* userData);
Boolean FileDialog_FilterProc(AEDesc* item, void* info, void* userData, NavFilterModes mode);

} // namespace kor
