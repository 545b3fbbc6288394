#pragma once
// kor::CTextView, class tag "ui:textview": the view that shows mark-up text. It
// owns one text editor (which is its wrapper) and is that editor's owner view.
// Labels show their "title"; lists take their paragraphs from a text source (a
// value list, a dynamic list or the view's own "ui:textview-p" children); fields
// are edited in place when they take the key focus, read-only views in an edit
// box, a temporary child made from the template "ui:editbox-popup" whose
// "readout" takes the focus and reports its text when it loses it.
//
// Colour entries 0 to 5 of the view's colour table: hovered paragraph, selected
// paragraph, selected paragraph's letters, text, mark-up colours 1 and 2.
// Clip regions: the text is drawn in the view's whole-view region (index 1); six
// more follow the cursor, the hovered and the selected paragraph and the three
// rectangles of the selection.
//
// Sources: CTextView.cpp (the view's life, attributes, tab-group membership),
// CTextViewDrawing.cpp (drawing, clip regions, sizes, scroll ratio),
// CTextViewSources.cpp (text sources and sub-lists), CTextViewMouse.cpp (hover,
// clicks, results, selection checks and scrolling to the selection),
// CTextViewEditBox.cpp (focus, keys, tab groups, the edit box, the virtual
// keyboard, copy and paste).
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Text/CRectangle.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CImageLayer.h"
#include "UI/Text/CDynList.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextOwnerView.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"

namespace kor {

class CTextView : public CView, public CTextOwnerView {
public:
    // The colour entries of the view's colour table.
    enum ColorEntry : int {
        ColorParagraphHover = 0,
        ColorParagraphSelect = 1,
        ColorParagraphSelectText = 2,
        ColorText = 3,
        ColorText1 = 4,
        ColorText2 = 5
    };
    // The edit-box click delay, in seconds.
    static constexpr double kEditBoxDelay = 0.5;

    static CObject* create(const CObjectHandlers* handlers);
    // CView's handlers, then the text view's attributes and events.
    static void registerHandlers(CObjectHandlers& table);

    ~CTextView() override;
    // A right press on a text view leaves the key focus where it is.
    bool isTextView() const override { return true; }

    // --- The view's life ---
    unsigned long init() override;
    unsigned long initChilds() override;
    // The view leaves its tab group.
    void performRelease() override;

