/*
 * Sets up the text view and serves its attribute and event handlers. registerHandlers maps each
 * name to a static trampoline, which casts the object, calls the member handler and passes any
 * error on under the view's name. init reads the view's flags, joins a tab group, adds six clip
 * regions and builds the text editor with this view as its owner. initChilds then fills the editor
 * from the title, a dynamic list, a value list or the view's own children. Attribute handlers push
 * their values into the editor and redraw or resize, and performRelease takes the view out of its
 * tab group again.
 */
#include "UI/Text/CTextView.h"

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/CFontObject.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Views/CViewArea.h"

KOR_ERROR_SOURCE("Sources/UI/CTextView")

namespace kor {

CObject* CTextView::create(const CObjectHandlers* handlers) {
    auto* view = new CTextView;
    view->setHandlers(handlers);
    return view;
}

// The base registration runs first. Each event name here is also what listenObject calls reroute
// to, e.g. a value list's "values-changed" arrives as "text-source-update".
void CTextView::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regAttr("font-name", &_attrFontName);
    table.regAttr("is-paragraph-hoverable", &_attrIsParagraphHoverable);
    table.regAttr("is-paragraph-selectable", &_attrIsParagraphSelectable);
    table.regAttr("is-text-fitted", &_attrIsTextFitted);
    table.regAttr("is-text-wrapped", &_attrIsTextWrapped);
    table.regAttr("max-text-height", &_attrMaxTextHeight);
    table.regAttr("paragraph-hover-color", &_attrParagraphHoverColor);
    table.regAttr("paragraph-select-color", &_attrParagraphSelectColor);
    table.regAttr("paragraph-select-text-color", &_attrParagraphSelectTextColor);
    table.regAttr("paragraph-spacing", &_attrParagraphSpacing);
    table.regAttr("text-alignment", &_attrTextAlignment);
    table.regAttr("text-alignment-v", &_attrTextAlignmentV);
    table.regAttr("text-color", &_attrTextColor);
    table.regAttr("text-color1", &_attrTextColor1);
    table.regAttr("text-color2", &_attrTextColor2);
    table.regAttr("title", &_attrTitle);
    table.regEvent("auto-click", &_onAutoClick);
    table.regEvent("copy", &_onCopy);
    table.regEvent("cursor-timer", &_onCursorTimer);
    table.regEvent("editbox-text-changed", &_onEditBoxTextChanged);
    table.regEvent("editbox-timer", &_onEditBoxTimer);
    table.regEvent("paste", &_onPaste);
    table.regEvent("text-source-update", &_onTextSourceUpdate);
    table.regEvent("virtual-keyboard-press", &_onVirtualKeyboardPress);
}

// Each trampoline copies the view's full name before calling the handler and builds the error
// report from that copy, so the report does not read the view after the handler has run; a zero
// result passes through as 0.
#define KOR_TEXT_VIEW_TRAMPOLINE(Name)                                                                       \
    unsigned long CTextView::_##Name(CObject* object) {                                                      \
        auto* view = static_cast<CTextView*>(object);                                                        \
        const CString path = view->m_fullName;                                                               \
        if (unsigned long error = view->Name())                                                              \
            return thisSource.at(path).passOn(error);                                                        \
        return 0;                                                                                            \
    }
// Same as above, for handlers that take the event's argument map, which is passed on by reference.
#define KOR_TEXT_VIEW_TRAMPOLINE_ARGS(Name)                                                                  \
    unsigned long CTextView::_##Name(CObject* object, CMap<CString, CAttribute>& args) {                     \
        auto* view = static_cast<CTextView*>(object);                                                        \
        const CString path = view->m_fullName;                                                               \
        if (unsigned long error = view->Name(args))                                                          \
            return thisSource.at(path).passOn(error);                                                        \
        return 0;                                                                                            \
    }

