#pragma once
// Open and save dialogs in the form the system's code calls them (the platform's
// navigation dialogs), answered by a provider instead of a person.
//
// A dialog is created with its options, an event callback and, for open dialogs,
// an item filter. NavDialogRun hands the dialog to the installed provider, which
// decides the user's action (choose a file, save under a name in a folder, or
// cancel); the event callback then receives kNavCBUserAction with that action,
// during NavDialogRun, and may fetch the reply (NavDialogGetReply) and, for a
// save, the typed name (NavDialogGetSaveFileName). An open dialog's provider asks
// the filter which items it may list.
//
// The installed provider is a scripted one unless something installs another:
// tests push the answers, the host pushes what its command line gives, and with
// an empty script every dialog is cancelled.
#include "Platform/FileManager.h"
#include "Platform/FourCC.h"
#include "Platform/MacWindows.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

typedef OSType DescType;
constexpr DescType typeFSRef = fourCC("fsrf");
constexpr DescType typeNull = fourCC("null");

// An item that a dialog shows: a file reference, or nothing (typeNull).
struct AEDesc {
    DescType descriptorType = typeNull;
    FSRef ref;
};

struct NavFileOrFolderInfo {
    Boolean isFolder = 0;
};

typedef struct OpaqueNavDialogRef* NavDialogRef;

typedef UInt32 NavDialogOptionFlags;
enum : NavDialogOptionFlags {
    kNavDontAddTranslateItems = 0x00000004,
    kNavAllowStationery = 0x00000020,
    kNavAllowPreviews = 0x00000040,
    kNavAllowMultipleFiles = 0x00000080,
    kNavDefaultNavDlogOptions = kNavDontAddTranslateItems | kNavAllowStationery | kNavAllowPreviews |
                                kNavAllowMultipleFiles,
};

// Texts are UTF-8.
struct NavDialogCreationOptions {
    NavDialogOptionFlags optionFlags = kNavDefaultNavDlogOptions;
    WindowModality modality = kWindowModalityAppModal;
    WindowRef parentWindow = nullptr;
    std::string saveFileName;
    std::vector<std::string> popupExtension; // the entries of the format menu
};

typedef SInt32 NavEventCallbackMessage;
enum : NavEventCallbackMessage {
    kNavCBStart = 2,
    kNavCBTerminate = 3,
    kNavCBUserAction = 12,
};

typedef UInt32 NavUserAction;
enum : NavUserAction {
    kNavUserActionNone = 0,
    kNavUserActionCancel = 1,
    kNavUserActionOpen = 2,
    kNavUserActionSaveAs = 3,
    kNavUserActionChoose = 4,
};

struct NavCBRec {
    NavDialogRef context;
    WindowRef window;
    NavUserAction userAction;
};
typedef NavCBRec* NavCBRecPtr;

typedef SInt16 NavFilterModes;
enum : NavFilterModes { kNavFilteringBrowserList = 0 };

typedef void (*NavEventProcPtr)(NavEventCallbackMessage callBackSelector, NavCBRecPtr callBackParms,
                                void* callBackUD);
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* theItem, void* info, void* callBackUD, NavFilterModes filterMode);
typedef NavEventProcPtr NavEventUPP;
typedef NavObjectFilterProcPtr NavObjectFilterUPP;
inline NavEventUPP NewNavEventUPP(NavEventProcPtr proc) { return proc; }
inline NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr proc) { return proc; }
inline void DisposeNavEventUPP(NavEventUPP) {}
inline void DisposeNavObjectFilterUPP(NavObjectFilterUPP) {}

struct NavReplyRecord {
    Boolean validRecord = 0;
    std::vector<FSRef> selection; // the chosen file, or the folder of a save
};

constexpr OSType kNavGenericSignature = fourCC("****");

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType inFileType, OSType inFileCreator,
                                NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog);
