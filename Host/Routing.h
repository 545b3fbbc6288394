#pragma once
// The product's channel routing as dthost sees it: which host input feeds which of
// the plug-in's internal channels ("in-routing") and which internal channel each
// host output carries ("out-routing"), read from the plug-in's saved state; the
// routing presets (the user's stored list, then the ones built into dthost from
// the product's build); and which channels a routing leaves out for a given
// number of input and output channels.
//
// A routing preset is activated the way a restore does it: its values replace
// the routing items of the plug-in's state, which is then restored. A plug-in
// whose state holds no routing (any other module) has none: nothing is checked.
#include "Host/PresetRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace dthost {

class PluginInstance;

struct Routing {
    // Per host channel, the internal channel counted from 1; 0: none.
    std::vector<int> in;
    std::vector<int> out;
    // Per internal channel, its channel group and its mid/side pair (0: none).
    std::vector<int> groups;
    std::vector<int> pairs;

    bool operator==(const Routing& other) const = default;
};

struct RoutingPreset {
    std::string name; // without the registry's id
    bool fromUser = false;
    PresetRecord record;
    Routing routing;
};

// What a routing leaves out of a render of inChannels to outChannels (numbers
// counted from 1): inputs that reach no output, outputs that carry nothing.
struct RoutingGaps {
    std::vector<int> inputsLeftOut;
    std::vector<int> silentOutputs;
    bool empty() const { return inputsLeftOut.empty() && silentOutputs.empty(); }
};

RoutingGaps findRoutingGaps(const Routing& routing, int inChannels, int outChannels);

// The routing presets: the user's stored list (else the machine's), then the
// built-in ones. A stored list that cannot be read is skipped with a line in
// warnings.
std::vector<RoutingPreset> loadRoutingPresets(std::vector<std::string>& warnings);
// The preset of that name (ignoring case) or number (counted from 1, in the
// order above); throws HostError naming what there is.
const RoutingPreset& findRoutingPreset(const std::vector<RoutingPreset>& presets, const std::string& name);

// The routing in the plug-in's state; none when the state holds no routing.
std::optional<Routing> routingOfPlugin(const PluginInstance& plugin);
// Makes the preset's routing the plug-in's.
void applyRoutingPreset(PluginInstance& plugin, const RoutingPreset& preset);

// "1,2,0": the list without its trailing zeros.
std::string routingListText(const std::vector<int>& values);
// "3 to 6", "2", "1, 3 and 5".
std::string channelListText(const std::vector<int>& channels);

} // namespace dthost
