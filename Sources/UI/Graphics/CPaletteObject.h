#pragma once
// kor::CPaletteObject, class tag "palette": loads the palette named by its attribute
// "file" (an embedded resource, else the file of that name) and owns it. The views
// name a palette object and look their colours up in its palette.
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "UI/Graphics/CPalette.h"

namespace kor {

class CPaletteObject : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table); // registers "file"
    static unsigned long _attrFile(CObject* object);

    // Loads into a new palette and swaps it in on success; a failed load keeps the
    // palette loaded before. An empty name changes nothing.
    virtual unsigned long attrFile();

    // The loaded palette, or null before the first successful load; owned here.
    CPalette* getPalette() const { return palette.get(); }

    ~CPaletteObject() override;

protected:
    CPaletteObject() = default;

    CPtrKeeper<CPalette*> palette;
};

} // namespace kor
