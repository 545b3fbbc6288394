// The text view's mouse side: hover of the view and of its paragraphs, presses,
// releases that select items and deliver results to a list's receiver, sub-lists,
// the edit-box click delay, the wheel, the dwell click, the cursor blink; checking
// the selection after the paragraphs changed and scrolling it into view.
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/CTextView")

namespace kor {

// --- Hover of the view ---

unsigned long CTextView::onMouseEnter() {
    // Hover is set before the mouse-enter command runs, so the command sees the view in its hover
    // state; an error from either step returns at once.
    if (unsigned long error = setState(CString("hover"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = runCommand(CString("mouse-enter"), nullptr))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::onMouseExit() {
    // This mirrors onMouseEnter. Afterwards the editor gets a move to -1,-1, a position outside
    // any text, so no paragraph stays under the pointer.
    if (unsigned long error = unsetState(CString("hover"), false))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = runCommand(CString("mouse-exit"), nullptr))
        return thisSource.at(m_fullName).passOn(error);
    if (textEditor != nullptr)
        textEditor->handleMouseMove(-1.0, -1.0, false);
    return 0;
}

unsigned long CTextView::onMouseTopExit() {
    // Leaving the top area only moves the editor's pointer off the text; the hover state and the
    // mouse-exit command are left to onMouseExit.
    if (textEditor != nullptr)
        textEditor->handleMouseMove(-1.0, -1.0, false);
    return 0;
}

// --- Move, press, release ---

unsigned long CTextView::onMouseMove(CMap<CString, CAttribute>& args) {
    if (textEditor != nullptr) {
        // The hovered paragraph is read before and after the editor handles the move. Only a
        // change of paragraph sends reset-auto-click to the window, so moving within one paragraph
        // does not reset the auto click.
        const int before = validHoveredParagraph();
        textEditor->handleMouseMove(argDouble(args, "x"), argDouble(args, "y"), argBool(args, "is-button-l"));
        const int after = validHoveredParagraph();
        if (after != before) {
            if (CObject* window = getViewWindowObject()) {
                if (unsigned long error = window->runEvent(CString("reset-auto-click")))
                    return thisSource.at(m_fullName).passOn(error);
            }
        }
    }
    // The mouse-move command runs whether or not there is an editor.
    if (unsigned long error = runCommand(CString("mouse-move"), &args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::onMousePress(CMap<CString, CAttribute>& args) {
    const bool dbl = argBool(args, "is-double-click");
    // Edit-box handling on press applies only to a read-only editor.
    if (textEditor != nullptr && textEditor->isReadOnly) {
        if (!dbl) {
            if (isEditBoxOnSingleClick) {
                if (unsigned long error = showEditBox(0, true))
                    return thisSource.at(m_fullName).passOn(error);
            }
        } else if (isEditBoxOnDblClick) {
            if (unsigned long error = showEditBox(0, true))
                return thisSource.at(m_fullName).passOn(error);
        } else {
            // A double click that opens no edit box marks the coming release, so that release
            // starts no edit-box timer, and then sends paragraph-dbl-clicked.
            skipNextRelease = 1;
            if (unsigned long error = sendEvent(CString("paragraph-dbl-clicked"), false))
                return thisSource.at(m_fullName).passOn(error);
        }
    }
    // The press reaches the editor in every case, also after an edit box was shown.
    if (textEditor != nullptr)
        textEditor->handleMousePress(argDouble(args, "x"), argDouble(args, "y"), dbl);
    if (unsigned long error = runCommand(CString("mouse-press"), &args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CTextView::dropEditBoxTimer() {
    // Without a timer nothing happens, so this can be called on every release.
    if (editBoxTimer == nullptr)
        return;
    // The listener is removed while the timer's full name can still be read, and only then is the
    // timer released and the pointer cleared.
    unlistenObject(editBoxTimer->getFullName(), CString("tick"));
    editBoxTimer->releaseBridged();
    editBoxTimer = nullptr;
}

unsigned long CTextView::onMouseRelease(CMap<CString, CAttribute>& args) {
    if (textEditor == nullptr)
        return 0;
    const double x = argDouble(args, "x");
    const double y = argDouble(args, "y");
    // A release on a disabled position does nothing: no selection, no timer and no mouse-release
    // command.
    if (textEditor->isPositionDisabled(x, y))
        return 0;
    // Comparing the selection across handleMouseRelease tells a new selection apart from a click
    // on the paragraph already selected.
    const int before = textEditor->selectedParagraph;
    textEditor->handleMouseRelease(x, y);
    const int after = textEditor->selectedParagraph;
    bool onItem = false;
    if (after != before) {
        if (unsigned long error = sendEvent(CString("selected-paragraph-changed"), false))
            return thisSource.at(m_fullName).passOn(error);
        const CString targetPath = getStringAttribute("result-target", CString::EmptyString);
        // An empty result-target gives no target, but the sub-list is still tried.
        CObject* target = targetPath.empty() ? nullptr : findObjectInternal(targetPath);
        bool opened = false;
        if (unsigned long error = openDynamicSubList(after, opened))
            return thisSource.at(m_fullName).passOn(error);
        // A selection that opened a sub-list delivers no result to the target.
        if (!opened && target != nullptr) {
            const CString indexAttr = getStringAttribute("result-target-index-attr", CString::EmptyString);
            if (!indexAttr.empty()) {
                if (unsigned long error = target->setAttribute(indexAttr, after, true))
                    return thisSource.at(m_fullName).passOn(error);
            }
            const CString redirectAttr = getStringAttribute("result-target-redirect-attr", CString::EmptyString);
            if (!redirectAttr.empty()) {
                // The receiver is found in two steps: redirectAttr names an attribute of the
                // target, and that attribute's value is the receiver's path.
                const CString receiverPath = target->getStringAttribute(redirectAttr, CString::EmptyString);
                CObject* receiver = receiverPath.empty() ? nullptr : findObjectInternal(receiverPath);
                if (receiver != nullptr) {
                    CMap<CString, CAttribute> result;
                    // The result carries the dynamic list item's own attributes, then list-id (-1
                    // without a dynamic list), index and text.
                    if (dynList != nullptr) {
                        CMap<CString, CString> attrs;
                        if (unsigned long error = dynList->getListItemAttrs(dynListId, after, attrs))
                            return thisSource.at(m_fullName).passOn(error);
                        for (const auto* node = attrs.getFirstNode(); node != nullptr && node != attrs.getEnd();
                             node = attrs.getNextNode(node))
                            result.insertNode(node->key)->value.setString(node->value);
                    }
                    result.insertNode("list-id")->value.setInt(dynList != nullptr ? dynListId : -1);
                    result.insertNode("index")->value.setInt(after);
                    // text is the whole source entry, separator part included, when the index lies
                    // within itemTexts. Otherwise it is the paragraph's stored text; an index of
                    // -1 gives the empty paragraph's text.
                    result.insertNode("text")->value.setString(after >= 0 && after < itemTexts.getCount()
                                                                   ? itemTexts[after]
                                                                   : textEditor->getParagraph(after)->text);
                    if (unsigned long error = receiver->runEvent(CString("popup-result"), result))
                        return thisSource.at(m_fullName).passOn(error);
                }
            }
        }
    } else {
        // Releasing on the paragraph already selected counts as a click on an item only if
        // something is selected and the pointer is over an enabled paragraph.
        const int hovered = validHoveredParagraph();
        if (before >= 0 && hovered >= 0 && !textEditor->getParagraph(hovered)->isDisabled) {
            onItem = true;
            // With is-selected-paragraph-click-cancels set, that click closes the window, except
            // when the selected item has a sub-list.
            if (getBoolAttribute("is-selected-paragraph-click-cancels", false) &&
                (dynList == nullptr || dynList->getSubListId(dynListId, before) == -1)) {
                if (unsigned long error = runEvent(CString("close-window")))
                    return thisSource.at(m_fullName).passOn(error);
            }
        }
    }
    // Every accepted release drops a pending edit-box timer, and a new one starts only for a click
    // on the selected item. The edit box therefore waits kEditBoxDelay with no further release,
    // and a release that follows a double click starts no timer.
    dropEditBoxTimer();
    if (skipNextRelease) {
        skipNextRelease = 0;
    } else if (onItem && isEditBoxOnClick) {
        CMap<CString, CAttribute> timerArgs;
        timerArgs.insertNode("interval")->value.setDouble(kEditBoxDelay);
        CObject* timer = nullptr;
        if (unsigned long error =
                createChild(timer, CString("core:timer"), CString("editbox-timer"), false, &timerArgs, nullptr))
            return thisSource.at(m_fullName).passOn(error);
        // The timer's ticks arrive under the name editbox-timer.
        editBoxTimer = timer;
        if (timer != nullptr)
            listenObject(timer->getFullName(), CString("tick"), CString("editbox-timer"));
    }
    if (unsigned long error = runCommand(CString("mouse-release"), &args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::onMouseReleaseR(CMap<CString, CAttribute>& args) {
    // A right release acts as a left release only when is-right-click-selects is set.
    // mouse-release-r runs in both cases, unless that left release returned an error.
    if (getBoolAttribute("is-right-click-selects", false)) {
        if (unsigned long error = onMouseRelease(args))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (unsigned long error = runCommand(CString("mouse-release-r"), &args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::onMouseWheel(CMap<CString, CAttribute>& args) {
    // The wheel is ignored until the children are built, and for a view that is not scrollable or
    // has no view area.
    if (!isScrollable || getState() < StateChildsDone || viewArea == nullptr)
        return 0;
    if (unsigned long error = resendWheelEventToScroller(args))
        return thisSource.at(m_fullName).passOn(error);
    // Delayed operations run first so the view area reflects the scroll. The editor then gets the
    // pointer position again, because the text moved under a still pointer and another paragraph
    // may now be hovered.
    if (unsigned long error = viewArea->updateDelayedOperations())
        return thisSource.at(m_fullName).passOn(error);
    // p starts at -1,-1, outside the range checked below, so the editor is not moved unless the
    // pointer lies inside the total rectangle.
    CPoint p{-1.0, -1.0};
    getCursorCoords(p, false);
    if (p.x >= 0.0 && p.x < viewArea->totalRect.width && p.y >= 0.0 && p.y < viewArea->totalRect.height &&
        textEditor != nullptr)
        textEditor->handleMouseMove(p.x, p.y, false);
    return 0;
}

unsigned long CTextView::onAutoClick(CMap<CString, CAttribute>& args) {
    // A dwell click selects like a release at the given point but only opens a sub-list. It sends
    // no selection event, delivers no result and starts no edit-box timer.
    if (textEditor == nullptr)
        return 0;
    const int before = textEditor->selectedParagraph;
    textEditor->handleMouseRelease(argDouble(args, "x"), argDouble(args, "y"));
    if (textEditor->selectedParagraph != before) {
        bool opened = false;
        if (unsigned long error = openDynamicSubList(textEditor->selectedParagraph, opened))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CTextView::onCursorTimer() {
    if (textEditor != nullptr)
        textEditor->handleCursorTimer();
    return 0;
}

// --- The selection ---

unsigned long CTextView::updateSelectedParagraph(bool notify) {
    if (textEditor == nullptr)
        return 0;
    // The selection is read before update(), so it is checked as it was chosen against the old
    // paragraphs.
    const int selected = textEditor->selectedParagraph;
    textEditor->update();
    const int count = textEditor->getParagraphCount();
    // A selected enabled paragraph, or no paragraphs and no selection, changes nothing. No
    // paragraphs clears the selection, no selection picks 0, a disabled paragraph is selected
    // again, and an index past the end picks the last one: selected 7 with 5 paragraphs gives 4.
    int target = -1;
    if (count == 0) {
        if (selected == -1)
            return 0;
        target = -1;
    } else if (selected < 0) {
        target = 0;
    } else if (selected < count) {
        if (!textEditor->getParagraph(selected)->isDisabled)
            return 0;
        target = selected;
    } else {
        target = count - 1;
    }
    // When requested, the event goes out before selectParagraph applies the target.
    if (notify) {
        if (unsigned long error = sendEvent(CString("selected-paragraph-changed"), false))
            return thisSource.at(m_fullName).passOn(error);
    }
    textEditor->selectParagraph(target);
    return 0;
}

unsigned long CTextView::doScrollToSelectedParagraph() {
    if (textEditor == nullptr || viewArea == nullptr)
        return 0;
    const int selected = textEditor->selectedParagraph;
    // Nothing happens without a selection or while the area is under one pixel high.
    if (selected < 0 || viewArea->totalRect.height < 1.0)
        return 0;
    textEditor->update();
    const int count = textEditor->getParagraphCount();
    // largest is the greatest offset-y as a fraction of the text height: 1 minus ratio-y, or 0
    // when the area does not scroll. A selection past the last paragraph scrolls to that end.
    const double largest = viewArea->scrollable ? 1.0 - getDoubleAttribute("ratio-y", 1.0) : 0.0;
    if (selected >= count) {
        if (unsigned long error = setAttribute(CString("offset-y"), largest, true))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = redrawScrollers())
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    const double top = textEditor->getParagraph(selected)->y;
    double next = textEditor->getParagraph(selected + 1)->y;
    // A paragraph within the first pixel is already at the top. When the next paragraph's top is
    // below 1, the paragraph's own top is used in its place.
    if (top <= 1.0)
        return 0;
    if (next < 1.0)
        next = top;
    double width = 0.0, height = 0.0;
    textEditor->getTextSize(width, height);
    // The offset puts the paragraph's middle at the middle of the clip area. With top 200, next
    // 240, clip height 100 and text height 1000, it gives (220 - 50) / 1000 = 0.17, which is then
    // clamped to 0..largest.
    double offset = height > 0.0 ? ((top + next) * 0.5 - viewArea->clipRect.height * 0.5) / height : 0.0;
    if (offset < 0.0)
        offset = 0.0;
    if (offset >= largest)
        offset = largest;
    if (unsigned long error = setAttribute(CString("offset-y"), offset, true))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = redrawScrollers())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
