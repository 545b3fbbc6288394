#pragma once
// The converter family registered by tag, with "core:object" for the folders that
// hold converters, for tests and fuzz targets that build converter trees without
// the application's creator table.
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Support/ClassRegistration.h"

namespace kortest {

// Tags already registered are left as they are.
inline void registerConverterClasses() {
    registerClass<kor::CObject>("core:object");
    registerClass<kor::CAudioParamConverterBW>("audio:cvt-bw");
    registerClass<kor::CAudioParamConverterEnum>("audio:cvt-enum");
    registerClass<kor::CAudioParamConverterFreq>("audio:cvt-freq");
    registerClass<kor::CAudioParamConverterGain>("audio:cvt-gain");
    registerClass<kor::CAudioParamConverterPercent>("audio:cvt-percent");
    registerClass<kor::CAudioParamConverterRatio>("audio:cvt-ratio");
    registerClass<kor::CAudioParamConverterReal>("audio:cvt-real");
    registerClass<kor::CAudioParamConverterText>("audio:cvt-text");
    registerClass<kor::CAudioParamConverterTime>("audio:cvt-time");
}

} // namespace kortest
