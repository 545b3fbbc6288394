#pragma once
// The product's graphics data sets as the build generates them (gfxgen, into the
// folder the build names KOR_GFX_FOLDER), for the UI tests that draw with them:
// - generatedFile: a generated file's bytes;
// - ProductFonts: the ten fonts under their resource names and the product's font
//   objects in the shared tree as its shared description has them: "font" holding
//   "base" (regular, bold, and the small regular as superscript), "micro",
//   "micro-sm", "small" and "title" (regular and bold each), so that a view's
//   "font-name" "shared::font.small" finds what it finds in the product. A glyph
//   keeps the entry of the user-interface scale in force when the fonts are built.
//   The views that use them must go before them.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/BuildPaths.h"
#include "Support/ClassRegistration.h"
#include "Support/GraphicsFixtures.h"
#include "UI/Graphics/CFontObject.h"

namespace kortest {

// The bytes of a file the build generated, empty when it is missing.
inline std::vector<uint8_t> generatedFile(const std::string& relative) {
#ifdef KOR_HAS_GFX_DATA
    std::ifstream in(buildPath("KOR_GFX_FOLDER") + "/" + relative, std::ios::binary);
    if (in)
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
    (void)relative;
#endif
    return {};
}

class ProductFonts {
public:
    ProductFonts() = default;
    // Releases the font objects unless they went with the shared tree (a test's
    // tear-down may have released it: the views that use them go first).
    ~ProductFonts() {
        kor::CObject* shared = kor::CObject::SharedObject;
        if (folder != nullptr && shared != nullptr && shared->findObjectInternal(kor::CString("font")) == folder)
            folder->release();
    }
    ProductFonts(const ProductFonts&) = delete;
    ProductFonts& operator=(const ProductFonts&) = delete;

    // Builds the font objects under the shared root; false when a generated font
    // is missing or anything failed.
    bool build() {
        static const char* const files[] = {"base",       "base_b",  "micro", "micro_b", "micro-sm",
                                            "micro-sm_b", "small",   "small_b", "title", "title_b"};
        for (const char* file : files) {
            const std::string name = std::string("../../../Gfx/Fonts/") + file + ".fnt";
            if (kor::CResourceReader::MemoryResList.findNode(kor::CString(name.c_str())) != nullptr)
                continue;
            const std::vector<uint8_t> bytes = generatedFile(std::string("Fonts/") + file + ".fnt");
            if (bytes.empty())
                return false;
            registerEmbedded(name, bytes);
        }
        registerClass<kor::CObject>("core:object");
        registerClass<kor::CFontObject>("font");
        kor::CObject* shared = kor::CObject::SharedObject;
        if (shared == nullptr || !ok(shared->createChild(folder, "core:object", "font", false, nullptr, nullptr)))
            return false;
        struct Style {
            const char* style;
            const char* file;
        };
        const struct {
            const char* name;
            std::vector<Style> styles;
        } fonts[] = {
            {"base", {{"regular", "base"}, {"bold", "base_b"}, {"superscript", "small"}}},
            {"micro", {{"regular", "micro"}, {"bold", "micro_b"}}},
            {"micro-sm", {{"regular", "micro-sm"}, {"bold", "micro-sm_b"}}},
            {"small", {{"regular", "small"}, {"bold", "small_b"}}},
            {"title", {{"regular", "title"}, {"bold", "title_b"}}},
        };
        for (const auto& font : fonts) {
            kor::CFontObject* object = nullptr;
            if (!ok(folder->createChild(object, "font", font.name, false, nullptr, nullptr)))
                return false;
            for (const Style& style : font.styles) {
                kor::CMap<kor::CString, kor::CAttribute> attributes;
                const std::string file = std::string("../../../Gfx/Fonts/") + style.file + ".fnt";
                attributes.insertNode(kor::CString("file"))->value.setString(file.c_str());
                attributes.insertNode(kor::CString("is-font-style"))->value.setString("true");
                kor::CObject* child = nullptr;
                if (!ok(object->createChild(child, "core:object", style.style, false, nullptr, &attributes)))
                    return false;
            }
            if (!ok(object->initChilds()))
                return false;
        }
        return true;
    }

private:
    static bool ok(unsigned long error) {
        kor::CErrorCodeInfo::release(error);
        return error == 0;
    }

    kor::CObject* folder = nullptr;
};

} // namespace kortest
