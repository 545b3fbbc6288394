/*
 * Resolves a view's colour names against a palette and caches the results. Setters only compare
 * values and raise isRebuildNeeded. Every read calls update, which adopts the root table's palette
 * and, when marked or when that palette differs, refills colorTable and slotTable as flat arrays
 * with one row per colour state. A read then costs an index: entry i of state s sits at s × count
 * + i. Without a palette, or for a bad index, a read falls back to the palette's default or the
 * built-in grey.
 */
#include "UI/Views/CViewColors.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Core/System/CConsole.h"

namespace kor {

namespace {

using CColorList = CArray<const CColor*, 8 * static_cast<int>(sizeof(void*))>;
using CNameList = CStructArray<CString, 8 * static_cast<int>(sizeof(void*))>;

void logIndex(const char* what, int index) {
    std::snprintf(EchoStrBuf1, kEchoStrBuf1Size, "WRONG %s INDEX %i", what, index);
    CConsole::writeToLog(CString(EchoStrBuf1));
}

} // namespace

// Entry 0, slot 0 and state 0 start as empty strings, so index 0 names the base colour itself in
// the "" state.
CViewColors::CViewColors() {
    colorNames.add(CString());
    slotNames.add(CString());
    colorStates.add(CString());
}

CViewColors::~CViewColors() = default;

const CColor* CViewColors::getBuiltInColor() {
    static const CColor grey = [] {
        CColor c;
        c.opacity = 1.0;
        // Each channel maps i to i / 2, so the top input value 255 gives 127.
        for (int i = 0; i < 256; ++i)
            c.rampR[i] = c.rampG[i] = c.rampB[i] = static_cast<uint8_t>(i / 2);
        return c;
    }();
    return &grey;
}

const CColor* CViewColors::fallback() const {
    const CColor* color = palette != nullptr ? palette->getDefaultColor() : nullptr;
    return color != nullptr ? color : getBuiltInColor();
}

CString CViewColors::resolveName(const CString& suffix, const CString& state) const {
    CString name;
    // Base "Button", suffix "Text" and state "Hover" give "ButtonText_Hover". An empty state adds
    // nothing, and a leading "/" replaces the base name instead of extending it.
    if (!suffix.empty() && suffix.charAt(0) == '/') {
        name = suffix.substr(1, -1);
    } else {
        name = baseColor;
        name.append(suffix);
    }
    if (!state.empty()) {
        name.append("_");
        name.append(state);
    }
    return name;
}

void CViewColors::fill(CColorList& table, const CNameList& names) {
    const int count = names.getCount();
    table.setItemCount(colorStates.getCount() * count);
    for (int s = 0; s < colorStates.getCount(); ++s)
        for (int i = 0; i < count; ++i)
            table[s * count + i] = palette->findColor(resolveName(names[i], colorStates[s]), gradientPosition);
}

void CViewColors::update() {
    if (rootColors == nullptr) {
        CConsole::writeToLog(CString("RootColors IS NULL"));
        return;
    }
    // A root table points to itself, so for the root only the flag triggers a rebuild.
    if (!isRebuildNeeded && palette == rootColors->palette)
        return;
    // The flag is cleared before the palette check, so a missing palette is not retried until the
    // root's palette changes or a setter marks the table again.
    isRebuildNeeded = 0;
    palette = rootColors->palette;
    if (palette == nullptr) {
        CConsole::writeToLog(CString("PALETTE IS NULL"));
        return;
    }
    fill(colorTable, colorNames);
    fill(slotTable, slotNames);
    disabledColor = palette->findColor(CString("Disabled"), 0.0);
    disabledTextColor = palette->findColor(CString("DisabledText"), 0.0);
}

const CColor* CViewColors::read(const CColorList& table, int count, int index, const char* what) {
    update();
    if (palette == nullptr)
        return getBuiltInColor();
    // Computed in 64 bits so count × state cannot overflow. Example: 3 entries, state 2, index 1
    // read position 7.
    const long long position = static_cast<long long>(index) + static_cast<long long>(count) * currentColorState;
    // An index outside the state's entries would read another state's colour.
    if (index < 0 || index >= count || position >= table.getCount()) {
        logIndex(what, index);
        return fallback();
    }
    return table[static_cast<int>(position)];
}

const CColor* CViewColors::getColor(int index) {
    return read(colorTable, colorNames.getCount(), index, "COLOR");
}

const CColor* CViewColors::getSlotColor(int slot) {
    return read(slotTable, slotNames.getCount(), slot, "SLOT");
}

const CColor* CViewColors::getDisabledColor() {
    update();
    return disabledColor != nullptr && palette != nullptr ? disabledColor : fallback();
}

const CColor* CViewColors::getDisabledTextColor() {
    update();
    return disabledTextColor != nullptr && palette != nullptr ? disabledTextColor : fallback();
}

void CViewColors::setName(CNameList& names, int index, const CString& suffix, const char* what) {
    if (index < 0 || index > kMaxIndex) {
        logIndex(what, index);
        return;
    }
    // Growing the list or changing a suffix marks a rebuild; setting the same suffix again changes
    // nothing.
    if (names.getCount() < index + 1) {
        while (names.getCount() < index + 1)
            names.add(CString());
        isRebuildNeeded = 1;
    }
    if (names[index] != suffix) {
        names[index] = suffix;
        isRebuildNeeded = 1;
    }
}

void CViewColors::setColor(int index, const CString& suffix) {
    setName(colorNames, index, suffix, "COLOR");
}

void CViewColors::setSlotColor(int slot, const CString& suffix) {
    setName(slotNames, slot, suffix, "SLOT");
}

void CViewColors::selectColorState(const CString& state) {
    // A state seen before only moves the index, because its row is already cached. A new state is
    // appended and needs a rebuild to get its row.
    for (int i = 0; i < colorStates.getCount(); ++i) {
        if (colorStates[i] == state) {
            currentColorState = i;
            return;
        }
    }
    colorStates.add(state);
    currentColorState = colorStates.getCount() - 1;
    isRebuildNeeded = 1;
}

void CViewColors::setBaseColor(const CString& name) {
    if (baseColor == name)
        return;
    baseColor = name;
    isRebuildNeeded = 1;
}

void CViewColors::setGradientPosition(double position) {
    // Changes within epsilon are ignored. A NaN position also fails the comparison and is ignored.
    if (!(std::fabs(position - gradientPosition) > std::numeric_limits<double>::epsilon()))
        return;
    gradientPosition = position;
    isRebuildNeeded = 1;
}

void CViewColors::setPalette(CPalette* newPalette) {
    if (palette == newPalette)
        return;
    palette = newPalette;
    isRebuildNeeded = 1;
}

void CViewColors::setRootColors(CViewColors* root) {
    // Sets no mark, because update compares palettes on every read anyway.
    rootColors = root;
}

} // namespace kor
