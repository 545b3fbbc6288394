/*
 * Resolves the parameter names a user types and turns typed values into the plug-in's host values,
 * using the plug-in's own text converters. find matches short names, ids and full names. states
 * decides whether a parameter is a choice by sampling textOfValue over its range, and valueOfText
 * then routes a typed value to stateValue or numberValue. Full names come from findFullNames,
 * which opens a second instance and watches which item of its saved state changes as each
 * parameter is moved. States and full names are computed on first use and cached by each
 * parameter's position in plugin_.parameters(), so that vector must keep its size and element
 * addresses while the catalog is in use.
 */
#include "Host/ParameterCatalog.h"

#include "Host/Console.h"
#include "Host/HostError.h"
#include "Host/PresetRecord.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dthost {

namespace {

// Host values sampled over the range to find a parameter's states.
constexpr int kStateSamples = 1024;
// More distinct texts than this over the range: not a choice.
constexpr size_t kMaxStates = 64;
// The product's text for a value that names no state.
constexpr const char* kNoStateText = "Reserve";

// Only blanks and tabs count as space here. A text made of nothing but those yields an empty
// string.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool startsIgnoringCase(const std::string& text, const std::string& start) {
    return start.size() <= text.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// A number as the plug-in's converters read one: an optional "-", digits, and at
// most one "." or "," followed by digits.
bool readPlainNumber(const std::string& text, double& number) {
    // Digits before or after the point are enough: "5", "-.5" and "5." read, while "-", ".", "+5"
    // and "1e3" do not. A comma is replaced by a point before strtod, so "1,5" reads as 1.5.
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const size_t digitsFrom = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    bool digits = i > digitsFrom;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        const size_t fractionFrom = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        digits = digits || i > fractionFrom;
    }
    if (!digits || i != text.size())
        return false;
    std::string copy = text;
    std::replace(copy.begin(), copy.end(), ',', '.');
    number = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(number);
}

