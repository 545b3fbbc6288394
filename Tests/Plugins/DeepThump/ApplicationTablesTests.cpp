// The product's creator and resource tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "Audio/AU/CAudioInterfaceBaseConnectorAU.h"
#include "Audio/AU/CAudioInterfaceClientConnectorAU.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Engine/CNUVAKContextObject.h"
#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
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
#include "Audio/Presets/CAudioCCTable.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Audio/Presets/CAudioParamRegistry.h"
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
#include "Core/Objects/CAttrDoubler.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/Services/CTimer.h"
#include "Support/BuildPaths.h"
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
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Support/TempFolder.h"

using namespace kor;

namespace {

// Every class tag of the product, in the order of its creator table.
const std::vector<std::string> kProductTags = {
    "audio:audio-env", "audio:cctable", "audio:cvt-bw", "audio:cvt-enum", "audio:cvt-freq", "audio:cvt-gain",
    "audio:cvt-percent", "audio:cvt-ratio", "audio:cvt-real", "audio:cvt-text", "audio:cvt-time",
    "audio:nuvak-context", "audio:ext-param", "audio:ext-param-list", "audio:fltgen-array",
    "audio:fltgen-array-item", "audio:fltgen-bypass", "audio:fltgen-hbf", "audio:fltgen-lphp1",
    "audio:fltgen-magnus", "audio:fltgen-rbj", "audio:fltgen-serial", "audio:fltgen-serial-item",
    "audio:interface-base", "audio:interface-base-connector-au", "audio:interface-client",
    "audio:interface-client-connector-au", "audio:modAbs", "audio:modBypass", "audio:modCrunchAtk",
    "audio:modCrunchRls", "audio:modDecimator", "audio:modDenorm", "audio:modFilter", "audio:modGain",
    "audio:modInterpolator", "audio:modLeveler", "audio:modMSCoder", "audio:modMeter", "audio:modMix",
    "audio:modMono", "audio:modMult", "audio:modMute", "audio:modNode", "audio:modOutput", "audio:modPShift",
    "audio:modProcessSwitch", "audio:modResampler", "audio:modRouter", "audio:modSatDTH", "audio:modSignalMix",
    "audio:modTrans", "audio:param", "audio:param-alloc", "audio:param-collector", "audio:param-filter-invert",
    "audio:param-registry", "audio:param-remap", "audio:process-bypass-state", "audio:process-def",
    "audio:process-link", "audio:viz-collector", "brushset", "core:attr-doubler", "core:global-settings",
    "core:object", "core:shared-attribute", "core:timer", "font", "imageset", "palette", "ui:button-ab",
    "ui:button-base", "ui:color-swatch", "ui:control-array", "ui:control-surface", "ui:control-surface-group",
    "ui:dynlist-presets", "ui:dynlist-value-list", "ui:frame", "ui:group-label", "ui:history", "ui:knob",
    "ui:knob-labels", "ui:level-meter", "ui:level-meter-base", "ui:level-meter-listener", "ui:min-max",
    "ui:overlay-gradient", "ui:param-bridge", "ui:param-group-controller", "ui:param-group-selector",
    "ui:picture", "ui:plugin-control", "ui:preset-manager", "ui:quick-preset-selector", "ui:readout", "ui:ruler",
    "ui:scroller-bar", "ui:selector-group", "ui:selector-oversampling", "ui:selector-palette",
    "ui:selector-scale", "ui:textview", "ui:textview-p", "ui:ui-event-bridge", "ui:ui-param",
    "ui:ui-param-controller", "ui:url-opener", "ui:value-list", "ui:value-list-manual", "ui:view",
    "ui:view-color-slot", "ui:view-command", "ui:view-state", "ui:view-state-switch", "ui:viz-exchange",
    "ui:window-drag", "ui:window-renderer", "ui:window-shared-data"};

// Every resource name of the product, in the order of its resource table.
std::vector<std::string> productResourceNames() {
    // The names are kept exactly as the resource table carries them, relative prefixes included.
    // The last five have no folder.
    std::vector<std::string> names = {"../../../Gfx/Brushes/brushes.bs"};
    // Each font comes with its "_b" variant first: 10 fonts.
    for (const char* font : {"base_b", "base", "micro_b", "micro", "micro-sm_b", "micro-sm", "small_b", "small",
                             "title_b", "title"})
        names.push_back(std::string("../../../Gfx/Fonts/") + font + ".fnt");
    // There are 22 image sets. With 1 brush set, 10 fonts, 5 palettes and 5 other files, that
    // gives the 43 the resource test asserts.
    for (const char* set : {"autoscroll", "button", "buttonab", "checkbox", "close", "csurface", "editbox",
                            "frame", "groupcaption", "history", "instancename", "knob", "levelmeter",
                            "listoutline", "palicon", "popup2", "popup", "ruler", "scroller", "statusbar",
                            "texture", "korvalo"})
        names.push_back(std::string("../../../Gfx/Imagesets/") + set + ".is");
    for (const char* palette : {"Blue", "Default", "Green", "Military", "Red"})
        names.push_back(std::string("../../../Gfx/Palettes/") + palette + ".pal");
    for (const char* name : {"AppDataLocal_dcfilter-presets", "FactoryROM.cbf", "SharedData.xml",
                             "UserInterface.xml", "AppDataGlobal_routing-presets"})
        names.push_back(name);
    return names;
}

// The 94 rows the product's table held when the folders took over their own
// rows, tag and function pointers, in table order (a module's row names its
// definition's create, which makes the same definition as the module's own
// create function did). Rows of classes built later join between them; these
// keep their order and their functions.
const CApplication::CCreatorEntry kRowsBeforeTheFolders[] = {
    {"audio:audio-env", &CAudioEnv::create, &CObject::registerHandlers},
    {"audio:cctable", &CAudioCCTable::create, &CObject::registerHandlers},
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
    {"audio:ext-param", &CAudioExtParam::create, &CObject::registerHandlers},
    {"audio:ext-param-list", &CAudioExtParamList::create, &CObject::registerHandlers},
    {"audio:fltgen-array", &CAudioFilterGenArray::create, &CObject::registerHandlers},
    {"audio:fltgen-array-item", &CAudioFilterGenArrayItem::create, &CObject::registerHandlers},
    {"audio:fltgen-bypass", &CAudioFilterBypassGen::create, &CObject::registerHandlers},
    {"audio:fltgen-hbf", &CAudioFilterHBFGen::create, &CObject::registerHandlers},
    {"audio:fltgen-lphp1", &CAudioFilterLPHP1Gen::create, &CObject::registerHandlers},
    {"audio:fltgen-magnus", &CAudioFilterMagnusGen::create, &CObject::registerHandlers},
    {"audio:fltgen-rbj", &CAudioFilterRBJGen::create, &CObject::registerHandlers},
    {"audio:fltgen-serial", &CAudioFilterSerialGen::create, &CObject::registerHandlers},
    {"audio:fltgen-serial-item", &CAudioFilterSerialGenItem::create, &CObject::registerHandlers},
    {"audio:interface-base", &CAudioInterfaceBase::create, &CObject::registerHandlers},
    {"audio:interface-base-connector-au", &CAudioInterfaceBaseConnectorAU::create, &CObject::registerHandlers},
    {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::registerHandlers},
    {"audio:interface-client-connector-au", &CAudioInterfaceClientConnectorAU::create, &CAudioInterfaceClientConnectorAU::registerHandlers},
    {"audio:modAbs", &CModAbsDef::create, &CObject::registerHandlers},
    {"audio:modBypass", &CModBypassDef::create, &CObject::registerHandlers},
    {"audio:modCrunchAtk", &CModCrunchAtkDef::create, &CObject::registerHandlers},
    {"audio:modCrunchRls", &CModCrunchRlsDef::create, &CObject::registerHandlers},
    {"audio:modDecimator", &CModDecimatorDef::create, &CObject::registerHandlers},
    {"audio:modDenorm", &CModDenormDef::create, &CObject::registerHandlers},
    {"audio:modFilter", &CModFilterDef::create, &CObject::registerHandlers},
    {"audio:modGain", &CModGainDef::create, &CObject::registerHandlers},
    {"audio:modInterpolator", &CModInterpolatorDef::create, &CObject::registerHandlers},
    {"audio:modLeveler", &CModLevelerDef::create, &CObject::registerHandlers},
    {"audio:modMSCoder", &CModMSCoderDef::create, &CObject::registerHandlers},
    {"audio:modMeter", &CModMeterDef::create, &CObject::registerHandlers},
    {"audio:modMix", &CModMixDef::create, &CObject::registerHandlers},
    {"audio:modMono", &CModMonoDef::create, &CObject::registerHandlers},
    {"audio:modMult", &CModMultDef::create, &CObject::registerHandlers},
    {"audio:modMute", &CModMuteDef::create, &CObject::registerHandlers},
    {"audio:modNode", &CModNodeDef::create, &CObject::registerHandlers},
    {"audio:modOutput", &CModOutputDef::create, &CObject::registerHandlers},
    {"audio:modPShift", &CModPShiftDef::create, &CObject::registerHandlers},
    {"audio:modProcessSwitch", &CModProcessSwitchDef::create, &CObject::registerHandlers},
    {"audio:modResampler", &CModResamplerDef::create, &CObject::registerHandlers},
    {"audio:modRouter", &CModRouterDef::create, &CObject::registerHandlers},
    {"audio:modSatDTH", &CModSatDTHDef::create, &CObject::registerHandlers},
    {"audio:modSignalMix", &CModSignalMixDef::create, &CObject::registerHandlers},
    {"audio:modTrans", &CModTransDef::create, &CObject::registerHandlers},
    {"audio:param", &CAudioParamDef::create, &CObject::registerHandlers},
    {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::registerHandlers},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::registerHandlers},
    {"audio:param-filter-invert", &CAudioParamFilterInvertDef::create, &CObject::registerHandlers},
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::registerHandlers},
    {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::registerHandlers},
    {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create, &CObject::registerHandlers},
    {"audio:process-def", &CAudioProcessDef::create, &CObject::registerHandlers},
    {"audio:process-link", &CAudioProcessLinkDef::create, &CObject::registerHandlers},
    {"audio:viz-collector", &CAudioVizCollector::create, &CObject::registerHandlers},
    {"brushset", &CBrushSetObject::create, &CBrushSetObject::registerHandlers},
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::registerHandlers},
    {"core:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers},
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::registerHandlers},
    {"core:timer", &CTimer::create, &CTimer::registerHandlers},
    {"font", &CFontObject::create, &CObject::registerHandlers},
    {"imageset", &CImageSetObject::create, &CImageSetObject::registerHandlers},
    {"palette", &CPaletteObject::create, &CPaletteObject::registerHandlers},
    {"ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers},
    {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerHandlers},
    {"ui:frame", &CFrame::create, &CFrame::registerHandlers},
    {"ui:level-meter-base", &CLevelMeterBase::create, &CLevelMeterBase::registerHandlers},
    {"ui:level-meter-listener", &CLevelMeterListener::create, &CLevelMeterListener::registerHandlers},
    {"ui:param-bridge", &CParamBridgeAudio::create, &CParamBridgeAudio::registerHandlers},
    {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
    {"ui:textview", &CTextView::create, &CTextView::registerHandlers},
    {"ui:textview-p", &CObject::create, &CObject::registerHandlers},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::registerHandlers},
    {"ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers},
    {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers},
    {"ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers},
    {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers},
    {"ui:view", &CView::create, &CView::registerHandlers},
    {"ui:view-color-slot", &CViewColorSlot::create, &CObject::registerHandlers},
    {"ui:view-command", &CViewCommand::create, &CObject::registerHandlers},
    {"ui:view-state", &CViewState::create, &CObject::registerHandlers},
    {"ui:view-state-switch", &CViewStateSwitch::create, &CViewStateSwitch::registerHandlers},
    {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
    {"ui:window-drag", &CWinDrag::create, &CWinDrag::registerHandlers},
    {"ui:window-renderer", &CWindow::create, &CWindow::registerHandlers},
    {"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::registerHandlers},
};

// Whether every item of part occurs in whole, in the same order.
bool isOrderedSubset(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    // Scans whole once with a cursor that only moves forward, taking the first later match for
    // each item. An empty part passes. An item repeated in part must occur as often in whole. For
    // part {b, a} and whole {a, b}: b is found at 1, the cursor moves to 2, and a is not found, so
    // the result is false.
    size_t at = 0;
    for (const std::string& item : part) {
        while (at < whole.size() && whole[at] != item)
            ++at;
        if (at == whole.size())
            return false;
        // Stepping past the match keeps one occurrence in whole from serving two items.
        ++at;
    }
    return true;
}

TEST(ApplicationTables, CreatorRowsFollowTheProductOrderWithOneRowPerTag) {
    // Guards the reference list, so a shortened list cannot let the order check pass loosely.
    ASSERT_EQ(kProductTags.size(), 120u);
    std::vector<std::string> tags;
    // The creator table ends at the first row whose create is null. Every row before it needs a
    // tag and a registration function.
    for (const CApplication::CCreatorEntry* row = ProductCreators; row->create != nullptr; ++row) {
        ASSERT_NE(row->tag, nullptr);
        ASSERT_NE(row->registerHandlers, nullptr) << row->tag;
        tags.push_back(row->tag);
    }
    // A set as large as the list means no tag occurs twice.
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()).size(), tags.size());
    EXPECT_TRUE(isOrderedSubset(tags, kProductTags));
    // core:object must have a row.
    EXPECT_NE(std::find(tags.begin(), tags.end(), "core:object"), tags.end());
}

TEST(ApplicationTables, ResourceRowsFollowTheProductOrderAndCarryTheirSize) {
    const std::vector<std::string> order = productResourceNames();
    ASSERT_EQ(order.size(), 43u);
    std::vector<std::string> names;
    // The resource table ends at the first row whose block is null.
    for (const CApplication::CResourceEntry* row = ProductResources; row->block != nullptr; ++row) {
        names.push_back(row->name);
        // The first four bytes of a block hold its size, lowest byte first. The bytes 0x10, 0, 0,
        // 0 give 16.
        const uint32_t size = static_cast<uint32_t>(row->block[0]) | static_cast<uint32_t>(row->block[1]) << 8 |
                              static_cast<uint32_t>(row->block[2]) << 16 | static_cast<uint32_t>(row->block[3]) << 24;
        // A zero size fails the test, with the row's name in the message.
        EXPECT_GT(size, 0u) << row->name;
    }
    // The names must keep the reference order; an unlisted name fails the check.
    EXPECT_TRUE(isOrderedSubset(names, order));
    // SharedData.xml must be in the table.
    EXPECT_NE(std::find(names.begin(), names.end(), "SharedData.xml"), names.end());
}

TEST(ApplicationTables, TheRowsBuiltBeforeTheFoldersKeepTheirOrderAndFunctions) {
    // The tags go into a set, so the count at 719 also proves the reference rows have no duplicate
    // tags.
    std::set<std::string> before;
    for (const CApplication::CCreatorEntry& row : kRowsBeforeTheFolders)
        before.insert(row.tag);
    ASSERT_EQ(before.size(), 94u);
    std::vector<const CApplication::CCreatorEntry*> rows;
    // Keeps only the product rows whose tags appear in the reference, in product table order, so
    // rows added among them are skipped.
    for (const CApplication::CCreatorEntry* row = ProductCreators; row->create != nullptr; ++row)
        if (before.count(row->tag))
            rows.push_back(row);
    // Equal counts mean each reference tag appears exactly once in the product table, so the rows
    // pair up by index.
    ASSERT_EQ(rows.size(), std::size(kRowsBeforeTheFolders));
    for (size_t i = 0; i < rows.size(); ++i) {
        const CApplication::CCreatorEntry& expected = kRowsBeforeTheFolders[i];
        // Each failure names the index and tag of the row that differs.
        SCOPED_TRACE(std::to_string(i) + " " + expected.tag);
        EXPECT_STREQ(rows[i]->tag, expected.tag);
        // Both function pointers must be the same ones, not only the tag.
        EXPECT_EQ(rows[i]->create, expected.create);
        EXPECT_EQ(rows[i]->registerHandlers, expected.registerHandlers);
    }
}

// The class tags that the product's text descriptions name as elements.
std::set<std::string> tagsOfTheProductDescriptions() {
    std::set<std::string> tags;
    // The lazy match removes each comment on its own, line breaks included, so commented-out
    // elements are not counted.
    const std::regex comment("<!--[\\s\\S]*?-->");
    // Matches an opening tag made of a lowercase prefix, a colon and a name, followed by
    // whitespace, '/' or '>'. So "<ui:knob id" yields "ui:knob". Closing tags and tags without a
    // colon, such as font or palette, are not collected.
    const std::regex element("<([a-z]+:[A-Za-z0-9-]+)[\\s/>]");
    // Only the folder's top-level files are read, and only those ending in .xml.
    for (const auto& entry : std::filesystem::directory_iterator(kortest::buildPath("KOR_PRODUCT_DESCRIPTIONS_DIR"))) {
        if (entry.path().extension() != ".xml")
            continue;
        const std::string text = std::regex_replace(kortest::readFile(entry.path().string()), comment, "");
        for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it)
            tags.insert((*it)[1]);
    }
    return tags;
}

// A description that names a class without a row fails to load at start-up (or
// when an editor opens).
TEST(ApplicationTables, EveryClassTheProductDescriptionsNameHasARow) {
    std::set<std::string> rows;
    for (const CApplication::CCreatorEntry* row = ProductCreators; row->create != nullptr; ++row)
        rows.insert(row->tag);
    const std::set<std::string> named = tagsOfTheProductDescriptions();
    // If core:object is absent, no description was read, so the message shows the folder path.
    ASSERT_TRUE(named.count("core:object")) << "no description read from " << kortest::buildPath("KOR_PRODUCT_DESCRIPTIONS_DIR");
    // Each named tag needs a row, and the failure names the tag.
    for (const std::string& tag : named)
        EXPECT_TRUE(rows.count(tag)) << tag << " is named by a description but has no creator row";
}

// Each row's create function makes an object that takes the handler table that
// the row's registration filled.
TEST(ApplicationTables, EveryRowMakesAnObjectWithTheTableItsRegistrationFills) {
    for (const CApplication::CCreatorEntry* row = ProductCreators; row->create != nullptr; ++row) {
        SCOPED_TRACE(row->tag);
        // Each row gets a fresh handler table, filled by its registration before create is called.
        CObjectHandlers table;
        row->registerHandlers(table);
        CObject* object = row->create(&table);
        ASSERT_NE(object, nullptr);
        // The object must use the table's own handlers by address, not a copy. That is why it is
        // released in the same pass, before the table goes out of scope.
        EXPECT_EQ(&object->getEventHandlers(), &table.m_eventHandlers);
        object->release();
    }
}

// A class that leaves out its own create inherits its base's, and its row then
// makes objects of the base class: no two rows with different create functions
// may make objects of one class.
TEST(ApplicationTables, RowsWithDifferentCreateFunctionsMakeObjectsOfDifferentClasses) {
    // Maps each object type that typeid reports to the first row that made it.
    std::map<std::type_index, const CApplication::CCreatorEntry*> madeBy;
    for (const CApplication::CCreatorEntry* row = ProductCreators; row->create != nullptr; ++row) {
        CObjectHandlers table;
        row->registerHandlers(table);
        CObject* object = row->create(&table);
        ASSERT_NE(object, nullptr) << row->tag;
        // When emplace finds the type already present, added is false and at points to the earlier
        // row.
        const auto [at, added] = madeBy.emplace(std::type_index(typeid(*object)), row);
        if (!added) {
            // Rows that share one create function, such as core:object and ui:textview-p with
            // CObject::create, may make the same class.
            EXPECT_EQ(at->second->create, row->create) << row->tag << " and " << at->second->tag << " make one class";
        }
        // Released before the loop's table goes out of scope.
        object->release();
    }
}

} // namespace
