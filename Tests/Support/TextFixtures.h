#pragma once
// Fixtures of the text engine's tests, benchmarks and fuzz targets (no GoogleTest
// here): a font family with known metrics and glyphs 10 pixels wide, the button
// image set of the mark-up's inline images, both made by the writers, embedded and
// loaded into objects of the shared tree; and a text owner view that records what
// the engine asks to redraw.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CFont.h"
#include "UI/Graphics/CFontObject.h"
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Text/CTextOwnerView.h"
#include "UI/Text/CTextWrapper.h"

namespace kortest {

// The regular and bold fonts: ascent 11, descent 3, internal leading 3 (a line is
// 14 pixels high, the cap height 8); every glyph 10 pixels wide with an advance
// of 10. The superscript font: ascent 8, descent 2, leading 2, glyphs 6 wide.
constexpr int kTextAscent = 11;
constexpr int kTextDescent = 3;
constexpr int kTextLeading = 3;
constexpr int kGlyphWidth = 10;
constexpr int kSuperscriptGlyphWidth = 6;
constexpr double kLineHeight = kTextAscent + kTextDescent;
constexpr double kCapHeight = kTextAscent - kTextLeading;

// The codes with a glyph: printable ASCII, Latin-1 and 300 (above 8 bits).
inline std::vector<int> fixtureGlyphCodes() {
    std::vector<int> codes;
    for (int c = 32; c <= 126; ++c)
        codes.push_back(c);
    for (int c = 160; c <= 255; ++c)
        codes.push_back(c);
    codes.push_back(300);
    return codes;
}

// A font whose glyphs are a picture of (width - 2) x (ascent + descent) pixels in a
// frame `width` wide, advancing by `width`.
inline std::vector<uint8_t> buildTextFontBytes(int ascent, int descent, int leading, int width) {
    kor::CFont font;
    const int h = ascent + descent;
    for (int code : fixtureGlyphCodes()) {
        auto* image = new kor::CImage;
        auto* layer = new kor::CImageLayer;
        const std::vector<uint8_t> picture = discPicture(width - 2, h, code);
        layer->compile(1.0, 0, picture.data(), width - 2, h, 32, 0, -ascent, 2, 0, width, 1, true);
        image->layers.add(layer);
        font.setImage(code, image);
    }
    font.ascent = ascent;
    font.descent = descent;
    font.internalLeading = leading;
    return storeToBytes(font);
}

// One inline image of the button set: a w x h picture, tinted through slot 0.
struct TextImage {
    int number;
    const char* range;
    int width, height;
};

// The button set: its first image (number 0, 10 x 10), "Arrow" (8 x 8), the tall
// "IconLMB" (12 x 20) and the rule "HR" (50 x 4).
inline std::vector<TextImage> textButtonImages() {
    return {{0, "", 10, 10}, {32, "Arrow", 8, 8}, {40, "IconLMB", 12, 20}, {60, "HR", 50, 4}};
}

inline std::vector<uint8_t> buildTextButtonSetBytes() {
    kor::CImageSet set;
    for (const TextImage& image : textButtonImages()) {
        auto* made = new kor::CImage;
        auto* layer = new kor::CImageLayer;
        const std::vector<uint8_t> picture = discPicture(image.width, image.height, image.number);
        layer->compile(1.0, 0, picture.data(), image.width, image.height, 32, 0, 0, 0, 0, 0.0, 2, true);
        made->layers.add(layer);
        set.setImage(image.number, made);
        if (image.range[0] != 0)
            set.setRange(image.range, image.number, image.number);
    }
    return storeToBytes(set);
}

// The fixture objects in the shared tree: "is.button" and the font objects
// "text-fonts" (regular, bold and superscript styles) and "text-regular" (the
// regular style only). Needs the shared root; its objects go with it.
class TextResources {
public:
    // Builds the objects under the shared root; false when anything failed.
    bool build() {
        // Again whenever they are gone: the product's start and close empty the
        // resource list, and a process may start the product between two builds.
        if (kor::CResourceReader::MemoryResList.findNode(kor::CString("Fixture/text-button.is")) == nullptr) {
            registerEmbedded("Fixture/text-regular.fnt",
                             buildTextFontBytes(kTextAscent, kTextDescent, kTextLeading, kGlyphWidth));
            registerEmbedded("Fixture/text-bold.fnt",
                             buildTextFontBytes(kTextAscent, kTextDescent, kTextLeading, kGlyphWidth));
            registerEmbedded("Fixture/text-sup.fnt", buildTextFontBytes(8, 2, 2, kSuperscriptGlyphWidth));
            registerEmbedded("Fixture/text-button.is", buildTextButtonSetBytes());
        }
        registerClass<kor::CObject>("core:object");
        registerClass<kor::CFontObject>("font");
        registerClass<kor::CImageSetObject>("imageset");
        kor::CObject* shared = kor::CObject::SharedObject;
        if (shared == nullptr)
            return false;
        kor::CObject* is = nullptr;
        if (!ok(shared->createChild(is, "core:object", "is", false, nullptr, nullptr)))
            return false;
        kor::CImageSetObject* button = nullptr;
        if (!ok(is->createChild(button, "imageset", "button", false, nullptr, nullptr)) ||
            !ok(button->setAttribute("file", "Fixture/text-button.is", true)))
            return false;
        fonts = makeFonts(shared, "text-fonts",
                          {{"regular", "Fixture/text-regular.fnt"},
                           {"bold", "Fixture/text-bold.fnt"},
                           {"superscript", "Fixture/text-sup.fnt"}});
        regularOnly = makeFonts(shared, "text-regular", {{"regular", "Fixture/text-regular.fnt"}});
        return fonts != nullptr && regularOnly != nullptr;
    }

