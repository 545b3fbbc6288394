// The text view as a field: the key focus (the cursor blink, the text at the
// focus, the virtual keyboard), the keys it keeps (Enter, Tab), tab groups, the
// edit box of read-only views, the virtual keyboard's keys, copy and paste.
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/EventArgs.h"
#include "UI/Window/CWindow.h"
#include "UI/Window/KeyCodes.h"

// The same error source name as the drawing file, so both files report errors under one name.
KOR_ERROR_SOURCE("Sources/UI/CTextView")

namespace kor {

// --- Focus ---

unsigned long CTextView::onFocus(CMap<CString, CAttribute>& args) {
    // hasFocus is recorded even when there is no editor.
    hasFocus = 1;
    if (textEditor == nullptr)
        return 0;
    // The text at focus time is kept so that a cancelled edit can restore it as the title on blur.
    focusText = textEditor->getParagraph(0)->text;
    if (viewRoot != nullptr) {
        // The root may name a cursor timer; its ticks go to the "cursor-timer" handler only while
        // focused, and onBlur stops listening.
        const CString timer = viewRoot->getStringAttribute("cursor-timer", CString::EmptyString);
        if (!timer.empty() && findObjectInternal(timer) != nullptr)
            listenObject(findObjectInternal(timer)->getFullName(), CString("tick"), CString("cursor-timer"));
    }
    if (viewArea != nullptr) {
        if (unsigned long error = viewArea->updateDelayedOperations())
            return thisSource.at(m_fullName).passOn(error);
    }
    // All text is selected on focus when configured, or when focus arrived by Tab (changeFocus
    // sets "is-tab").
    const bool selectNow = isSelectAllOnFocus || argInt(args, "is-tab") != 0;
    textEditor->handleFocus(selectNow, isSelectAllOnFocus != 0);
    // The keyboard popup is not opened here: the flag and the update list defer it to
    // handleViewAreaUpdate.
    if (isVirtualKeyboardAllowed && globalSettings != nullptr && globalSettings->m_showVirtualKeyboard) {
        isVirtualKeyboardPending = 1;
        if (auto* window = dynamic_cast<CWindow*>(getViewWindowObject()))
            window->focusHoldTime = Time + 0.2;
        if (viewArea != nullptr)
            viewArea->addToUpdateList();
    }
    if (unsigned long error = runCommand(CString("focus"), nullptr))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::onBlur() {
    // Blur sends the same popup-toggle event, with no arguments, whenever the virtual keyboard
    // setting is on.
    if (isVirtualKeyboardAllowed && globalSettings != nullptr && globalSettings->m_showVirtualKeyboard) {
        CMap<CString, CAttribute> none;
        if (unsigned long error = runEvent(CString("popup-toggle"), none))
            return thisSource.at(m_fullName).passOn(error);
    }
    hasFocus = 0;
    if (textEditor == nullptr)
        return 0;
    textEditor->handleBlur();
    if (viewRoot != nullptr) {
        const CString timer = viewRoot->getStringAttribute("cursor-timer", CString::EmptyString);
        if (CObject* object = timer.empty() ? nullptr : findObjectInternal(timer))
            unlistenObject(object->getFullName(), CString("tick"));
    }
    // The cancel state is read before the blur command runs, and that value decides both the
    // branch and the "is-cancelled" report.
    const bool cancelled = textEditor->isCancelled != 0;
    if (unsigned long error = runCommand(CString("blur"), nullptr))
        return thisSource.at(m_fullName).passOn(error);
    // Accepted text raises text-changed; cancelled text puts the text from focus time back into
    // the title.
    if (!cancelled) {
        if (unsigned long error = handleTextChange())
            return thisSource.at(m_fullName).passOn(error);
    } else {
        if (unsigned long error = setAttribute(CString("title"), focusText, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    CMap<CString, CAttribute> report;
    report.insertNode("text")->value.setString(textEditor->getParagraph(0)->text);
    report.insertNode("is-cancelled")->value.setInt(cancelled ? 1 : 0);
    if (unsigned long error = sendEvent(CString("editbox-text-changed"), report, false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Keys ---

unsigned long CTextView::onKeyPress(CMap<CString, CAttribute>& args) {
    if (textEditor == nullptr)
        return 0;
    const int code = argInt(args, "keycode");
    const bool ctrl = argBool(args, "is-ctrl");
    const bool shift = argBool(args, "is-shift");
    // With isAcceptEnter, Enter never reaches the editor; it asks the window to move key focus to
    // an empty view path.
    if (isAcceptEnter && code == kKeyEnter) {
        if (unsigned long error = changeFocus(CString::EmptyString, false))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    // Plain Tab walks the tab group; Ctrl+Tab falls through to the editor.
    if (code == kKeyTab && !ctrl) {
        if (unsigned long error = processTabKey(shift))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    bool done = false;
    // Every other key goes to the editor and then refreshes the compact size; when the editor
    // reports done, the window's focus hold time is cleared and focus is reset.
    textEditor->handleKeyPress(code, ctrl, shift, done);
    if (unsigned long error = updateCompactSize())
        return thisSource.at(m_fullName).passOn(error);
    if (done) {
        if (auto* window = dynamic_cast<CWindow*>(getViewWindowObject()))
            window->focusHoldTime = 0.0;
        if (unsigned long error = resetFocus())
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CTextView::changeFocus(const CString& viewPath, bool isTab) {
    CObject* window = getViewWindowObject();
    // Without a window, a focus change does nothing.
    if (window == nullptr)
        return 0;
    CMap<CString, CAttribute> args;
    args.insertNode("key-focus-view")->value.setString(viewPath);
    args.insertNode("is-tab")->value.setInt(isTab ? 1 : 0);
    if (unsigned long error = window->runEvent(CString("change-key-focus"), args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Tab groups ---

unsigned long CTextView::processTabKey(bool backwards) {
    // An edit box created by doShowEditBox carries "temp-editbox-owner", so Tab inside it walks
    // the owner's tab group from the owner's place.
    CTextView* owner = this;
    const CString ownerPath = getStringAttribute("temp-editbox-owner", CString::EmptyString);
    if (!ownerPath.empty()) {
        if (auto* found = dynamic_cast<CTextView*>(findObjectInternal(ownerPath)))
            owner = found;
    }
    CValueList* list = findTabGroupList(owner);
    if (list == nullptr)
        return 0;
    const int count = list->values.getCount();
    // A group of fewer than two members has nowhere to go, and an owner missing from its list
    // moves nowhere.
    if (count <= 1)
        return 0;
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (list->values[i] == owner->getFullName())
            index = i;
    if (index < 0)
        return 0;
    CTextView* candidate = nullptr;
    // The index wraps in both directions: with count 4, forward from 3 gives 0 and backward from 0
    // gives 3. Entries that are not text views, are hidden or are disabled are skipped. The walk
    // takes at most count steps, so the last step lands back on the owner itself.
    for (int step = 0; step < count && candidate == nullptr; ++step) {
        index = backwards ? (index == 0 ? count - 1 : index - 1) : (index + 1 == count ? 0 : index + 1);
        auto* view = dynamic_cast<CTextView*>(findObjectInternal(list->values[index]));
        if (view != nullptr && view->viewArea != nullptr && view->viewArea->cumulativelyVisible &&
            !view->getIsDisabled())
            candidate = view;
    }
    if (candidate == nullptr)
        return 0;
    // A candidate that edits through an edit box opens one on paragraph 0 without asking; any
    // other candidate gets key focus as if by Tab.
    if (candidate->isEditBoxOnDblClick || candidate->isEditBoxOnSingleClick) {
        if (unsigned long error = candidate->showEditBox(0, true))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    if (unsigned long error = changeFocus(candidate->getFullName(), true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- The edit box ---

unsigned long CTextView::showEditBox(int paragraph, bool ask) {
    // When asking and a can-rename event is set, that event goes to the target instead and no box
    // is opened here, also when the target cannot be found.
    if (ask) {
        const CString event = getStringAttribute("editbox-can-rename-event", CString::EmptyString);
        if (!event.empty()) {
            const CString targetPath = getStringAttribute("editbox-can-rename-target", CString::EmptyString);
            if (CObject* target = targetPath.empty() ? nullptr : findObjectInternal(targetPath)) {
                if (unsigned long error = target->runEvent(event))
                    return thisSource.at(m_fullName).passOn(error);
            }
            return 0;
        }
    }
    // Opening is deferred: the request is stored and doShowEditBox runs at the next
    // handleViewAreaUpdate.
    editBoxRequestParagraph = paragraph;
    isEditBoxPending = 1;
    if (viewArea != nullptr)
        viewArea->addToUpdateList();
    return 0;
}

unsigned long CTextView::doShowEditBox() {
    // Any open box is closed first, so at most one box exists per view.
    hideEditBox();
    if (textEditor == nullptr)
        return 0;
    // A negative request, as onEditBoxTimer sends, edits the selected paragraph.
    const int p = editBoxRequestParagraph >= 0 ? editBoxRequestParagraph : textEditor->selectedParagraph;
    editedParagraph = p;
    const CTextWrapper::CParagraph* paragraph = textEditor->getParagraph(p);
    // The opened text lets onEditBoxTextChanged detect that the paragraph changed meanwhile.
    editedParagraphText = paragraph->text;

    CMap<CString, CAttribute> map;
    map.insertNode("accept-chars")->value.setString(getStringAttribute("accept-chars", CString::EmptyString));
    map.insertNode("virtual-keyboard-tag")
        ->value.setString(getStringAttribute("virtual-keyboard-tag", CString::EmptyString));
    map.insertNode("max-paragraph-length")->value.setInt(maxParagraphLength);
    map.insertNode("placement")->value.setString(getStringAttribute("editbox-placement", CString("match")));
    map.insertNode("placement-match")->value.setString(m_fullName);
    map.insertNode("readout-placement")
        ->value.setString(getStringAttribute("editbox-readout-placement", CString("match")));
    map.insertNode("readout-placement-match")->value.setString(m_fullName);
    map.insertNode("text-alignment")->value.setString(getStringAttribute("text-alignment", CString("center")));
    map.insertNode("temp-editbox-owner")->value.setString(m_fullName);
    // An empty paragraph is titled with a single space.
    map.insertNode("title")->value.setString(paragraph->text.empty() ? CString(" ") : paragraph->text);
    map.insertNode("z-index")->value.setInt(zIndex + 10000);
    // A full box fills the view; otherwise it is compact and offset by an outer border built from
    // the left inset and the paragraph's unscaled top, so inset 4 with y 24 at scale 2 gives left
    // 4 and top 12.
    if (getBoolAttribute("is-editbox-full", true)) {
        map.insertNode("width")->value.setString("100%");
        map.insertNode("height")->value.setString("100%");
    } else {
        map.insertNode("width")->value.setString("compact");
        map.insertNode("height")->value.setString("compact");
        const double left = viewArea != nullptr ? viewArea->getValue(CViewArea::VarInnerBorderLeft) : 0.0;
        CString border("L");
        border.append(ftos(left, 4));
        border.append(" T");
        border.append(ftos(paragraph->y / uiScale(), 4));
        map.insertNode("outer-border")->value.setString(border);
        const CString inner = getStringAttribute("editbox-inner-border", CString::EmptyString);
        if (!inner.empty())
            map.insertNode("inner-border")->value.setString(inner);
    }

    CObject* box = nullptr;
    if (unsigned long error = createChild(box, CString("ui:editbox-popup"), CString("temp-editbox"), true, &map,
                                          nullptr))
        return thisSource.at(m_fullName).passOn(error);
    // The box's readout child sits at the box path plus ".readout", and its "editbox-text-changed"
    // event, which onBlur sends, reaches onEditBoxTextChanged.
    editBoxPath = box->getFullName();
    CString readout = editBoxPath;
    readout.append(".readout");
    listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
    // Focus moves to the readout as if by Tab.
    if (unsigned long error = changeFocus(readout, true))
        return thisSource.at(m_fullName).passOn(error);
    // Moving the hover to (-1, -1) clears it, and the redraw hides the edited paragraph behind the
    // box.
    textEditor->handleMouseMove(-1.0, -1.0, false);
    redraw();
    return 0;
}

void CTextView::hideEditBox() {
    if (!editBoxPath.empty()) {
        if (CObject* box = findObjectInternal(editBoxPath)) {
            CString readout = editBoxPath;
            readout.append(".readout");
            unlistenObject(readout, CString("editbox-text-changed"));
            // Listening stops before the box is released; the path and editedParagraph are then
            // reset so the paragraph is drawn again.
            box->releaseBridged();
        }
    }
    editBoxPath = CString();
    editedParagraph = -1;
    redraw();
}

unsigned long CTextView::onEditBoxTimer() {
    // The timer is dropped first; showEditBox then asks about the selected paragraph.
    dropEditBoxTimer();
    if (unsigned long error = showEditBox(-1, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::onEditBoxTextChanged(CMap<CString, CAttribute>& args) {
    skipNextRelease = 1;
    // The paragraph the box was opened for, before hideEditBox forgets it: a list
    // refreshed meanwhile may have moved the selection elsewhere.
    const int index = editedParagraph;
    const CString openedText = editedParagraphText;
    hideEditBox();
    // Cancellation is honoured whether it arrives as a bool or an int.
    if (argBool(args, "is-cancelled") || argInt(args, "is-cancelled") != 0)
        return 0;
    if (textEditor == nullptr || index < 0)
        return 0;
    // Surrounding blanks are trimmed; empty text falls back to the trimmed "editbox-empty-value".
    CString text = argString(args, "text").trim();
    if (text.empty())
        text = getStringAttribute("editbox-empty-value", CString::EmptyString).trim();
    textEditor->update();
    // If the paragraph is gone or its text differs from when the box opened, the new text is
    // dropped and a log line is written.
    if (index >= textEditor->getParagraphCount() || !isSameText(textEditor->getParagraph(index)->text, openedText)) {
        CString line("Edit box text dropped: the paragraph it was opened for has changed // ");
        line.append(m_fullName);
        CConsole::writeToLog(line);
        return 0;
    }
    // Text equal to the paragraph's trimmed text changes nothing and raises no events.
    if (isSameText(text, textEditor->getParagraph(index)->text.trim()))
        return 0;
    // After the change come the size update, text-changed, redraws and finally
    // paragraph-text-changed.
    textEditor->changeParagraph(index, text);
    if (unsigned long error = updateCompactSize())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = handleTextChange())
        return thisSource.at(m_fullName).passOn(error);
    redraw();
    if (unsigned long error = redrawScrollers())
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = sendEvent(CString("paragraph-text-changed"), false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- The virtual keyboard ---

unsigned long CTextView::onVirtualKeyboardPress(CMap<CString, CAttribute>& args) {
    const CString key = argString(args, "key");
    if (key.empty())
        return 0;
    const CString capsPath = argString(args, "caps-button");
    CObject* caps = capsPath.empty() ? nullptr : findObjectInternal(capsPath);
    const bool capsOn = caps != nullptr && caps->getBoolAttribute("is-active", false);
    int code = 0;
    // Named keys map to key codes; any other key types its first character, and A to Z are lowered
    // by 0x20 unless caps is on, so "Q" (0x51) types 'q' (0x71).
    if (key.equalsText("OK")) {
        code = kKeyEnter;
    } else if (key.equalsText("Cancel")) {
        code = kKeyEscape;
    } else if (key.equalsText("Bkspace")) {
        code = kKeyBackspace;
    } else if (key.equalsText("Tab")) {
        code = kKeyTab;
    } else if (key.equalsText("CAPS")) {
        // Without its caps button the key has nothing to toggle and types nothing.
        if (caps != nullptr) {
            // CAPS only flips the caps button's "is-active" flag.
            if (unsigned long error = caps->setAttribute(CString("is-active"), capsOn ? 0 : 1, true))
                return thisSource.at(m_fullName).passOn(error);
        }
        return 0;
    } else {
        code = key.charAt(0);
        if (!capsOn && code >= 'A' && code <= 'Z')
            code += 0x20;
    }
    CMap<CString, CAttribute> press;
    press.insertNode("is-ctrl")->value.setInt(0);
    press.insertNode("is-shift")->value.setInt(0);
    press.insertNode("keycode")->value.setInt(code);
    // The key is sent as a key-press event with Ctrl and Shift off.
    if (unsigned long error = runEvent(CString("key-press"), press))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Copy and paste, text changes ---

unsigned long CTextView::onCopy() {
    if (textEditor == nullptr)
        return 0;
    // Copy always takes the whole text, whatever was selected; the selection is reset afterwards.
    textEditor->selectAll(false);
    textEditor->copyToClipboard();
    textEditor->resetSelection(true);
    return 0;
}

unsigned long CTextView::onPaste() {
    if (textEditor == nullptr)
        return 0;
    // A paragraph is added, then everything is selected and cleared, so the pasted clipboard text
    // replaces the whole text.
    textEditor->addParagraph(CString::EmptyString);
    textEditor->selectAll(false);
    textEditor->clearSelection(true);
    textEditor->pasteFromClipboard();
    if (unsigned long error = handleTextChange())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::handleTextChange() {
    // Only sends "text-changed"; onBlur, onPaste and onEditBoxTextChanged all report through it.
    if (unsigned long error = sendEvent(CString("text-changed"), false))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