// No type list and no preview callback are supported: pass null.
OSStatus NavCreateChooseFileDialog(const NavDialogCreationOptions* inOptions, const void* inTypeList,
                                   NavEventUPP inEventProc, const void* inPreviewProc, NavObjectFilterUPP inFilterProc,
                                   void* inClientData, NavDialogRef* outDialog);
OSStatus NavDialogRun(NavDialogRef inDialog);
OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply);
OSStatus NavDisposeReply(NavReplyRecord* inReply);
// The name typed into a save dialog, as UTF-16 units.
OSStatus NavDialogGetSaveFileName(NavDialogRef inDialog, std::u16string* outName);
void NavDialogDispose(NavDialogRef inDialog);

// --- Providers ---

enum class FileDialogKind { open, save };

// What a provider sees of a dialog.
class FileDialogSession {
public:
    FileDialogKind kind;
    NavDialogCreationOptions options;

    // Whether an open dialog lists the item at this path (a save dialog lists
    // everything). A path that does not exist is not listed.
    bool listsItem(const std::string& path) const;

    NavObjectFilterUPP filterProc = nullptr;
    void* clientData = nullptr;
};

// The user's answer. For a choice, `path` is the chosen file; for a save, the
// folder and `saveName` the typed name.
struct FileDialogAnswer {
    NavUserAction action = kNavUserActionCancel;
    std::string path;
    std::u16string saveName;
};

class FileDialogProvider {
public:
    virtual ~FileDialogProvider() = default;
    // Each step may fail with a platform error; the defaults succeed.
    virtual OSStatus prepareOptions() { return noErr; }
    virtual OSStatus createDialog(const FileDialogSession&) { return noErr; }
    // Runs the dialog to its end and gives the user's answer.
    virtual OSStatus runDialog(const FileDialogSession& session, FileDialogAnswer& answer) = 0;
    // Fetching the reply of a dialog.
    virtual OSStatus fetchReply() { return noErr; }
};

// Answers dialogs from a queue, records every dialog it ran and, for an open
// dialog whose answer names a folder to browse, which items of that folder the
// dialog listed. Thread-safe.
class ScriptedFileDialogProvider : public FileDialogProvider {
public:
    enum class Step { options, create, run, reply };

    struct Answer {
        FileDialogAnswer answer;
        std::string browseFolder; // open dialogs: list this folder through the filter first
    };

    struct Record {
        FileDialogKind kind;
        NavDialogCreationOptions options;
        std::vector<std::string> listed; // names of browseFolder's items that were listed, sorted
    };

    void pushChoice(const std::string& path, const std::string& browseFolder = std::string());
    void pushSave(const std::string& folder, const std::u16string& name);
    void pushCancel();
    // The next time this step is taken it fails with `result`.
    void failNext(Step step, OSStatus result);
    std::vector<Record> dialogs() const;
    size_t pendingAnswers() const;
    void reset();

    OSStatus prepareOptions() override;
    OSStatus createDialog(const FileDialogSession& session) override;
    OSStatus runDialog(const FileDialogSession& session, FileDialogAnswer& answer) override;
    OSStatus fetchReply() override;

private:
    OSStatus takeFailure(Step step);

    mutable std::mutex lock_;
    std::deque<Answer> answers_;
    std::vector<std::pair<Step, OSStatus>> failures_;
    std::vector<Record> dialogs_;
};

// The installed provider (never null); installing null restores the built-in
// scripted one. Returns the previous provider.
FileDialogProvider* GetFileDialogProvider();
FileDialogProvider* SetFileDialogProvider(FileDialogProvider* provider);
ScriptedFileDialogProvider& GetBuiltInFileDialogProvider();

// --- Item information ---

typedef UInt32 LSRequestedInfo;
enum : LSRequestedInfo { kLSRequestExtension = 0x00000001 };

struct LSItemInfoRecord {
    std::string extension; // empty when the name has none
};

// The extension of the item's name: the text after its last ".", none for a name
// without "." (or whose only "." is its first character). A missing item gives fnfErr.
OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo);
