/*
 * Turns the role table and the themes source into one palette file per theme. makePalettes parses
 * both texts. readRoles then fills the role and family tables, and readThemes fills the theme
 * list; that order matters because a theme's opacity lines are checked against the role table. For
 * each theme, buildPalette resolves every plain role through roleColour, derives each hover colour
 * from its base, and makes each variant family's members as a ramp. The result is stored, loaded
 * back and compared before it is written, and every refusal throws Failure.
 */
#include "Palettes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CPalette.h"

#include "../Common/ToolFiles.h"
#include "Output.h"
#include "SourceText.h"

namespace gfxgen {

namespace {

// Plain names that each get a hover twin: paletteNames adds every entry as written and again with
// "_Hover" appended, so "Panel" also yields "Panel_Hover".
const char* const kPlainWithHover[] = {
    "Action", "ActionAlt", "ActionAltText", "ActionError", "ActionErrorText", "ActionText", "AlarmText",
    "Background", "BackgroundText", "Border", "Button", "ButtonAB", "ButtonABIndicator", "ButtonABText",
    "ButtonABTextInactive", "ButtonText", "ButtonUnderlay", "ButtonUnderlayText", "Bypass", "BypassText",
    "CSPointOff", "CSSelectBG", "CSSelectLine", "CSSliderBar", "CSSliderBarPit", "CSSliderBarUnderlay", "Checkbox",
    "CheckboxTick", "ComplexButton", "ComplexButtonText", "Custom10", "Custom11", "Custom12", "Custom13", "Default",
    "Disabled", "DisabledText", "GraphLines", "GraphSummaryAltLines", "GraphSummaryLines", "GraphWeightedLines",
    "HIDIcon", "HIDIcon[2]", "HoveredParagraph", "Indicator1", "Indicator2", "Indicator3", "Indicator4", "Knob",
    "KnobCaption", "KnobIndicator", "KnobLabels", "KnobLabelsText", "KnobText", "LevelMeter", "LevelMeterBGLines",
    "LevelMeterGraph", "LevelMeterGraph2", "LevelMeterPeak", "LevelMeterWaveform", "LevelMeterWaveform2", "Panel",
    "PanelGradient", "PanelText", "PanelTexture", "ScrollerBar", "ScrollerBarEdge", "ScrollerBarNeutral",
    "ScrollerBarNeutralBG", "ScrollerBarNeutralEdge", "ScrollerButton", "Selection", "SelectionText",
    "SpectrumGroup", "SpectrumMain", "WindowBlocker", "WindowTitle", "WindowTitleText"};

// Names added exactly as written, with no generated twin. Their hover names are listed here too,
// and buildPalette derives each one from the name without its trailing "Hover".
const char* const kOthers[] = {
    "AlarmText_Active", "AlarmText_ActiveHover", "ButtonABIndicator_HoverHover", "ButtonText_Active",
    "ButtonText_ActiveHover", "ButtonText_Error", "ButtonText_ErrorHover", "ButtonUnderlayText_Active",
    "ButtonUnderlayText_ActiveHover", "ButtonUnderlay_Active", "ButtonUnderlay_ActiveHover",
    "ButtonUnderlay_ActiveHoverHover", "Button_Active", "Button_ActiveHover", "Button_ActiveHoverHover",
    "Button_Error", "Button_ErrorHover", "BypassText_Active", "BypassText_ActiveHover", "CheckboxTick_Active",
    "CheckboxTick_ActiveHover", "Checkbox_Active", "Checkbox_ActiveHover", "ComplexButtonText_Active",
    "ComplexButtonText_ActiveError", "ComplexButtonText_ActiveErrorHover", "ComplexButtonText_ActiveHover",
    "ComplexButtonText_Error", "ComplexButtonText_ErrorHover", "ComplexButton_Active", "ComplexButton_ActiveError",
    "ComplexButton_ActiveErrorHover", "ComplexButton_ActiveHover", "ComplexButton_Error", "ComplexButton_ErrorHover",
    "LevelMeterZone1_0", "LevelMeterZone1_0Hover", "LevelMeterZone1_1", "LevelMeterZone1_1Hover",
    "LevelMeterZone1_2", "LevelMeterZone1_2Hover", "LevelMeterZone1_3", "LevelMeterZone1_3Hover",
    "LevelMeterZone2_0", "LevelMeterZone2_0Hover", "LevelMeterZone3_0", "LevelMeterZone3_0Hover",
    "ScrollerBarEdge_Hilite", "ScrollerBarEdge_HiliteHover", "ScrollerBarNeutralEdge_Hilite",
    "ScrollerBarNeutralEdge_HiliteHover", "ScrollerBarNeutral_Hilite", "ScrollerBarNeutral_HiliteHover",
    "ScrollerBar_Hilite", "ScrollerBar_HiliteHover"};

// The size test comes first so that s.size() - tail.size() can never wrap below zero.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The colour a hover name brightens: the name less "Hover" and a trailing "_".
std::string hoverBase(const std::string& name) {
    // Precondition: the name ends with "Hover", so five characters can be cut. "Button_Hover"
    // gives "Button", "Button_ActiveHover" gives "Button_Active", and
    // "ButtonUnderlay_ActiveHoverHover" gives "ButtonUnderlay_ActiveHover", which is itself a
    // hover colour.
    std::string base = name.substr(0, name.size() - 5);
    if (!base.empty() && base.back() == '_')
        base.pop_back();
    return base;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// One plain role as the role table gives it. line places errors found later, when references are
// resolved. colour is used only when reference is empty, and a role with a reference always has
// mark '-'.
struct Role {
    int line = 0;
    Rgb colour;
    std::string reference; // "@Theme:Role": that role's colour as that theme makes it
    // A theme's opacity line for this role replaces it.
    double opacity = 1.0;
    char mark = '-';       // '-' fixed, 'P'/'p' a panel, 'A'/'a' an accent
};

// One theme's settings. seen holds every setting key already given, except opacity, so repeats are
// refused and missing settings can be found once the file is read. opacities maps a role name to
// the opacity this theme gives it in place of the role's own.
struct Theme {
    int line = 0;
    std::string name;
    double panelHue = 0.0, panelChroma = 0.0, accentHue = 0.0;
    std::string marks;     // the marks of the roles that follow this theme
    std::map<std::string, double> opacities;
    std::set<std::string> seen;
};

// fail throws, so the conversion below runs only on '#' followed by exactly six hex digits.
// Example: "#1a2b3c" reads as 0x1a2b3c and splits into r 26, g 43, b 60.
Rgb parseHex(const SourceFile& file, int line, const std::string& word) {
    if (word.size() != 7 || word[0] != '#' ||
        word.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        file.fail(line, "colour '" + word + "' is not #rrggbb");
    const long value = std::strtol(word.c_str() + 1, nullptr, 16);
    return Rgb{static_cast<int>(value >> 16 & 255), static_cast<int>(value >> 8 & 255), static_cast<int>(value & 255)};
}

// Scales by 1/255, clamps to 0..1 and scales back, so the net effect is clamping to 0..255 and
// rounding: 300.2 gives 255, -3.0 gives 0 and 127.6 gives 128.
int channel(double value) {
    return static_cast<int>(std::lround(std::clamp(value * (1.0 / 255.0), 0.0, 1.0) * 255.0));
}

// The role's colour with its lightness kept and its hue (and, for a panel, its
// chroma) taken from the theme.
Rgb applyTheme(const Rgb& in, char mark, const Theme& theme) {
    // L is kept while a and b are rebuilt from a chroma and a hue angle. An accent keeps its own
    // chroma, the length of (a, b), and takes the theme's accent hue; a panel takes both chroma
    // and hue from the theme. Example: an accent with a 30 and b 40 has chroma 50, and an accent
    // hue of 90 degrees gives a about 0 and b 50.
    kor::CColor::CColorLab lab;
    kor::CColor::convertRGBtoLAB(kor::CColor::CColorRGB{double(in.r), double(in.g), double(in.b)}, lab);
    const double pi = 3.14159265358979323846;
    double chroma = std::hypot(lab.a, lab.b);
    double hue = theme.accentHue;
    if (mark == 'P' || mark == 'p') {
        chroma = theme.panelChroma;
        hue = theme.panelHue;
    }
    lab.a = chroma * std::cos(hue * pi / 180.0);
    lab.b = chroma * std::sin(hue * pi / 180.0);
    kor::CColor::CColorRGB out;
    kor::CColor::convertLABtoRGB(lab, out);
    return Rgb{channel(out.r), channel(out.g), channel(out.b)};
}

// table holds plain roles by name, families maps a family name to its line and starting colour,
// and themeList keeps themes in source order, which is the order the palettes are written in.
struct Sources {
    SourceFile roles, themes;
    std::map<std::string, Role> table;
    std::map<std::string, std::pair<int, Rgb>> families;
    std::vector<Theme> themeList;
};

void readRoles(Sources& s) {
    const SourceFile& file = s.roles;
    std::set<std::string> expected;
    for (const std::string& name : paletteNames())
        if (!endsWith(name, "Hover") && name.find('|') == std::string::npos)
            expected.insert(name);
    const std::set<std::string> expectedFamilies(paletteFamilies().begin(), paletteFamilies().end());
    for (const SourceLine& line : file.lines) {
        if (line.words[0] == "family") {
            expectWords(file, line, 3, 3, "family <name> #rrggbb");
            const std::string& name = line.words[1];
            if (!expectedFamilies.count(name))
                file.fail(line.number, "'" + name + "' is not a variant family of the palettes");
            if (s.families.count(name))
                file.fail(line.number, "family '" + name + "' is given twice");
            s.families[name] = {line.number, parseHex(file, line.number, line.words[2])};
            continue;
        }
        expectWords(file, line, 4, 4, "<role> #rrggbb|@<theme>:<role> <opacity> -|P|p|A|a");
        const std::string& name = line.words[0];
        if (!expected.count(name))
            file.fail(line.number, "'" + name + "' is not a colour name of the palettes" +
                                       (endsWith(name, "Hover") ? " (hover colours follow their base)" : ""));
        if (s.table.count(name))
            file.fail(line.number, "role '" + name + "' is given twice");
        Role role;
        role.line = line.number;
        // The reference is stored without its '@' and is not checked here, because the themes it
        // may name are read only later; roleColour resolves and checks it.
        if (line.words[1][0] == '@')
            role.reference = line.words[1].substr(1);
        else
            role.colour = parseHex(file, line.number, line.words[1]);
        role.opacity = parseNumber(file, line.number, line.words[2], 0.0, 1.0, "opacity");
        if (line.words[3].size() != 1 || std::string("-PpAa").find(line.words[3][0]) == std::string::npos)
            file.fail(line.number, "theme mark '" + line.words[3] + "' is not one of - P p A a");
        role.mark = line.words[3][0];
        if (!role.reference.empty() && role.mark != '-')
            file.fail(line.number, "a colour taken from a theme cannot follow the theme");
        s.table[name] = role;
    }
    const int last = file.lines.empty() ? 1 : file.lines.back().number;
    for (const std::string& name : expected)
        if (!s.table.count(name))
            file.fail(last, "role '" + name + "' is missing");
    for (const std::string& name : expectedFamilies)
        if (!s.families.count(name))
            file.fail(last, "family '" + name + "' is missing");
}

// Every setting line belongs to the nearest theme line above it. theme points into themeList and
// is taken from back() right after each push_back, so no reallocation leaves it dangling.
void readThemes(Sources& s) {
    const SourceFile& file = s.themes;
    Theme* theme = nullptr;
    for (const SourceLine& line : file.lines) {
        const std::string& key = line.words[0];
        if (key == "theme") {
            expectWords(file, line, 2, 2, "theme <name>");
            const std::string& name = line.words[1];
            if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
                std::string::npos)
                file.fail(line.number, "theme name '" + name + "' may hold letters and digits only");
            for (const Theme& t : s.themeList)
                if (t.name == name)
                    file.fail(line.number, "theme '" + name + "' is given twice");
            s.themeList.push_back(Theme{});
            theme = &s.themeList.back();
            theme->line = line.number;
            theme->name = name;
            continue;
        }
        if (theme == nullptr)
            file.fail(line.number, "'" + key + "' before the first theme line");
        // opacity is left out of seen because one theme may have several opacity lines; repeats
        // for the same role are caught by the emplace below.
        if (key != "opacity" && !theme->seen.insert(key).second)
            file.fail(line.number, "'" + key + "' is given twice in theme " + theme->name);
        if (key == "panel-hue" || key == "accent-hue") {
            expectWords(file, line, 2, 2, (key + " <degrees>").c_str());
            (key == "panel-hue" ? theme->panelHue : theme->accentHue) =
                parseNumber(file, line.number, line.words[1], 0.0, 360.0, "hue");
        } else if (key == "panel-chroma") {
            expectWords(file, line, 2, 2, "panel-chroma <chroma>");
            theme->panelChroma = parseNumber(file, line.number, line.words[1], 0.0, 100.0, "chroma");
        } else if (key == "follows") {
            expectWords(file, line, 2, 2, "follows <marks>");
            if (line.words[1] != "-" && line.words[1].find_first_not_of("PpAa") != std::string::npos)
                file.fail(line.number, "marks '" + line.words[1] + "' are not among P p A a (or -)");
            // "-" means the theme colours no role, so every role keeps its fixed colour.
            theme->marks = line.words[1] == "-" ? "" : line.words[1];
        } else if (key == "opacity") {
            expectWords(file, line, 3, 3, "opacity <role> <opacity>");
            if (!s.table.count(line.words[1]))
                file.fail(line.number, "'" + line.words[1] + "' is not a role of the role table");
            if (!theme->opacities.emplace(line.words[1], parseNumber(file, line.number, line.words[2], 0.0, 1.0,
                                                                     "opacity")).second)
                file.fail(line.number, "opacity of '" + line.words[1] + "' is given twice");
        } else
            file.fail(line.number, "unknown theme setting '" + key + "'");
    }
    if (s.themeList.empty())
        file.fail(1, "no theme");
    // follows is always required. The two hues and the chroma are required only when the theme
    // follows at least one mark: "follows -" alone is accepted, while "follows Pa" also needs
    // panel-hue, panel-chroma and accent-hue.
    for (const Theme& t : s.themeList)
        for (const char* key : {"panel-hue", "panel-chroma", "accent-hue", "follows"})
            if (!t.seen.count(key) && (std::string(key) == "follows" || !t.marks.empty()))
                file.fail(t.line, std::string("theme ") + t.name + " lacks '" + key + "'");
}

const Theme* findTheme(const Sources& s, const std::string& name) {
    for (const Theme& t : s.themeList)
        if (t.name == name)
            return &t;
    return nullptr;
}

// The entry-255 colour of a role (not a hover colour) in a theme.
Rgb roleColour(const Sources& s, const std::string& name, const Theme& theme, int depth = 0) {
    // A reference "Other:Role" is split at its first colon, and the target is coloured as theme
    // Other makes it, not as the current theme would. The target may not carry a reference itself,
    // so resolution stops after one step. A fixed colour goes through applyTheme only when the
    // theme's marks hold the role's mark; the match is case sensitive, so marks "P" change a 'P'
    // role but leave a 'p' role fixed.
    const Role& role = s.table.at(name);
    if (!role.reference.empty()) {
        const size_t colon = role.reference.find(':');
        const Theme* other = colon == std::string::npos ? nullptr : findTheme(s, role.reference.substr(0, colon));
        const std::string target = colon == std::string::npos ? "" : role.reference.substr(colon + 1);
        if (other == nullptr || !s.table.count(target))
            s.roles.fail(role.line, "'@" + role.reference + "' names no theme and role");
        if (depth > 0 || !s.table.at(target).reference.empty())
            s.roles.fail(role.line, "'@" + role.reference + "' names a colour that is itself taken from a theme");
        return roleColour(s, target, *other, depth + 1);
    }
    if (role.mark != '-' && theme.marks.find(role.mark) != std::string::npos)
        return applyTheme(role.colour, role.mark, theme);
    return role.colour;
}

// Returns a palette made with new, which the caller owns. made collects every colour by name, and
// since it is a std::map it hands them to setColor in name order. A plain role takes the theme's
// opacity for it if the theme gives one, and its own otherwise.
kor::CPalette* buildPalette(const Sources& s, const Theme& theme) {
    auto* palette = new kor::CPalette;
    std::map<std::string, kor::CColor> made;
    // Plain roles first, then the hover colours from their bases (a base may itself
    // be a hover colour: shorter names come first).
    for (const auto& [name, role] : s.table) {
        const Rgb c = roleColour(s, name, theme);
        const auto o = theme.opacities.find(name);
        kor::CColor colour;
        colour.assign(c.r, c.g, c.b, 0.5, o != theme.opacities.end() ? o->second : role.opacity, 0.0);
        made[name] = colour;
    }
    std::vector<std::string> hovers;
    for (const std::string& name : paletteNames())
        if (endsWith(name, "Hover"))
            hovers.push_back(name);
    // Ordering by length is enough because a base is always shorter than its hover name:
    // "ButtonABIndicator_Hover" is made before "ButtonABIndicator_HoverHover" needs it. Names of
    // equal length never depend on each other, so an unstable sort suffices.
    std::sort(hovers.begin(), hovers.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    for (const std::string& name : hovers) {
        const auto base = made.find(hoverBase(name));
        // A hover name without a made base means the name lists disagree with each other, so no
        // source line is named.
        if (base == made.end())
            throw Failure("gfxgen: error: hover colour " + name + " has no base colour");
        const kor::CColor& b = base->second;
        kor::CColor colour;
        // Starts from entry 255 of the base's ramps and from the base's opacity. The call differs
        // from a plain role's only in its last argument, 10.0 instead of 0.0.
        colour.assign(b.rampR[255], b.rampG[255], b.rampB[255], 0.5, b.opacity, 10.0);
        made[name] = colour;
    }
    for (const auto& [name, entry] : s.families) {
        const Rgb& c0 = entry.second;
        // Members run linearly from the family's colour at k 0 to end at k 31, where end is 27 for
        // family names ending in "Hover" and 0 otherwise. Example: a channel of 200 falling to 0
        // gives 200 at k 0, 200 - 200 * 16 / 31 rounded to 97 at k 16, and 0 at k 31.
        const int end = endsWith(name, "Hover") ? 27 : 0;
        const auto step = [&](int from, int k) {
            return static_cast<int>(std::lround(from + (end - from) * (k / double(kFamilyMembers - 1))));
        };
        for (int k = 0; k < kFamilyMembers; ++k) {
            kor::CColor colour;
            colour.assign(step(c0.r, k), step(c0.g, k), step(c0.b, k), 0.5, 1.0, 0.0);
            made[name + "|" + std::to_string(k)] = colour;
        }
        palette->setFamily(kor::CString(name.c_str()), kFamilyMembers);
    }
    for (const auto& [name, colour] : made)
        palette->setColor(kor::CString(name.c_str()), colour);
    return palette;
}

} // namespace

// Built once, on the first call, as a function-local static. Each kPlainWithHover name comes with
// its "_Hover" twin. Custom1 to Custom9 and their "Text" variants each take six state forms, and
// the PalIcon names cover every mix of five colours, four parts and four states. Then come
// kOthers, and last each family's members "<family>|0" to "<family>|31".
const std::vector<std::string>& paletteNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const char* plain : kPlainWithHover) {
            n.push_back(plain);
            n.push_back(std::string(plain) + "_Hover");
        }
        for (int k = 1; k <= 9; ++k)
            for (const std::string& base : {"Custom" + std::to_string(k), "Custom" + std::to_string(k) + "Text"})
                for (const char* suffix : {"", "_Hover", "_Active", "_ActiveHover", "_Error", "_ErrorHover"})
                    n.push_back(base + suffix);
        for (const char* p : {"Blue", "Default", "Green", "Military", "Red"})
            for (const char* part : {"", "Inner", "Outer", "Text"})
                for (const char* suffix : {"", "_Hover", "_Active", "_ActiveHover"})
                    n.push_back(std::string("PalIcon") + p + part + suffix);
        for (const char* other : kOthers)
            n.push_back(other);
        for (const std::string& family : paletteFamilies())
            for (int k = 0; k < kFamilyMembers; ++k)
                n.push_back(family + "|" + std::to_string(k));
        return n;
    }();
    return names;
}

