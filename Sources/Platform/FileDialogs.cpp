/*
 * Implements the navigation dialog calls by handing each step to the installed provider. Creating
 * a dialog copies its options into a FileDialogSession; NavDialogRun gets the answer, stores it on
 * the dialog and calls the event callback; NavDialogGetReply turns the stored path into a file
 * reference. The scripted provider answers from a queue under one mutex, fails steps on request
 * and records each dialog it runs, listing a folder through the dialog's filter when the answer
 * names one. The provider pointer is atomic, with null standing for the built-in provider.
 */
#include "Platform/FileDialogs.h"

#include <algorithm>
#include <atomic>

#include <dirent.h>
#include <sys/stat.h>

// Owns the session and, after a successful NavDialogRun, the answer; allocated by createDialog and
// freed only by NavDialogDispose.
struct OpaqueNavDialogRef {
    FileDialogSession session;
    NavEventUPP eventProc = nullptr;
    FileDialogAnswer answer;
    bool answered = false;
};

namespace {

std::atomic<FileDialogProvider*> Installed{nullptr};

// The provider's create step runs before allocation, so a failure allocates nothing and leaves
// *outDialog unchanged; save dialogs pass no filter.
OSStatus createDialog(FileDialogKind kind, const NavDialogCreationOptions* options, NavEventUPP eventProc,
                      NavObjectFilterUPP filterProc, void* clientData, NavDialogRef* outDialog) {
    if (!options || !outDialog)
        return paramErr;
    FileDialogSession session;
    session.kind = kind;
    session.options = *options;
    session.filterProc = filterProc;
    session.clientData = clientData;
    if (OSStatus failed = GetFileDialogProvider()->createDialog(session))
        return failed;
    NavDialogRef dialog = new OpaqueNavDialogRef;
    dialog->session = std::move(session);
    dialog->eventProc = eventProc;
    *outDialog = dialog;
    return noErr;
}

FSRef pathRef(const std::string& path, Boolean* isFolder) {
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, isFolder) != noErr)
        ref.path.clear();
    return ref;
}

} // namespace

bool FileDialogSession::listsItem(const std::string& path) const {
    Boolean isFolder = 0;
    AEDesc item;
    item.ref = pathRef(path, &isFolder);
    if (item.ref.path.empty())
        return false;
    // Save dialogs and open dialogs without a filter list every item that exists.
    if (kind != FileDialogKind::open || !filterProc)
        return true;
    item.descriptorType = typeFSRef;
    NavFileOrFolderInfo info;
    info.isFolder = isFolder;
    // Any nonzero Boolean from the filter counts as listed.
    return filterProc(&item, &info, clientData, kNavFilteringBrowserList) != 0;
}

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions) {
    if (!outOptions)
        return paramErr;
    // A failing options step leaves *outOptions untouched.
    if (OSStatus failed = GetFileDialogProvider()->prepareOptions())
        return failed;
    *outOptions = NavDialogCreationOptions();
    return noErr;
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType, OSType, NavEventUPP inEventProc,
                                void* inClientData, NavDialogRef* outDialog) {
    // The file type and creator are ignored.
    return createDialog(FileDialogKind::save, inOptions, inEventProc, nullptr, inClientData, outDialog);
}

OSStatus NavCreateChooseFileDialog(const NavDialogCreationOptions* inOptions, const void* inTypeList,
                                   NavEventUPP inEventProc, const void* inPreviewProc, NavObjectFilterUPP inFilterProc,
                                   void* inClientData, NavDialogRef* outDialog) {
    if (inTypeList || inPreviewProc)
        return paramErr;
    return createDialog(FileDialogKind::open, inOptions, inEventProc, inFilterProc, inClientData, outDialog);
}

OSStatus NavDialogRun(NavDialogRef inDialog) {
    if (!inDialog)
        return paramErr;
    FileDialogAnswer answer;
    if (OSStatus failed = GetFileDialogProvider()->runDialog(inDialog->session, answer))
        return failed;
    // The dialog is marked answered before the callbacks, so they can fetch the reply and the save
    // name; a failed run step leaves it unanswered and calls no callback.
    inDialog->answer = answer;
    inDialog->answered = true;
    if (inDialog->eventProc) {
        NavCBRec record{inDialog, inDialog->session.options.parentWindow, answer.action};
        inDialog->eventProc(kNavCBUserAction, &record, inDialog->session.clientData);
        record.userAction = kNavUserActionNone;
        inDialog->eventProc(kNavCBTerminate, &record, inDialog->session.clientData);
    }
    return noErr;
}

OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply) {
    if (!inDialog || !outReply)
        return paramErr;
    // A cancelled or not yet run dialog gives paramErr; outReply is untouched on every failure.
    if (!inDialog->answered || inDialog->answer.action == kNavUserActionCancel)
        return paramErr;
    if (OSStatus failed = GetFileDialogProvider()->fetchReply())
        return failed;
    FSRef ref;
    // For a save the stored path is the folder; a path that no longer exists returns
    // FSPathMakeRef's error.
    const OSStatus found =
        FSPathMakeRef(reinterpret_cast<const UInt8*>(inDialog->answer.path.c_str()), &ref, nullptr);
    if (found != noErr)
        return found;
    outReply->validRecord = 1;
    // The selection always holds exactly one reference.
    outReply->selection.assign(1, ref);
    return noErr;
}

