// The engine of kor::CTextWrapper: wrapping one paragraph's text and mark-up into
// lines, and the vertical layout of all paragraphs into the line map.
#include <cmath>
#include <cstring>

#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Text/CTextWrapper.h"

namespace kor {

namespace {

using CLine = CTextWrapper::CLine;
using CCharacter = CTextWrapper::CLine::CCharacter;

// The mark-up states; all off at the start of a paragraph.
struct MarkupState {
    // Bold and italic choose the font slot together, superscript overrides both, and color2 wins
    // over color1 when the colour index is picked.
    bool bold = false;
    bool italic = false;
    bool color1 = false;
    bool color2 = false;
    bool superscript = false;
};

// None covers every bracket text outside the table, image tags included; run tells those apart
// afterwards with isImageTag.
enum class Tag { None, Bold, BoldOff, Italic, ItalicOff, Color1, Color1Off, Color2, Color2Off, Sup, SupOff, Break };

// Whether text[start, end) is exactly the name.
bool nameIs(const CString& text, int start, int end, const char* name) {
    const int n = static_cast<int>(std::strlen(name));
    if (end - start != n)
        return false;
    // The comparison is by character code and case matters, so "[b]" is no tag and is drawn as
    // text.
    for (int k = 0; k < n; ++k)
        if (text.charAt(start + k) != static_cast<unsigned char>(name[k]))
            return false;
    return true;
}

// The tag of the table named by text[start, end), compared exactly.
Tag tagOf(const CString& text, int start, int end) {
    static const struct {
        const char* name;
        Tag tag;
    } table[] = {{"B", Tag::Bold},      {"/B", Tag::BoldOff},  {"I", Tag::Italic},    {"/I", Tag::ItalicOff},
                 {"C1", Tag::Color1},   {"/C1", Tag::Color1Off}, {"C2", Tag::Color2}, {"/C2", Tag::Color2Off},
                 {"SUP", Tag::Sup},     {"/SUP", Tag::SupOff}, {"BR", Tag::Break}};
    // The names are all different, so the first exact match is the only one.
    for (const auto& entry : table)
        if (nameIs(text, start, end, entry.name))
            return entry.tag;
    return Tag::None;
}

// Whether text[start, end) begins with "IMG=".
bool isImageTag(const CString& text, int start, int end) {
    // The prefix is case-sensitive; "[IMG=]" with an empty argument still counts as an image tag,
    // and findTagImage then looks up empty names.
    return end - start >= 4 && text.charAt(start) == 'I' && text.charAt(start + 1) == 'M' &&
           text.charAt(start + 2) == 'G' && text.charAt(start + 3) == '=';
}

// The x of a line of the given width by the text alignment: left and justified
// lines start at the left inset, right ones end 2 pixels short of the right
// inset, centred ones sit in the middle of the wrap width.
double alignedLineX(const CTextWrapper& w, double width) {
    // Centred lines ignore the insets. With wrapWidth 200 and width 100, a centred line starts at
    // 50; a right one with rightInset 10 starts at 200 - 100 - 10 - 2 = 88.
    switch (w.textAlignment) {
    case CTextWrapper::AlignLeft:
    case CTextWrapper::AlignJustify:
        return w.leftInset;
    case CTextWrapper::AlignRight:
        return w.wrapWidth - width - w.rightInset - 2.0;
    default:
        return (w.wrapWidth - width) * 0.5;
    }
}

// One wrap of one paragraph.
class ParagraphWrap {
public:
    // plainHeight is the height of a line that holds no image taller than the font.
    ParagraphWrap(CTextWrapper& wrapper, CTextWrapper::CParagraph& paragraph, int index, const CString& text,
                  double available)
        : w(wrapper), paragraph(paragraph), index(index), text(text), available(available),
          plainHeight(wrapper.ascent + wrapper.descent) {}

