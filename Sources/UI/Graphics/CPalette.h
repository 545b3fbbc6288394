#pragma once
// kor::CPalette, the palette data set (.pal, id "plte"): named colours that views
// look up by role name ("Knob", "LevelMeterPeak"), and variant families: a family
// name ("Alarm") with N stands for the colours "Alarm|0" .. "Alarm|N-1", of which a
// level from 0 to 1 picks one. Lookups never fail: a name the palette lacks is
// logged and gets the default colour, a copy of the palette's "Default" (or
// transparent black while no load has found one).
//
// Stream form: int32 version (1), u32 colour count, per colour its name (string)
// and its 776-byte colour form, int32 family count, per family its name and int32
// variant count. Writers list both in ascending name order.
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Services/CDataSet.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CColor.h"

namespace kor {

class CPalette : public CDataSet {
public:
    // Caps on what a stream may declare (each colour takes at least 780 bytes,
    // each family 8).
    static constexpr int kMaxColors = 65536;
    static constexpr int kMaxFamilies = 65536;
    static constexpr int kMaxVariants = 65536;

    CPalette();
    ~CPalette() override;

    unsigned long loadSetFromStream(CInputStream* stream) override;
    unsigned long storeSetToStream(COutputStream* stream) override;
    int getDataSetId() override;

    // The colour of that name; a family name picks member lround(level × (N − 1));
    // anything else logs "Color not found: '<name>'" and gives the default colour.
    // Never null.
    const CColor* findColor(const CString& name, double level) const;
    // Releases every colour; the families and the default colour stay.
    void clear();

    const CColor* getDefaultColor() const { return defaultColor.get(); }
    const CMap<CString, CPtrKeeper<CColor*>>& getColors() const { return colors; }
    const CMap<CString, int>& getFamilies() const { return families; }
    // Stores a copy of color under name, replacing one of that name (for writers).
    void setColor(const CString& name, const CColor& color);
    // Sets the variant count of a family (for writers).
    void setFamily(const CString& name, int count);

private:
    CPtrKeeper<CColor*> defaultColor;
    CMap<CString, CPtrKeeper<CColor*>> colors;
    CMap<CString, int> families;
};

} // namespace kor
