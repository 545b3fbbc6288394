// The output meter's column drawn on the product's graphics: the product started up
// with its tables (at the stored user-interface scale), one effect opened as a host
// opens it, and the column of Tests/Data/Descriptions/EditorMeterView.xml (the
// drawn level meter over its bezel, the dB ruler at its left, the channel ruler
// below it) attached to it. The meter's listener is handed a fixed pair of records;
// the column is drawn sector by sector, as the window draws it, and compared with
// its golden picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Audio/Graph/CAudioVizData.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplication.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"
#include "EditorMeterViewResources.h"
#include "EditorRoot.h"
#include "Platform/EventLoop.h"
#include "Platform/Framebuffer.h"
#include "Plugins/DeepThump/Application.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Support/ChildProcess.h"
#include "Support/ErrorChain.h"
#include "Support/GoldenImages.h"
#include "Support/LinkTimer.h"
#include "Support/ProductEffect.h"
#include "Support/ProductStartUp.h"
#include "Support/TempFolder.h"
#include "UI/Binding/CLevelMeterListener.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CRuler.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CViewArea.h"

using namespace kor;
using kortest::ChildReport;

namespace {

using kortest::kOneTick;

// Stores the user-interface scale as an earlier session would have (the local
// store of the product under the preferences folder), for the start-up to read.
void storeScale(const kortest::TempFolder& folder, const std::string& text) {
    folder.makeFolder("user/Korvalo/Audio Plug-Ins/Deep Thump");
    CMemoryWriteBuffer item;
    item.writeString(CString(text.c_str()));
    CByteBuffer itemBytes;
    item.exportToBuffer(itemBytes);
    CMemoryWriteBuffer out;
    out.writeCompressedData(itemBytes, tag("dstr"));
    CByteBuffer file;
    out.exportToBuffer(file);
    folder.writeFile("user/Korvalo/Audio Plug-Ins/Deep Thump/ui-scale",
                     std::string(reinterpret_cast<const char*>(file.getData()), file.getCapacity()));
}

// The root view drawn sector by sector into a picture of its clipped size.
Framebuffer render(CView* root) {
    CSectorMap* map = root->sectorMap.get();
    const CRectangle& clip = root->viewArea->clipRect;
    Framebuffer picture(static_cast<int>(clip.width), static_cast<int>(clip.height));
    CLinearBitmap bitmap;
    for (int index = 0; index < map->sectors.getCount(); ++index) {
        bitmap.resize(CView::kSectorSize, CView::kSectorSize);
        const CSectorMap::CSector* sector = map->sectors[index];
        for (auto* level = sector->levels.getFirstNode(); level != sector->levels.getEnd();
             level = sector->levels.getNextNode(level))
            for (int i = 0; i < level->value.getCount(); ++i) {
                auto* view = dynamic_cast<CView*>(level->value[i]);
                if (view != nullptr && view->viewArea->cumulativelyVisible)
                    view->drawAll(&bitmap, index, CRectangleInt{0, 0, 128, 128});
            }
        const int left = (index % map->columns) * 128, top = (index / map->columns) * 128;
        for (int y = 0; y < 128 && top + y < picture.height; ++y)
            for (int x = 0; x < 128 && left + x < picture.width; ++x) {
                const uint8_t* p = bitmap.pixelAt(x, y);
                uint8_t* q = picture.pixel(left + x, top + y);
                q[1] = p[1];
                q[2] = p[2];
                q[3] = p[3];
            }
    }
    return picture;
}

std::string labelTitles(const CRuler* ruler) {
    std::string text;
    for (int i = 0; i < ruler->labels.getCount(); ++i) {
        const CView* label = ruler->labels[i];
        if (label != nullptr && label->opacity > 0.0)
            text += (text.empty() ? "" : "|") + kortest::str(label->getStringAttribute(CString("title")));
    }
    return text;
}

class EditorMeterGolden : public ::testing::TestWithParam<double> {};

// Channel A at -6 dB with its peak at -2, channel B at -20 with its peak at -9.
TEST_P(EditorMeterGolden, TheOutputMeterWithBothRulersOnTheProductsGraphics) {
    const double scale = GetParam();
    kortest::TempFolder folder;
    if (scale != 1.0)
        storeScale(folder, scale == 1.25 ? "1.25" : "1.0");
    const std::string name = scale == 1.0 ? "Plugins/DeepThump/OutputMeter_1_00" : "Plugins/DeepThump/OutputMeter_1_25";
    const kortest::ChildResult child = kortest::runInChild([&](ChildReport& report) {
        kortest::usePreferencesIn(folder);
        startUpApplicationWithTables(ProductCreators, ProductResources);
        report["start"] = Application != nullptr ? "ok" : "failed";
        if (Application == nullptr)
            return;
        report["scale"] = std::to_string(LocalSettings.getScale());
        CResourceReader::registerResources(embedded::EditorMeterViewResources::Table);
        {
            kortest::ProductEffect effect;
            report["configure"] = std::to_string(effect.configure(48000.0, 2));
            AudioUnit unit = effect.unit();
            CObject* editor = nullptr;
            const std::string load =
                kortest::takeErrorText(kortest::loadEditorRoot(unit, "EditorMeterView.xml", editor));
            report["load"] = load.empty() ? "0" : load;
            auto* main = dynamic_cast<CView*>(editor->findObjectInternal(CString("ui.main")));
            auto* meter = dynamic_cast<CLevelMeter*>(
                editor->findObjectInternal(CString("ui.main.meter-out.main-container.level-meter")));
            auto* scaleRuler = dynamic_cast<CRuler*>(editor->findObjectInternal(CString("ui.main.meter-out.ruler-scale")));
            auto* channelRuler =
                dynamic_cast<CRuler*>(editor->findObjectInternal(CString("ui.main.meter-out.ruler-channels")));
            if (!main || !meter || !scaleRuler || !channelRuler || meter->listeners.getCount() != 1) {
                report["objects"] = "missing";
                editor->release();
                return;
            }
            report["objects"] = "found";
            GetMainEventLoop()->advance(kOneTick);
            GetMainEventLoop()->advance(kOneTick);
            const CRectangle& area = main->viewArea->totalRect;
            std::string errors = kortest::takeErrorText(main->sectorMap->resize(main, area.width, area.height));
            main->viewArea->addToUpdateList();
            errors += kortest::takeErrorText(main->viewArea->updateDelayedOperations());
            const double levels[2][2] = {{-6.0, -2.0}, {-20.0, -9.0}};
            for (int c = 0; c < 2; ++c) {
                CAudioVizDataMeter record;
                record.channel = c;
                record.value1 = std::pow(10.0, levels[c][0] / 20.0);
                record.value2 = std::pow(10.0, levels[c][1] / 20.0);
                meter->listeners[0]->onData(CString("plugin.modMain.modMeterOut"), &record);
            }
            // The first drawing lays the meter out and hands its rulers their
            // ranges; their layout follows, and the second drawing shows it all.
            render(main);
            main->viewArea->addToUpdateList();
            errors += kortest::takeErrorText(main->viewArea->updateDelayedOperations());
            const Framebuffer picture = render(main);
            report["errors"] = errors;
            report["size"] = std::to_string(picture.width) + "x" + std::to_string(picture.height);
            report["lamps"] = std::to_string(meter->lampCount) + " " + std::to_string(meter->barExtraPixel.getCount());
            report["scale-labels"] = labelTitles(scaleRuler);
            report["channel-labels"] = labelTitles(channelRuler);
            const ::testing::AssertionResult golden = kortest::matchesGolden(picture, name, 1);
            report["golden"] = golden ? "match" : golden.message();
            editor->release();
        }
        unloadApplication();
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    const auto& r = child.report;
    ASSERT_EQ(r.at("start"), "ok");
    EXPECT_EQ(std::stod(r.at("scale")), scale);
    EXPECT_EQ(r.at("configure"), "0");
    EXPECT_EQ(r.at("load"), "0");
    ASSERT_EQ(r.at("objects"), "found");
    EXPECT_EQ(r.at("errors"), "");
    EXPECT_EQ(r.at("scale-labels"), "6|-48|0|-6|-12|-18|-24|-30|-36|-42");
    EXPECT_EQ(r.at("channel-labels"), "A|B");
    EXPECT_EQ(r.at("lamps").substr(r.at("lamps").find(' ') + 1), "2");
    EXPECT_EQ(r.at("golden"), "match") << r.at("size");
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorMeterGolden, ::testing::Values(1.0, 1.25));

} // namespace
