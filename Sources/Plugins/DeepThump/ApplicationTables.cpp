#include "Plugins/DeepThump/ApplicationTables.h"
#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"
#include "Audio/AU/CAudioInterfaceClientConnectorAU.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Engine/CNUVAKContextObject.h"
#include "Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Link/CAudioVizCollector.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Processes/CModAbs.h"
// Mixing modules.
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDenorm.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModMix.h"
#include "Audio/Processes/CModMult.h"
#include "Audio/Processes/CModMute.h"
#include "Audio/Processes/CModSignalMix.h"
#include "Audio/Processes/CModMeter.h"
// (end of mixing modules)
// Dynamics and synthesis modules.
#include "Audio/Processes/CModCrunchAtk.h"
#include "Audio/Processes/CModCrunchRls.h"
#include "Audio/Processes/CModLeveler.h"
#include "Audio/Processes/CModPShift.h"
#include "Audio/Processes/CModSatDTH.h"
#include "Audio/Processes/CModTrans.h"
// (end of dynamics and synthesis modules)
// Filter, rate-changing and oversampling modules.
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModFilter.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModResampler.h"
// (end of filter, rate-changing and oversampling modules)
// Routing modules.
#include "Audio/Processes/CModMSCoder.h"
#include "Audio/Processes/CModMono.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModRouter.h"
// (end of routing modules)
// Presets and host parameters.
#include "Audio/Presets/CAudioCCTable.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Audio/Presets/CAudioParamRegistry.h"
// (end of presets and host parameters)
#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Core/Objects/CAttrDoubler.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CTimer.h"
#include "ProductResources.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Binding/CParamBridgeAudio.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Binding/CViewStateSwitch.h"
#include "UI/Binding/CVizExchange.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/CFontObject.h"
#include "UI/Graphics/CImageSetObject.h"
#include "UI/Graphics/CPaletteObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Window/CURLOpener.h"
#include "UI/Window/CWindow.h"