const std::vector<std::string>& paletteFamilies() {
    static const std::vector<std::string> families = {"Alarm",       "Alarm_Active",  "Alarm_ActiveHover",
                                                      "Alarm_Hover", "Bypass_Active", "Bypass_ActiveHover"};
    return families;
}

// For each theme the palette is built, stored to bytes and loaded into a fresh palette. It is
// accepted only if the copy holds as many colours as paletteNames and as many families as
// paletteFamilies, and stores again to identical bytes. A theme that fails throws after the
// earlier themes of the same run have been written.
void makePalettes(const std::string& rolesPath, const std::string& themesPath, const std::string& outputFolder) {
    Sources s;
    std::string text;
    if (!kortool::readFile(rolesPath, text))
        throw Failure(rolesPath + ": error: cannot read the file");
    s.roles = parseSource(rolesPath, text);
    if (!kortool::readFile(themesPath, text))
        throw Failure(themesPath + ": error: cannot read the file");
    s.themes = parseSource(themesPath, text);
    // Must come before readThemes, which checks opacity lines against s.table.
    readRoles(s);
    readThemes(s);
    for (const Theme& theme : s.themeList) {
        const std::unique_ptr<kor::CPalette> palette(buildPalette(s, theme));
        const std::string what = outputFolder + "/" + theme.name + ".pal";
        const std::vector<uint8_t> bytes = storeSet(*palette, what);
        const auto check = std::make_unique<kor::CPalette>();
        loadSet(*check, bytes, what);
        const bool same = check->getColors().getCount() == static_cast<int>(paletteNames().size()) &&
                          check->getFamilies().getCount() == static_cast<int>(paletteFamilies().size()) &&
                          storeSet(*check, what) == bytes;
        if (!same)
            throw Failure(what + ": error: the palette read back differs from the one written");
        writeOutput(what, bytes);
    }
}

} // namespace gfxgen