KOR_TEXT_VIEW_TRAMPOLINE(attrFontName)
KOR_TEXT_VIEW_TRAMPOLINE(attrIsParagraphHoverable)
KOR_TEXT_VIEW_TRAMPOLINE(attrIsParagraphSelectable)
KOR_TEXT_VIEW_TRAMPOLINE(attrIsTextFitted)
KOR_TEXT_VIEW_TRAMPOLINE(attrIsTextWrapped)
KOR_TEXT_VIEW_TRAMPOLINE(attrMaxTextHeight)
KOR_TEXT_VIEW_TRAMPOLINE(attrParagraphHoverColor)
KOR_TEXT_VIEW_TRAMPOLINE(attrParagraphSelectColor)
KOR_TEXT_VIEW_TRAMPOLINE(attrParagraphSelectTextColor)
KOR_TEXT_VIEW_TRAMPOLINE(attrParagraphSpacing)
KOR_TEXT_VIEW_TRAMPOLINE(attrTextAlignment)
KOR_TEXT_VIEW_TRAMPOLINE(attrTextAlignmentV)
KOR_TEXT_VIEW_TRAMPOLINE(attrTextColor)
KOR_TEXT_VIEW_TRAMPOLINE(attrTextColor1)
KOR_TEXT_VIEW_TRAMPOLINE(attrTextColor2)
KOR_TEXT_VIEW_TRAMPOLINE(attrTitle)
KOR_TEXT_VIEW_TRAMPOLINE_ARGS(onAutoClick)
KOR_TEXT_VIEW_TRAMPOLINE(onCopy)
KOR_TEXT_VIEW_TRAMPOLINE(onCursorTimer)
KOR_TEXT_VIEW_TRAMPOLINE_ARGS(onEditBoxTextChanged)
KOR_TEXT_VIEW_TRAMPOLINE(onEditBoxTimer)
KOR_TEXT_VIEW_TRAMPOLINE(onPaste)
KOR_TEXT_VIEW_TRAMPOLINE(onTextSourceUpdate)
KOR_TEXT_VIEW_TRAMPOLINE_ARGS(onVirtualKeyboardPress)

#undef KOR_TEXT_VIEW_TRAMPOLINE
#undef KOR_TEXT_VIEW_TRAMPOLINE_ARGS

CTextView::~CTextView() {
    // The editor is owned here; selectionRects pointed into its selectedArea, so it is cleared
    // together with it.
    delete textEditor;
    textEditor = nullptr;
    selectionRects = nullptr;
}

double CTextView::uiScale() {
    const double scale = LocalSettings.getScale();
    // A non-positive scale, e.g. 0 or -1, gives 1.0, so sizes scaled by it never collapse to zero
    // or flip sign.
    return scale > 0.0 ? scale : 1.0;
}

CObject* CTextView::getViewWindowObject() const {
    if (viewRoot == nullptr)
        return nullptr;
    // An empty "window" attribute gives null without any lookup.
    const CString path = viewRoot->getStringAttribute("window", CString::EmptyString);
    return path.empty() ? nullptr : findObjectInternal(path);
}

// --- The view's life ---

unsigned long CTextView::init() {
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    separatorChar = getStringAttribute("separator-char", CString::EmptyString);
    // The text starts in the whole-view region; CTextViewAutoScroll swaps in a region of its own
    // when it first places one.
    textClipRegion = totalClipRegionIndex;

    isAcceptEnter = getBoolAttribute("is-accept-enter", false) ? 1 : 0;
    isAcceptTab = getBoolAttribute("is-accept-tab", false) ? 1 : 0;
    isEditBoxOnDblClick = getBoolAttribute("is-editbox-on-dblclick", false) ? 1 : 0;
    // Double-click opening wins: when it is set, both click flags stay 0 whatever their own
    // attributes say.
    if (isEditBoxOnDblClick) {
        isEditBoxOnSingleClick = 0;
        isEditBoxOnClick = 0;
    } else {
        isEditBoxOnSingleClick = getBoolAttribute("is-editbox-on-singleclick", false) ? 1 : 0;
        isEditBoxOnClick = getBoolAttribute("is-editbox-on-click", false) ? 1 : 0;
    }
    isSelectAllOnFocus = getBoolAttribute("is-select-all-on-focus", false) ? 1 : 0;
    isVirtualKeyboardAllowed = getBoolAttribute("is-virtual-keyboard-allowed", false) ? 1 : 0;
    maxParagraphLength = getIntAttribute("max-paragraph-length", 0);

    // Only views that accept Tab join a tab group; performRelease leaves it under the same
    // condition.
    if (isAcceptTab) {
        if (unsigned long error = joinTabGroup())
            return thisSource.at(m_fullName).passOn(error);
    }

    // The six regions are added in this order and their indices kept for updateClipRegions; the
    // three selection regions go with the editor's three selection rectangles.
    cursorClipRegion = addClipRegion();
    hoverClipRegion = addClipRegion();
    selectedClipRegion = addClipRegion();
    for (int i = 0; i < 3; ++i)
        selectionClipRegions[i] = addClipRegion();

    // Any editor from an earlier init is deleted before the new one is made.
    delete textEditor;
    textEditor = new CTextEditor;
    // With the owner set, the editor's changes reach updateClipRegions, redrawArea and redrawView
    // on this view.
    textEditor->ownerView = this;
    textEditor->isReadOnly = getBoolAttribute("is-read-only", false) ? 1 : 0;
    textEditor->setAcceptChars(getStringAttribute("accept-chars", CString::EmptyString));
    textEditor->activeParagraphPrefix = getStringAttribute("active-paragraph-prefix", CString::EmptyString);
    textEditor->isNoParagraphsAllowed = getBoolAttribute("allow-no-paragraphs", false) ? 1 : 0;
    isTextWrapped = getBoolAttribute("is-text-wrapped", false) ? 1 : 0;
    // isTextWrapped caches the value so attrIsTextWrapped can skip a setting that did not change.
    textEditor->setIsWrapped(isTextWrapped != 0);
    textEditor->setIsFitted(getBoolAttribute("is-text-fitted", false));
    textEditor->maxParagraphLength = maxParagraphLength;
    // This points into the editor's storage and is valid only while this editor lives.
    selectionRects = textEditor->selectedArea;

    cptr<CGlobalSettings*> settings;
    // A failed lookup of "ui.global-settings" fails init.
    if (unsigned long error = findObjectChecked(settings, "ui.global-settings"))
        return thisSource.at(m_fullName).passOn(error);
    globalSettings = settings;

    // Only the three text entries (3 to 5) get the colour name "Text" here; the paragraph entries
    // are left until their attributes set them.
    if (colors != nullptr) {
        for (int entry = ColorText; entry <= ColorText2; ++entry)
            colors->setColor(entry, CString("Text"));
    }
    return 0;
}

