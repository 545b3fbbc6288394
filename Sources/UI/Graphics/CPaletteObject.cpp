/*
 * Creates palette objects and handles their "file" attribute. The named palette is loaded into a
 * new CPalette first, and only a complete load replaces the owned one, so a failed load keeps the
 * previous palette. Errors are tagged with this object's full name.
 */
#include "UI/Graphics/CPaletteObject.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CPaletteObject")

CObject* CPaletteObject::create(const CObjectHandlers* handlers) {
    CPaletteObject* object = new CPaletteObject;
    object->setHandlers(handlers);
    return object;
}

void CPaletteObject::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("file", &CPaletteObject::_attrFile);
}

CPaletteObject::~CPaletteObject() { palette.reset(); }

unsigned long CPaletteObject::_attrFile(CObject* object) {
    if (unsigned long err = static_cast<CPaletteObject*>(object)->attrFile())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CPaletteObject::attrFile() {
    // A read-only object ignores the attribute and reports success, keeping whatever palette it
    // already has.
    if (isReadOnly())
        return 0;
    const CString name = getStringAttribute("file");
    if (name.empty())
        return 0;
    // The load goes into a separate object so that a failure can discard it without touching the
    // palette readers currently see.
    CPalette* loaded = new CPalette;
    if (unsigned long err = loaded->loadSet(name)) {
        delete loaded;
        return thisSource.at(getFullName()).passOn(err);
    }
    // Only a successful load reaches this line, so this is the one place where the palette
    // changes.
    palette.set(loaded);
    return 0;
}

} // namespace kor
