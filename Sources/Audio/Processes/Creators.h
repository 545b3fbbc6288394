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

constexpr auto processCreators() {
    return std::array{
        CApplication::CCreatorEntry{"audio:modAbs", &CModAbs_create, &CModAbs_registerHandlers},
        CApplication::CCreatorEntry{"audio:modBypass", &CModBypass_create, &CModBypass_registerHandlers},
        CApplication::CCreatorEntry{"audio:modCrunchAtk", &CModCrunchAtk_create,
                                    &CModCrunchAtk_registerHandlers},
        CApplication::CCreatorEntry{"audio:modCrunchRls", &CModCrunchRls_create,
                                    &CModCrunchRls_registerHandlers},
        CApplication::CCreatorEntry{"audio:modDecimator", &CModDecimator_create,
                                    &CModDecimator_registerHandlers},
        CApplication::CCreatorEntry{"audio:modDenorm", &CModDenorm_create, &CModDenorm_registerHandlers},
        CApplication::CCreatorEntry{"audio:modFilter", &CModFilter_create, &CModFilter_registerHandlers},
        CApplication::CCreatorEntry{"audio:modGain", &CModGain_create, &CModGain_registerHandlers},
        CApplication::CCreatorEntry{"audio:modInterpolator", &CModInterpolator_create,
                                    &CModInterpolator_registerHandlers},
        CApplication::CCreatorEntry{"audio:modLeveler", &CModLeveler_create, &CModLeveler_registerHandlers},
        CApplication::CCreatorEntry{"audio:modMSCoder", &CModMSCoder_create, &CModMSCoder_registerHandlers},
        CApplication::CCreatorEntry{"audio:modMeter", &CModMeter_create, &CModMeter_registerHandlers},
        CApplication::CCreatorEntry{"audio:modMix", &CModMix_create, &CModMix_registerHandlers},
        CApplication::CCreatorEntry{"audio:modMono", &CModMono_create, &CModMono_registerHandlers},
        CApplication::CCreatorEntry{"audio:modMult", &CModMult_create, &CModMult_registerHandlers},
        CApplication::CCreatorEntry{"audio:modMute", &CModMute_create, &CModMute_registerHandlers},
        CApplication::CCreatorEntry{"audio:modNode", &CModNode_create, &CModNode_registerHandlers},
        CApplication::CCreatorEntry{"audio:modOutput", &CModOutput_create, &CModOutput_registerHandlers},
        CApplication::CCreatorEntry{"audio:modPShift", &CModPShift_create, &CModPShift_registerHandlers},
        CApplication::CCreatorEntry{"audio:modProcessSwitch", &CModProcessSwitch_create,
                                    &CModProcessSwitch_registerHandlers},
        CApplication::CCreatorEntry{"audio:modResampler", &CModResampler_create,
                                    &CModResampler_registerHandlers},
        CApplication::CCreatorEntry{"audio:modRouter", &CModRouter_create, &CModRouter_registerHandlers},
        CApplication::CCreatorEntry{"audio:modSatDTH", &CModSatDTH_create, &CModSatDTH_registerHandlers},
        CApplication::CCreatorEntry{"audio:modSignalMix", &CModSignalMix_create,
                                    &CModSignalMix_registerHandlers},
        CApplication::CCreatorEntry{"audio:modTrans", &CModTrans_create, &CModTrans_registerHandlers},
    };
}

} // namespace kor
