// Random key sequences against a model: typing, blanks, delete and backspace (with
// and without ctrl), enter, paste, cut, copy, select all, arrows, home, end, page
// keys with and without shift, undo and redo. The model keeps the paragraph texts,
// the cursor (with its preferred column), the selection and the undo history as
// the editor's rules describe them, on a text laid out one line per paragraph
// (no wrapping, glyphs 10 pixels wide); after every key the editor must agree, and
// undo and redo must bring back exactly the model's snapshots.
#include "UI/Text/CTextEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Core/Services/CClipboard.h"
#include "TextEngineFixture.h"
#include "UI/Window/KeyCodes.h"

namespace {

using namespace kor;
using kortest::textOf;

// A place in the text: p is the paragraph index and q the boundary inside it, from 0 to the
// paragraph's length. Places order by paragraph first and then by boundary, so {0,5} < {1,0}.
struct Place {
    int p = 0;
    int q = 0;
    bool operator==(const Place& o) const { return p == o.p && q == o.q; }
    bool operator<(const Place& o) const { return p < o.p || (p == o.p && q < o.q); }
};

// Holds the editor's state as the test expects it. key() is the only member the test calls; the
// other members are steps that key() combines. It starts as the test sets up the editor: one empty
// paragraph with cursor, anchor and end at {0,0}.
class EditorModel {
public:
    std::vector<std::u32string> texts{U""};
    Place cursor;
    // The x, in pixels, that up, down and the page keys aim for. moveTo resets it to the cursor's
    // x, while vertical() keeps it so a later, longer line can return to the same column.
    double preferredX = 0.0;
    // anchor stays where a shift selection began and end follows the cursor; when the two are
    // equal there is no selection.
    Place anchor, end; // the selection
    struct Snapshot {
        std::vector<std::u32string> texts;
        Place cursor;
        double preferredX;
    };
    std::vector<Snapshot> history;
    // Position of the last snapshot that undo would restore; -1 when there is nothing to undo.
    int index = -1;
    std::u32string clipboard;

    int length(int p) const { return static_cast<int>(texts[p].size()); }
    static double xOf(int q) { return 10.0 * q; }

