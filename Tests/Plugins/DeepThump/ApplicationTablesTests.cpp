// The product's creator and resource tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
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
    std::vector<std::string> names = {"../../../Gfx/Brushes/brushes.bs"};
    for (const char* font : {"base_b", "base", "micro_b", "micro", "micro-sm_b", "micro-sm", "small_b", "small",
                             "title_b", "title"})
        names.push_back(std::string("../../../Gfx/Fonts/") + font + ".fnt");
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

// Whether every item of part occurs in whole, in the same order.
bool isOrderedSubset(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& item : part) {
        while (at < whole.size() && whole[at] != item)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

TEST(ApplicationTables, CreatorRowsFollowTheProductOrderWithOneRowPerTag) {
    ASSERT_EQ(kProductTags.size(), 120u);
    std::vector<std::string> tags;
    for (const CApplication::CCreatorEntry* row = ProductCreators; row->create != nullptr; ++row) {
        ASSERT_NE(row->tag, nullptr);
        ASSERT_NE(row->registerHandlers, nullptr) << row->tag;
        tags.push_back(row->tag);
    }
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()).size(), tags.size());
    EXPECT_TRUE(isOrderedSubset(tags, kProductTags));
    EXPECT_NE(std::find(tags.begin(), tags.end(), "core:object"), tags.end());
}

TEST(ApplicationTables, ResourceRowsFollowTheProductOrderAndCarryTheirSize) {
    const std::vector<std::string> order = productResourceNames();
    ASSERT_EQ(order.size(), 43u);
    std::vector<std::string> names;
    for (const CApplication::CResourceEntry* row = ProductResources; row->block != nullptr; ++row) {
        names.push_back(row->name);
        const uint32_t size = static_cast<uint32_t>(row->block[0]) | static_cast<uint32_t>(row->block[1]) << 8 |
                              static_cast<uint32_t>(row->block[2]) << 16 | static_cast<uint32_t>(row->block[3]) << 24;
        EXPECT_GT(size, 0u) << row->name;
    }
    EXPECT_TRUE(isOrderedSubset(names, order));
    EXPECT_NE(std::find(names.begin(), names.end(), "SharedData.xml"), names.end());
}

// The class tags that the product's text descriptions name as elements.
std::set<std::string> tagsOfTheProductDescriptions() {
    std::set<std::string> tags;
    const std::regex comment("<!--[\\s\\S]*?-->");
    const std::regex element("<([a-z]+:[A-Za-z0-9-]+)[\\s/>]");
    for (const auto& entry : std::filesystem::directory_iterator(KOR_PRODUCT_DESCRIPTIONS_DIR)) {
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
    ASSERT_TRUE(named.count("core:object")) << "no description read from " << KOR_PRODUCT_DESCRIPTIONS_DIR;
    for (const std::string& tag : named)
        EXPECT_TRUE(rows.count(tag)) << tag << " is named by a description but has no creator row";
}

// Each row's create function makes an object that takes the handler table that
// the row's registration filled.
TEST(ApplicationTables, EveryRowMakesAnObjectWithTheTableItsRegistrationFills) {
    for (const CApplication::CCreatorEntry* row = ProductCreators; row->create != nullptr; ++row) {
        SCOPED_TRACE(row->tag);
        CObjectHandlers table;
        row->registerHandlers(table);
        CObject* object = row->create(&table);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(&object->getEventHandlers(), &table.m_eventHandlers);
        object->release();
    }
}

} // namespace
