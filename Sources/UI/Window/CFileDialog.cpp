/*
 * Carries out file requests in stages tied together by a request id. createDialog records the
 * request and posts a run event to a hidden anchor window. FileDialog_WndProc hands run events to
 * handleEvent, which builds and runs the platform open or save dialog, and hands close events to
 * handleClose. FileDialog_EventProc turns the user's action into a path for handleResult, which
 * splits it, sends the requester's event through its notify server and posts the close. Each stage
 * works on a copy of the record taken under m_sync; an id with no record yields the default
 * record, whose null anchor window each handler reads as a request that is gone.
 */
#include "UI/Window/CFileDialog.h"

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/System/CSystem.h"
#include "Core/Foundation/KorTag.h"

#include <cstdint>
#include <string>

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Window/CFileDialog")

CFileDialog* FileDialog = nullptr;

namespace {

// A failed send of the chosen file to the requester carries the notify server's
// location line, under the name it has always had in the logs.
constexpr CErrorSource NotifyServerSource{"Sources/UI/../Core/CNotifyServer"};

// The longest save name taken from a dialog, in UTF-16 units.
constexpr size_t kMaxSaveNameUnits = 512;

// Turns a four-character tag into the 32-bit number used as the anchor window's event class, kinds
// and parameter name.
unsigned long code(const char (&text)[5]) { return static_cast<uint32_t>(tag(text)); }

// A request's id travels through the dialog's user-data pointer, and idOf recovers it by the
// reverse cast.
void* userDataOf(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int idOf(void* userData) { return static_cast<int>(reinterpret_cast<intptr_t>(userData)); }

// The string is built from the buffer as a C string, so it ends at the first zero byte.
std::string utf8Of(const CString& text) {
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
    CSystem::convertStringToUTF8(text, bytes);
    return std::string(reinterpret_cast<const char*>(bytes.getData()));
}

// Errors here are logged, not returned; 0 is ignored.
void echo(unsigned long err) {
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

// Returns -1 when c is absent or text is empty; in "a/b/c", '/' gives 3.
int lastIndexOf(const CString& text, int32_t c) {
    for (int i = text.length() - 1; i >= 0; --i)
        if (text.charAt(i) == c)
            return i;
    return -1;
}

} // namespace

const unsigned long CFileDialog::kEventClass = code("korx");
const unsigned long CFileDialog::kKindRun = code("korf");
const unsigned long CFileDialog::kKindClose = code("korc");
const unsigned long CFileDialog::kParamId = code("kori");

CFileDialog::CFileDialog() { MPCreateCriticalRegion(&m_sync); }

// Pending requests are dropped without an answer to their requesters; only their anchor windows
// are disposed.
CFileDialog::~CFileDialog() {
    for (auto* node = m_pending.getFirstNode(); node; node = m_pending.getNextNode(node))
        DisposeWindow(node->value.anchorWindow);
    m_pending.clear();
    MPDeleteCriticalRegion(m_sync);
}

unsigned long CFileDialog::init(const CString&) {
    m_initialized = 1;
    // The default record's null anchor window is what callers of copyRecord read as an unknown or
    // already closed request.
    m_defaultParams.anchorWindow = nullptr;
    return 0;
}

int CFileDialog::getPendingCount() {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    const int count = m_pending.getCount();
    MPExitCriticalRegion(m_sync);
    return count;
}

// Callers work on the copy, so the lock is released before they make platform calls.
CFileDialog::CFileDialogParams CFileDialog::copyRecord(int id) {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    const auto* node = m_pending.findNode(id);
    CFileDialogParams copy = node ? node->value : m_defaultParams;
    MPExitCriticalRegion(m_sync);
    return copy;
}

unsigned long CFileDialog::createDialog(void* window, CObject* requester, const CString& eventName, int mode,
                                        const CString& folder, const CString& fileName, const CString& extension,
                                        const CString& description) {
    // Static: the request goes to the global manager, and it fails when there is no manager or no
    // requester.
    CFileDialog* manager = FileDialog;
    if (!manager || !requester)
        return thisSource.raise("@korstr_CFileDialog_createDialog_NoManager No file dialog manager exists.");

    // The anchor window covers the requesting window's content area with its top moved down 10;
    // alpha 0 keeps it invisible while it is shown, so it can parent the modal dialog.
    Rect bounds{};
    OSStatus status = GetWindowBounds(static_cast<WindowRef>(window), kWindowContentRgn, &bounds);
    WindowRef anchor = nullptr;
    if (status == noErr) {
        bounds.top = static_cast<SInt16>(bounds.top + 10);
        status = CreateNewWindow(kFloatingWindowClass, kWindowStandardHandlerAttribute | kWindowCompositingAttribute,
                                 &bounds, &anchor);
    }
    if (status != noErr)
        return thisSource.raise(
            "@korstr_CFileDialog_createDialog_CreateWinMac Unable to create new window (error %1).",
            itos(status, 0, 10));
    const EventTypeSpec events[2] = {{static_cast<UInt32>(kEventClass), static_cast<UInt32>(kKindRun)},
                                     {static_cast<UInt32>(kEventClass), static_cast<UInt32>(kKindClose)}};
    InstallEventHandler(GetWindowEventTarget(anchor), FileDialog_WndProc, 2, events, nullptr, nullptr);
    SetWindowAlpha(anchor, 0);
    ShowWindow(anchor);

    CFileDialogParams record;
    record.anchorWindow = anchor;
    record.filterProc = FileDialog_FilterProc;
    record.eventProc = FileDialog_EventProc;
    record.windowProc = FileDialog_WndProc;
    record.folder = folder;
    record.fileName = fileName;
    record.extension = extension;
    // A request's one filter is the given extension with its description.
    record.filters.insertNode(extension)->value = description;
    record.mode = mode;
    // The requester is kept by notify server id and path, not by pointer, so an answer reaches it
    // only if it can still be found there.
    record.notifyServerId = requester->getNotifyServerId();
    record.requester = requester->getFullName();
    record.eventName = eventName;

    MPEnterCriticalRegion(manager->m_sync, kDurationForever);
    // Ids are taken under the lock and count up from 1, so id 0 matches no request.
    const int id = manager->m_nextId++;
    record.id = id;
    manager->m_pending.insertNode(id)->value = record;
    MPExitCriticalRegion(manager->m_sync);

    if (unsigned long err = CSystem::sendEvent(anchor, kEventClass, kKindRun, kParamId, static_cast<unsigned long>(id))) {
        // Nothing will ever run or close this request: take it back.
        manager->handleClose(id);
        return thisSource.passOn(err);
    }
    return 0;
}

unsigned long CFileDialog::handleEvent(int id) {
    const CFileDialogParams record = copyRecord(id);
    // A request that is already closed runs no dialog.
    if (!record.anchorWindow)
        return 0;

    NavDialogCreationOptions options;
    OSStatus status = NavGetDefaultDialogCreationOptions(&options);
    if (status != noErr)
        return thisSource.raise("@korstr_CFileDialog_handleEvent_DialogOptsError Unable to get file dialog "
                                "creation options (error %1).",
                                itos(status, 0, 10));
    options.optionFlags = kNavDontAddTranslateItems;
    options.modality = kWindowModalityAppModal;
    options.parentWindow = record.anchorWindow;

    NavDialogRef dialog = nullptr;
    switch (record.mode) {
    case kModeSave:
        // Each filter becomes one pop-up entry: description "Text" and extension "txt" give "Text
        // (*.txt)".
        for (const auto* node = record.filters.getFirstNode(); node; node = record.filters.getNextNode(node)) {
            CString entry = node->value;
            entry.append(" (*.");
            entry.append(node->key);
            entry.append(")");
            options.popupExtension.push_back(utf8Of(entry));
        }
        if (!record.fileName.empty())
            options.saveFileName = utf8Of(record.fileName);
        status = NavCreatePutFileDialog(&options, 0, kNavGenericSignature, record.eventProc, userDataOf(id), &dialog);
        if (status != noErr)
            return thisSource.raise("@korstr_CFileDialog_handleEvent_SaveDialogError Unable to create file "
                                    "saving dialog (error %1).",
                                    itos(status, 0, 10));
        break;
    case kModeOpen:
        status = NavCreateChooseFileDialog(&options, nullptr, record.eventProc, nullptr, record.filterProc,
                                           userDataOf(id), &dialog);
        if (status != noErr)
            return thisSource.raise("@korstr_CFileDialog_handleEvent_OpenDialogError Unable to create file "
                                    "opening dialog (error %1).",
                                    itos(status, 0, 10));
        break;
    // Choose mode and unknown modes fail before any dialog exists, and FileDialog_WndProc then
    // closes the request.
    case kModeChoose:
        return thisSource.raise(
            "@korstr_CFileDialog_handleEvent_NotImplemented Choose file dialog not implemented.");
    default:
        return thisSource.raise("@korstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
    }

    // The dialog handle is stored only while it runs and is cleared after it is disposed, so the
    // record never keeps a disposed handle.
    MPEnterCriticalRegion(m_sync, kDurationForever);
    if (auto* node = m_pending.findNode(id))
        node->value.dialog = dialog;
    MPExitCriticalRegion(m_sync);

    status = NavDialogRun(dialog);
    // The dialog is disposed whatever the run's result; the error is raised only afterwards.
    NavDialogDispose(dialog);
    MPEnterCriticalRegion(m_sync, kDurationForever);
    if (auto* node = m_pending.findNode(id))
        node->value.dialog = nullptr;
    MPExitCriticalRegion(m_sync);
    if (status != noErr)
        return thisSource.raise(
            "@korstr_CFileDialog_handleEvent_RunDialogError Unable to run file dialog (error %1).",
            itos(status, 0, 10));
    return 0;
}

void CFileDialog::handleResult(int id, const CString& path) {
    const CFileDialogParams record = copyRecord(id);
    if (!record.anchorWindow)
        return;

    CString folder, filename, extension;
    // Example: "/a/b/song.txt" gives folder "/a/b/" and filename "song.txt". A path without '/' is
    // all filename. The empty path of a cancel leaves all three empty.
    if (record.mode == kModeOpen || record.mode == kModeSave) {
        const int slash = lastIndexOf(path, '/');
        if (slash < 0) {
            filename = path;
        } else {
            folder = path.substr(0, slash + 1);
            filename = path.substr(slash + 1, -1);
        }
    }
    if (!filename.empty()) {
        const int dot = lastIndexOf(filename, '.');
        if (dot >= 0)
            extension = filename.substr(dot + 1, -1);
        // A name typed without an extension gets the request's extension: "song" with extension
        // "txt" becomes "song.txt".
        if (extension.empty() && !record.extension.empty()) {
            extension = record.extension;
            filename.append(".");
            filename.append(extension);
        }
    }

    CMap<CString, CAttribute> attributes;
    attributes.insertNode("path")->value.setString(folder);
    attributes.insertNode("filename")->value.setString(filename);
    attributes.insertNode("extension")->value.setString(extension);

    unsigned long err = 0;
    // The server is looked up under the notify servers' own lock; when it is gone, no event is
    // sent and no error is reported.
    MPEnterCriticalRegion(CNotifyServer::IdSync, kDurationForever);
    if (auto* node = CNotifyServer::NotifyServers.findNode(record.notifyServerId)) {
        err = node->value->sendEvent(record.requester, record.eventName, attributes, true);
        if (err)
            err = NotifyServerSource.passOn(err);
    }
    MPExitCriticalRegion(CNotifyServer::IdSync);
    // A failed send is only logged, so the request is still closed below.
    echo(err);

    // The close is posted to the anchor window and arrives later through FileDialog_WndProc, not
    // from inside this dialog callback.
    echo(CSystem::sendEvent(record.anchorWindow, kEventClass, kKindClose, kParamId, static_cast<unsigned long>(id)));
}

void CFileDialog::handleClose(int id) {
    const CFileDialogParams record = copyRecord(id);
    if (!record.anchorWindow)
        return;
    // The window is disposed before the record is removed, outside the lock; a second close of the
    // same id finds no record and does nothing.
    DisposeWindow(record.anchorWindow);
    MPEnterCriticalRegion(m_sync, kDurationForever);
    m_pending.remove(id);
    MPExitCriticalRegion(m_sync);
}

OSStatus FileDialog_WndProc(EventHandlerCallRef, EventRef event, void*) {
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 kind = GetEventKind(event);
    // Events of other classes or kinds pass on to the next handler.
    if (eventClass != CFileDialog::kEventClass || (kind != CFileDialog::kKindRun && kind != CFileDialog::kKindClose))
        return eventNotHandledErr;
    UInt32 id = 0;
    GetEventParameter(event, static_cast<EventParamName>(CFileDialog::kParamId), typeUInt32, nullptr, sizeof id,
                      nullptr, &id);
    CFileDialog* manager = FileDialog;
    // With no manager, the event is still consumed.
    if (!manager)
        return noErr;
    if (kind == CFileDialog::kKindClose) {
        manager->handleClose(static_cast<int>(id));
    } else if (unsigned long err = manager->handleEvent(static_cast<int>(id))) {
        CSystem::echoErrorCodeInfo(err);
        // The request failed before an answer: nothing else will close it.
        manager->handleClose(static_cast<int>(id));
    }
    return noErr;
}

void FileDialog_EventProc(NavEventCallbackMessage message, NavCBRecPtr params, void* userData) {
    CFileDialog* manager = FileDialog;
    // Only user actions matter; other messages and a missing manager are ignored.
    if (message != kNavCBUserAction || !params || !manager)
        return;
    const int id = idOf(userData);
    switch (params->userAction) {
    case kNavUserActionSaveAs:
    case kNavUserActionChoose: {
        CString path;
        NavReplyRecord reply;
        if (NavDialogGetReply(params->context, &reply) == noErr) {
            // The path comes from the first selection; for a save, the selection is the folder and
            // the typed name is appended to it.
            bool ok = !reply.selection.empty() && CSystem::convertFSRefToPath(reply.selection[0], path);
            if (ok && params->userAction == kNavUserActionSaveAs) {
                std::u16string name;
                ok = NavDialogGetSaveFileName(params->context, &name) == noErr;
                if (ok) {
                    // The typed name is cut at 512 UTF-16 units and then at its first zero unit.
                    if (name.size() > kMaxSaveNameUnits)
                        name.resize(kMaxSaveNameUnits);
                    const size_t zero = name.find(u'\0');
                    if (zero != std::u16string::npos)
                        name.resize(zero);
                    CString typed;
                    CSystem::convertUTF16ToString(name.data(), static_cast<int>(name.size()), typed);
                    path.append("/");
                    path.append(typed);
                }
            }
            NavDisposeReply(&reply);
            // Any failure, including a failed reply, yields the empty path, which handleResult
            // treats like a cancel.
            if (!ok)
                path = CString();
        }
        manager->handleResult(id, path);
        break;
    }
    case kNavUserActionCancel:
        manager->handleResult(id, CString::EmptyString);
        break;
    default:
        break;
    }
}

Boolean FileDialog_FilterProc(AEDesc* item, void* info, void* userData, NavFilterModes) {
    if (!item || item->descriptorType != typeFSRef)
        return false;
    // Folders are always shown so the user can move through them; files without an extension are
    // hidden.
    if (info && static_cast<const NavFileOrFolderInfo*>(info)->isFolder)
        return true;
    LSItemInfoRecord itemInfo;
    if (LSCopyItemInfoForRef(&item->ref, kLSRequestExtension, &itemInfo) != noErr || itemInfo.extension.empty())
        return false;
    CString extension;
    CSystem::convertUTF8ToString(reinterpret_cast<const unsigned char*>(itemInfo.extension.data()),
                                 static_cast<int>(itemInfo.extension.size()), extension);
    CFileDialog* manager = FileDialog;
    if (!manager)
        return false;
    // The request's filters are read in place rather than copied, so the lock is held for the
    // lookup; an unknown id hides the file.
    MPEnterCriticalRegion(manager->m_sync, kDurationForever);
    const auto* node = manager->m_pending.findNode(idOf(userData));
    const bool shown = node && node->value.filters.findNode(extension) != nullptr;
    MPExitCriticalRegion(manager->m_sync);
    return shown;
}

} // namespace kor