    // Carries an out-of-range boundary across paragraph breaks, each break counting as one step,
    // and clamps at the two ends of the text. With {"ab","cd"}, {1,-1} becomes {0,2} and {0,4}
    // becomes {1,1}.
    Place normalised(Place at) const {
        const int count = static_cast<int>(texts.size());
        for (;;) {
            if (at.q < 0) {
                if (at.p <= 0)
                    return {0, 0};
                --at.p;
                at.q += length(at.p) + 1;
            } else {
                if (length(at.p) >= at.q)
                    return at;
                if (at.p >= count - 1)
                    return {count - 1, length(count - 1)};
                at.q -= length(at.p) + 1;
                ++at.p;
            }
        }
    }
    bool selectionEmpty() const { return anchor == end; }
    void collapse() { anchor = end = cursor; }
    void moveTo(Place at) {
        cursor = normalised(at);
        preferredX = xOf(cursor.q);
    }
    // Drops the snapshot at the new index and any redo tail, then appends, so afterwards
    // history.size() is always index + 1.
    void snapshot() {
        ++index;
        history.resize(static_cast<size_t>(index));
        history.push_back({texts, cursor, preferredX});
    }
    void restore() {
        const Snapshot& s = history[static_cast<size_t>(index)];
        texts = s.texts;
        cursor = s.cursor;
        preferredX = s.preferredX;
        // The restored state has no selection: it collapses at the restored cursor.
        collapse();
    }
    // Restores the snapshot at index, then steps back, so the next undo reaches the snapshot
    // before it.
    void undo() {
        if (index >= 0) {
            restore();
            --index;
        }
    }
    // Steps forward first, then restores the snapshot found there.
    void redo() {
        if (index < static_cast<int>(history.size()) - 1) {
            ++index;
            restore();
        }
    }
    // Deletes between two places; the cursor goes where the range began.
    void deleteRange(Place a, Place b) {
        a = normalised(a);
        b = normalised(b);
        if (b < a)
            std::swap(a, b);
        // Example: {"ab","cd"} from {0,1} to {1,1} merges "a" with "d" into "ad" and erases
        // paragraph 1. Within a single paragraph, the erase range below is empty.
        const std::u32string merged = texts[a.p].substr(0, a.q) + texts[b.p].substr(b.q);
        texts.erase(texts.begin() + a.p + 1, texts.begin() + b.p + 1);
        texts[a.p] = merged;
        moveTo(a);
    }
    void clearSelection() {
        if (!selectionEmpty())
            deleteRange(anchor, end);
        collapse();
    }
    void insert(const std::u32string& s) {
        texts[cursor.p].insert(static_cast<size_t>(cursor.q), s);
        moveTo({cursor.p, cursor.q + static_cast<int>(s.size())});
    }
    void split() {
        const std::u32string tail = texts[cursor.p].substr(cursor.q);
        texts[cursor.p].resize(static_cast<size_t>(cursor.q));
        texts.insert(texts.begin() + cursor.p + 1, tail);
        moveTo({cursor.p + 1, 0});
    }
    // Signed count of boundaries a ctrl move or ctrl delete covers, where each paragraph break
    // counts as one. In "ab cd", forward from {0,0} it returns 2 (stopping before the blank);
    // backward from {0,5} it returns -2 (stopping after the blank).
    int wordMove(int direction) const {
        // A backward search starts at the character before the cursor.
        Place at{cursor.p, cursor.q - (direction < 0 ? 1 : 0)};
        int n = 0;
        for (;;) {
            at.q += direction;
            n += direction;
            at = normalised(at);
            const int l = length(at.p);
            if (direction > 0) {
                // On a paragraph's last character, one step past it lands on the paragraph's end.
                if (at.q >= l - 1)
                    return n + 1;
            } else if (at.q < 1) {
                // Reaching a paragraph's first boundary, or the start of the text, goes one step
                // further.
                return n - 1;
            }
            if (texts[at.p][at.q] == U' ')
                return n;
        }
    }
    // The boundary nearest to x on a paragraph's line.
    int nearest(int p, double x) const {
        const int l = length(p);
        for (int i = 0; i < l; ++i) {
            if (x < 10.0 * i + 5.0)
                return i;
            if (x < 10.0 * (i + 1))
                return i + 1;
        }
        return l;
    }
    void vertical(int n) {
        const int count = static_cast<int>(texts.size());
        // Going up from the first paragraph or down from the last goes to that line's start or end
        // and resets preferredX.
        if ((n < 0 && cursor.p == 0) || (n > 0 && cursor.p == count - 1)) {
            cursor.q = n < 0 ? 0 : length(cursor.p);
            preferredX = xOf(cursor.q);
            return;
        }
        // Page keys move ten paragraphs, clamped to the text; preferredX is left unchanged.
        const int target = std::clamp(cursor.p + n, 0, count - 1);
        cursor = {target, nearest(target, preferredX)};
    }
    // With shift, the anchor stays where the selection began; without shift, the selection
    // collapses at the new cursor.
    void afterMovement(bool shift) {
        if (shift)
            end = cursor;
        else
            collapse();
    }
    // Paragraphs are joined with "\r\n": anchor {0,1} and end {1,1} on {"ab","cd"} give "b\r\nc".
    std::u32string copied() const {
        Place a = anchor, b = end;
        if (b < a)
            std::swap(a, b);
        if (a.p == b.p)
            return texts[a.p].substr(a.q, b.q - a.q);
        std::u32string out;
        for (int p = a.p; p <= b.p; ++p) {
            const std::u32string& t = texts[p];
            std::u32string piece = p == a.p ? t.substr(a.q) : (p == b.p ? t.substr(0, b.q) : t);
            out += piece;
            if (p != b.p)
                out += U"\r\n";
        }
        return out;
    }
    // Splits the clipboard at '\n' and drops '\r'. Each non-empty piece is inserted, with a
    // paragraph split between consecutive pieces.
    void paste() {
        std::vector<std::u32string> pieces;
        std::u32string piece;
        bool any = false;
        for (size_t i = 0; i <= clipboard.size(); ++i) {
            if (i == clipboard.size() || clipboard[i] == U'\n') {
                // A line with no characters at all adds no piece: "x\n\ny" pastes as two
                // paragraphs, "x" and "y". A lone "\r" still adds an empty piece, and a trailing
                // '\n' adds no split.
                if (any)
                    pieces.push_back(piece);
                piece.clear();
                any = false;
            } else {
                any = true;
                if (clipboard[i] != U'\r')
                    piece += clipboard[i];
            }
        }
        for (size_t k = 0; k < pieces.size(); ++k) {
            insert(pieces[k]);
            if (k + 1 < pieces.size())
                split();
        }
        collapse();
    }

