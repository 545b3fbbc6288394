#pragma once
// kor::CBrushSetObject, class tag "brushset": loads the brush set named by its
// attribute "file" (an embedded resource, else the file of that name) and owns it.
// Views that draw lines name it in their attribute "brush-set".
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "UI/Graphics/CBrushSet.h"

namespace kor {

class CBrushSetObject : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table); // registers "file"
    static unsigned long _attrFile(CObject* object);

    // Loads into a new set and swaps it in on success; a failed load keeps the set
    // loaded before. An empty name changes nothing.
    virtual unsigned long attrFile();

    // The loaded set, or null before the first successful load; owned here.
    CBrushSet* getBrushSet() const { return brushSet.get(); }

    ~CBrushSetObject() override;

protected:
    CBrushSetObject() = default;

    CPtrKeeper<CBrushSet*> brushSet;
};

} // namespace kor
