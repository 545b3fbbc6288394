// The text view's text sources: the paragraphs rebuilt from a dynamic list or a
// value list (the separator cut, the single value, disabled items, the
// placeholder of an empty list) and the popup list of a dynamic list's sub-list.
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CTextView.h"

KOR_ERROR_SOURCE("Sources/UI/CTextView")

namespace kor {

CString CTextView::cutItemText(const CString& text) const {
    // The result is the text before the position findSeparator returns; a negative position keeps
    // the whole text.
    const int at = CValueList::findSeparator(text, separatorChar);
    return at >= 0 ? text.substr(0, at) : text;
}

unsigned long CTextView::onTextSourceUpdate() {
    if (unsigned long error = updateFromTextSource())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::updateFromTextSource() {
    if (textEditor == nullptr)
        return 0;
    // The placeholder flag and every paragraph are reset before the rebuild. Without a dynamic or
    // value list, the view ends up showing only the placeholder.
    isNoItemsShown = 0;
    textEditor->clearParagraphs();
    if (dynList != nullptr) {
        // The list id is looked up from the parent id and item. This list's item records are
        // emptied before generateList fills itemTexts.
        dynListId = dynList->getSubListId(dynListParentId, dynListParentItem);
        itemTexts.setItemCount(0);
        dynList->itemRecords.insertNode(dynListId)->value.clear();
        dynList->generateList(dynListId, itemTexts);
        for (int i = 0; i < itemTexts.getCount(); ++i) {
            CString text = cutItemText(itemTexts[i]);
            // Missing records are rebuilt once with updateListValues; if they are still missing,
            // the item is added without the disabled check.
            auto* list = dynList->itemRecords.findNode(dynListId);
            if (list == nullptr) {
                dynList->updateListValues(dynListId);
                list = dynList->itemRecords.findNode(dynListId);
            }
            if (list != nullptr) {
                const auto* item = list->value.findNode(i);
                // A disabled item gets the disabled prefix unless its text already starts with it,
                // so assignParagraphText strips the prefix again and sets isDisabled. With an
                // empty prefix no item is marked.
                const CString& prefix = CTextWrapper::DisabledPrefix;
                const bool prefixed =
                    !prefix.empty() && text.length() >= prefix.length() && text.substr(0, prefix.length()) == prefix;
                if (item != nullptr && item->value.disabled && !prefixed) {
                    CString marked = prefix;
                    marked.append(text);
                    text = marked;
                }
            }
            textEditor->addParagraph(text);
        }
        textEditor->setActiveParagraph(dynList->getActiveItem(dynListId));
    } else if (valueList != nullptr) {
        itemTexts.setItemCount(0);
        for (int i = 0; i < valueList->values.getCount(); ++i)
            itemTexts.add(valueList->values[i]);
        // text-source-single-value shows only that entry, and an index past the end shows one
        // empty paragraph. The default of -1 shows every entry.
        const int single = getIntAttribute("text-source-single-value", -1);
        if (single >= 0) {
            textEditor->addParagraph(single < itemTexts.getCount() ? cutItemText(itemTexts[single])
                                                                  : CString::EmptyString);
        } else {
            for (int i = 0; i < itemTexts.getCount(); ++i)
                textEditor->addParagraph(cutItemText(itemTexts[i]));
        }
    }
    textEditor->update();
    // Zero paragraphs disable the view and show no-items-title (default "<no items>") as its
    // single paragraph. isNoItemsShown tells that paragraph apart from a real item.
    if (textEditor->getParagraphCount() == 0) {
        if (unsigned long error = setAttribute(CString("is-disabled"), 1, true))
            return thisSource.at(m_fullName).passOn(error);
        textEditor->addParagraph(getStringAttribute("no-items-title", CString("<no items>")));
        isNoItemsShown = 1;
    } else {
        if (unsigned long error = setAttribute(CString("is-disabled"), 0, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    // The compact size, clip regions and drawing are refreshed after every rebuild.
    if (unsigned long error = updateCompactSize())
        return thisSource.at(m_fullName).passOn(error);
    updateClipRegions();
    redraw();
    return 0;
}

unsigned long CTextView::openDynamicSubList(int item, bool& opened) {
    // opened stays false on every path except the one that starts the sub-list popup.
    opened = false;
    if (dynList == nullptr || textEditor == nullptr)
        return 0;
    {
        // popup-toggle runs first with no arguments whenever there is a list and an editor, also
        // when no sub-list follows.
        CMap<CString, CAttribute> none;
        if (unsigned long error = runEvent(CString("popup-toggle"), none))
            return thisSource.at(m_fullName).passOn(error);
    }
    // The sub-list is looked up from the current selection. item only places the popup and is
    // passed as its parent item; -1 means there is no sub-list.
    const int subList = dynList->getSubListId(dynListId, textEditor->selectedParagraph);
    if (subList == -1)
        return 0;
    opened = true;
    CMap<CString, CAttribute> args;
    args.insertNode("popup-tag")->value.setString("ui:window-app-popup-list");
    args.insertNode("is-popup-window")->value.setInt(0);
    args.insertNode("is-same-width")->value.setInt(0);
    args.insertNode("original-opener")->value.setString("{original-opener}");
    args.insertNode("popup-dynamic-list-parent-id")->value.setInt(dynListId);
    args.insertNode("popup-dynamic-list-parent-item")->value.setInt(item);
    args.insertNode("popup-inner-border")->value.setString("LR6");
    args.insertNode("popup-result-target-redirect-attr")->value.setString("original-opener");
    args.insertNode("popup-text-alignment")->value.setString("left");
    args.insertNode("shift-x")->value.setInt(-5);
    // shift-y turns the paragraph's pixel top back into unscaled units: y 60 at scale 1.5 gives
    // 40.
    args.insertNode("shift-y")->value.setDouble(textEditor->getParagraph(item)->y / uiScale());
    args.insertNode("window-alignment")->value.setString("right");
    if (unsigned long error = runEvent(CString("popup-toggle"), args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
