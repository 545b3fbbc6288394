/*
 * Gathers this folder's creatable DSP modules into one compile-time table that maps each "audio:"
 * class tag to its module's definition type. Each row comes from creatorRow with the definition as
 * template argument, and std::array takes its size from the number of rows listed. Adding a module
 * therefore means including its header and adding one row, with no count to update.
 */
#pragma once
// This folder's creator table, one row per class tag: the DSP modules, each with its
// definition CAudioProcessDefOf<P> (Audio/Graph/CAudioProcessDefOf.h). The product
// joins it into its own (Core/Services/CreatorRows.h); a new creatable class adds its
// row here and nothing in the product.
#include <array>

#include "Audio/Processes/CModAbs.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModCrunchAtk.h"
#include "Audio/Processes/CModCrunchRls.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModDenorm.h"
#include "Audio/Processes/CModFilter.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModLeveler.h"
#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModMeter.h"
#include "Audio/Processes/CModMix.h"
#include "Audio/Processes/CModMono.h"
#include "Audio/Processes/CModMult.h"
#include "Audio/Processes/CModMute.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModPShift.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModResampler.h"
#include "Audio/Processes/CModRouter.h"
#include "Audio/Processes/CModSatDTH.h"
#include "Audio/Processes/CModSignalMix.h"
#include "Audio/Processes/CModTrans.h"
#include "Core/Services/CreatorRows.h"

namespace kor {

// Being constexpr lets the product join this table into its own at compile time. Deducing a single
// std::array from the braces requires creatorRow to return the same type for every definition.
constexpr auto processCreators() {
    return std::array{
        creatorRow<CModAbsDef>("audio:modAbs"),
        creatorRow<CModBypassDef>("audio:modBypass"),
        creatorRow<CModCrunchAtkDef>("audio:modCrunchAtk"),
        creatorRow<CModCrunchRlsDef>("audio:modCrunchRls"),
        creatorRow<CModDecimatorDef>("audio:modDecimator"),
        creatorRow<CModDenormDef>("audio:modDenorm"),
        creatorRow<CModFilterDef>("audio:modFilter"),
        creatorRow<CModGainDef>("audio:modGain"),
        creatorRow<CModInterpolatorDef>("audio:modInterpolator"),
        creatorRow<CModLevelerDef>("audio:modLeveler"),
        creatorRow<CModMSCoderDef>("audio:modMSCoder"),
        creatorRow<CModMeterDef>("audio:modMeter"),
        creatorRow<CModMixDef>("audio:modMix"),
        creatorRow<CModMonoDef>("audio:modMono"),
        creatorRow<CModMultDef>("audio:modMult"),
        creatorRow<CModMuteDef>("audio:modMute"),
        creatorRow<CModNodeDef>("audio:modNode"),
        creatorRow<CModOutputDef>("audio:modOutput"),
        creatorRow<CModPShiftDef>("audio:modPShift"),
        creatorRow<CModProcessSwitchDef>("audio:modProcessSwitch"),
        creatorRow<CModResamplerDef>("audio:modResampler"),
        creatorRow<CModRouterDef>("audio:modRouter"),
        creatorRow<CModSatDTHDef>("audio:modSatDTH"),
        creatorRow<CModSignalMixDef>("audio:modSignalMix"),
        creatorRow<CModTransDef>("audio:modTrans"),
    };
}

} // namespace kor
