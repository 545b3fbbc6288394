#pragma once
// kor::CTextWrapper holds the text of one text view as a list of paragraphs in a
// small bracket mark-up and turns them into positioned lines of characters drawn
// with the view's bitmap fonts. Nothing is computed when the text or a setting
// changes: paragraphs are queued for wrapping (or all of them marked), the
// vertical layout is marked, and update() does only that work when somebody asks
// for results (getParagraph, getTextSize, the editor's line search).
//
// Mark-up: "[B]" "[/B]" bold, "[I]" "[/I]" italic, "[C1]" "[/C1]" and "[C2]"
// "[/C2]" colours 1 and 2 (2 wins), "[SUP]" "[/SUP]" superscript (raised by half
// the cap height, its own font), "[BR]" a line break (as is a character 10), and
// "[IMG=set#image:slot]" an inline image of an image-set object, tinted with the
// palette colour slot when one is named. Names are case-sensitive; any other
// bracketed text, an image that cannot be found and a "[" without "]" show as
// text. States start off in every paragraph.
//
// All numbers are pixels at the current user-interface scale. UI thread only.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CFontObject.h"
#include "UI/Graphics/CImage.h"
#include "UI/Text/CTextOwnerView.h"

namespace kor {

class CTextWrapper {
public:
    // The prefix that marks a paragraph disabled: "[N/A]".
    static CString DisabledPrefix;
    // The complete text of a separator paragraph: "[IMG=is.button#HR:Action]".
    static CString SeparatorLine;

    // Horizontal alignment ("text-alignment": "center", "left", "right", "justify").
    enum CTextAlignment : int32_t { AlignCenter = 0, AlignLeft = 1, AlignRight = 2, AlignJustify = 3 };
    // Vertical alignment ("text-alignment-v": "top", anything else centre).
    enum CTextAlignmentV : int32_t { AlignVCenter = 0, AlignVTop = 1 };

    // The font slots, in the order of the font object's styles.
    enum FontSlot { SlotBold = 0, SlotBoldItalic = 1, SlotItalic = 2, SlotRegular = 3, SlotSuperscript = 4 };
    static constexpr int kFontSlots = 5;

    // One laid-out line of a paragraph.
    class CLine : public CCheckedObject {
    public:
        // One drawn character or inline image.
        struct CCharacter {
            int32_t colorIndex = 0;       // 0 text colour, 1 mark-up colour 1, 2 colour 2
            CImage* image = nullptr;      // the glyph in its font, or the inline image
            int32_t slotIndex = -1;       // into the paragraph's slot names; -1 none
            double advance = 0.0;         // pen advance after this character
            int32_t isText = 0;           // 1 for text characters, 0 for images
            int32_t isBlank = 0;          // 1 for the blank (32)
            int32_t textIndex = 0;        // index in the paragraph's wrapped text
            double verticalOffset = 0.0;  // glyph origin below the line top, before the baseline shift
        };

        CLine() = default;
        CLine(const CLine&) = delete;
        CLine& operator=(const CLine&) = delete;

        int getCharacterCount() const { return characters.getCapacity(); }
        const CCharacter& getCharacter(int index) const { return characters[index]; }

        // The characters in order; the capacity is the count.
        CBuffer<CCharacter, 32> characters;
        double height = 0.0;
        CLine* nextLine = nullptr;      // in layout order across paragraphs; valid from one layout to the next
        int32_t startIndex = 0;         // wrapped-text index of the line's first position
        int32_t paragraphIndex = 0;
        CLine* previousLine = nullptr;
        double x = 0.0;
        double y = 0.0;
        double baselineShift = 0.0;     // added to every character's vertical offset
        double width = 0.0;
        double spaceExtra = 0.0;        // extra advance after each blank of a justified line
    };

    class CParagraph : public CCheckedObject {
    public:
        CParagraph() = default;
        CParagraph(const CParagraph&) = delete;
        CParagraph& operator=(const CParagraph&) = delete;

        // Colour slot names of the inline images; a character's slot index points here.
        CStructArray<CString, 32> slotNames;
        double height = 0.0;
        int32_t isDisabled = 0;
        CStructArray<CLine, 32> lines;
        double y = 0.0;
        // The stored text: without the disabled prefix, cut to the maximum length.
        CString text;
    };