OSStatus NavDisposeReply(NavReplyRecord* inReply) {
    if (!inReply)
        return paramErr;
    inReply->validRecord = 0;
    inReply->selection.clear();
    return noErr;
}

OSStatus NavDialogGetSaveFileName(NavDialogRef inDialog, std::u16string* outName) {
    if (!inDialog || !outName || inDialog->session.kind != FileDialogKind::save)
        return paramErr;
    *outName = inDialog->answered ? inDialog->answer.saveName : std::u16string();
    return noErr;
}

// Deleting null does nothing.
void NavDialogDispose(NavDialogRef inDialog) { delete inDialog; }

// --- Providers ---

void ScriptedFileDialogProvider::pushChoice(const std::string& path, const std::string& browseFolder) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back({{kNavUserActionChoose, path, {}}, browseFolder});
}

void ScriptedFileDialogProvider::pushSave(const std::string& folder, const std::u16string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back({{kNavUserActionSaveAs, folder, name}, {}});
}

void ScriptedFileDialogProvider::pushCancel() {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back({{kNavUserActionCancel, {}, {}}, {}});
}

void ScriptedFileDialogProvider::failNext(Step step, OSStatus result) {
    std::lock_guard<std::mutex> hold(lock_);
    // Failures queue per step and are taken in the order of failNext: failNext(run, A),
    // failNext(create, B), failNext(run, C) makes the first run fail with A and the second with C.
    failures_.emplace_back(step, result);
}

std::vector<ScriptedFileDialogProvider::Record> ScriptedFileDialogProvider::dialogs() const {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns a copy, so the caller reads it without the lock.
    return dialogs_;
}

size_t ScriptedFileDialogProvider::pendingAnswers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_.size();
}

void ScriptedFileDialogProvider::reset() {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.clear();
    failures_.clear();
    dialogs_.clear();
}

OSStatus ScriptedFileDialogProvider::takeFailure(Step step) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = failures_.begin(); it != failures_.end(); ++it)
        if (it->first == step) {
            const OSStatus result = it->second;
            failures_.erase(it);
            return result;
        }
    return noErr;
}

OSStatus ScriptedFileDialogProvider::prepareOptions() { return takeFailure(Step::options); }
OSStatus ScriptedFileDialogProvider::createDialog(const FileDialogSession&) { return takeFailure(Step::create); }
OSStatus ScriptedFileDialogProvider::fetchReply() { return takeFailure(Step::reply); }

OSStatus ScriptedFileDialogProvider::runDialog(const FileDialogSession& session, FileDialogAnswer& answer) {
    // A failed run step consumes no answer and records no dialog.
    if (OSStatus failed = takeFailure(Step::run))
        return failed;
    // With an empty queue this default answer, a cancel with an empty path, is given.
    Answer next;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!answers_.empty()) {
            next = answers_.front();
            answers_.pop_front();
        }
    }
    Record record{session.kind, session.options, {}};
    if (!next.browseFolder.empty()) {
        // The filter is called without the lock: it may take locks of its own.
        if (DIR* folder = opendir(next.browseFolder.c_str())) {
            // A folder that cannot be opened leaves the list empty.
            while (const dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                if (name != "." && name != ".." && session.listsItem(next.browseFolder + "/" + name))
                    record.listed.push_back(name);
            }
            closedir(folder);
        }
        // readdir gives no fixed order, so sorting keeps records repeatable.
        std::sort(record.listed.begin(), record.listed.end());
    }
    answer = next.answer;
    std::lock_guard<std::mutex> hold(lock_);
    dialogs_.push_back(std::move(record));
    return noErr;
}

ScriptedFileDialogProvider& GetBuiltInFileDialogProvider() {
    // Never destroyed, so it outlives every caller.
    static ScriptedFileDialogProvider* builtIn = new ScriptedFileDialogProvider;
    return *builtIn;
}

FileDialogProvider* GetFileDialogProvider() {
    FileDialogProvider* p = Installed.load();
    return p ? p : &GetBuiltInFileDialogProvider();
}

FileDialogProvider* SetFileDialogProvider(FileDialogProvider* provider) {
    // The exchange is atomic; an empty previous slot is reported as the built-in provider.
    FileDialogProvider* previous = Installed.exchange(provider);
    return previous ? previous : &GetBuiltInFileDialogProvider();
}

// --- Item information ---

OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo) {
    if (!inItemRef || !outItemInfo)
        return paramErr;
    struct stat info;
    // A missing item gives fnfErr before the output is touched.
    if (stat(inItemRef->path.c_str(), &info) != 0)
        return fnfErr;
    // The extension is cleared even when it is not requested.
    outItemInfo->extension.clear();
    if (inWhichInfo & kLSRequestExtension) {
        const std::string& path = inItemRef->path;
        const size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.find_last_of('.');
        // Only the last path component is searched: "a.tar.gz" gives "gz", "notes." an empty
        // extension, and ".profile" or "/x.d/file" none.
        if (dot != std::string::npos && dot > 0)
            outItemInfo->extension = name.substr(dot + 1);
    }
    return noErr;
}
