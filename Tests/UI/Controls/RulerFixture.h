#pragma once
// Rulers on the view tests' window (Views/ViewFixture.h): a ruled view "ui.main.ruled"
// placed over the root at (60, 20), 40 × 150, a min-max range "ui.range" (-48 to 6,
// linear, power 1, as the product's), and rulers
// made beside it with the label template "test:ruler-label" (a plain view) from
// Data/UI/Meters.xml.
#include <cmath>
#include <string>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "Description_Meters_xml.h"
#include "UI/Controls/CMinMax.h"
#include "UI/Controls/CRuler.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/ViewFixture.h"

namespace kortest {

class RulerTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        registerClass<kor::CRuler>("ui:ruler");
        registerClass<kor::CMinMax>("ui:min-max");
        registerClass<kor::CValueList>("ui:value-list-manual");
        kor::CResourceReader::registerResources(kor::embedded::Description_Meters_xml::Table);
        ASSERT_EQ(takeChain(root->loadXMLData("Meters.xml", true)), std::vector<std::string>{});
        makeViewWindow(400, 300);
        range = add<kor::CMinMax>(ui, "range", {{"min", "-48"}, {"max", "6"}, {"scale-power", "1.0"}}, "ui:min-max");
        ruled = box(rootPaint, "ruled", 60, 20, 40, 150);
    }

    // A ruler "ui.main.<name>" with the placement and attributes, laid out.
    kor::CRuler* ruler(const char* name, const char* placement, Attributes more = {}) {
        kor::CMap<kor::CString, kor::CAttribute> attributes =
            attributeMap({{"placement", placement}, {"ruled-view", "ui.main.ruled"}, {"label-tag", "test:ruler-label"},
                          {"ruler-size", "30"}, {"label-size", "12.5"}, {"label-format", "%.0f"},
                          {"is-show-labels", "true"}, {"is-show-hairlines", "true"}, {"min-max", "ui.range"},
                          {"step-major", "6"}, {"step-minor", "3"}});
        for (const auto& [key, value] : more)
            attributes.insertNode(kor::CString(key))->value.setString(kor::CString(value));
        kor::CObject* made = nullptr;
        EXPECT_EQ(takeChain(rootPaint->createChild(made, "ui:ruler", name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        relayout();
        return dynamic_cast<kor::CRuler*>(made);
    }
    // A ruler's scale alone: the fields set as a test needs them, no ruled view.
    kor::CRuler* scaleOnly() {
        kor::CObject* made = nullptr;
        kor::CMap<kor::CString, kor::CAttribute> attributes = attributeMap({{"placement", "left"}});
        EXPECT_EQ(takeChain(rootPaint->createChild(made, "ui:ruler", "scale", false, nullptr, &attributes)),
                  std::vector<std::string>{});
        return dynamic_cast<kor::CRuler*>(made);
    }
    static void setFormat(kor::CRuler* r, const char* format) {
        r->labelFormat.set(kor::CString(format), kor::CString("test"), "label-format");
    }

    kor::CMinMax* range = nullptr;
    CPaintView* ruled = nullptr;
};

// Positions rounded to hundredths, for comparing with the worked figures.
inline std::vector<double> hundredths(const kor::CRuler::CPositions& positions) {
    std::vector<double> out;
    for (int i = 0; i < positions.getCount(); ++i)
        out.push_back(std::round(positions[i] * 100.0) / 100.0);
    return out;
}
inline std::vector<double> level(const kor::CRuler::CLines& lines, int level) {
    const auto* node = lines.findNode(level);
    return node != nullptr ? hundredths(node->value) : std::vector<double>{};
}
struct Label {
    double position;
    std::string title;
    bool operator==(const Label& o) const { return position == o.position && title == o.title; }
};
inline std::ostream& operator<<(std::ostream& out, const Label& l) {
    return out << "(" << l.position << ", \"" << l.title << "\")";
}
inline std::vector<Label> labelsOf(const kor::CRuler::CLabelPairs& pairs) {
    std::vector<Label> out;
    for (int i = 0; i < pairs.getCount(); ++i)
        out.push_back({std::round(pairs[i].first * 100.0) / 100.0, str(pairs[i].second)});
    return out;
}

} // namespace kortest
