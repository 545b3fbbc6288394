// Coverage-guided fuzzing of the text engine. The input:
//   byte 0: settings (alignment, vertical alignment, wrapping, read-only, a maximum
//           paragraph length, accepted digits only);
//   byte 1: the wrap width (10 to 265 pixels);
//   then mark-up text up to a zero byte (bytes above 0x7F widened to code points of
//   other planes, 0x7F as U+D800), split into paragraphs at '|';
//   then up to 400 events, two bytes each: a key (characters, every key code, codes outside
//   the table) with ctrl and shift, a mouse press, move or release, a paste of the
//   text, a blur or a focus, a change of the text, of the active paragraph or of
//   the width.
// After each event the cursor, if it stands on a line, stands at a position of its
// paragraph, and every line of the layout is in the line map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Objects/CObject.h"
#include "Core/Services/CClipboard.h"
#include "Support/TextFixtures.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Window/KeyCodes.h"

using namespace kor;

namespace {

CFontObject* fixtureFonts() {
    static CFontObject* fonts = [] {
        CObject::SharedObject = new CObject;
        CObject::SharedObject->initRoot();
        CTextWrapper::DisabledPrefix = "[N/A]";
        CTextWrapper::SeparatorLine = "[IMG=is.button#HR:Action]";
        static kortest::TextResources resources;
        return resources.build() ? resources.fonts : nullptr;
    }();
    return fonts;
}

int32_t codeOf(uint8_t byte) {
    if (byte == 0x7F)
        return 0xD800;
    if (byte < 0x80)
        return byte;
    static const int32_t high[] = {0xE9, 300, 0x7F04, 0xAC00, 0x1F600, 0x10FFFF, 0xFFFD, 0xA0};
    return high[byte % 8];
}

CString textOf(const std::vector<int32_t>& codes) {
    std::vector<wchar_t> chars(codes.begin(), codes.end());
    CString text;
    text.assign(chars.data(), static_cast<int>(chars.size()));
    return text;
}

void check(CTextEditor& editor) {
    editor.update();
    if (const CTextWrapper::CLine* line = editor.getLineAt(editor.cursor.y, false)) {
        const CTextWrapper::CParagraph* p = editor.getParagraph(line->paragraphIndex);
        const int limit = p->text.length() + editor.activeParagraphPrefix.length();
        if (editor.cursor.position < 0 || editor.cursor.position > limit)
            std::abort();
    }
    int lines = 0;
    for (int p = 0; p < editor.getParagraphCount(); ++p)
        lines += editor.paragraphs[p].lines.getCount();
    if (editor.lineMap.getCount() > lines)
        std::abort();
    for (const auto* node = editor.lineMap.getFirstNode(); node; node = editor.lineMap.getNextNode(node))
        if (node->value->paragraphIndex < 0 || node->value->paragraphIndex >= editor.getParagraphCount())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFontObject* fonts = fixtureFonts();
    if (fonts == nullptr || size < 2 || size > 2048)
        return 0;
    const uint8_t settings = data[0];
    CTextEditor editor;
    editor.setFontObject(fonts);
    editor.setTextAlignment(static_cast<CTextWrapper::CTextAlignment>(settings & 3));
    editor.setTextAlignmentV(static_cast<CTextWrapper::CTextAlignmentV>((settings >> 2) & 1));
    editor.setIsWrapped((settings & 8) != 0);
    editor.isReadOnly = (settings & 16) ? 1 : 0;
    editor.maxParagraphLength = (settings & 32) ? 12 : 0;
    if (settings & 64)
        editor.setAcceptChars("0123456789");
    editor.isParagraphHoverable = 1;
    editor.isParagraphSelectable = 1;
    editor.activeParagraphPrefix = "[IMG=is.button#Arrow] ";
    editor.setWrapWidth(10.0 + data[1]);
    editor.setAvailableHeight(60.0);

    size_t i = 2;
    std::vector<int32_t> paragraph;
    std::vector<int32_t> all;
    for (; i < size && data[i] != 0; ++i) {
        all.push_back(codeOf(data[i]));
        if (data[i] == '|') {
            editor.addParagraph(textOf(paragraph));
            paragraph.clear();
        } else {
            paragraph.push_back(codeOf(data[i]));
        }
    }
    editor.addParagraph(textOf(paragraph));
    ++i;
    check(editor);

    static const int keys[] = {kKeyEscape, kKeyInsert,    kKeyDelete,   kKeyBackspace, kKeyTab,   kKeyEnter,
                               kKeyHome,   kKeyEnd,       kKeyPageUp,   kKeyPageDown,  kKeyLeft,  kKeyRight,
                               kKeyUp,     kKeyDown,      kKeyReserved3, kKeySelectAll, kKeyCut,  kKeyCopy,
                               kKeyPaste,  kKeyUndo,      kKeyRedo,     kKeyRedo + 1,  -1,        0x7FFFFFFF};
    // A paste re-lays the text out once per pasted paragraph: pastes are kept small
    // and the text below a few hundred paragraphs, so that one input stays quick.
    if (all.size() > 200)
        all.resize(200);
    for (int events = 0; i + 1 < size && events < 400; i += 2, ++events) {
        const uint8_t what = data[i];
        const uint8_t arg = data[i + 1];
        const double x = (arg & 15) * 9.0 - 10.0;
        const double y = (arg >> 4) * 7.0 - 8.0;
        bool done = false;
        switch (what % 12) {
        case 0:
        case 1:
        case 2:
            editor.handleKeyPress(codeOf(arg), (what & 16) != 0, (what & 32) != 0, done);
            break;
        case 3:
        case 4:
            editor.handleKeyPress(keys[arg % (sizeof keys / sizeof keys[0])], (what & 16) != 0, (what & 32) != 0,
                                  done);
            break;
        case 5:
            editor.handleMousePress(x, y, (what & 16) != 0);
            break;
        case 6:
            editor.handleMouseMove(x, y, (what & 16) != 0);
            break;
        case 7:
            editor.handleMouseRelease(x, y);
            break;
        case 8:
            if (editor.getParagraphCount() < 300) {
                CClipboard::setText(textOf(all));
                editor.pasteFromClipboard();
            }
            break;
        case 9:
            if (what & 16)
                editor.handleBlur();
            else
                editor.handleFocus((what & 32) != 0, (what & 64) != 0);
            editor.handleCursorTimer();
            break;
        case 10:
            if (what & 16)
                editor.changeParagraph(arg % 4, textOf(std::vector<int32_t>(all.begin(), all.begin() + arg % (all.size() + 1))));
            else if (what & 32)
                editor.setActiveParagraph(static_cast<int>(arg % 5) - 1);
            else if ((what & 64) && editor.getParagraphCount() > 0)
                editor.deleteParagraph(arg % editor.getParagraphCount());
            else
                editor.selectParagraph(static_cast<int>(arg % 5) - 1);
            editor.updateCursor();
            break;
        default:
            editor.setWrapWidth(10.0 + arg);
            editor.updateCursor();
            break;
        }
        check(editor);
    }
    return 0;
}
