#pragma once
// kor::CViewColors, the colour table of a view. A view names its colours, never
// their values: a name is composed of the view's base colour name ("Button"), the
// suffix of the colour wanted ("Text", or empty for the base colour itself) and the
// current colour state ("Hover"), joined by "_" ("ButtonText_Hover"); a suffix that
// begins with "/" is taken without the base colour. The table resolves the names in
// the palette of the root view's table and caches the colours, for every colour
// state the view has used, so that a change of state is an index change.
//
// Two kinds of colours: entries, addressed by an index the view's code assigns
// (a text view's text colours), and slots, addressed by the slot number that image
// layers carry and named by the description ("color-slots", "ui:view-color-slot").
// Besides them, the palette's "Disabled" and "DisabledText".
//
// The table is rebuilt lazily: setters only mark it, the next read rebuilds it when
// marked or when the root's palette changed. Entry and slot numbers are 0 to 255;
// a read never returns null (without a palette, a fixed built-in colour).
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CPalette.h"

namespace kor {

class CViewColors : public CCheckedObject {
public:
    // The largest entry and slot number (numbers come from image data and descriptions).
    static constexpr int kMaxIndex = 255;

    CViewColors();
    ~CViewColors();
    CViewColors(const CViewColors&) = delete;
    CViewColors& operator=(const CViewColors&) = delete;

    // Brings the tables and the two disabled colours up to date.
    void update();
    // The colour of entry index in the current colour state.
    const CColor* getColor(int index);
    // Sets the suffix of an entry (lengthening the list with empty suffixes).
    void setColor(int index, const CString& suffix);
    // Sets the suffix of a slot (lengthening the list with empty suffixes).
    void setSlotColor(int slot, const CString& suffix);
    // The colour of a slot in the current colour state.
    const CColor* getSlotColor(int slot);
    const CColor* getDisabledColor();
    const CColor* getDisabledTextColor();
    // Makes a colour state current, appending it at its first use.
    void selectColorState(const CString& state);
    void setBaseColor(const CString& name);
    void setGradientPosition(double position);
    void setPalette(CPalette* palette);
    void setRootColors(CViewColors* root);

    // The resolved name of a suffix in a colour state.
    CString resolveName(const CString& suffix, const CString& state) const;
    // What a read gives that has no palette to ask: opaque mid grey.
    static const CColor* getBuiltInColor();

    // --- Fields ---
    CString baseColor;
    // states × entries colours, state by state.
    CArray<const CColor*, 8 * static_cast<int>(sizeof(void*))> colorTable;
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> colorNames;
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> slotNames;
    // The colour states used so far, in order of first use; entry 0 is "".
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> colorStates;
    int32_t currentColorState = 0;
    const CColor* disabledColor = nullptr;
    const CColor* disabledTextColor = nullptr;
    double gradientPosition = 0.0;
    int32_t isRebuildNeeded = 1;
    // The palette the tables were built from (not owned).
    CPalette* palette = nullptr;
    // The root view's table (not owned); a root's table points to itself.
    CViewColors* rootColors = nullptr;
    // states × slots colours, state by state.
    CArray<const CColor*, 8 * static_cast<int>(sizeof(void*))> slotTable;

private:
    // The palette's fallback colour, or the built-in one without a palette.
    const CColor* fallback() const;
    void fill(CArray<const CColor*, 8 * static_cast<int>(sizeof(void*))>& table,
              const CStructArray<CString, 8 * static_cast<int>(sizeof(void*))>& names);
    // A table read: the colour at index in the current state, or a log line and the fallback.
    const CColor* read(const CArray<const CColor*, 8 * static_cast<int>(sizeof(void*))>& table, int count, int index,
                       const char* what);
    void setName(CStructArray<CString, 8 * static_cast<int>(sizeof(void*))>& names, int index, const CString& suffix,
                 const char* what);
};

} // namespace kor
