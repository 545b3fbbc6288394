// The preset manager's files: the user banks in their application data item, the
// default preset item, the file dialogs, and preset and bank files read and written.

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Presets/CAudioParamRegistry.h"
#include "Audio/Presets/CSharedBankStore.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/EventArgs.h"
#include "UI/Window/CFileDialog.h"

// Reads and writes the preset manager's user banks through CSharedBankStore under the view's
// "store-name" attribute, writes the default preset item, and saves and loads compressed preset
// and bank files picked in file dialogs. Each load or save button opens a dialog whose reply comes
// back as an "on-…" event. Its handler takes the chosen path, then saves through actOnSelection
// (which may wait for an engine reply) or reads a file, checks that it belongs to this registry
// and puts it into the engine or a user bank. isSharedBanksUnreadable, set on each read, makes
// storeSharedBanks skip writing and checkSharedBanksWritable refuse edits.
KOR_ERROR_SOURCE("Sources/UI/Presets/CPresetManager")

namespace kor {

namespace {

// The log line is the text, " // ", then the path; callers pass m_fullName so the line names the
// manager.
void logLine(const char* text, const CString& path) {
    CString line(text);
    line.append(" // ");
    line.append(path);
    CConsole::writeToLog(line);
}

// The file a dialog chose: its folder followed by its name; empty when the
// dialog named no file.
CString chosenFile(const CMap<CString, CAttribute>& args) {
    // An empty "filename" gives an empty result, which every perform handler takes as nothing to
    // do.
    const CString fileName = argString(args, "filename");
    if (fileName.empty())
        return CString();
    // The folder and the name are joined as they stand, with no separator added between them.
    CString fullName = argString(args, "path");
    fullName.append(fileName);
    return fullName;
}

// The id part of an "id:name" preset name.
CString idPart(const CString& fullName) {
    CString id, name;
    // Only the id is kept; the name part is discarded.
    CAudioParamRegistry::separateIdAndName(fullName, id, name);
    return id;
}

// The text of a list's selected row, or empty.
CString selectedRowText(CTextView* list) {
    if (list == nullptr || list->textEditor == nullptr || list->isNoItemsShown)
        return CString();
    // The selection is read before update(), and then checked against the paragraph count taken
    // after it; a row outside that count gives empty text.
    const int row = list->textEditor->selectedParagraph;
    list->textEditor->update();
    if (row < 0 || row >= list->textEditor->getParagraphCount())
        return CString();
    return list->textEditor->getParagraph(row)->text;
}

} // namespace

// --- Records, items and files ----------------------------------------------------------

unsigned long CPresetManager::exportRecord(const CAudioPreset& record, CBytes& bytes) {
    CMemoryWriteBuffer out;
    // A failed export leaves bytes untouched and passes the error on under this file's source.
    if (unsigned long error = record.exportData(out))
        return thisSource.passOn(error);
    out.exportToBuffer(bytes);
    return 0;
}

unsigned long CPresetManager::exportRecord(const CAudioPresetBank& record, CBytes& bytes) {
    CMemoryWriteBuffer out;
    if (unsigned long error = record.exportData(out))
        return thisSource.passOn(error);
    out.exportToBuffer(bytes);
    return 0;
}

void CPresetManager::storeDefaultPreset(const CBytes& bytes) {
    // The product's own store, where the plug-in control and a starting master
    // registry read the default preset: only a manager on that store offers it.
    if (isGlobalData == 0 && LocalData != nullptr)
        LocalData->setData(CString(CAudioParamRegistry::DefPresetItemName), bytes, this, tag("aprs"));
}

unsigned long CPresetManager::writeBlockFile(const CString& fileName, const CBytes& bytes, int blockTag) {
    OSStatus status = noErr;
    // Two failures are told apart: an error code from the write itself, and a nonzero status from
    // renaming the temporary file over the target, e.g. status 5 becomes "Unable to replace '…'
    // (error 5)".
    if (unsigned long error = CFileWriter::saveCompressedData(fileName, bytes, blockTag, status))
        return thisSource.passOn(error);
    if (status)
        return thisSource.raise("@korstr_CPresetManager_writeFile_ReplaceError Unable to replace '%1' (error %2).",
                                fileName, itos(static_cast<int>(status)));
    return 0;
}

unsigned long CPresetManager::savePreset(const CString& fileName, const CBytes& bytes) {
    // The block tag "aprs" marks a preset and "abnk" a bank; the write error is released so only
    // the command's outcome reaches the caller.
    if (unsigned long error = writeBlockFile(fileName, bytes, tag("aprs"))) {
        CErrorCodeInfo::release(error);
        return runErrorCommand("error-preset-save");
    }
    return 0;
}

unsigned long CPresetManager::saveBank(const CString& fileName, const CBytes& bytes) {
    if (unsigned long error = writeBlockFile(fileName, bytes, tag("abnk"))) {
        CErrorCodeInfo::release(error);
        return runErrorCommand("error-bank-save");
    }
    return 0;
}

CString CPresetManager::suggestedFileName(const CString& prefix, const CString& text) {
    CString name = prefix;
    name.append(text);
    CString safe;
    // Each character is copied or replaced singly, e.g. prefix "My " and text "a/b<tab>c" give "My
    // a_b_c"; characters from 0x80 up are kept.
    for (int i = 0; i < name.length(); ++i) {
        const int32_t c = name.charAt(i);
        const bool unsafe = c == '/' || c < 0x20 || c == 0x7f;
        safe.append(unsafe ? CString("_") : name.substr(i, 1));
    }
    return safe;
}

// --- The user banks ----------------------------------------------------------------

unsigned long CPresetManager::loadSharedBanks() {
    // Without a "store-name" attribute nothing is read and the banks stay as they are.
    const CString storeName = getStringAttribute(CString("store-name"));
    if (storeName.empty())
        return 0;
    CSharedBankStore::CReadResult read;
    const unsigned long error = CSharedBankStore::read(isGlobalData != 0, storeName, sharedBanks, read);
    // The flag is set anew on every read, so a later readable read clears it and allows edits
    // again.
    isSharedBanksUnreadable = read.isUnreadable ? 1 : 0;
    if (read.isUnreadable)
        logLine("Stored banks cannot be read: the banks are kept and edits are refused until they can", m_fullName);
    // The flag and the log line come before this return, so a failed read still leaves edits
    // refused.
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    // Nothing was read, so the banks are unchanged and the lists are not refreshed.
    if (!read.isRead)
        return 0;
    // The lists are refreshed from the replaced banks; an error there becomes the load's error.
    if (unsigned long updateError = onPresetUpdate())
        return thisSource.at(m_fullName).passOn(updateError);
    return 0;
}

unsigned long CPresetManager::storeSharedBanks() {
    const CString storeName = getStringAttribute(CString("store-name"));
    if (storeName.empty())
        return 0;
    // The refusal returns 0, so callers that log store errors add no line of their own.
    if (isSharedBanksUnreadable) {
        logLine("Stored banks cannot be read: not stored over", m_fullName);
        return 0;
    }
    if (unsigned long error = CSharedBankStore::write(isGlobalData != 0, storeName, sharedBanks, this))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

bool CPresetManager::checkSharedBanksWritable() {
    // Only the unreadable flag is checked; the popup is shown on every refused edit.
    if (!isSharedBanksUnreadable)
        return true;
    logLine("Edit refused: the stored banks cannot be read", m_fullName);
    CMap<CString, CAttribute> args;
    args.insertNode("popup-tag")->value.setString("ui:win-message");
    args.insertNode("is-popup-toggle-always-create")->value.setString("true");
    // The popup is owned by the root view's "window"; without a root the owner is left empty.
    args.insertNode("owner-window")->value.setString(viewRoot != nullptr ? viewRoot->getStringAttribute("window")
                                                                        : CString());
    args.insertNode("title")->value.setString("Stored banks");
    args.insertNode("title-message")
        ->value.setString("The stored banks cannot be read, so changes to them are not saved. The file is left as "
                          "it is.");
    // A failed popup is only echoed; the edit is still refused.
    CErrorCodeInfo::echoAndRelease(runEvent(CString("popup-toggle"), args));
    return false;
}

unsigned long CPresetManager::onSharedBanksUpdate() {
    // Runs when another editor wrote the shared item; load errors are echoed and 0 is returned so
    // the event never fails.
    CErrorCodeInfo::echoAndRelease(loadSharedBanks());
    return 0;
}

// --- Dialogs -----------------------------------------------------------------------

unsigned long CPresetManager::openFileDialog(const char* replyEvent, int mode, const CString& suggestedName,
                                             const char* extension, const char* fileType) {
    // The dialog starts in "." and filters by the given extension and file type; its reply event
    // carries "path" and "filename".
    if (unsigned long error =
            CFileDialog::createDialog(getBaseWindow(), this, CString(replyEvent), mode, CString("."),
                                      suggestedName, CString(extension), CString(fileType)))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CPresetManager::onPresetLoad() {
    return openFileDialog("on-preset-load", CFileDialog::kModeOpen, CString(), "cpf",
                          "Compressed preset files");
}

unsigned long CPresetManager::onBankLoad() {
    return openFileDialog("on-bank-load", CFileDialog::kModeOpen, CString(), "cbf", "Compressed bank files");
}

unsigned long CPresetManager::onPresetSave() {
    // With no preset selected the suggested name is the prefix alone.
    return openFileDialog("on-preset-save", CFileDialog::kModeSave,
                          suggestedFileName(fileNamePrefix, selectedRowText(presetList)), "cpf",
                          "Compressed preset files");
}

unsigned long CPresetManager::onBankSave() {
    return openFileDialog("on-bank-save", CFileDialog::kModeSave,
                          suggestedFileName(fileNamePrefix, selectedRowText(bankList)), "cbf",
                          "Compressed bank files");
}

// --- After the dialogs ---------------------------------------------------------------

unsigned long CPresetManager::onPerformPresetSave(CMap<CString, CAttribute>& args) {
    const CString fullName = chosenFile(args);
    if (fullName.empty() || presetList == nullptr || presetList->textEditor == nullptr)
        return 0;
    // A negative selected paragraph means no preset is picked, so nothing is saved.
    const int p = presetList->textEditor->selectedParagraph;
    if (p < 0)
        return 0;
    CAction action;
    action.isSavePreset = 1;
    action.fileName = fullName;
    actOnSelection(action, p);
    return 0;
}

unsigned long CPresetManager::onPerformBankSave(CMap<CString, CAttribute>& args) {
    const CString fullName = chosenFile(args);
    if (fullName.empty())
        return 0;
    CAction action;
    action.isSaveBank = 1;
    action.fileName = fullName;
    // Preset -1 makes actOnSelection save the whole bank of the selected bank row.
    actOnSelection(action, -1);
    return 0;
}

unsigned long CPresetManager::onPerformPresetLoad(CMap<CString, CAttribute>& args) {
    const CString fullName = chosenFile(args);
    if (fullName.empty())
        return 0;
    CAudioPreset loaded;
    if (unsigned long error = loaded.load(fullName)) {
        CErrorCodeInfo::release(error);
        return runErrorCommand("error-preset-load");
    }
    // A preset whose id part differs from this registry's id is refused with the same command as
    // an unreadable file.
    if (!(idPart(loaded.name) == registryId))
        return runErrorCommand("error-preset-load");

    int selected = -1;
    // selected stays -1 when the list is empty or shows no items; -1 makes the insert land at row
    // 0.
    if (presetList != nullptr && presetList->textEditor != nullptr && !presetList->isNoItemsShown &&
        presetList->textEditor->getParagraphCount() > 0 && presetList->textEditor->selectedParagraph >= -1)
        selected = presetList->textEditor->selectedParagraph;
    const int row = selectedBankRow();
    // Row 0 (Session Bank) or no selected row sends the preset to the engine as its current state;
    // Factory ROM (row 1) falls through and shownUserBank gives -1, so nothing is loaded.
    if (bankList != nullptr && row <= 0) {
        if (listenerId == -1)
            return 0;
        if (!interfaceClient->activatePreset(listenerId, loaded, -1))
            return runErrorCommand("error-preset-type");
        return 0;
    }
    const int bank = shownUserBank();
    // The preset goes after the selected row, e.g. with 3 presets and row 2 selected it is
    // appended at 3; a selection past the end loads nothing.
    if (bank < 0 || bank >= sharedBanks.banks.getCount() || selected >= sharedBanks.banks[bank].getCount())
        return 0;
    if (!checkSharedBanksWritable())
        return 0;
    const int at = selected + 1;
    sharedBanks.banks[bank].presets.insertAt(at).copy(loaded);
    storeAndLog();
    selectAndScroll(presetList, at);
    return 0;
}

unsigned long CPresetManager::onPerformBankLoad(CMap<CString, CAttribute>& args) {
    const int count = sharedBanks.banks.getCount();
    int after = 0;
    if (bankList != nullptr) {
        // The insert point follows the selected bank row, clamped to -1 … count-1: rows 0, 1 or
        // none give -1 (new bank first); row 4 with 3 banks gives 2 (appended last).
        after = selectedBankRow() - 2;
        if (after < -1)
            after = -1;
        if (after > count - 1)
            after = count - 1;
    }
    const CString fullName = chosenFile(args);
    if (fullName.empty())
        return 0;
    CAudioPresetBank loaded;
    if (unsigned long error = loaded.load(fullName)) {
        CErrorCodeInfo::release(error);
        return runErrorCommand("error-bank-load");
    }
    // A single preset of another registry rejects the whole bank before anything is inserted.
    for (int i = 0; i < loaded.getCount(); ++i)
        if (!(idPart(loaded.getPreset(i).name) == registryId))
            return runErrorCommand("error-bank-load");
    if (!checkSharedBanksWritable())
        return 0;
    // Without a bank list after is 0, so the bank goes at 1, or at 0 when there are no user banks
    // yet.
    int position = after + 1;
    if (position > count)
        position = count;
    sharedBanks.banks.insertAt(position).copy(loaded);
    storeAndLog();
    if (bankList != nullptr)
        selectAndScroll(bankList, position + 2);
    return 0;
}

} // namespace kor
