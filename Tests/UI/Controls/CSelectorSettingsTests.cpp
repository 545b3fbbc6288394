// The three selectors of stored settings (oversampling level, palette, interface
// scale) over the shared attributes of a temporary Preferences folder: the stored
// value chooses a button without being written back, and only a user's choice of
// another button is stored; the palette recolours the windows that follow it.
#include "Core/Services/CLocalSettings.h"
#include "UI/Controls/CSelectorOversampling.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/SelectorFixture.h"

using namespace kortest;

namespace {

typedef std::vector<std::string> Lines;

class SelectorSettings : public SelectorTest {
protected:
    kor::CSelectorOversampling* oversampling(const TextAttributes& more = {}) {
        titles("oversampling-titles", {"2X", "4X", "8X"});
        TextAttributes attributes = {
            {"button-title-list", "ui.oversampling-titles"},
            {"oversampling-level", "{*/ui.global-data.oversampling-level oversampling-level}"},
            {"shared-attribute", "ui.global-data.oversampling-level"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        return selector<kor::CSelectorOversampling>("ui:selector-oversampling", "oversampling", attributes);
    }
    kor::CSelectorScale* scale(const TextAttributes& more = {}) {
        titles("ui-scale-titles", {"80%", "100%", "125%"});
        TextAttributes attributes = {{"button-title-list", "ui.ui-scale-titles"},
                                     {"scale", "{*/ui.local-data.ui-scale scale}"},
                                     {"shared-attribute", "ui.local-data.ui-scale"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        return selector<kor::CSelectorScale>("ui:selector-scale", "scale", attributes);
    }
    kor::CSelectorPalette* palette(const TextAttributes& more = {}) {
        TextAttributes attributes = {{"button-tag", "test:palette-button"},
                                     {"palette-name", "{*/ui.local-data.ui-color-scheme palette-name}"},
                                     {"shared-attribute", "ui.local-data.ui-color-scheme"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        return selector<kor::CSelectorPalette>("ui:selector-palette", "palette", attributes);
    }
    // Another editor stores a value.
    void storeElsewhere(const char* path, const char* value) {
        kor::CSharedAttribute* attribute = shared(path);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(takeChain(attribute->setValue(kor::CString(value))), Lines{});
        runLoop();
    }
    std::string oversamplingStored() { return stored(kor::GlobalData, "oversampling-level"); }
    std::string localStored(const char* item) { return stored(kor::LocalData, item); }
};

// The default "1" chooses "4X"; "2" stored elsewhere "8X"; a click on the first
// stores "0"; the active one stores nothing; "active-button" alone never stores;
// a level without a button leaves none active and is not written back.
TEST_F(SelectorSettings, OversamplingLevel) {
    kor::CSelectorOversampling* s = oversampling();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(shownTitles(s), "2X|4X|8X");
    EXPECT_EQ(actives(s), "010");
    EXPECT_EQ(oversamplingStored(), "<none>");

    storeElsewhere("global-data.oversampling-level", "2");
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(clickButton(s, 0), Lines{});
    runLoop();
    EXPECT_EQ(actives(s), "100");
    EXPECT_EQ(oversamplingStored(), "0");

    // A stored "01" is level 1; clicking its button (active) writes nothing.
    storeElsewhere("global-data.oversampling-level", "01");
    EXPECT_EQ(actives(s), "010");
    EXPECT_EQ(clickButton(s, 1), Lines{});
    runLoop();
    EXPECT_EQ(oversamplingStored(), "01");

    EXPECT_EQ(takeChain(s->setAttribute(kor::CString("active-button"), 2, true)), Lines{});
    runLoop();
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(oversamplingStored(), "01");

    for (const char* level : {"16", "-1", "two"}) {
        SCOPED_TRACE(level);
        storeElsewhere("global-data.oversampling-level", level);
        EXPECT_EQ(actives(s), std::string(level) == "two" ? "100" : "000");
        EXPECT_EQ(oversamplingStored(), level);
    }
}

// Without a shared attribute the buttons still switch and nothing is stored; a
// row a refill empties resets its choice without storing an index that is no
// button's.
TEST_F(SelectorSettings, OversamplingStoresOnlyAButtonsIndex) {
    kor::CSelectorOversampling* s = oversampling({{"shared-attribute", ""}});
    EXPECT_EQ(clickButton(s, 2), Lines{});
    runLoop();
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(oversamplingStored(), "<none>");
    s->release();

    s = oversampling();
    EXPECT_EQ(clickButton(s, 2), Lines{});
    runLoop();
    EXPECT_EQ(oversamplingStored(), "2");
    refill(dynamic_cast<CProducerList*>(ui->findObjectInternal(kor::CString(".oversampling-titles"))), {});
    runLoop();
    EXPECT_EQ(s->getButtonCount(), 0);
    EXPECT_EQ(s->activeButton, -1);
    EXPECT_EQ(oversamplingStored(), "2");
}

// The stored scale chooses the nearest button; a click stores its factor with
// four decimals; the active button stores nothing; the running editor keeps its
// scale.
TEST_F(SelectorSettings, InterfaceScale) {
    kor::CSelectorScale* s = scale();
    EXPECT_EQ(shownTitles(s), "80%|100%|125%");
    EXPECT_EQ(actives(s), "010");
    const struct {
        const char* stored;
        const char* actives;
    } cases[] = {{"1.1", "010"}, {"2.0", "001"}, {"0.5", "100"}, {"0", "100"},  {"2000", "000"},
                 {"1,25", "001"}, {"1.125", "010"}, {"x", "100"},  {"-998", "100"}, {"1.0", "010"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storeElsewhere("local-data.ui-scale", c.stored);
        EXPECT_EQ(actives(s), c.actives);
        EXPECT_EQ(localStored("ui-scale"), c.stored);
    }
    const double running = kor::LocalSettings.getScale();
    EXPECT_EQ(clickButton(s, 2), Lines{});
    runLoop();
    EXPECT_EQ(localStored("ui-scale"), "1.2500");
    EXPECT_EQ(actives(s), "001");
    EXPECT_EQ(clickButton(s, 0), Lines{});
    runLoop();
    EXPECT_EQ(localStored("ui-scale"), "0.8000");
    EXPECT_EQ(kor::LocalSettings.getScale(), running);
    storeElsewhere("local-data.ui-scale", "0.80");
    EXPECT_EQ(clickButton(s, 0), Lines{});
    runLoop();
    EXPECT_EQ(localStored("ui-scale"), "0.80");
}

// A title that is no number counts as factor 0.
TEST_F(SelectorSettings, ATitleThatIsNoNumberCountsAsZero) {
    titles("odd-titles", {"abc", "50%", "1 0%"});
    auto* s = selector<kor::CSelectorScale>("ui:selector-scale", "odd",
                                            {{"button-title-list", "ui.odd-titles"},
                                             {"scale", "{*/ui.local-data.ui-scale scale}"},
                                             {"shared-attribute", "ui.local-data.ui-scale"}});
    EXPECT_EQ(s->buttonFactor(0), 0.0);
    EXPECT_EQ(s->buttonFactor(1), 0.5);
    EXPECT_EQ(s->buttonFactor(2), 0.0);
    EXPECT_EQ(actives(s), "010");
    EXPECT_EQ(clickButton(s, 0), Lines{});
    runLoop();
    EXPECT_EQ(localStored("ui-scale"), "0.0000");
}

// One button per palette of "shared::pal", coloured "PalIcon" + its name; the
// default "Default" chooses the first; a name it does not know (or in another
// case) chooses none and is not written back; a title list does not change the
// row.
TEST_F(SelectorSettings, PaletteButtonsAndStoredNames) {
    titles("palette-titles", {"a", "b", "c", "d", "e"});
    kor::CSelectorPalette* s = palette({{"button-title-list", "ui.palette-titles"}});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getButtonCount(), 3);
    EXPECT_EQ(shownTitles(s, "color"), "PalIconDefault|PalIconOther|PalIconEmpty");
    EXPECT_EQ(actives(s), "100");
    const struct {
        const char* stored;
        const char* actives;
    } cases[] = {{"Other", "010"}, {"Nope", "000"}, {"default", "000"}, {"", "000"}, {"Empty", "001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storeElsewhere("local-data.ui-color-scheme", c.stored);
        EXPECT_EQ(actives(s), c.actives);
        EXPECT_EQ(localStored("ui-color-scheme"), c.stored);
    }
    EXPECT_EQ(clickButton(s, 0), Lines{});
    runLoop();
    EXPECT_EQ(localStored("ui-color-scheme"), "Default");
    EXPECT_EQ(actives(s), "100");
}

// A click stores the palette's name, and every window whose palette follows the
// stored name is drawn in the new palette.
TEST_F(SelectorSettings, APaletteClickRecoloursEveryWindow) {
    const char* follow = "{*/ui.local-data.ui-color-scheme palette-name}";
    EXPECT_EQ(takeChain(rootPaint->setAttribute(kor::CString("color"), kor::CString("Panel"), true)), Lines{});
    EXPECT_EQ(takeChain(rootPaint->setAttribute(kor::CString("palette"), kor::CString(follow), true)), Lines{});
    // A second window with its own root view.
    CPaintView* firstRoot = rootPaint;
    CTestViewWindow* firstWindow = viewWindow;
    add<CTestViewWindow>(ui, "win2", {}, "test:view-window");
    auto* secondRoot = add<CPaintView>(ui, "main2",
                                       {{"is-root-view", "true"}, {"window", "ui.win2"}, {"palette", follow},
                                        {"color", "Panel"}, {"paint-fill", "1"}, {"width", "200"}, {"height", "100"}},
                                       "test:paint");
    ASSERT_NE(secondRoot, nullptr);
    dynamic_cast<CTestViewWindow*>(ui->findObjectInternal(kor::CString(".win2")))->rootView = secondRoot;
    secondRoot->viewArea->addToUpdateList();
    EXPECT_EQ(takeChain(secondRoot->viewArea->updateDelayedOperations()), Lines{});

    kor::CSelectorPalette* s = palette({{"outer-border", "L10 T250"}});
    layoutNow();
    auto windowPixels = [&](CPaintView* root) {
        rootPaint = root;
        const Framebuffer picture = renderWindow();
        rootPaint = firstRoot;
        const uint8_t* p = picture.pixel(150, 50);
        return RGB{p[1], p[2], p[3]};
    };
    const RGB defaultPanel = paletteColors(false).at("Panel");
    const RGB otherPanel = paletteColors(true).at("Panel");
    EXPECT_EQ(windowPixels(firstRoot), defaultPanel);
    EXPECT_EQ(windowPixels(secondRoot), defaultPanel);

    EXPECT_EQ(clickButton(s, 1), Lines{});
    runLoop();
    EXPECT_EQ(localStored("ui-color-scheme"), "Other");
    EXPECT_EQ(windowPixels(firstRoot), otherPanel);
    EXPECT_EQ(windowPixels(secondRoot), otherPanel);
    EXPECT_EQ(actives(s), "010");
    viewWindow = firstWindow;
}

// The group label: the values joined by ", ", the fallback for an empty text,
// mark-up kept, every change of the list replacing the title; the list is required.
TEST_F(SelectorSettings, GroupLabelJoinsTheRoutingLabels) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(takeChain(rootPaint->createChild(made, "test:group-label", "label", true, nullptr, nullptr)), Lines{});
    auto* label = dynamic_cast<kor::CGroupLabel*>(made);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(attribute(label, "title"), "No active channels");
    auto* list = dynamic_cast<CProducerList*>(label->findObjectInternal(kor::CString(".audio-routing-labels")));
    ASSERT_NE(list, nullptr);
    const struct {
        std::vector<std::string> values;
        const char* title;
    } cases[] = {{{"In 1", "In 2"}, "In 1, In 2"},
                 {{"L"}, "L"},
                 {{"", ""}, ", "},
                 {{"In 1[SUP]sc[/SUP]", "In 2[SUP]M[/SUP]"}, "In 1[SUP]sc[/SUP], In 2[SUP]M[/SUP]"},
                 {{""}, "No active channels"},
                 {{"A", "B", "C"}, "A, B, C"},
                 {{}, "No active channels"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        refill(list, c.values);
        EXPECT_EQ(attribute(label, "title"), c.title);
    }
    // The mark-up reaches the text view as mark-up, not as text.
    refill(list, {"In 1[SUP]sc[/SUP]"});
    label->textEditor->update();
    int drawn = 0;
    const auto* paragraph = label->textEditor->getParagraph(0);
    for (int i = 0; i < paragraph->lines.getCount(); ++i)
        drawn += paragraph->lines[i].getCharacterCount();
    EXPECT_EQ(drawn, 6) << "In 1sc";

    Lines failure;
    kor::CMap<kor::CString, kor::CAttribute> attributes;
    attributes.insertNode("audio-routing-labels")->value.setString("");
    made = nullptr;
    failure = takeChain(rootPaint->createChild(made, "test:group-label", "bad", true, &attributes, nullptr));
    ASSERT_FALSE(failure.empty());
    EXPECT_NE(failure.front().find("cannot be empty"), std::string::npos) << failure.front();
}

} // namespace
