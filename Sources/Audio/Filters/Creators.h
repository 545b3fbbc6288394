#pragma once
// This folder's creator table, one row per class tag: the coefficient generators (under
// "audio.flt") and the arrays that filters pick them from (under "audio.fltarray"). The
// product joins it into its own (Core/Services/CreatorRows.h); a new creatable class
// adds its row here and nothing in the product.
#include <array>

#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto filterCreators() {
    return std::array{
        creatorRow<CAudioFilterGenArray>("audio:fltgen-array"),
        creatorRow<CAudioFilterGenArrayItem>("audio:fltgen-array-item"),
        creatorRow<CAudioFilterBypassGen>("audio:fltgen-bypass"),
        creatorRow<CAudioFilterHBFGen>("audio:fltgen-hbf"),
        creatorRow<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1"),
        creatorRow<CAudioFilterMagnusGen>("audio:fltgen-magnus"),
        creatorRow<CAudioFilterRBJGen>("audio:fltgen-rbj"),
        creatorRow<CAudioFilterSerialGen>("audio:fltgen-serial"),
        creatorRow<CAudioFilterSerialGenItem>("audio:fltgen-serial-item"),
    };
}

} // namespace kor
