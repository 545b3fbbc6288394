#pragma once
// The text engine's tests: the fixture fonts and button set in the shared tree,
// the wrapper's process-wide texts, wrappers and editors laid out in a known box
// (editors with a recording owner view), and readable summaries of paragraphs and
// lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Support/EditorTree.h"
#include "Support/TextFixtures.h"
#include "UI/Text/CTextEditor.h"

namespace kortest {

// A string of the code points (8-bit when every code fits).
inline kor::CString textOf(const std::u32string& codes) {
    bool wide = false;
    for (char32_t c : codes)
        wide = wide || c > 255;
    kor::CString text;
    if (wide) {
        std::vector<wchar_t> chars(codes.begin(), codes.end());
        text.assign(chars.data(), static_cast<int>(chars.size()));
    } else {
        std::string bytes(codes.begin(), codes.end());
        text.assign(bytes.data(), static_cast<int>(bytes.size()));
    }
    return text;
}

inline std::u32string codesOf(const kor::CString& text) {
    std::u32string codes;
    for (int i = 0; i < text.length(); ++i)
        codes.push_back(static_cast<char32_t>(text.charAt(i)));
    return codes;
}

// ASCII texts read as themselves; other codes as "<U+XXXX>".
inline std::string readable(const kor::CString& text) {
    std::string out;
    for (int i = 0; i < text.length(); ++i) {
        const int32_t c = text.charAt(i);
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

class TextEngineTest : public EditorTreeTest {
protected:
    void SetUp() override {
        EditorTreeTest::SetUp();
        ASSERT_TRUE(resources.build());
    }

    // A wrapper on the fixture fonts in a box 200 wide and 100 high, left and top
    // aligned, wrapped.
    static void setUpEditorFonts(kor::CTextWrapper& wrapper, kor::CFontObject* fonts, double width = 200.0,
                                 double height = 100.0) {
        ASSERT_EQ(wrapper.setFontObject(fonts), 0u);
        wrapper.setTextAlignment(kor::CTextWrapper::AlignLeft);
        wrapper.setTextAlignmentV(kor::CTextWrapper::AlignVTop);
        wrapper.setIsWrapped(true);
        wrapper.setWrapWidth(width);
        wrapper.setAvailableHeight(height);
    }
    void setUpEditorFonts(kor::CTextWrapper& wrapper, double width = 200.0, double height = 100.0) {
        setUpEditorFonts(wrapper, resources.fonts, width, height);
    }
    // The same for an editor, with the recording view as its owner.
    void setUpEditor(kor::CTextEditor& editor, double width = 200.0, double height = 100.0) {
        editor.ownerView = &view;
        setUpEditorFonts(editor, width, height);
    }

    // The paragraphs' texts.
    static std::vector<std::string> texts(kor::CTextWrapper& wrapper) {
        wrapper.update();
        std::vector<std::string> out;
        for (int p = 0; p < wrapper.getParagraphCount(); ++p)
            out.push_back(readable(wrapper.getParagraph(p)->text));
        return out;
    }

    // The characters of a line as text: each text character its code, each image "#".
    static std::string lineText(kor::CTextWrapper& wrapper, const kor::CTextWrapper::CLine& line) {
        const kor::CString& stored = wrapper.paragraphs[line.paragraphIndex].text;
        const bool active = line.paragraphIndex == wrapper.activeParagraph;
        kor::CString wrapped = active ? wrapper.activeParagraphPrefix : kor::CString();
        wrapped.append(stored);
        std::string out;
        for (int k = 0; k < line.getCharacterCount(); ++k) {
            const auto& c = line.getCharacter(k);
            out += c.isText ? readable(wrapped.substr(c.textIndex, 1)) : std::string("#");
        }
        return out;
    }

    // One line per laid-out line: paragraph, start, characters, x, y, width, height
    // and, when not 0, the space extra and the baseline shift.
    static std::vector<std::string> lines(kor::CTextWrapper& wrapper) {
        wrapper.update();
        std::vector<std::string> out;
        for (int p = 0; p < wrapper.getParagraphCount(); ++p) {
            const kor::CTextWrapper::CParagraph& paragraph = wrapper.paragraphs[p];
            for (int l = 0; l < paragraph.lines.getCount(); ++l) {
                const kor::CTextWrapper::CLine& line = paragraph.lines[l];
                char text[200];
                std::snprintf(text, sizeof text, "p%d s%d '%s' x%g y%g w%g h%g", line.paragraphIndex, line.startIndex,
                              lineText(wrapper, line).c_str(), line.x, line.y, line.width, line.height);
                std::string entry = text;
                if (line.spaceExtra != 0.0) {
                    std::snprintf(text, sizeof text, " extra%g", line.spaceExtra);
                    entry += text;
                }
                if (line.baselineShift != 0.0) {
                    std::snprintf(text, sizeof text, " shift%g", line.baselineShift);
                    entry += text;
                }
                out.push_back(entry);
            }
        }
        return out;
    }

    ScopedTextConstants constants;
    TextResources resources;
    RecordingTextView view;
};

} // namespace kortest