    // One key, as the editor's key handler acts on it.
    void key(int code, bool ctrl, bool shift) {
        // Undo and redo act before any selection handling below.
        if (code == kKeyRedo)
            return redo();
        if (code == kKeyUndo)
            return undo();
        // Re-seats an empty selection at the cursor, so a shift move starts its anchor where the
        // cursor was before the move.
        if (selectionEmpty())
            collapse();
        if (isCharacterCode(code)) {
            // Only a blank takes a snapshot; letters add no history entry.
            if (code == ' ')
                snapshot();
            clearSelection();
            insert(std::u32string(1, static_cast<char32_t>(code)));
            collapse();
            return;
        }
        const int count = static_cast<int>(texts.size());
        switch (code) {
        case kKeyDelete:
        case kKeyBackspace: {
            // The snapshot is taken even when the key deletes nothing, for example backspace at
            // {0,0}.
            snapshot();
            if (!selectionEmpty()) {
                clearSelection();
                return;
            }
            const int direction = code == kKeyDelete ? 1 : -1;
            const int d = ctrl ? wordMove(direction) : direction;
            if (d == 0)
                return;
            // normalised() lets the range cross a break: backspace at {1,0} reaches the end of
            // paragraph 0 and merges the two paragraphs.
            deleteRange(cursor, {cursor.p, cursor.q + d});
            collapse();
            return;
        }
        case kKeyEnter:
            snapshot();
            clearSelection();
            split();
            collapse();
            return;
        case kKeyHome:
            // Ctrl goes to the start of the text instead of the start of the line.
            cursor = {ctrl ? 0 : cursor.p, 0};
            preferredX = 0.0;
            return afterMovement(shift);
        case kKeyEnd: {
            const int p = ctrl ? count - 1 : cursor.p;
            cursor = {p, length(p)};
            preferredX = xOf(cursor.q);
            return afterMovement(shift);
        }
        case kKeyLeft:
        case kKeyRight: {
            const int direction = code == kKeyRight ? 1 : -1;
            // moveTo normalises, so left and right wrap across paragraph breaks.
            moveTo({cursor.p, cursor.q + (ctrl ? wordMove(direction) : direction)});
            return afterMovement(shift);
        }
        case kKeyUp:
        case kKeyDown:
        case kKeyPageUp:
        case kKeyPageDown:
            vertical(code == kKeyUp ? -1 : code == kKeyDown ? 1 : code == kKeyPageUp ? -10 : 10);
            return afterMovement(shift);
        case kKeySelectAll:
            // The cursor moves to the end of paragraph 0 and collapses the old selection only if
            // it is not already there. The selection then covers the whole text.
            if (!(cursor == Place{0, length(0)})) {
                cursor = {0, length(0)};
                preferredX = xOf(cursor.q);
                collapse();
            }
            anchor = {0, 0};
            end = {count - 1, length(count - 1)};
            return;
        case kKeyCopy:
            // Copy with no selection leaves the clipboard unchanged.
            if (!selectionEmpty())
                clipboard = copied();
            return;
        case kKeyCut:
            if (!selectionEmpty())
                clipboard = copied();
            // Cut takes a snapshot even with nothing selected.
            snapshot();
            clearSelection();
            return;
        case kKeyPaste:
            snapshot();
            clearSelection();
            paste();
            return;
        default:
            return;
        }
    }
};

class TextEditorPropertyTest : public kortest::TextEngineTest {};

TEST_F(TextEditorPropertyTest, RandomKeysAgreeWithTheModel) {
    const int keyCodes[] = {kKeyDelete, kKeyBackspace, kKeyEnter, kKeyHome,      kKeyEnd,    kKeyLeft,
                            kKeyRight,  kKeyUp,        kKeyDown,  kKeyPageUp,    kKeyPageDown, kKeySelectAll,
                            kKeyCopy,   kKeyCut,       kKeyPaste, kKeyUndo,      kKeyRedo};
    const char32_t clipAlphabet[] = {U'x', U'y', U' ', U'\n', U'\r'};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        CTextEditor editor;
        setUpEditor(editor, 2000.0);
        editor.setIsWrapped(false);
        editor.addParagraph("");
        editor.update();
        editor.getCursorFromOffset(0, 0, editor.cursor, false, true, false);
        editor.resetSelection(false);
        EditorModel model;
        // The system clipboard starts with the same empty text as the model's clipboard.
        CClipboard::setText(CString());
        std::string log;
        for (int step = 0; step < 150; ++step) {
            int code;
            // Four picks in ten type a letter, one types a blank and five press one of the keys.
            const unsigned pick = random() % 10;
            if (pick < 4)
                code = "abcde"[random() % 5];
            else if (pick == 4)
                code = ' ';
            else
                code = keyCodes[random() % (sizeof keyCodes / sizeof keyCodes[0])];
            // Ctrl-enter would put a line break into a paragraph: the model keeps one line each.
            const bool ctrl = code != kKeyEnter && random() % 4 == 0;
            const bool shift = random() % 3 == 0;
            // Half of all pastes first put a fresh 0 to 8 characters on both clipboards, so the
            // model and the editor paste the same text.
            if (code == kKeyPaste && random() % 2 == 0) {
                std::u32string clip;
                for (int n = static_cast<int>(random() % 9); n > 0; --n)
                    clip += clipAlphabet[random() % 5];
                model.clipboard = clip;
                CClipboard::setText(textOf(clip));
            }
            // Records each key with "c" for ctrl and "s" for shift, so a failing sequence can be
            // replayed from the message.
            log += std::to_string(code) + (ctrl ? "c" : "") + (shift ? "s" : "") + " ";
            bool done = false;
            editor.handleKeyPress(code, ctrl, shift, done);
            model.key(code, ctrl, shift);

            std::vector<std::string> expected;
            for (const std::u32string& t : model.texts)
                expected.push_back(kortest::readable(textOf(t)));
            ASSERT_EQ(texts(editor), expected) << log;
            // Maps an editor cursor to a model place through the paragraph of its line; -1 means
            // no line was found at the cursor's y.
            const auto placeOf = [&editor](const CTextEditor::CCursor& c) {
                const CTextWrapper::CLine* line = editor.getLineAt(c.y, false);
                return Place{line ? line->paragraphIndex : -1, c.position};
            };
            const Place cursor = placeOf(editor.cursor);
            ASSERT_EQ(cursor.p, model.cursor.p) << log;
            ASSERT_EQ(cursor.q, model.cursor.q) << log;
            // Exact comparison holds because x is 10 times a boundary, which a double represents
            // exactly.
            ASSERT_EQ(editor.cursor.x, EditorModel::xOf(model.cursor.q)) << log;
            ASSERT_EQ(editor.cursor.preferredX, model.preferredX) << log;
            ASSERT_EQ(editor.isSelectionEmpty(), model.selectionEmpty()) << log;
            if (!model.selectionEmpty()) {
                ASSERT_TRUE(placeOf(editor.selectionStart) == model.anchor) << log;
                ASSERT_TRUE(placeOf(editor.selectionEnd) == model.end) << log;
            }
            // The history index and length must match after every key, not only the text.
            ASSERT_EQ(editor.historyIndex, model.index) << log;
            ASSERT_EQ(editor.history.getCount(), static_cast<int>(model.history.size())) << log;
        }
        // Every snapshot holds exactly the model's texts.
        for (size_t k = 0; k < model.history.size(); ++k) {
            // The stored snapshots are compared entry by entry; lineIndex is checked against the
            // paragraph index because each paragraph is one line.
            const CTextEditor::CUndoItem& item = editor.history[static_cast<int>(k)];
            ASSERT_EQ(item.paragraphs.getCount(), static_cast<int>(model.history[k].texts.size()));
            for (int p = 0; p < item.paragraphs.getCount(); ++p)
                ASSERT_EQ(kortest::codesOf(item.paragraphs[p]), model.history[k].texts[static_cast<size_t>(p)]);
            ASSERT_EQ(item.cursor.position, model.history[k].cursor.q);
            ASSERT_EQ(item.lineIndex, model.history[k].cursor.p);
        }
    }
}

} // namespace