    // --- Control events ---
    unsigned long onBlur() override;
    unsigned long onFocus(CMap<CString, CAttribute>& args) override;
    unsigned long onKeyPress(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseEnter() override;
    unsigned long onMouseExit() override;
    unsigned long onMouseTopExit() override;
    unsigned long onMouseMove(CMap<CString, CAttribute>& args) override;
    unsigned long onMousePress(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseRelease(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseReleaseR(CMap<CString, CAttribute>& args) override;
    unsigned long onMouseWheel(CMap<CString, CAttribute>& args) override;
    unsigned long handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
    void draw() override;

    // --- Attribute handlers, in slot order ---
    virtual unsigned long attrFontName();
    virtual unsigned long attrIsParagraphHoverable();
    virtual unsigned long attrIsParagraphSelectable();
    virtual unsigned long attrIsTextFitted();
    virtual unsigned long attrIsTextWrapped();
    virtual unsigned long attrMaxTextHeight();
    virtual unsigned long attrParagraphHoverColor();
    virtual unsigned long attrParagraphSelectColor();
    virtual unsigned long attrParagraphSelectTextColor();
    virtual unsigned long attrParagraphSpacing();
    virtual unsigned long attrTextAlignment();
    virtual unsigned long attrTextAlignmentV();
    virtual unsigned long attrTextColor();
    virtual unsigned long attrTextColor1();
    virtual unsigned long attrTextColor2();
    virtual unsigned long attrTitle();
    // --- Event handlers ---
    virtual unsigned long onAutoClick(CMap<CString, CAttribute>& args);
    virtual unsigned long onCopy();
    virtual unsigned long onCursorTimer();
    virtual unsigned long onEditBoxTextChanged(CMap<CString, CAttribute>& args);
    virtual unsigned long onEditBoxTimer();
    virtual unsigned long onPaste();
    virtual unsigned long onTextSourceUpdate();
    virtual unsigned long onVirtualKeyboardPress(CMap<CString, CAttribute>& args);
    // After the text was changed by editing: "text-changed" to the listeners.
    virtual unsigned long handleTextChange();
    // The text's size as the compact size, the scroll ratio, the cursor, and
    // scrolling to the selection while the deadline lasts.
    unsigned long updateCompactSize() override;

    // --- CTextOwnerView ---
    void updateClipRegions() override;
    void redrawArea(const CRectangle& area) override;
    void redrawView() override;

    // --- Drawing and sizes ---
    unsigned long updateRatio();
    // Whether colour entry index names a colour the palette has (not its fallback).
    bool holdsColor(int index);

    // --- Text sources ---
    unsigned long updateFromTextSource();
    unsigned long openDynamicSubList(int item, bool& opened);
    // The text of an item cut before the last separator character.
    CString cutItemText(const CString& text) const;

    // --- Selection ---
    unsigned long updateSelectedParagraph(bool notify);
    unsigned long doScrollToSelectedParagraph();

    // --- Edit box, focus, tab groups ---
    unsigned long showEditBox(int paragraph, bool ask);
    unsigned long doShowEditBox();
    void hideEditBox();
    unsigned long changeFocus(const CString& viewPath, bool isTab);
    unsigned long processTabKey(bool backwards);

    // The object the root view's "window" names, or null.
    CObject* getViewWindowObject() const;
    // The UI scale (1.0 when it is not positive).
    static double uiScale();

    // --- Fields ---
    int32_t textClipRegion = 0;
    CTextEditor* textEditor = nullptr;
    double scrollOffsetX = 0.0;
    int32_t cursorClipRegion = 0;
    CDynList* dynList = nullptr;
    CImageLayer* dynListArrow = nullptr;
    int32_t dynListId = -1;
    int32_t dynListParentId = -1;
    int32_t dynListParentItem = 0;
    CString editBoxPath;
    int32_t editBoxRequestParagraph = -1;
    CObject* editBoxTimer = nullptr;
    int32_t editedParagraph = -1;
    CString fontName;
    CGlobalSettings* globalSettings = nullptr;
    int32_t hoverClipRegion = 0;
    int32_t isAcceptEnter = 0;
    int32_t isAcceptTab = 0;
    int32_t isEditBoxOnClick = 0;
    int32_t skipNextRelease = 0;
    int32_t isEditBoxOnDblClick = 0;
    int32_t isEditBoxOnSingleClick = 0;
    int32_t hasFocus = 0;
    int32_t isNoItemsShown = 0;
    int32_t isSelectAllOnFocus = 0;
    int32_t isTextWrapped = 0;
    int32_t isVirtualKeyboardAllowed = 0;
    double limitedHeight = 0.0;
    int32_t maxParagraphLength = 0;
    double maxTextHeight = 0.0;
    int32_t isEditBoxPending = 0;
    int32_t isVirtualKeyboardPending = 0;
    CString focusText;
    double scrollToSelectionUntil = 0.0;
    CRectangle* selectionRects = nullptr;
    int32_t selectedClipRegion = 0;
    int32_t selectionClipRegions[3] = {0, 0, 0};
    CString separatorChar;
    CString tabGroupListName;
    CValueList* valueList = nullptr;
    CStructArray<CString, 32> itemTexts;
    CString title;
    // The text of the paragraph the open edit box was made for, to check that the
    // paragraph still holds it when the box reports.
    CString editedParagraphText;

protected:
    CTextView() = default;

    // Joins the tab group named by "tab-group" (init).
    unsigned long joinTabGroup();
    // The tab group's list, resolved from the root view of view, or null.
    static CValueList* findTabGroupList(const CTextView* view);
    // Sets one colour entry from its attribute and asks for a redraw.
    unsigned long applyColorAttribute(int entry, const char* attribute, bool defaultText);
    // Places one clip region, marking its old and new rectangle for redraw when it moved.
    void placeClipRegion(int region, const CRectangle& rect);
    // The hovered paragraph, -1 when it is not below the paragraph count (the
    // editor's field is reset then).
    int validHoveredParagraph();
    // Releases the edit-box timer, if any.
    void dropEditBoxTimer();
    // Draws one line of the current sector.
    void drawLine(const CTextWrapper::CLine* line, double areaLeft, double areaTop, double sectorRight);

private:
    static unsigned long _attrFontName(CObject* object);
    static unsigned long _attrIsParagraphHoverable(CObject* object);
    static unsigned long _attrIsParagraphSelectable(CObject* object);
    static unsigned long _attrIsTextFitted(CObject* object);
    static unsigned long _attrIsTextWrapped(CObject* object);
    static unsigned long _attrMaxTextHeight(CObject* object);
    static unsigned long _attrParagraphHoverColor(CObject* object);
    static unsigned long _attrParagraphSelectColor(CObject* object);
    static unsigned long _attrParagraphSelectTextColor(CObject* object);
    static unsigned long _attrParagraphSpacing(CObject* object);
    static unsigned long _attrTextAlignment(CObject* object);
    static unsigned long _attrTextAlignmentV(CObject* object);
    static unsigned long _attrTextColor(CObject* object);
    static unsigned long _attrTextColor1(CObject* object);
    static unsigned long _attrTextColor2(CObject* object);
    static unsigned long _attrTitle(CObject* object);
    static unsigned long _onAutoClick(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onCopy(CObject* object);
    static unsigned long _onCursorTimer(CObject* object);
    static unsigned long _onEditBoxTextChanged(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onEditBoxTimer(CObject* object);
    static unsigned long _onPaste(CObject* object);
    static unsigned long _onTextSourceUpdate(CObject* object);
    static unsigned long _onVirtualKeyboardPress(CObject* object, CMap<CString, CAttribute>& args);
};

} // namespace kor