    CTextWrapper() = default;
    ~CTextWrapper();
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;

    // --- Settings: each one that changes forces a full wrap (spacing: only the layout) ---
    void setTextAlignment(CTextAlignment alignment);
    void setTextAlignmentV(CTextAlignmentV alignment);
    void setIsWrapped(bool wrapped);
    // Fitted text keeps to the available height: the lines that do not fit are
    // left out, and the last line shown ends in an ellipsis ("...") when text was
    // left out or it runs past the wrap width.
    void setIsFitted(bool fitted);
    void setWrapWidth(double width);
    void setAvailableHeight(double height);
    void setParagraphSpacing(double spacing);
    void requireFullUpdate() { isFullUpdateRequired = 1; }
    // Queues the old and the new active paragraph for wrapping (each once); any
    // index is taken, -1 for none.
    void setActiveParagraph(int index);

    // Takes the five fonts from the font object's styles (a missing style takes the
    // regular font) and the line metrics from them. A null object is an error and
    // changes nothing.
    unsigned long setFontObject(CFontObject* fontObject);
    // Raises ascent, descent and cap height to those of the font at the UI scale.
    static void getFontParams(const CFont* font, double& ascent, double& descent, double& capHeight);

    // --- Paragraphs ---
    // Stores the text (the disabled prefix removed and recorded, cut to the maximum
    // length) and queues the paragraph. The index must exist.
    void assignParagraphText(int index, const CString& text);
    int addParagraph(const CString& text);
    // index 0 to count.
    void insertParagraph(int index, const CString& text);
    // False for an index outside the list and for the stored text again.
    bool changeParagraph(int index, const CString& text);
    // The index must exist.
    void deleteParagraph(int index);
    void clearParagraphs();
    int getParagraphCount() const { return paragraphs.getCount(); }
    // After update(): the paragraph, or an empty one for an index outside the list.
    CParagraph* getParagraph(int index);

    // --- Wrapping and layout ---
    // Rebuilds the lines of one paragraph; an index outside the list does nothing.
    void wrapParagraph(int index);
    // Wraps what is queued (or everything) and lays the paragraphs out when needed.
    void update();
    void getTextSize(double& width, double& height);

    // --- Fields (the owning view reads them to draw) ---
    double leftInset = 0.0;
    double rightInset = 0.0;
    double topInset = 0.0;
    double bottomInset = 0.0;
    // Every line keyed by its displayed top; rebuilt by the layout, emptied
    // whenever lines are destroyed, never owning.
    CMap<double, CLine*> lineMap;
    int32_t maxParagraphLength = 0;   // cut stored texts to this when above 0
    CTextOwnerView* ownerView = nullptr;
    int32_t activeParagraph = -1;
    CString activeParagraphPrefix;
    double availableHeight = 0.0;
    CParagraph emptyParagraph;
    CFont* fonts[kFontSlots] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    int32_t isLayoutRequired = 0;
    int32_t isNoParagraphsAllowed = 0;
    int32_t isWrapped = 0;
    int32_t isFitted = 0;
    double ascent = 0.0;
    double descent = 0.0;
    double capHeight = 0.0;
    int32_t isFullUpdateRequired = 0;
    double paragraphSpacing = 0.0;
    CStructArray<CParagraph, 32> paragraphs;
    CTextAlignment textAlignment = AlignCenter;
    CTextAlignmentV textAlignmentV = AlignVTop;
    double textHeight = 0.0;
    double textWidth = 0.0;
    CArray<int32_t, 32> paragraphsToWrap;
    double wrapWidth = 0.0;

protected:
    // Queues a paragraph for wrapping unless it is queued already.
    void queueOnce(int index);
    // Renumbers the lines of the paragraphs from index on.
    void renumberLines(int from);
    // Empties the line map (before lines it points at are destroyed).
    void forgetLines();
    void layout();
    // Leaves out the lines below the available height and ends the last one shown
    // in an ellipsis (fitted text, after a wrap of every paragraph).
    void fitLines();
};

// Whether two texts hold the same characters (across 8-bit and 32-bit storage),
// zero characters included.
bool isSameText(const CString& a, const CString& b);

} // namespace kor