namespace kor {

// One row per class tag, in the product's order. A class registers its own
// handlers unless the row names a base class's registration. Rows of classes that
// are not built yet join in their place as they come.
const CApplication::CCreatorEntry ProductCreators[] = {
    {"audio:audio-env", &CAudioEnv::create, &CObject::registerHandlers},
    // Presets and host parameters: the MIDI controller table.
    {"audio:cctable", &CAudioCCTable::create, &CObject::registerHandlers},
    // (end of presets and host parameters: controller table)
    {"audio:cvt-bw", &CAudioParamConverterBW::create, &CObject::registerHandlers},
    {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers},
    {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CObject::registerHandlers},
    {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::registerHandlers},
    {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CObject::registerHandlers},
    {"audio:cvt-ratio", &CAudioParamConverterRatio::create, &CObject::registerHandlers},
    {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::registerHandlers},
    {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::registerHandlers},
    {"audio:cvt-time", &CAudioParamConverterTime::create, &CObject::registerHandlers},
    {"audio:nuvak-context", &CNUVAKContextObject::create, &CObject::registerHandlers},
    // Presets and host parameters: the host parameters and their list.
    {"audio:ext-param", &CAudioExtParam::create, &CObject::registerHandlers},
    {"audio:ext-param-list", &CAudioExtParamList::create, &CObject::registerHandlers},
    // (end of presets and host parameters: host parameters)
    // Filter design: the coefficient generators under "audio.flt" and the arrays
    // under "audio.fltarray" that filters pick them from.
    {"audio:fltgen-array", &CAudioFilterGenArray::create, &CObject::registerHandlers},
    {"audio:fltgen-array-item", &CAudioFilterGenArrayItem::create, &CObject::registerHandlers},
    {"audio:fltgen-bypass", &CAudioFilterBypassGen::create, &CObject::registerHandlers},
    {"audio:fltgen-hbf", &CAudioFilterHBFGen::create, &CObject::registerHandlers},
    {"audio:fltgen-lphp1", &CAudioFilterLPHP1Gen::create, &CObject::registerHandlers},
    {"audio:fltgen-magnus", &CAudioFilterMagnusGen::create, &CObject::registerHandlers},
    {"audio:fltgen-rbj", &CAudioFilterRBJGen::create, &CObject::registerHandlers},
    {"audio:fltgen-serial", &CAudioFilterSerialGen::create, &CObject::registerHandlers},
    {"audio:fltgen-serial-item", &CAudioFilterSerialGenItem::create, &CObject::registerHandlers},
    // (end of filter design)
    // Engine-editor link: the engine end (the instance's undo history) and the
    // editor end, each followed by its side of the Audio Unit transport.
    {"audio:interface-base", &CAudioInterfaceBase::create, &CObject::registerHandlers},
    {"audio:interface-base-connector-au", &CAudioInterfaceBaseConnectorAU::create, &CObject::registerHandlers},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers},
    {"audio:interface-client-connector-au", &CAudioInterfaceClientConnectorAU::create,
     &CAudioInterfaceClientConnectorAU::registerHandlers},
    // (end of engine-editor link)
    // Terminal modules: the rectifier.
    {"audio:modAbs", &CModAbs_create, &CModAbs_registerHandlers},
    // (end of terminal modules: rectifier)
    // Terminal modules: mixing (in tag order among the others).
    {"audio:modBypass", &CModBypass_create, &CModBypass_registerHandlers},
    // (end of terminal modules: mixing)
    // Terminal modules: compressor stages.
    {"audio:modCrunchAtk", &CModCrunchAtk_create, &CModCrunchAtk_registerHandlers},
    {"audio:modCrunchRls", &CModCrunchRls_create, &CModCrunchRls_registerHandlers},
    // (end of terminal modules: compressor stages)
    // Filter, rate-changing and oversampling modules (in tag order among the others).
    {"audio:modDecimator", &CModDecimator_create, &CModDecimator_registerHandlers},
    // Terminal modules: mixing (the anti-denormal module, in tag order).
    {"audio:modDenorm", &CModDenorm_create, &CModDenorm_registerHandlers},
    // (end of terminal modules: mixing, anti-denormal)
    {"audio:modFilter", &CModFilter_create, &CModFilter_registerHandlers},
    // Terminal modules: mixing (the gain, in tag order).
    {"audio:modGain", &CModGain_create, &CModGain_registerHandlers},
    // (end of terminal modules: mixing, gain)
    {"audio:modInterpolator", &CModInterpolator_create, &CModInterpolator_registerHandlers},
    // (end of filter, rate-changing and oversampling modules)
    // Terminal modules: the leveler.
    {"audio:modLeveler", &CModLeveler_create, &CModLeveler_registerHandlers},
    // (end of terminal modules: leveler)
    // Routing modules: mid/side coder.
    {"audio:modMSCoder", &CModMSCoder_create, &CModMSCoder_registerHandlers},
    // (end of routing modules: mid/side coder)
    // Terminal modules: mixing (in tag order among the others).
    {"audio:modMeter", &CModMeter_create, &CModMeter_registerHandlers},
    {"audio:modMix", &CModMix_create, &CModMix_registerHandlers},
    // (end of terminal modules: mixing)
    // Routing modules: mono.
    {"audio:modMono", &CModMono_create, &CModMono_registerHandlers},
    // (end of routing modules: mono)
    // Terminal modules: mixing (multiply and mute, in tag order).
    {"audio:modMult", &CModMult_create, &CModMult_registerHandlers},
    {"audio:modMute", &CModMute_create, &CModMute_registerHandlers},
    // (end of terminal modules: mixing, multiply and mute)
    // Routing modules: node and output.
    {"audio:modNode", &CModNode_create, &CModNode_registerHandlers},
    {"audio:modOutput", &CModOutput_create, &CModOutput_registerHandlers},
    // (end of routing modules: node and output)
    // Terminal modules: the octave-down pitch shifter.
    {"audio:modPShift", &CModPShift_create, &CModPShift_registerHandlers},
    // (end of terminal modules: octave-down)
    // Routing modules: process switch.
    {"audio:modProcessSwitch", &CModProcessSwitch_create, &CModProcessSwitch_registerHandlers},
    // (end of routing modules: process switch)
    // Oversampling: the resampler (in tag order among the modules).
    {"audio:modResampler", &CModResampler_create, &CModResampler_registerHandlers},
    // (end of oversampling)
    // Routing modules: router.
    {"audio:modRouter", &CModRouter_create, &CModRouter_registerHandlers},
    // (end of routing modules: router)
    // Terminal modules: the saturator.
    {"audio:modSatDTH", &CModSatDTH_create, &CModSatDTH_registerHandlers},
    // (end of terminal modules: saturator)
    // Terminal modules: mixing (in tag order among the others).
    {"audio:modSignalMix", &CModSignalMix_create, &CModSignalMix_registerHandlers},
    // (end of terminal modules: mixing)
    // Terminal modules: the transient module.
    {"audio:modTrans", &CModTrans_create, &CModTrans_registerHandlers},
    // (end of terminal modules: transient)
    // Parameters: definitions, the collector, filters, allocations and remaps.
    {"audio:param", &CAudioParamDef::create, &CObject::registerHandlers},
    {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::registerHandlers},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::registerHandlers},
    {"audio:param-filter-invert", &CAudioParamFilterInvertDef::create, &CObject::registerHandlers},
    // Presets and host parameters: the preset registries.
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::registerHandlers},
    // (end of presets and host parameters: registries)
    {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::registerHandlers},
    // (end of parameters)
    // The process graph: bypass states, graph definitions and their links.
    {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create, &CObject::registerHandlers},
    {"audio:process-def", &CAudioProcessDef::create, &CObject::registerHandlers},
    {"audio:process-link", &CAudioProcessLinkDef::create, &CObject::registerHandlers},
    // (end of the process graph)
    // Engine-editor link: the visualisation collector.
    {"audio:viz-collector", &CAudioVizCollector::create, &CObject::registerHandlers},
    // Graphics resources: the brush set.
    {"brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers},
    // (end of graphics resources: brush set)
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::registerHandlers},
    {"core:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers},
    {"core:timer", &CTimer::create, &CTimer::registerHandlers},
    // Graphics resources: fonts, image sets, palettes and the colour swatch.
    {"font", &CFontObject::create, &CObject::registerHandlers},
    {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
    {"palette", &CPaletteObject::create, &CPaletteObject::registerHandlers},
    {"ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers},
    // (end of graphics resources: fonts, image sets, palettes and colour swatch)
    // Parameter binding: the dynamic list over a value list, the parameter bridge
    // and the channel group selector.
    {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers},
    // Controls: the frame.
    {"ui:frame", &CFrame::create, &CFrame::registerHandlers},
    // Meters: the level-meter base view and its listener.
    {"ui:level-meter-base", &CLevelMeterBase::create, &CLevelMeterBase::registerHandlers},
    {"ui:level-meter-listener", &CLevelMeterListener::create, &CLevelMeterListener::registerHandlers},
    {"ui:param-bridge", &CParamBridgeAudio::create, &CParamBridgeAudio::registerHandlers},
    {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
    // (end of parameter binding)
    // Text: the text view.
    {"ui:textview", &CTextView::create, &CTextView::registerHandlers},
    {"ui:textview-p", &CObject::create, &CObject::registerHandlers},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers},
    // Parameter binding: the user-interface parameter and its value controller.
    {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
    {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers},
    {"ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers},
    // Text: the value list of manual items.
    {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers},
    // Views: the view, its child objects, the parameter-driven state switch and the
    // data the views of one window share.
    {"ui:view", &CView::create, &CView::registerHandlers},
    {"ui:view-color-slot", &CViewColorSlot::create, &CObject::registerHandlers},
    {"ui:view-command", &CViewCommand::create, &CObject::registerHandlers},
    {"ui:view-state", &CViewState::create, &CObject::registerHandlers},
    {"ui:view-state-switch", &CViewStateSwitch::create, &CViewStateSwitch::registerHandlers},
    // Meters: the visualisation exchange.
    {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
    // Controls: the window-drag frame.
    {"ui:window-drag", &CWinDrag::create, &CWinDrag::registerHandlers},
    // Window: the window object (between the views in the product's order).
    {"ui:window-renderer", &CWindow::create, &CWindow::registerHandlers},
    {"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::registerHandlers},
    // (end of views)
    {nullptr, nullptr, nullptr},
};

// The embedded resources, in the product's order of 43 rows. Resources that are
// not authored yet are listed in their place and join the table as they come.
const CApplication::CResourceEntry ProductResources[] = {
    {embedded::ProductResources::Gfx_Brushes_brushes_bs, "../../../Gfx/Brushes/brushes.bs"},
    {embedded::ProductResources::Gfx_Fonts_base_b_fnt, "../../../Gfx/Fonts/base_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_base_fnt, "../../../Gfx/Fonts/base.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_b_fnt, "../../../Gfx/Fonts/micro_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_fnt, "../../../Gfx/Fonts/micro.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_sm_b_fnt, "../../../Gfx/Fonts/micro-sm_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_micro_sm_fnt, "../../../Gfx/Fonts/micro-sm.fnt"},
    {embedded::ProductResources::Gfx_Fonts_small_b_fnt, "../../../Gfx/Fonts/small_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_small_fnt, "../../../Gfx/Fonts/small.fnt"},
    {embedded::ProductResources::Gfx_Fonts_title_b_fnt, "../../../Gfx/Fonts/title_b.fnt"},
    {embedded::ProductResources::Gfx_Fonts_title_fnt, "../../../Gfx/Fonts/title.fnt"},
    {embedded::ProductResources::Gfx_Imagesets_autoscroll_is, "../../../Gfx/Imagesets/autoscroll.is"},
    {embedded::ProductResources::Gfx_Imagesets_button_is, "../../../Gfx/Imagesets/button.is"},
    {embedded::ProductResources::Gfx_Imagesets_buttonab_is, "../../../Gfx/Imagesets/buttonab.is"},
    {embedded::ProductResources::Gfx_Imagesets_checkbox_is, "../../../Gfx/Imagesets/checkbox.is"},
    {embedded::ProductResources::Gfx_Imagesets_close_is, "../../../Gfx/Imagesets/close.is"},
    {embedded::ProductResources::Gfx_Imagesets_csurface_is, "../../../Gfx/Imagesets/csurface.is"},
    {embedded::ProductResources::Gfx_Imagesets_editbox_is, "../../../Gfx/Imagesets/editbox.is"},
    {embedded::ProductResources::Gfx_Imagesets_frame_is, "../../../Gfx/Imagesets/frame.is"},
    {embedded::ProductResources::Gfx_Imagesets_groupcaption_is, "../../../Gfx/Imagesets/groupcaption.is"},
    {embedded::ProductResources::Gfx_Imagesets_history_is, "../../../Gfx/Imagesets/history.is"},
    {embedded::ProductResources::Gfx_Imagesets_instancename_is, "../../../Gfx/Imagesets/instancename.is"},
    {embedded::ProductResources::Gfx_Imagesets_knob_is, "../../../Gfx/Imagesets/knob.is"},
    {embedded::ProductResources::Gfx_Imagesets_levelmeter_is, "../../../Gfx/Imagesets/levelmeter.is"},
    {embedded::ProductResources::Gfx_Imagesets_listoutline_is, "../../../Gfx/Imagesets/listoutline.is"},
    {embedded::ProductResources::Gfx_Imagesets_palicon_is, "../../../Gfx/Imagesets/palicon.is"},
    {embedded::ProductResources::Gfx_Imagesets_popup2_is, "../../../Gfx/Imagesets/popup2.is"},
    {embedded::ProductResources::Gfx_Imagesets_popup_is, "../../../Gfx/Imagesets/popup.is"},
    {embedded::ProductResources::Gfx_Imagesets_ruler_is, "../../../Gfx/Imagesets/ruler.is"},
    {embedded::ProductResources::Gfx_Imagesets_scroller_is, "../../../Gfx/Imagesets/scroller.is"},
    {embedded::ProductResources::Gfx_Imagesets_statusbar_is, "../../../Gfx/Imagesets/statusbar.is"},
    {embedded::ProductResources::Gfx_Imagesets_texture_is, "../../../Gfx/Imagesets/texture.is"},
    {embedded::ProductResources::Gfx_Imagesets_korvalo_is, "../../../Gfx/Imagesets/korvalo.is"},
    {embedded::ProductResources::Gfx_Palettes_Blue_pal, "../../../Gfx/Palettes/Blue.pal"},
    {embedded::ProductResources::Gfx_Palettes_Default_pal, "../../../Gfx/Palettes/Default.pal"},
    {embedded::ProductResources::Gfx_Palettes_Green_pal, "../../../Gfx/Palettes/Green.pal"},
    {embedded::ProductResources::Gfx_Palettes_Military_pal, "../../../Gfx/Palettes/Military.pal"},
    {embedded::ProductResources::Gfx_Palettes_Red_pal, "../../../Gfx/Palettes/Red.pal"},
    {embedded::ProductResources::AppDataLocal_dcfilter_presets, "AppDataLocal_dcfilter-presets"},
    {embedded::ProductResources::FactoryROM_cbf, "FactoryROM.cbf"},
    {embedded::ProductResources::SharedData_xml, "SharedData.xml"},
    {embedded::ProductResources::UserInterface_xml, "UserInterface.xml"},
    {embedded::ProductResources::AppDataGlobal_routing_presets, "AppDataGlobal_routing-presets"},
    {nullptr, nullptr},
};

} // namespace kor
