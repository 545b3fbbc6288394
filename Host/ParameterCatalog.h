#pragma once
// The plug-in's parameters as a user names and types them. The Audio Unit
// interface gives each parameter a short name, a unit, a range of host values
// and the plug-in's texts for values both ways; from those the catalogue finds
// what the interface does not list:
// - the states of a switch or choice (a unit-less parameter whose texts over its
//   whole range are a few names, each over one stretch of the range), and the
//   host value that selects each;
// - the product's own full name of each parameter ("modDeepThump.xover-freq"):
//   in a second, throw-away instance, each parameter is moved in turn and the one
//   entry of the saved state that changes with it names it (a parameter that the
//   state does not keep has none).
// Both are found when first needed.
//
// Typed values: a state's name (ignoring case, or an unambiguous start of one),
// "true"/"false" for an Off/On switch, or a state's number; for other parameters
// a number with an optional unit that the parameter's unit names (dB, Hz or kHz,
// %, ms or s). A text that cannot be placed, or a number outside the range, is
// an error that names the parameter, the text and what it takes.
#include "Host/Plugin.h"

#include <optional>
#include <string>
#include <vector>

namespace dthost {

struct ParameterState {
    std::string name;
    float value = 0.0f; // the host value that selects it
};

class ParameterCatalog {
public:
    ParameterCatalog(PluginInstance& plugin, const PluginModule& module);

    // By short name (exactly, else ignoring case), id, or full name (or its
    // dot-separated end, "xover-freq"); throws HostError.
    const ParameterDescription& find(const std::string& name);
    // The host value for a typed text; where names the source in messages
    // ("--set", "FILE:LINE:"). Throws HostError for a text it cannot place.
    float valueOfText(const ParameterDescription& parameter, const std::string& text, const std::string& where);
    // The states of a switch or choice; empty for other parameters.
    const std::vector<ParameterState>& states(const ParameterDescription& parameter);
    // The full name, or empty when the plug-in does not reveal it.
    const std::string& fullName(const ParameterDescription& parameter);

    // The listing of --list-params.
    void print(std::FILE* out);

private:
    struct Entry {
        bool statesFound = false;
        std::vector<ParameterState> states;
    };
    Entry& entryOf(const ParameterDescription& parameter);
    void findStates(const ParameterDescription& parameter, Entry& entry);
    void findFullNames();
    float numberValue(const ParameterDescription& parameter, const std::string& text, const std::string& where);
    float stateValue(const ParameterDescription& parameter, const std::string& text, const std::string& where);

    PluginInstance& plugin_;
    const PluginModule& module_;
    std::vector<Entry> entries_;
    bool fullNamesFound_ = false;
    std::vector<std::string> fullNames_;
};

} // namespace dthost