    kor::CFontObject* fonts = nullptr;
    kor::CFontObject* regularOnly = nullptr;

private:
    static bool ok(unsigned long error) {
        kor::CErrorCodeInfo::release(error);
        return error == 0;
    }
    struct Style {
        const char* name;
        const char* file;
    };
    static kor::CFontObject* makeFonts(kor::CObject* parent, const char* name, const std::vector<Style>& styles) {
        kor::CFontObject* object = nullptr;
        if (!ok(parent->createChild(object, "font", name, false, nullptr, nullptr)))
            return nullptr;
        for (const Style& style : styles) {
            kor::CMap<kor::CString, kor::CAttribute> attributes;
            attributes.insertNode(kor::CString("file"))->value.setString(style.file);
            attributes.insertNode(kor::CString("is-font-style"))->value.setString("true");
            kor::CObject* child = nullptr;
            if (!ok(object->createChild(child, "core:object", style.name, false, nullptr, &attributes)))
                return nullptr;
        }
        return ok(object->initChilds()) ? object : nullptr;
    }
};

// Sets the process-wide texts of the wrapper as the start-up does, for one scope.
class ScopedTextConstants {
public:
    ScopedTextConstants() {
        kor::CTextWrapper::DisabledPrefix = "[N/A]";
        kor::CTextWrapper::SeparatorLine = "[IMG=is.button#HR:Action]";
    }
    ~ScopedTextConstants() {
        kor::CTextWrapper::DisabledPrefix = kor::CString();
        kor::CTextWrapper::SeparatorLine = kor::CString();
    }
    ScopedTextConstants(const ScopedTextConstants&) = delete;
    ScopedTextConstants& operator=(const ScopedTextConstants&) = delete;
};

// Records what the text engine marks, as the text view would take it: rectangles
// narrower or lower than 0.00001 are ignored.
class RecordingTextView : public kor::CTextOwnerView {
public:
    void updateClipRegions() override { ++clipUpdates; }
    void redrawArea(const kor::CRectangle& area) override {
        if (area.width >= 0.00001 && area.height >= 0.00001)
            areas.push_back(area);
    }
    void redrawView() override { ++viewRedraws; }
    void clear() {
        areas.clear();
        clipUpdates = 0;
        viewRedraws = 0;
    }

    std::vector<kor::CRectangle> areas;
    int clipUpdates = 0;
    int viewRedraws = 0;
};

} // namespace kortest
