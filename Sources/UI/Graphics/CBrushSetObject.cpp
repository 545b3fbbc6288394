/*
 * Object wrapper that loads a brush set when its "file" attribute is handled and keeps the last
 * set that loaded. registerHandlers adds the "file" handler on top of the base object's handlers.
 */
#include "UI/Graphics/CBrushSetObject.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CBrushSetObject")

CObject* CBrushSetObject::create(const CObjectHandlers* handlers) {
    CBrushSetObject* object = new CBrushSetObject;
    object->setHandlers(handlers);
    return object;
}

void CBrushSetObject::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("file", &CBrushSetObject::_attrFile);
}

CBrushSetObject::~CBrushSetObject() { brushSet.reset(); }

unsigned long CBrushSetObject::_attrFile(CObject* object) {
    if (unsigned long err = static_cast<CBrushSetObject*>(object)->attrFile())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CBrushSetObject::attrFile() {
    // A read-only object never loads.
    if (isReadOnly())
        return 0;
    const CString name = getStringAttribute("file");
    if (name.empty())
        return 0;
    // The set is loaded into a separate object, so a failure deletes only that object and leaves
    // brushSet untouched.
    CBrushSet* loaded = new CBrushSet;
    if (unsigned long err = loaded->loadSet(name)) {
        delete loaded;
        return thisSource.at(getFullName()).passOn(err);
    }
    brushSet.set(loaded);
    return 0;
}

} // namespace kor
