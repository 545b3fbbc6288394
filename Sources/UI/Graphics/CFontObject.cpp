/*
 * Builds up to five style fonts from the object's children and owns them in a five-slot array
 * indexed by style. The slots survive a rebuild: a style that no child names keeps its earlier
 * font. A named style gets a fresh load that replaces the old font only if the load succeeds.
 */
#include "UI/Graphics/CFontObject.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CFontObject")

namespace {

// The names are in the order of the Style enum, so a name's position is its style index.
const char* const kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular",
                                                           "superscript"};

} // namespace

CObject* CFontObject::create(const CObjectHandlers* handlers) {
    CFontObject* object = new CFontObject;
    object->setHandlers(handlers);
    return object;
}

CFontObject::~CFontObject() {
    // Each slot owns its font, and deleting a null slot does nothing.
    for (int i = styles.getCount() - 1; i >= 0; --i)
        delete styles[i];
    styles.setItemCount(0);
}

unsigned long CFontObject::initChilds() {
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    // Trims the array to five slots, freeing any fonts beyond them. Only newly added slots are
    // filled with null, so existing fonts survive.
    for (int i = styles.getCount() - 1; i >= kStyleCount; --i)
        delete styles[i];
    const int old = styles.getCount() < kStyleCount ? styles.getCount() : kStyleCount;
    styles.setItemCount(kStyleCount);
    for (int i = old; i < kStyleCount; ++i)
        styles[i] = nullptr;

    for (int c = 0; c < getChildCount(); ++c) {
        const CObject* child = getChild(c);
        if (!child->getBoolAttribute("is-font-style", false))
            continue;
        // The tree tells siblings of one name apart by a "#n" suffix ("bold",
        // "bold#1"); the style is the name before it, so a later "bold" replaces the
        // earlier one's font.
        const CString childName = child->getStringAttribute("name", CString::EmptyString);
        int nameLength = childName.length();
        for (int i = 0; i < childName.length(); ++i)
            if (childName.charAt(i) == '#') {
                nameLength = i;
                break;
            }
        const CString styleName = childName.substr(0, nameLength);
        int style = -1;
        for (int s = 0; s < kStyleCount; ++s)
            if (styleName == CString(kStyleNames[s]))
                style = s;
        // An unknown style ends the build with an error, and slots filled earlier in this pass
        // keep their new fonts.
        if (style < 0)
            return thisSource.at(getFullName())
                .raise("@korstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.", childName);
        CFont* font = new CFont;
        if (unsigned long err = font->loadSet(child->getStringAttribute("file"))) {
            delete font;
            return thisSource.at(getFullName()).passOn(err);
        }
        // The old font is freed only after the new one has loaded.
        delete styles[style];
        styles[style] = font;
    }
    return 0;
}

} // namespace kor
