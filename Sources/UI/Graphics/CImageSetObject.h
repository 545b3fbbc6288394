#pragma once
// kor::CImageSetObject, class tag "imageset": loads the image set named by its
// attribute "file" (an embedded resource, else the file of that name) and owns it.
// Views name it by path in their attribute "image-set" ("shared::is.button");
// the text layout asks findImage for the first image of a named range.
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "UI/Graphics/CImageSet.h"

namespace kor {

class CImageSetObject : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table); // registers "file"
    static unsigned long _attrFile(CObject* object);

    // Loads into a new set and swaps it in on success; a failed load keeps the set
    // loaded before. An empty name changes nothing.
    virtual unsigned long attrFile();

    // The image numbered by the range's first of the image-set object at path (from
    // the shared tree's root). A range the set lacks reads as number 0 (logged
    // unless the name is empty). When that number holds no image: with fallback,
    // the image in slot 0; else null. Null also for a path that names no loaded
    // image-set object.
    static CImage* findImage(const CString& path, const CString& range, bool fallback);

    // The loaded set, or null before the first successful load; owned here.
    CImageSet* getImageSet() const { return imageSet.get(); }

    ~CImageSetObject() override;

protected:
    CImageSetObject() = default;

    CPtrKeeper<CImageSet*> imageSet;
};

} // namespace kor
