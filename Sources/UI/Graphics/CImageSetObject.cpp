/*
 * Creates the "imageset" object, wires its "file" attribute to loading an image set, and answers
 * image lookups by path and range name. A change to "file" goes through the static trampoline to
 * attrFile, which loads into a fresh set and installs it only on success; findImage resolves the
 * path in the shared tree and reads from the set already installed there.
 */
#include "UI/Graphics/CImageSetObject.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CImageSetObject")

CObject* CImageSetObject::create(const CObjectHandlers* handlers) {
    CImageSetObject* object = new CImageSetObject;
    object->setHandlers(handlers);
    return object;
}

void CImageSetObject::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("file", &CImageSetObject::_attrFile);
}

CImageSetObject::~CImageSetObject() { imageSet.reset(); }

unsigned long CImageSetObject::_attrFile(CObject* object) {
    if (unsigned long err = static_cast<CImageSetObject*>(object)->attrFile())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CImageSetObject::attrFile() {
    // A read-only object ignores a change to "file" and reports success.
    if (isReadOnly())
        return 0;
    const CString name = getStringAttribute("file");
    if (name.empty())
        return 0;
    CImageSet* loaded = new CImageSet;
    if (unsigned long err = loaded->loadSet(name)) {
        delete loaded;
        // The error is passed on tagged with this object's full name, and the previous set stays
        // installed.
        return thisSource.at(getFullName()).passOn(err);
    }
    imageSet.set(loaded);
    return 0;
}

CImage* CImageSetObject::findImage(const CString& path, const CString& range, bool fallback) {
    if (SharedObject == nullptr)
        return nullptr;
    auto* object = dynamic_cast<CImageSetObject*>(SharedObject->findObjectInternal(path));
    if (object == nullptr || object->imageSet.get() == nullptr)
        return nullptr;
    const CImageSet& set = *object->imageSet.get();
    int number = 0;
    bool direct = true;
    if (set.getRanges().findNode(range) != nullptr) {
        number = set.getRange(range).first;
        // A range whose first number is negative skips the direct lookup and goes straight to the
        // fallback.
        direct = number >= 0;
    } else {
        number = set.getRangeStartIndex(range); // logs a missing non-empty name
    }
    if (direct)
        if (CImage* image = set.getImage(number))
            return image;
    // Slot 0 may itself be empty, so the fallback can still give null.
    if (fallback && set.getImageCount() > 0)
        return set.getImage(0);
    return nullptr;
}

} // namespace kor
