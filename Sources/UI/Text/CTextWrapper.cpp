/*
 * Implements the wrapper's setters, font setup and paragraph list, leaving wrapping and layout to
 * update(). Each setter compares with the stored value and raises isFullUpdateRequired only on a
 * change; paragraph spacing raises isLayoutRequired instead. Paragraph edits go through
 * assignParagraphText, which strips the disabled prefix, cuts the text to maxParagraphLength and
 * queues the index in paragraphsToWrap. Removing paragraphs empties lineMap first, and moving them
 * renumbers the lines that follow. getParagraph and getTextSize call update() first, so their
 * results reflect the queued work.
 */
#include "UI/Text/CTextWrapper.h"

#include <cmath>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/Text/CTextWrapper")

namespace kor {

CString CTextWrapper::DisabledPrefix;
CString CTextWrapper::SeparatorLine;

namespace {

// Two reals closer than this are one value to the setters.
constexpr double kSameValue = 2.220446049250313e-16;

} // namespace

bool isSameText(const CString& a, const CString& b) {
    if (a.length() != b.length())
        return false;
    for (int i = 0; i < a.length(); ++i)
        if (a.charAt(i) != b.charAt(i))
            return false;
    return true;
}

CTextWrapper::~CTextWrapper() {
    // The line map points into the paragraphs' lines, so it is emptied before any paragraph is
    // destroyed.
    lineMap.clear();
    paragraphsToWrap.setItemCount(0);
    // The last paragraph first, as clearParagraphs does.
    while (paragraphs.getCount() > 0)
        paragraphs.removeAt(paragraphs.getCount() - 1);
}

void CTextWrapper::setTextAlignment(CTextAlignment alignment) {
    if (alignment != textAlignment) {
        textAlignment = alignment;
        isFullUpdateRequired = 1;
    }
}

void CTextWrapper::setTextAlignmentV(CTextAlignmentV alignment) {
    if (alignment != textAlignmentV) {
        textAlignmentV = alignment;
        isFullUpdateRequired = 1;
    }
}

void CTextWrapper::setIsWrapped(bool wrapped) {
    // The flag is stored only as 1 or 0, so comparing it with the bool cast to an integer detects
    // a real change.
    if (static_cast<int32_t>(wrapped) != isWrapped) {
        isWrapped = wrapped ? 1 : 0;
        isFullUpdateRequired = 1;
    }
}

void CTextWrapper::setIsFitted(bool fitted) {
    if (static_cast<int32_t>(fitted) != isFitted) {
        isFitted = fitted ? 1 : 0;
        isFullUpdateRequired = 1;
    }
}

void CTextWrapper::setWrapWidth(double width) {
    // A difference no larger than kSameValue counts as the same value and flags no update.
    if (std::fabs(width - wrapWidth) > kSameValue) {
        wrapWidth = width;
        isFullUpdateRequired = 1;
    }
}

void CTextWrapper::setAvailableHeight(double height) {
    if (std::fabs(height - availableHeight) > kSameValue) {
        availableHeight = height;
        isFullUpdateRequired = 1;
    }
}

// Spacing only moves paragraphs vertically, so it needs a new layout but no new wrap.
void CTextWrapper::setParagraphSpacing(double spacing) {
    if (std::fabs(spacing - paragraphSpacing) > kSameValue) {
        paragraphSpacing = spacing;
        isLayoutRequired = 1;
    }
}

// This is a linear scan, so each index sits in the queue at most once through this path.
void CTextWrapper::queueOnce(int index) {
    for (int i = 0; i < paragraphsToWrap.getCount(); ++i)
        if (paragraphsToWrap[i] == index)
            return;
    paragraphsToWrap.add(index);
}

void CTextWrapper::setActiveParagraph(int index) {
    if (index == activeParagraph)
        return;
    // The old index may be -1 and is queued as well; wrapParagraph ignores an index outside the
    // list.
    queueOnce(activeParagraph);
    activeParagraph = index;
    queueOnce(index);
}

void CTextWrapper::getFontParams(const CFont* font, double& ascent, double& descent, double& capHeight) {
    if (font == nullptr)
        return;
    // Metrics are scaled, then rounded, and only ever raised. With ascent 10, internal leading 2
    // and scale 1.5, a is 15 and c is 15 - 3 = 12. The caller must zero the values first.
    const double scale = LocalSettings.getScale();
    const double a = std::round(font->ascent * scale);
    const double d = std::round(font->descent * scale);
    const double c = a - std::round(font->internalLeading * scale);
    if (a > ascent)
        ascent = a;
    if (d > descent)
        descent = d;
    if (c > capHeight)
        capHeight = c;
}

unsigned long CTextWrapper::setFontObject(CFontObject* fontObject) {
    if (fontObject == nullptr)
        return thisSource.raise("@korstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    // Metrics are zeroed first so they come only from the fonts now assigned; a null object
    // returns before this point and changes nothing.
    ascent = 0.0;
    descent = 0.0;
    capHeight = 0.0;
    CFont* regular = fontObject->getStyle(CFontObject::StyleRegular);
    // Each slot falls back to the regular font. Only a changed pointer forces a full wrap, yet the
    // metrics are taken from every slot, including fallbacks.
    for (int slot = 0; slot < kFontSlots; ++slot) {
        CFont* font = fontObject->getStyle(slot);
        if (font == nullptr)
            font = regular;
        if (font != fonts[slot]) {
            fonts[slot] = font;
            isFullUpdateRequired = 1;
        }
        getFontParams(font, ascent, descent, capHeight);
    }
    return 0;
}

void CTextWrapper::assignParagraphText(int index, const CString& text) {
    CParagraph& paragraph = paragraphs[index];
    // isDisabled is cleared first, so assigning plain text to a disabled paragraph enables it.
    paragraph.isDisabled = 0;
    const int prefix = DisabledPrefix.length();
    bool disabled = prefix > 0 && text.length() >= prefix;
    for (int i = 0; disabled && i < prefix; ++i)
        disabled = text.charAt(i) == DisabledPrefix.charAt(i);
    if (disabled) {
        paragraph.text = text.substr(prefix, -1);
        paragraph.isDisabled = 1;
    } else {
        paragraph.text = text;
    }
    // The cut applies after the prefix is stripped: with a maximum of 5, the prefix followed by
    // "Settings" stores "Setti" as disabled.
    if (maxParagraphLength > 0 && paragraph.text.length() > maxParagraphLength)
        paragraph.text = paragraph.text.substr(0, maxParagraphLength);
    // This uses add rather than queueOnce, so the same index can be queued more than once.
    paragraphsToWrap.add(index);
}

int CTextWrapper::addParagraph(const CString& text) {
    paragraphs.add();
    const int index = paragraphs.getCount() - 1;
    assignParagraphText(index, text);
    return index;
}

void CTextWrapper::renumberLines(int from) {
    for (int p = from; p < paragraphs.getCount(); ++p) {
        CStructArray<CLine, 32>& lines = paragraphs[p].lines;
        for (int l = 0; l < lines.getCount(); ++l)
            lines[l].paragraphIndex = p;
    }
}

void CTextWrapper::forgetLines() { lineMap.clear(); }

void CTextWrapper::insertParagraph(int index, const CString& text) {
    paragraphs.insertAt(index);
    assignParagraphText(index, text);
    // Only the paragraphs after the inserted one shift, so their lines are renumbered; the new
    // paragraph gets its lines when it is wrapped.
    renumberLines(index + 1);
    isLayoutRequired = 1;
}

bool CTextWrapper::changeParagraph(int index, const CString& text) {
    if (index < 0 || index >= paragraphs.getCount())
        return false;
    // Identical text is neither stored nor queued.
    if (isSameText(paragraphs[index].text, text))
        return false;
    assignParagraphText(index, text);
    return true;
}

void CTextWrapper::deleteParagraph(int index) {
    // The map is emptied before the removal destroys lines it points at; the lines of the
    // paragraphs that moved down are then renumbered.
    forgetLines();
    paragraphs.removeAt(index);
    renumberLines(index);
    isLayoutRequired = 1;
}

void CTextWrapper::clearParagraphs() {
    forgetLines();
    while (paragraphs.getCount() > 0)
        paragraphs.removeAt(paragraphs.getCount() - 1);
    // Queued indices would point at paragraphs that no longer exist, so the queue is emptied and
    // both the wrap and the layout are flagged.
    paragraphsToWrap.setItemCount(0);
    isFullUpdateRequired = 1;
    isLayoutRequired = 1;
}

CTextWrapper::CParagraph* CTextWrapper::getParagraph(int index) {
    update();
    // An index outside the list returns emptyParagraph and never null, so callers can read, for
    // example, getParagraph(selected + 1)->y without a range check.
    if (index < 0 || index >= paragraphs.getCount())
        return &emptyParagraph;
    return &paragraphs[index];
}

void CTextWrapper::getTextSize(double& width, double& height) {
    update();
    width = textWidth;
    height = textHeight;
}

} // namespace kor