// A number in a text the plug-in shows ("-6.0", "1.2k", "-inf"); false for names.
bool readShownNumber(const std::string& text, double& number) {
    // Lower-casing lets "1.2K" and "-INF" read as well. A trailing 'k' multiplies by 1000, so
    // "1.2k" gives 1200, and "-inf" gives minus infinity.
    const std::string t = lowerCase(trimmed(text));
    if (t == "-inf" || t == "inf") {
        number = t[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (!t.empty() && t.back() == 'k' && readPlainNumber(t.substr(0, t.size() - 1), number)) {
        number *= 1000.0;
        return true;
    }
    return readPlainNumber(t, number);
}

// Whether a number given to the plug-in reads back as itself, to the precision
// of the text read back.
bool readsBackAs(double number, const std::string& readBack) {
    // Uses the precision of the shown text: with readBack "12.0" the step is 0.1, so 12.04 passes,
    // since |12.04 - 12.0| is at most 0.05, while 12.06 fails. A text that names something or
    // shows an infinity never matches.
    double shown = 0.0;
    if (!readShownNumber(readBack, shown))
        return false;
    if (!std::isfinite(shown))
        return false;
    const std::string t = trimmed(readBack);
    const size_t point = t.find_first_of(".,");
    int decimals = 0;
    if (point != std::string::npos)
        decimals = static_cast<int>(t.find_first_not_of("0123456789", point + 1) == std::string::npos
                                        ? t.size() - point - 1
                                        : t.find_first_not_of("0123456789", point + 1) - point - 1);
    // The step is the place value of the last shown decimal; a 'k' ending scales it, so "1.2k"
    // gives 0.1 * 1000 = 100.
    double step = std::pow(10.0, -decimals);
    if (!t.empty() && (t.back() == 'k' || t.back() == 'K'))
        step *= 1000.0;
    // The relative term of 1e-9 absorbs binary rounding of large shown values.
    return std::fabs(number - shown) <= 0.5 * step + 1e-9 * std::fabs(shown);
}

// A number as the plug-in's converters read it: plain, up to nine decimals.
std::string plainNumberText(double number) {
    // Fixed "%.9f" formatting avoids exponent form, which readPlainNumber would not take. Trailing
    // zeros and a bare point are removed, so 1200 gives "1200" and 0.25 gives "0.25". A tiny
    // negative value such as -1e-10 prints as "-0.000000000", is trimmed to "-0" and becomes "0".
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", number);
    std::string out = text;
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.')
        out.pop_back();
    if (out == "-0")
        out = "0";
    return out;
}

// A whole number, as typed for a state's number.
bool readWholeNumber(const std::string& text, long& number) {
    // Accepts an optional '-' followed by 1 to 9 digits, so strtol cannot overflow. "+3", "" and
    // "-" fail.
    const size_t from = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == from || text.size() > from + 9 ||
        text.find_first_not_of("0123456789", from) != std::string::npos)
        return false;
    number = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

std::string stateList(const std::vector<ParameterState>& states) {
    std::string list;
    for (const ParameterState& state : states)
        list += (list.empty() ? "" : ", ") + state.name;
    return list;
}

// Unit suffixes a typed number may carry for a unit, with their factor.
struct Suffix {
    const char* text;
    double factor;
};

// For Hz, "khz" and "k" mean thousands. ms and s convert into each other. A parameter without a
// unit takes no suffix. Any other unit gets one null entry, which numberValue reads as the unit's
// own text with factor 1, so unit "dB" accepts "-6 dB" and "-6dB".
std::vector<Suffix> suffixesOf(const std::string& unit) {
    const std::string u = lowerCase(unit);
    if (u == "hz")
        return {{"khz", 1000.0}, {"hz", 1.0}, {"k", 1000.0}};
    if (u == "ms")
        return {{"ms", 1.0}, {"s", 1000.0}};
    if (u == "s")
        return {{"ms", 0.001}, {"s", 1.0}};
    if (u.empty())
        return {};
    return {{nullptr, 1.0}};
}

} // namespace

// One cache entry per parameter, sized from the plug-in's parameter list at construction.
ParameterCatalog::ParameterCatalog(PluginInstance& plugin, const PluginModule& module)
    : plugin_(plugin), module_(module), entries_(plugin.parameters().size()) {}

ParameterCatalog::Entry& ParameterCatalog::entryOf(const ParameterDescription& parameter) {
    // Derives the index by pointer difference, so parameter must be a reference into
    // plugin_.parameters() itself, not a copy.
    const size_t index = static_cast<size_t>(&parameter - plugin_.parameters().data());
    return entries_[index];
}

// Tries exact short names, then short names in any case, then the numeric id, then full names. The
// first three stages return the first hit; only the full-name stage reports ambiguity.
const ParameterDescription& ParameterCatalog::find(const std::string& name) {
    const std::vector<ParameterDescription>& parameters = plugin_.parameters();
    for (const ParameterDescription& parameter : parameters)
        if (parameter.name == name)
            return parameter;
    for (const ParameterDescription& parameter : parameters)
        if (sameIgnoringCase(parameter.name, name))
            return parameter;
    long id = 0;
    if (readWholeNumber(name, id))
        for (const ParameterDescription& parameter : parameters)
            if (static_cast<long>(parameter.id) == id)
                return parameter;
    // The full names, by their whole or a dot-separated end.
    std::vector<const ParameterDescription*> matches;
    const std::string wanted = lowerCase(name);
    for (const ParameterDescription& parameter : parameters) {
        const std::string full = lowerCase(fullName(parameter));
        if (full.empty() || wanted.empty())
            continue;
        // A full name matches if it is the whole wanted text, if the wanted text is
        // "plugin.modmain." followed by it, or if the wanted text is its ending starting right
        // after a dot. For example, "gain" matches "eq.gain", but "ain" does not.
        if (full == wanted || "plugin.modmain." + full == wanted ||
            (full.size() > wanted.size() && full.compare(full.size() - wanted.size(), wanted.size(), wanted) == 0 &&
             full[full.size() - wanted.size() - 1] == '.'))
            matches.push_back(&parameter);
    }
    if (matches.size() == 1)
        return *matches[0];
    if (matches.size() > 1) {
        std::string names;
        for (const ParameterDescription* parameter : matches)
            names += (names.empty() ? "" : ", ") + fullName(*parameter);
        throw HostError("parameter \"" + name + "\" is ambiguous: " + names);
    }
    throw HostError("unknown parameter \"" + name + "\" (--list-params shows the names)");
}

// statesFound is set even when no states were found, so a numeric parameter is sampled only once.
const std::vector<ParameterState>& ParameterCatalog::states(const ParameterDescription& parameter) {
    Entry& entry = entryOf(parameter);
    if (!entry.statesFound) {
        findStates(parameter, entry);
        entry.statesFound = true;
    }
    return entry.states;
}

void ParameterCatalog::findStates(const ParameterDescription& parameter, Entry& entry) {
    // Parameters with a unit are numbers.
    if (!parameter.unit.empty() || !(parameter.maxValue > parameter.minValue))
        return;
    struct Run {
        std::string text;
        int first = 0;
        int last = 0;
    };
    std::vector<Run> runs;
    const double span = static_cast<double>(parameter.maxValue) - parameter.minValue;
    auto hostValue = [&](double fraction) { return static_cast<float>(parameter.minValue + span * fraction); };
    // Takes 1025 samples from min to max inclusive. Equal texts in consecutive samples merge into
    // one run that holds its first and last sample index.
    for (int i = 0; i <= kStateSamples; ++i) {
        const std::string text = plugin_.textOfValue(parameter, hostValue(static_cast<double>(i) / kStateSamples));
        if (!runs.empty() && runs.back().text == text) {
            runs.back().last = i;
            continue;
        }
        // A text met again after another: not a choice.
        for (const Run& run : runs)
            if (run.text == text)
                return;
        runs.push_back(Run{text, i, i});
        if (runs.size() > kMaxStates)
            return;
    }
    if (runs.size() < 2)
        return;
    // The host values of the states lie a whole number of steps apart: the
    // stretches inside the range are a step wide each, the ends half a step.
    std::vector<int> widths;
    // Only the inner runs are measured, because the runs at the range's ends are about half a step
    // wide.
    for (size_t r = 1; r + 1 < runs.size(); ++r)
        widths.push_back(runs[r].last - runs[r].first + 1);
    double steps = 1.0;
    if (!widths.empty()) {
        std::sort(widths.begin(), widths.end());
        // Uses the median inner width. For example, if three texts cover samples 0..256, 257..768
        // and 769..1024, the one inner width 512 gives steps = round(1024/512) = 2.
        steps = std::max(1.0, std::round(static_cast<double>(kStateSamples) / widths[widths.size() / 2]));
    }
    for (const Run& run : runs) {
        // Runs showing kNoStateText become no state, so they can neither be typed nor listed.
        if (run.text == kNoStateText)
            continue;
        double fraction = 0.5 * (run.first + run.last) / kStateSamples;
        // The end runs pin to the range ends. An inner run snaps to the nearest step if that value
        // still shows the run's text, and otherwise keeps its midpoint. In the example above, the
        // middle run's midpoint of 0.5*(257+768)/1024 ≈ 0.5005 snaps to 0.5.
        if (run.first == 0)
            fraction = 0.0;
        else if (run.last == kStateSamples)
            fraction = 1.0;
        else if (plugin_.textOfValue(parameter, hostValue(std::round(fraction * steps) / steps)) == run.text)
            fraction = std::round(fraction * steps) / steps;
        entry.states.push_back(ParameterState{run.text, hostValue(fraction)});
    }
}

// The flag is set before the search, so a search that finds nothing is not repeated. Names that
// were not found stay empty.
const std::string& ParameterCatalog::fullName(const ParameterDescription& parameter) {
    if (!fullNamesFound_) {
        fullNamesFound_ = true;
        fullNames_.assign(plugin_.parameters().size(), std::string());
        findFullNames();
    }
    return fullNames_[static_cast<size_t>(&parameter - plugin_.parameters().data())];
}

void ParameterCatalog::findFullNames() {
    try {
        // A separate instance is probed so the user's instance keeps its values. A HostError from
        // opening or reading it ends the search, and is caught below.
        PluginInstance probe(module_);
        auto record = [&probe]() {
            const std::string chunk = probe.pluginStateChunk();
            if (chunk.empty())
                return PresetRecord();
            return readPresetRecord(unpackChunk(chunk, kPresetTag, "the plug-in's state", "plug-in state"),
                                    "the plug-in's state");
        };
        // An empty state chunk yields an empty record, which ends the search before any parameter
        // is moved.
        PresetRecord previous = record();
        if (previous.items.empty())
            return;
        const std::vector<ParameterDescription>& parameters = probe.parameters();
        // Bounded by both lists, in case the probe reports a different number of parameters.
        for (size_t i = 0; i < parameters.size() && i < fullNames_.size(); ++i) {
            const ParameterDescription& parameter = parameters[i];
            const float present = probe.parameterValue(parameter);
            const float middle = 0.5f * (parameter.minValue + parameter.maxValue);
            // Moves the parameter to the range end farther from its present value, so that its
            // saved item changes: a value of 0.2 in 0..1 goes to 1.
            probe.setParameterValue(parameter, present < middle ? parameter.maxValue : parameter.minValue);
            PresetRecord current = record();
            std::vector<std::string> changed;
            // Collects items that are new or whose bytes differ from the previous record. Exactly
            // one change names the parameter; none or several leave its full name empty.
            for (const auto& [name, bytes] : current.items) {
                const auto before = previous.items.find(name);
                if (before == previous.items.end() || before->second != bytes)
                    changed.push_back(name);
            }
            if (changed.size() == 1)
                fullNames_[i] = changed[0];
            // Each comparison is against the record taken after the previous move, so only the
            // latest change shows. Parameters already moved stay moved in the probe.
            previous = std::move(current);
        }
    } catch (const HostError&) {
        // A plug-in that will not open twice, or whose state cannot be read,
        // reveals no full names.
    }
}

float ParameterCatalog::valueOfText(const ParameterDescription& parameter, const std::string& text,
                                    const std::string& where) {
    if (!states(parameter).empty())
        return stateValue(parameter, text, where);
    return numberValue(parameter, text, where);
}

float ParameterCatalog::stateValue(const ParameterDescription& parameter, const std::string& typed,
                                   const std::string& where) {
    const std::vector<ParameterState>& list = states(parameter);
    const std::string text = trimmed(typed);
    // Tries, in order: a state's whole name in any case, then the Off/On synonyms, then a unique
    // start of a name, then a state's number.
    for (const ParameterState& state : list)
        if (sameIgnoringCase(state.name, text))
            return state.value;
    // An Off/On switch also takes the words of other programs for its states.
    if (list.size() == 2 && sameIgnoringCase(list[0].name, "Off") && sameIgnoringCase(list[1].name, "On")) {
        if (sameIgnoringCase(text, "true") || sameIgnoringCase(text, "yes"))
            return list[1].value;
        if (sameIgnoringCase(text, "false") || sameIgnoringCase(text, "no"))
            return list[0].value;
    }
    std::vector<const ParameterState*> starts;
    // Empty text starts no name. A start shared by two states, such as "p" for "Pump" and "Punch",
    // is reported as ambiguous.
    for (const ParameterState& state : list)
        if (!text.empty() && startsIgnoringCase(state.name, text))
            starts.push_back(&state);
    if (starts.size() == 1)
        return starts[0]->value;
    const std::string lead = where + " " + parameter.name + " \"" + typed + "\"";
    if (starts.size() > 1) {
        std::string names;
        for (const ParameterState* state : starts)
            names += (names.empty() ? "" : " or ") + state->name;
        throw HostError(lead + " is ambiguous: " + names);
    }
    // A state's number, as the plug-in reads it; one beyond the states would be
    // clamped to the nearest, and is refused instead.
    long number = 0;
    // The plug-in converts the number itself. Clamping is recognised when an out-of-range number
    // lands on a range end: with states 0 to 3, "7" gives the top value, and so does "6", which
    // makes beyondTop true and refuses it. "3" gives the top value too, but "2" does not, so "3"
    // is accepted.
    if (readWholeNumber(text, number)) {
        const float value = plugin_.valueOfText(parameter, text);
        const std::string readBack = plugin_.textOfValue(parameter, value);
        // Clamped: at an end of the range, where the next number inwards lands too.
        const bool beyondTop = value >= parameter.maxValue &&
                               plugin_.valueOfText(parameter, std::to_string(number - 1)) == value;
        const bool belowBottom = value <= parameter.minValue &&
                                 plugin_.valueOfText(parameter, std::to_string(number + 1)) == value;
        // The read-back text must be one of the listed states, so a number landing on a
        // kNoStateText value is refused.
        const bool named = std::any_of(list.begin(), list.end(),
                                       [&](const ParameterState& state) { return state.name == readBack; });
        if (named && !beyondTop && !belowBottom)
            return value;
        throw HostError(lead + " is not the number of one of its states (" + stateList(list) + ")");
    }
    throw HostError(lead + " is none of its states (" + stateList(list) +
                    "; a state's name, its start or its number)");
}

float ParameterCatalog::numberValue(const ParameterDescription& parameter, const std::string& typed,
                                    const std::string& where) {
    std::string text = trimmed(typed);
    const std::string lead = where + " " + parameter.name + " \"" + typed + "\"";
    // The texts of the range ends serve both as typed words (such as "-inf") and in the messages.
    const std::string lowest = plugin_.textOfValue(parameter, parameter.minValue);
    const std::string highest = plugin_.textOfValue(parameter, parameter.maxValue);
    // The range's ends by their own texts ("-inf").
    if (sameIgnoringCase(text, lowest))
        return parameter.minValue;
    if (sameIgnoringCase(text, highest))
        return parameter.maxValue;
    // readPlainNumber refuses a sign of '+', so one leading '+' is dropped first.
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    double number = 0.0;
    bool read = readPlainNumber(text, number);
    // A unit suffix that the parameter's unit names, blanks before it allowed.
    for (const Suffix& suffix : suffixesOf(parameter.unit)) {
        if (read)
            break;
        const std::string ending = suffix.text != nullptr ? suffix.text : lowerCase(parameter.unit);
        const std::string lower = lowerCase(text);
        // The text must be longer than the suffix, so a bare "Hz" is no number. Blanks between the
        // number and the suffix are trimmed, so "1.2 kHz" reads 1.2 and gives 1200.
        if (lower.size() > ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0 &&
            readPlainNumber(trimmed(text.substr(0, text.size() - ending.size())), number)) {
            number *= suffix.factor;
            read = true;
        }
    }
    const std::string unit = parameter.unit.empty() ? "" : " " + parameter.unit;
    const std::string accepted = "a number from " + lowest + " to " + highest + unit;
    if (!read)
        throw HostError(lead + " is not a value; it takes " + accepted);
    double low = 0.0, high = 0.0;
    // The range is checked only when both ends show numbers. An end shown as "-inf" reads as an
    // infinity, so nothing below it is refused.
    if (readShownNumber(lowest, low) && readShownNumber(highest, high)) {
        if (low > high)
            std::swap(low, high);
        const double slack = 1e-9 * std::max(std::fabs(number), 1.0);
        // The ends as shown are rounded: half a shown step beyond them still lies inside.
        const bool belowLow = number < low - slack && !readsBackAs(number, lowest);
        const bool aboveHigh = number > high + slack && !readsBackAs(number, highest);
        if (belowLow || aboveHigh)
            throw HostError(lead + " lies outside the range; it takes " + accepted);
    }
    // The number is handed back as plain text so the plug-in's own converter decides the value,
    // rounding and clamping included.
    const std::string plain = plainNumberText(number);
    const float value = plugin_.valueOfText(parameter, plain);
    const std::string readBack = plugin_.textOfValue(parameter, value);
    // A value that does not read back as typed only raises a warning, and the converted value is
    // still returned.
    if (!readsBackAs(number, readBack))
        warn(lead + " reads back as \"" + readBack + "\"");
    return value;
}

void ParameterCatalog::print(std::FILE* out) {
    const std::vector<ParameterDescription>& parameters = plugin_.parameters();
    // The starting widths are the lengths of the column headers: "name", "full name", "unit" and
    // "default".
    size_t nameWidth = 4, fullWidth = 9, unitWidth = 4, defaultWidth = 7;
    std::vector<std::string> defaults;
    for (const ParameterDescription& parameter : parameters) {
        nameWidth = std::max(nameWidth, parameter.name.size());
        fullWidth = std::max(fullWidth, fullName(parameter).size());
        unitWidth = std::max(unitWidth, parameter.unit.size());
        // Default texts are gathered in the first pass, which measures their width, and reused in
        // the printing loop.
        defaults.push_back(plugin_.textOfValue(parameter, parameter.defaultValue));
        defaultWidth = std::max(defaultWidth, defaults.back().size());
    }
    // printf's '*' field width takes an int, hence the casts from size_t.
    const int n = static_cast<int>(nameWidth), f = static_cast<int>(fullWidth), u = static_cast<int>(unitWidth),
              d = static_cast<int>(defaultWidth);
    std::fprintf(out, "%3s  %-*s  %-*s  %-*s  %-*s  %-10s  %s\n", "id", n, "name", f, "full name", u, "unit", d,
                 "default", "automation", "range or states");
    for (size_t i = 0; i < parameters.size(); ++i) {
        const ParameterDescription& parameter = parameters[i];
        const std::vector<ParameterState>& list = states(parameter);
        std::string range;
        // Numeric parameters show their two end texts; choice parameters show their state names
        // joined by " | ".
        if (list.empty()) {
            range = plugin_.textOfValue(parameter, parameter.minValue) + " .. " +
                    plugin_.textOfValue(parameter, parameter.maxValue);
        } else {
            for (const ParameterState& state : list)
                range += (range.empty() ? "" : " | ") + state.name;
        }
        char automation[64];
        std::snprintf(automation, sizeof automation, "%g .. %g", static_cast<double>(parameter.minValue),
                      static_cast<double>(parameter.maxValue));
        // An empty full name, or an empty unit, prints as "-" so the columns stay filled.
        const std::string& full = fullName(parameter);
        std::fprintf(out, "%3u  %-*s  %-*s  %-*s  %-*s  %-10s  %s\n", parameter.id, n, parameter.name.c_str(), f,
                     full.empty() ? "-" : full.c_str(), u, parameter.unit.empty() ? "-" : parameter.unit.c_str(), d,
                     defaults[i].c_str(), automation, range.c_str());
    }
}

} // namespace dthost
