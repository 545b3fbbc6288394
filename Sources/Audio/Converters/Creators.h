#pragma once
// This folder's creator table, one row per class tag: the parameter converters. The
// product joins it into its own (Core/Services/CreatorRows.h); a new creatable class
// adds its row here and nothing in the product.
#include <array>

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

constexpr auto converterCreators() {
    return std::array{
        creatorRow<CAudioParamConverterBW>("audio:cvt-bw"),
        creatorRow<CAudioParamConverterEnum>("audio:cvt-enum"),
        creatorRow<CAudioParamConverterFreq>("audio:cvt-freq"),
        creatorRow<CAudioParamConverterGain>("audio:cvt-gain"),
        creatorRow<CAudioParamConverterPercent>("audio:cvt-percent"),
        creatorRow<CAudioParamConverterRatio>("audio:cvt-ratio"),
        creatorRow<CAudioParamConverterReal>("audio:cvt-real"),
        creatorRow<CAudioParamConverterText>("audio:cvt-text"),
        creatorRow<CAudioParamConverterTime>("audio:cvt-time"),
    };
}

} // namespace kor