CValueList* CTextView::findTabGroupList(const CTextView* view) {
    // The list name is empty until joinTabGroup has run, so a view that never joined gets null.
    if (view->rootView == nullptr || view->tabGroupListName.empty())
        return nullptr;
    return dynamic_cast<CValueList*>(view->rootView->findObjectInternal(view->tabGroupListName));
}

unsigned long CTextView::joinTabGroup() {
    CString group = getStringAttribute("tab-group", CString::EmptyString);
    // Dots become "--", e.g. group "menu.main" gives the list name
    // ".tab-group-value-list-menu--main".
    group.replace(".", "--");
    tabGroupListName = CString(".tab-group-value-list-");
    tabGroupListName.append(group);
    // Without a root view the name is kept but the view joins no list.
    if (rootView == nullptr)
        return 0;
    CValueList* list = findTabGroupList(this);
    if (list == nullptr) {
        CObject* made = nullptr;
        // The child is created under the name without its leading dot, while findTabGroupList
        // looks it up with the dot.
        const CString name = tabGroupListName.substr(1, -1);
        if (unsigned long error = rootView->createChild(made, CString("ui:value-list-manual"), name, false, nullptr,
                                                        nullptr))
            return thisSource.at(m_fullName).passOn(error);
        list = dynamic_cast<CValueList*>(made);
        // A created child that is not a value list is reported as an error.
        if (list == nullptr)
            return thisSource.at(m_fullName)
                .raise("@korstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    // The first member creates the list; members are appended in the order their views join.
    list->values.add(m_fullName);
    return 0;
}

unsigned long CTextView::initChilds() {
    if (unsigned long error = CView::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    if (textEditor == nullptr)
        return 0;
    // A non-empty title means the paragraphs are not read from any text source here.
    if (getStringAttribute("title", CString::EmptyString).empty()) {
        textEditor->clearParagraphs();
        dynList = nullptr;
        valueList = nullptr;
        const CString source = getStringAttribute("text-source", CString::EmptyString);
        if (!source.empty())
            dynList = dynamic_cast<CDynList*>(findObjectInternal(source));
        if (dynList != nullptr) {
            dynListParentId = getIntAttribute("dynamic-list-parent-id", -1);
            dynListParentItem = getIntAttribute("dynamic-list-parent-item", 0);
            // The list's "dynamic-list-updated" is rerouted to this view's "text-source-update",
            // which registerHandlers maps to onTextSourceUpdate.
            listenObject(findObjectInternal(source)->getFullName(), CString("dynamic-list-updated"),
                         CString("text-source-update"));
            dynListArrow = nullptr;
            // Only the image of that name: a set without it gives no marker.
            auto* buttons = SharedObject != nullptr
                                ? dynamic_cast<CImageSetObject*>(SharedObject->findObjectInternal(CString("is.button")))
                                : nullptr;
            const CString arrowName("DynListArrow");
            if (buttons != nullptr && buttons->getImageSet() != nullptr &&
                buttons->getImageSet()->getRanges().findNode(arrowName) != nullptr) {
                // An image with no layers also leaves the marker null.
                if (CImage* image = CImageSetObject::findImage(CString("is.button"), arrowName, false))
                    dynListArrow = image->layers.getCount() > 0 ? image->layers[0] : nullptr;
            }
            if (unsigned long error = updateFromTextSource())
                return thisSource.at(m_fullName).passOn(error);
        } else {
            const bool forced = getBoolAttribute("is-text-source-forced", false);
            cptr<CValueList*> list;
            if (unsigned long error = findObjectByAttr(list, "text-source", forced))
                return thisSource.at(m_fullName).passOn(error);
            valueList = list;
            // With no value list, the view's own children are converted to strings, one paragraph
            // each, in order.
            if (valueList == nullptr) {
                CValueList::CStringList strings;
                CValueList::convertObjectToStrings(this, strings);
                for (int i = 0; i < strings.getCount(); ++i)
                    textEditor->addParagraph(strings[i]);
                if (unsigned long error = updateCompactSize())
                    return thisSource.at(m_fullName).passOn(error);
            } else {
                listenObject(valueList->getFullName(), CString("values-changed"), CString("text-source-update"));
                if (unsigned long error = updateFromTextSource())
                    return thisSource.at(m_fullName).passOn(error);
            }
        }
    }
    // max-item-count becomes max-text-height: the editor is updated first, then its metrics are
    // read. E.g. 3 items, ascent 12, descent 4, spacing 2: 3 × 16 + 2 × 2 = 52.
    const int count = getIntAttribute("max-item-count", 0);
    if (count > 0) {
        textEditor->update();
        const double height =
            count * (textEditor->ascent + textEditor->descent) + (count - 1) * textEditor->paragraphSpacing;
        if (unsigned long error = setAttribute(CString("max-text-height"), height, true))
            return thisSource.at(m_fullName).passOn(error);
    }
    // -1 when the attribute is absent.
    textEditor->selectParagraph(getIntAttribute("selected-paragraph", -1));
    // Gives updateCompactSize one second in which it keeps scrolling to the selection.
    scrollToSelectionUntil = Time + 1.0;
    if (viewArea != nullptr && viewArea->expressionSystem != nullptr)
        viewArea->expressionSystem->compactSizeObject(viewArea);
    return 0;
}

void CTextView::performRelease() {
    if (isAcceptTab) {
        // Only the first entry equal to the view's full name is removed.
        if (CValueList* list = findTabGroupList(this)) {
            for (int i = 0; i < list->values.getCount(); ++i) {
                if (list->values[i] == m_fullName) {
                    list->values.removeAt(i);
                    break;
                }
            }
        }
    }
    // The timer is a child of the view and went with the view's children.
    editBoxTimer = nullptr;
    // The base release runs last, after the tab-group entry is gone.
    CView::performRelease();
}

// --- Attributes ---

unsigned long CTextView::attrFontName() {
    const CString name = getStringAttribute("font-name", CString::EmptyString);
    // The name is stored before the font is looked up, so a name whose lookup failed is not tried
    // again until the attribute changes.
    if (name == fontName)
        return 0;
    fontName = name;
    auto* font = dynamic_cast<CFontObject*>(findObjectInternal(name));
    if (font == nullptr)
        return thisSource.at(m_fullName).raise("@korstr_CTextView_handleFontUpdate_NoFont Font '%1' not found.", name);
    // Without an editor the name is kept and the font is not applied.
    if (textEditor == nullptr)
        return 0;
    if (unsigned long error = textEditor->setFontObject(font))
        return thisSource.at(m_fullName).passOn(error);
    // A new font changes the text's size, so the compact size is recomputed.
    if (unsigned long error = updateCompactSize())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CTextView::attrIsParagraphHoverable() {
    if (textEditor != nullptr)
        textEditor->isParagraphHoverable = getBoolAttribute("is-paragraph-hoverable", false) ? 1 : 0;
    return 0;
}

unsigned long CTextView::attrIsParagraphSelectable() {
    if (textEditor != nullptr)
        textEditor->isParagraphSelectable = getBoolAttribute("is-paragraph-selectable", false) ? 1 : 0;
    return 0;
}

unsigned long CTextView::attrIsTextFitted() {
    if (textEditor != nullptr)
        textEditor->setIsFitted(getBoolAttribute("is-text-fitted", false));
    return 0;
}

unsigned long CTextView::attrIsTextWrapped() {
    const int32_t value = getBoolAttribute("is-text-wrapped", false) ? 1 : 0;
    if (value == isTextWrapped)
        return 0;
    isTextWrapped = value;
    if (textEditor != nullptr)
        textEditor->setIsWrapped(value != 0);
    return 0;
}

unsigned long CTextView::attrMaxTextHeight() {
    maxTextHeight = getDoubleAttribute("max-text-height", 0.0);
    // The view area is queued for an update after the limit changes.
    if (viewArea != nullptr)
        viewArea->addToUpdateList();
    return 0;
}

unsigned long CTextView::applyColorAttribute(int entry, const char* attribute, bool defaultText) {
    // Entries 3 to 5 fall back to "Text", the paragraph entries to an empty name; a redraw is
    // asked for even without a colour table, and 0 is always returned.
    const CString name = getStringAttribute(attribute, defaultText ? CString("Text") : CString::EmptyString);
    if (colors != nullptr)
        colors->setColor(entry, name);
    redraw();
    return 0;
}

unsigned long CTextView::attrParagraphHoverColor() {
    return applyColorAttribute(ColorParagraphHover, "paragraph-hover-color", false);
}

unsigned long CTextView::attrParagraphSelectColor() {
    return applyColorAttribute(ColorParagraphSelect, "paragraph-select-color", false);
}

unsigned long CTextView::attrParagraphSelectTextColor() {
    return applyColorAttribute(ColorParagraphSelectText, "paragraph-select-text-color", false);
}

unsigned long CTextView::attrTextColor() {
    return applyColorAttribute(ColorText, "text-color", true);
}

unsigned long CTextView::attrTextColor1() {
    return applyColorAttribute(ColorText1, "text-color1", true);
}

unsigned long CTextView::attrTextColor2() {
    return applyColorAttribute(ColorText2, "text-color2", true);
}

unsigned long CTextView::attrParagraphSpacing() {
    if (textEditor != nullptr)
        textEditor->setParagraphSpacing(getDoubleAttribute("paragraph-spacing", 0.0) * uiScale());
    return 0;
}

unsigned long CTextView::attrTextAlignment() {
    const CString value = getStringAttribute("text-alignment", CString("center"));
    // Any value other than left, right or justify, an empty one included, gives centred text; the
    // editor changes and the view redraws only when the alignment differs.
    CTextWrapper::CTextAlignment alignment = CTextWrapper::AlignCenter;
    if (value.equalsText("left"))
        alignment = CTextWrapper::AlignLeft;
    else if (value.equalsText("right"))
        alignment = CTextWrapper::AlignRight;
    else if (value.equalsText("justify"))
        alignment = CTextWrapper::AlignJustify;
    if (textEditor != nullptr && alignment != textEditor->textAlignment) {
        textEditor->setTextAlignment(alignment);
        redraw();
    }
    return 0;
}

unsigned long CTextView::attrTextAlignmentV() {
    const CString value = getStringAttribute("text-alignment-v", CString("top"));
    const CTextWrapper::CTextAlignmentV alignment =
        value.equalsText("top") ? CTextWrapper::AlignVTop : CTextWrapper::AlignVCenter;
    if (textEditor != nullptr && alignment != textEditor->textAlignmentV) {
        textEditor->setTextAlignmentV(alignment);
        redraw();
    }
    return 0;
}

unsigned long CTextView::attrTitle() {
    // While the view has the key focus the title is not applied, so the text being edited stays.
    if (hasFocus || textEditor == nullptr)
        return 0;
    const CString text = getStringAttribute("title", CString::EmptyString);
    // When paragraph 0 already holds the title, it is applied again only if the editor has two or
    // more paragraphs, collapsing them into one.
    if (isSameText(text, textEditor->getParagraph(0)->text)) {
        textEditor->update();
        if (textEditor->getParagraphCount() < 2)
            return 0;
    }
    title = text;
    textEditor->clearParagraphs();
    textEditor->addParagraph(text);
    if (unsigned long error = updateCompactSize())
        return thisSource.at(m_fullName).passOn(error);
    redraw();
    return 0;
}

// --- The editor's owner ---

void CTextView::redrawArea(const CRectangle& area) {
    // Qualified so that the base placement marks the area; an unqualified call would reach this
    // override again.
    CViewBasePlacement::redrawArea(area);
}

void CTextView::redrawView() {
    redraw();
}

} // namespace kor