    void run();

private:
    // The state at the last blank seen: where a wrap goes back to.
    struct Checkpoint {
        // The text index of the blank; a wrap resumes scanning at the character after it.
        int index = 0;
        // The ink edge before the blank's own advance was added: the width the broken line gets.
        double inkEdge = 0.0;
        double lineHeight = 0.0;
        double baselineShift = 0.0;
        // Restored with the rest, so that the word scanned again looks as it did.
        MarkupState markup;
        bool rule = false;
    };

    // Resolves an image tag whose argument is text[start, end); null when there is no such image.
    CImage* findTagImage(int start, int end, int& slotIndex, bool& isRule);
    // Ends the line being built; the next line starts at nextStart.
    void endLine(double width, bool byWrap, int nextStart);
    // lastBlank is read before the add, so it equals the blank's position in pending.
    void addCharacter(const CCharacter& character) {
        if (character.isBlank)
            lastBlank = pending.getCount();
        pending.add(character);
    }

    CTextWrapper& w;
    CTextWrapper::CParagraph& paragraph;
    const int index;
    const CString& text;
    const double available;
    const double plainHeight;

    // penX sums the advances of the pending characters; inkEdge is the pen before the last
    // character plus that character's ink width.
    double penX = 0.0;
    double inkEdge = 0.0;
    double lineHeight = 0.0;
    double baselineShift = 0.0;
    // The wrap points on the line, the divisor for justified spacing.
    int blanks = 0;
    // The text index where the line being built starts.
    int lineStart = 0;
    Checkpoint checkpoint;
    // Set when the line holds the horizontal-rule image; such a line keeps x at 0 and gets no
    // justification.
    bool rule = false;
    MarkupState markup;
    CArray<CCharacter, 32> pending;
    // Where the last blank of the pending characters is, -1 for none: a word that
    // overflows the line is not searched again for every character it adds.
    int lastBlank = -1;
};

// The argument after "IMG=" splits at ':' into a reference and an optional slot name, and the
// reference splits at '#' into set and image. So "IMG=icons#play:s1" looks up image "play" of set
// "icons" with slot "s1". Slot names are shared by the paragraph: a known name gives its index and
// a new one is appended. Because the lookup comes first, scanning the same tag again after a wrap
// adds no duplicate name. slotIndex stays -1 without a ':' part.
CImage* ParagraphWrap::findTagImage(int start, int end, int& slotIndex, bool& isRule) {
    slotIndex = -1;
    isRule = false;
    const CString argument = text.substr(start + 4, end - start - 4);
    CStructArray<CString, 32> pieces;
    argument.split(pieces, ':', true);
    CStructArray<CString, 32> reference;
    if (pieces.getCount() > 0)
        pieces[0].split(reference, '#', true);
    const CString setName = reference.getCount() > 0 ? reference[0] : CString();
    const CString imageName = reference.getCount() > 1 ? reference[1] : CString();
    CImage* image = CImageSetObject::findImage(setName, imageName, true);
    if (image == nullptr)
        return nullptr;
    if (pieces.getCount() > 1) {
        const CString& slot = pieces[1];
        int found = -1;
        for (int k = 0; k < paragraph.slotNames.getCount() && found < 0; ++k)
            if (isSameText(paragraph.slotNames[k], slot))
                found = k;
        if (found < 0) {
            paragraph.slotNames.add(slot);
            found = paragraph.slotNames.getCount() - 1;
        }
        slotIndex = found;
    }
    isRule = setName.equalsText("is.button") && imageName.equalsText("HR");
    return image;
}

void ParagraphWrap::endLine(double width, bool byWrap, int nextStart) {
    // Copies the pending characters bytewise into a new line of the paragraph, then resets the
    // per-line state for the line that follows.
    CLine& line = paragraph.lines.add();
    const int count = pending.getCount();
    line.characters.realloc(count);
    if (count > 0)
        std::memcpy(static_cast<void*>(line.characters.getData()), &pending[0], sizeof(CCharacter) * count);
    line.height = lineHeight;
    line.baselineShift = baselineShift;
    line.paragraphIndex = index;
    line.startIndex = lineStart;
    line.width = width;
    line.x = 0.0;
    line.spaceExtra = 0.0;
    if (!rule) {
        line.x = alignedLineX(w, width);
        // Only lines ended by a wrap are justified, so the last line of a paragraph and lines
        // ended by [BR] stay ragged. With available 300, width 270 and 3 blanks, each blank gets
        // 10 extra.
        if (w.textAlignment == CTextWrapper::AlignJustify && byWrap && blanks >= 1)
            line.spaceExtra = (available - width) / blanks;
    }
    pending.setItemCount(0);
    lastBlank = -1;
    penX = 0.0;
    inkEdge = 0.0;
    baselineShift = 0.0;
    blanks = 0;
    rule = false;
    // The next line starts at plain height even when this one was a zero-height separator line or
    // was raised by an image.
    lineHeight = plainHeight;
    lineStart = nextStart;
}

void ParagraphWrap::run() {
    const int length = text.length();
    // The separator line starts with zero height; only an image can raise it.
    lineHeight = isSameText(text, CTextWrapper::SeparatorLine) ? 0.0 : plainHeight;
    checkpoint.lineHeight = plainHeight;
    const bool wrapping = w.isWrapped != 0;

    int i = 0;
    // The loop runs one step past the text, where a made-up newline ends the last line, so every
    // paragraph ends through endLine.
    while (i <= length) {
        int c = i < length ? text.charAt(i) : 10;
        int next = i + 1;
        CImage* image = nullptr;
        int slotIndex = -1;
        bool imageIsRule = false;
        bool isBlankPoint = false;
        Checkpoint before;
        int blanksBefore = 0;

        if (i < length) {
            // The checkpoint and blank count from before this blank are kept, so they can be
            // restored if the blank has no glyph. The checkpoint is taken before the blank's
            // advance is added, so its ink edge leaves the blank out.
            if (c == 32) {
                before = checkpoint;
                blanksBefore = blanks;
                checkpoint = {i, inkEdge, lineHeight, baselineShift, markup, rule};
                ++blanks;
                isBlankPoint = true;
            } else if (c == '[' && i + 1 < length) {
                int close = -1;
                for (int k = i + 1; k < length; ++k)
                    if (text.charAt(k) == ']') {
                        close = k;
                        break;
                    }
                if (close >= 0) {
                    const Tag tag = tagOf(text, i + 1, close);
                    bool isStyle = true;
                    switch (tag) {
                    case Tag::Bold: markup.bold = true; break;
                    case Tag::BoldOff: markup.bold = false; break;
                    case Tag::Italic: markup.italic = true; break;
                    case Tag::ItalicOff: markup.italic = false; break;
                    case Tag::Color1: markup.color1 = true; break;
                    case Tag::Color1Off: markup.color1 = false; break;
                    case Tag::Color2: markup.color2 = true; break;
                    case Tag::Color2Off: markup.color2 = false; break;
                    case Tag::Sup: markup.superscript = true; break;
                    case Tag::SupOff: markup.superscript = false; break;
                    default: isStyle = false; break;
                    }
                    // Style tags take no character and no pen space; only the mark-up changes.
                    if (isStyle) {
                        i = close + 1;
                        continue;
                    }
                    if (tag == Tag::Break) {
                        c = 10;
                        next = close + 1;
                    } else if (isImageTag(text, i + 1, close)) {
                        image = findTagImage(i + 1, close, slotIndex, imageIsRule);
                        if (image != nullptr) {
                            next = close + 1;
                            const CImageLayer* layer = image->getLayerCount() > 0 ? image->getLayer(0) : nullptr;
                            const double h = layer ? layer->height : 0.0;
                            // The height is raised at the tag, before the wrap decision; a wrap
                            // puts back the checkpoint's height and shift. The shift centres the
                            // image on the cap height: with h 30, capHeight 10 and ascent 12 it is
                            // 0.5 * 40 - 12 = 8.
                            if (h > lineHeight) {
                                lineHeight = h;
                                baselineShift = 0.5 * (h + w.capHeight) - w.ascent;
                            }
                            if (imageIsRule)
                                rule = true;
                        }
                    }
                }
            }
        }

        // Lines ended by a newline, [BR] or the end of the text take penX as their width, trailing
        // blanks included, while wrapped lines take the checkpoint's ink edge.
        if (c == 10) {
            endLine(penX, false, next);
            i = next;
            continue;
        }

        CCharacter character;
        double inkWidth = 0.0;
        if (image != nullptr) {
            if (image->getLayerCount() == 0) {
                i = next; // an image without layers: the tag vanishes
                continue;
            }
            const CImageLayer* layer = image->getLayer(0);
            const double h = layer->height;
            character.image = image;
            character.slotIndex = slotIndex;
            inkWidth = layer->width;
            // The rule image adds ink but no advance, so it never moves the pen.
            character.advance = imageIsRule ? 0.0 : layer->width;
            character.isText = 0;
            // This places the image so that it is centred on the cap height: with h 30, capHeight
            // 10 and ascent 12 the offset is -8.
            character.verticalOffset = w.ascent - 0.5 * (h + w.capHeight);
        } else {
            int slot;
            double offset = 0.0;
            // The superscript slot ignores bold and italic and raises the glyph by half the cap
            // height.
            if (markup.superscript) {
                slot = CTextWrapper::SlotSuperscript;
                offset = -0.5 * w.capHeight;
            } else if (markup.bold) {
                slot = markup.italic ? CTextWrapper::SlotBoldItalic : CTextWrapper::SlotBold;
            } else {
                slot = markup.italic ? CTextWrapper::SlotItalic : CTextWrapper::SlotRegular;
            }
            const CFont* font = w.fonts[slot];
            CImage* glyph = font ? font->getGlyph(c) : nullptr;
            // A character without a drawable glyph is skipped with no pen movement.
            if (glyph == nullptr || glyph->getLayerCount() == 0) {
                if (isBlankPoint) {
                    // A blank that draws nothing is no place to wrap at.
                    checkpoint = before;
                    blanks = blanksBefore;
                }
                i = next;
                continue;
            }
            const CImageLayer* layer = glyph->getLayer(0);
            character.image = glyph;
            character.advance = layer->advance;
            inkWidth = layer->width;
            character.isText = 1;
            character.isBlank = c == 32 ? 1 : 0;
            character.verticalOffset = w.ascent + offset;
        }
        character.colorIndex = markup.color2 ? 2 : (markup.color1 ? 1 : 0);
        character.textIndex = i;

        // The wrap test uses the advance, not the ink width. Without wrapping, lines end only at
        // newlines.
        if (wrapping && penX + character.advance > available) {
            const int count = pending.getCount();
            // The checkpoint was taken at this same blank a moment ago, so the line ends at the
            // ink edge before it. No text is scanned again, so the mark-up stays as it is.
            if (c == 32 && count >= 1) {
                // The blank ends the line and is dropped.
                lineHeight = checkpoint.lineHeight;
                baselineShift = checkpoint.baselineShift;
                --blanks;
                endLine(checkpoint.inkEdge, true, i + 1);
                i = i + 1;
                continue;
            }
            // A blank at pending position 0 is no break point, because breaking there would leave
            // an empty line.
            if (c != 32 && count >= 2) {
                // The last blank from the second character on.
                const int j = lastBlank >= 1 ? lastBlank : -1;
                if (j >= 0) {
                    // The word after the last blank moves to the next line.
                    pending.setItemCount(j);
                    lineHeight = checkpoint.lineHeight;
                    baselineShift = checkpoint.baselineShift;
                    // rule is restored before endLine, which reads it to decide the alignment of
                    // this line.
                    rule = checkpoint.rule;
                    --blanks;
                    // Scanning starts again after the blank, with the mark-up the word had, so its
                    // tags and characters are applied to the new line from the start.
                    const int resume = checkpoint.index + 1;
                    endLine(checkpoint.inkEdge, true, resume);
                    markup = checkpoint.markup;
                    i = resume;
                    continue;
                }
            }
            // No place to break: the character overflows the line.
        }
        // With no break point, the character is added past the edge, so a single word longer than
        // the line overflows it.
        addCharacter(character);
        inkEdge = penX + inkWidth;
        penX += character.advance;
        i = next;
    }
}

} // namespace

void CTextWrapper::wrapParagraph(int index) {
    // An out-of-range index is ignored.
    if (index < 0 || index >= paragraphs.getCount())
        return;
    CParagraph& paragraph = paragraphs[index];
    forgetLines();
    paragraph.slotNames.setItemCount(0);
    paragraph.lines.setItemCount(0);
    // Any rewrap changes line counts or heights, so the vertical layout is flagged.
    isLayoutRequired = 1;

    const double available = wrapWidth - leftInset - rightInset;
    // When the wrap area is too narrow, the paragraph is left with no lines; layout still adds its
    // paragraph spacing.
    if (isWrapped && available < 1.0)
        return;

    CString composed;
    const CString* text = &paragraph.text;
    // The active paragraph is wrapped with its prefix in front, so the textIndex values of its
    // characters count the prefix characters too.
    if (index == activeParagraph) {
        composed = activeParagraphPrefix;
        composed.append(paragraph.text);
        text = &composed;
    }

    // Empty text still gets one line of plain height, so the paragraph keeps its place; its width
    // and start index stay at their defaults.
    if (text->length() == 0) {
        CLine& line = paragraph.lines.add();
        line.height = ascent + descent;
        line.paragraphIndex = index;
        line.x = alignedLineX(*this, 0.0); // an empty line has no width
        return;
    }

    ParagraphWrap(*this, paragraph, index, *text, available).run();
}

void CTextWrapper::update() {
    if (paragraphs.getCount() == 0 && !isNoParagraphsAllowed)
        addParagraph(CString());
    // Which lines of fitted text show depends on every paragraph before them.
    if (isFitted && paragraphsToWrap.getCount() > 0)
        isFullUpdateRequired = 1;
    // A full update rewraps every paragraph and fits the lines afterwards; otherwise only the
    // queued paragraphs are rewrapped, and fitting is skipped.
    if (isFullUpdateRequired) {
        isFullUpdateRequired = 0;
        for (int p = 0; p < paragraphs.getCount(); ++p)
            wrapParagraph(p);
        if (isFitted)
            fitLines();
    } else {
        for (int q = 0; q < paragraphsToWrap.getCount(); ++q)
            wrapParagraph(paragraphsToWrap[q]);
    }
    paragraphsToWrap.setItemCount(0);
    // Layout runs only when a wrap or a fit changed the lines.
    if (isLayoutRequired) {
        isLayoutRequired = 0;
        layout();
    }
}

void CTextWrapper::fitLines() {
    // The last line whose bottom is within the height, counted as the layout
    // counts; the first line stays even when it does not fit.
    const double limit = availableHeight - topInset - bottomInset + 0.01;
    int lastParagraph = -1, lastLine = -1;
    bool cut = false;
    double y = 0.0;
    for (int p = 0; p < paragraphs.getCount() && !cut; ++p) {
        CParagraph& paragraph = paragraphs[p];
        for (int l = 0; l < paragraph.lines.getCount(); ++l) {
            if (lastParagraph >= 0 && y + paragraph.lines[l].height > limit) {
                cut = true;
                break;
            }
            lastParagraph = p;
            lastLine = l;
            y += paragraph.lines[l].height;
        }
        y += paragraphSpacing;
    }
    // With no lines at all, there is nothing to fit.
    if (lastParagraph < 0)
        return;
    if (cut) {
        forgetLines();
        paragraphs[lastParagraph].lines.setItemCount(lastLine + 1);
        for (int p = lastParagraph + 1; p < paragraphs.getCount(); ++p)
            paragraphs[p].lines.setItemCount(0);
    }
    CLine& line = paragraphs[lastParagraph].lines[lastLine];
    const double available = wrapWidth - leftInset - rightInset;
    // An ellipsis is added when lines were cut or when the last line is wider than the wrap area
    // (a line that was not wrapped).
    if (!cut && line.width <= available + 0.01)
        return;

    // The ellipsis: three full stops of the regular font.
    const CFont* font = fonts[SlotRegular];
    CImage* dot = font != nullptr ? font->getGlyph('.') : nullptr;
    if (dot == nullptr || dot->getLayerCount() == 0)
        return;
    const CImageLayer* dotLayer = dot->getLayer(0);
    // Two advances and the ink of the third dot: with advance 4 and width 3 the ellipsis is 11
    // wide.
    const double ellipsisWidth = 2.0 * dotLayer->advance + dotLayer->width;
    // The characters that stay: as many as leave room for the ellipsis, without
    // blanks at their end.
    int keep = line.getCharacterCount();
    double pen = 0.0;
    for (int k = 0; k < keep; ++k)
        pen += line.getCharacter(k).advance;
    // Characters are dropped from the end until the ellipsis fits and the last kept one is no
    // blank. For example, with available 100, ellipsis 11 and a line of ten characters each 10
    // wide, two are dropped, leaving pen 80.
    while (keep > 0 && (pen + ellipsisWidth > available || line.getCharacter(keep - 1).isBlank)) {
        --keep;
        pen -= line.getCharacter(keep).advance;
    }
    // The dots take the text index after the last kept character, or the line's start when none is
    // kept.
    const int32_t nextIndex = keep > 0 ? line.getCharacter(keep - 1).textIndex + 1 : line.startIndex;
    forgetLines();
    line.characters.realloc(keep + 3); // the first characters stay
    for (int k = keep; k < keep + 3; ++k) {
        CCharacter& c = line.characters[k];
        c = CCharacter();
        c.image = dot;
        c.advance = dotLayer->advance;
        c.isText = 1;
        c.textIndex = nextIndex;
        // The dots sit like regular glyphs, with the default colour index of a fresh CCharacter.
        c.verticalOffset = ascent;
    }
    line.width = pen + ellipsisWidth;
    line.spaceExtra = 0.0;
    line.x = alignedLineX(*this, line.width);
    isLayoutRequired = 1;
}

void CTextWrapper::layout() {
    // The first pass stacks the lines from y 0, links the lines of all paragraphs into one chain
    // and finds the text's size. The second pass applies vertical centring and fills the line map.
    lineMap.clear();
    textWidth = 0.0;
    double y = 0.0;
    CLine* previous = nullptr;
    bool anyLines = false;
    for (int p = 0; p < paragraphs.getCount(); ++p) {
        CParagraph& paragraph = paragraphs[p];
        paragraph.y = std::round(y);
        paragraph.height = 0.0;
        for (int l = 0; l < paragraph.lines.getCount(); ++l) {
            CLine& line = paragraph.lines[l];
            line.previousLine = previous;
            line.nextLine = nullptr;
            if (previous)
                previous->nextLine = &line;
            line.y = std::round(y);
            y += line.height;
            paragraph.height += line.height;
            if (line.width > textWidth)
                textWidth = line.width;
            previous = &line;
            anyLines = true;
        }
        y += paragraphSpacing;
    }
    // Spacing after the last paragraph does not count; text with no lines still measures one plain
    // line high.
    textHeight = anyLines ? y - paragraphSpacing : ascent + descent;

    const bool centred = textAlignmentV == AlignVCenter;
    // The offset is negative when the text is taller than the available height, which moves the
    // text up.
    const double offset = centred ? (availableHeight - textHeight) * 0.5 : 0.0;
    for (int p = 0; p < paragraphs.getCount(); ++p) {
        CParagraph& paragraph = paragraphs[p];
        if (centred)
            paragraph.y += offset;
        for (int l = 0; l < paragraph.lines.getCount(); ++l) {
            CLine& line = paragraph.lines[l];
            if (centred)
                line.y = std::round(line.y + offset);
            // Each line under its displayed top; a later line of the same top replaces the earlier one.
            lineMap.insertNode(line.y)->value = &line;
        }
    }
}

} // namespace kor
