/*
 * Collects the swatch's numbered colour names once its children exist, and answers lookups by
 * number.
 */
#include "UI/Graphics/CColorSwatch.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CColorSwatch")

CObject* CColorSwatch::create(const CObjectHandlers* handlers) {
    CColorSwatch* object = new CColorSwatch;
    object->setHandlers(handlers);
    return object;
}

unsigned long CColorSwatch::initChilds() {
    // The base call creates the children, and the scan below depends on them.
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    for (int i = 0; i < getChildCount(); ++i) {
        const CObject* child = getChild(i);
        if (!child->getBoolAttribute("is-color", false))
            continue;
        const int index = child->getIntAttribute("index", 0);
        // insertNode is given the index and its value is overwritten, so a repeated index keeps
        // the later child's name.
        colors.insertNode(index)->value = child->getStringAttribute("color");
    }
    return 0;
}

const CString& CColorSwatch::getColorName(int index) const {
    const auto* node = colors.findNode(index);
    // An unknown index returns the shared empty name, never null.
    return node ? node->value : CString::EmptyString;
}

} // namespace kor
