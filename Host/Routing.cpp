/*
 * Reads and changes channel routing that is kept as preset items. A routing is taken from a
 * record's in-routing and out-routing items, plus optional grouping and pair items, rounded to
 * whole numbers. Presets come from the bank list file in the first Preferences folder that holds
 * one, then from a built-in block when that is compiled in. A plug-in's own routing lives in its
 * state's preset record under the io-params. prefix. Applying a preset writes the preset's items
 * there and restores the state, so the state must already hold a routing.
 */
#include "Host/Routing.h"

#include "Host/HostError.h"
#include "Host/Plugin.h"
#include "Host/SafeFile.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#ifdef DTHOST_ROUTING_PRESETS
#include "HostResources.h"
#endif

namespace dthost {

namespace {

// Where the product keeps the data items that the maker's plug-ins share: the
// folder below a Preferences folder, and the routing presets' item in it.
constexpr const char* kSharedDataFolder = "/Korvalo/Audio Plug-Ins/";
constexpr const char* kRoutingItem = "routing-presets";
constexpr size_t kMaxItemFileBytes = 16u << 20;
// The routing items of the routing registry, and where the master preset keeps them.
constexpr const char* kInRouting = "in-routing";
constexpr const char* kOutRouting = "out-routing";
constexpr const char* kGrouping = "grouping";
constexpr const char* kPairs = "ms-pairs";
// The plug-in state's record keeps its routing items under this prefix; a preset's own record
// holds them without it.
constexpr const char* kRoutingPrefix = "io-params.";

// The user's Preferences folder ($XDG_CONFIG_HOME, else ~/.config) and the
// machine's (the first absolute entry of $XDG_CONFIG_DIRS, else /etc/xdg), as
// the product finds them.
std::vector<std::string> preferenceFolders() {
    std::vector<std::string> folders;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative or missing XDG_CONFIG_HOME falls back to HOME; when neither is absolute, only the
    // machine's folder is returned.
    if (config != nullptr && config[0] == '/')
        folders.push_back(config);
    else if (home != nullptr && home[0] == '/')
        folders.push_back(std::string(home) + "/.config");
    std::string machine = "/etc/xdg";
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        const std::string list = dirs;
        // Walks the colon-separated entries; find returns npos on the last one, which min turns
        // into the list's end. Empty and relative entries are skipped, so ":etc:/opt/xdg:/x" gives
        // /opt/xdg.
        for (size_t start = 0; start <= list.size();) {
            const size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start && list[start] == '/') {
                machine = list.substr(start, colon - start);
                break;
            }
            start = colon + 1;
        }
    }
    folders.push_back(machine);
    return folders;
}

// NaN, infinities and magnitudes of 1e6 or more become 0 so the int cast cannot overflow; {2.4,
// -1.6, 1e9} gives {2, -2, 0}.
std::vector<int> wholeNumbers(const std::vector<double>& values) {
    std::vector<int> numbers;
    for (double value : values)
        numbers.push_back(std::isfinite(value) && std::fabs(value) < 1e6 ? static_cast<int>(std::lround(value)) : 0);
    return numbers;
}

// The routing of a record's items; false when it holds none.
bool routingOfItems(const PresetRecord& record, const std::string& prefix, Routing& routing) {
    const auto in = record.items.find(prefix + kInRouting);
    const auto out = record.items.find(prefix + kOutRouting);
    if (in == record.items.end() || out == record.items.end())
        return false;
    routing.in = wholeNumbers(realValuesOfItem(in->second));
    routing.out = wholeNumbers(realValuesOfItem(out->second));
    // A missing grouping or pair item leaves its vector untouched. The binding copies each pair,
    // but values is a pointer, so the write reaches routing.
    for (auto [name, values] : {std::pair{kGrouping, &routing.groups}, std::pair{kPairs, &routing.pairs}})
        if (const auto item = record.items.find(prefix + name); item != record.items.end())
            *values = wholeNumbers(realValuesOfItem(item->second));
    return !routing.in.empty() && !routing.out.empty();
}

void addBankList(std::vector<RoutingPreset>& presets, const std::string& chunk, bool fromUser,
                 const std::string& what) {
    // Records lacking either routing item are skipped silently, so a list may mix routing presets
    // with other records; unpacking or reading errors throw HostError naming what.
    for (const PresetBank& bank : readBankList(unpackChunk(chunk, kBankListTag, what, "routing preset list"), what))
        for (const PresetRecord& record : bank.presets) {
            RoutingPreset preset;
            preset.name = record.plainName();
            preset.fromUser = fromUser;
            preset.record = record;
            if (routingOfItems(record, "", preset.routing))
                presets.push_back(preset);
        }
}

// The product's preset in the plug-in's state; false when the state holds none
// (another plug-in's state may hold other data under the product's key).
bool masterRecord(const PluginInstance& plugin, PresetRecord& record) {
    // An empty chunk, or one that does not unpack and read as a preset record, gives false instead
    // of throwing; only HostError is caught.
    const std::string chunk = plugin.pluginStateChunk();
    if (chunk.empty())
        return false;
    try {
        record = readPresetRecord(unpackChunk(chunk, kPresetTag, "the plug-in's state", "plug-in state"),
                                  "the plug-in's state");
    } catch (const HostError&) {
        return false;
    }
    return true;
}

} // namespace

// Example: in {1,2}, out {1,0}, two inputs, two outputs: fed is {1,2}. Output 1 carries internal
// 1, output 2 maps to 0 and is silent, and input 2 feeds internal 2, which no output carries, so
// it is left out. Positions past a list's end count as 0.
RoutingGaps findRoutingGaps(const Routing& routing, int inChannels, int outChannels) {
    // Internal channels fed by at least one input, with the inputs that feed them.
    std::set<int> fed;
    for (int c = 0; c < inChannels && c < static_cast<int>(routing.in.size()); ++c)
        if (routing.in[static_cast<size_t>(c)] >= 1)
            fed.insert(routing.in[static_cast<size_t>(c)]);
    std::set<int> carried;
    RoutingGaps gaps;
    for (int o = 0; o < outChannels; ++o) {
        const int internal = o < static_cast<int>(routing.out.size()) ? routing.out[static_cast<size_t>(o)] : 0;
        // An output is silent both when it maps to no internal channel and when no counted input
        // feeds its channel.
        if (internal >= 1 && fed.count(internal) != 0)
            carried.insert(internal);
        else
            gaps.silentOutputs.push_back(o + 1);
    }
    for (int c = 0; c < inChannels; ++c) {
        const int internal = c < static_cast<int>(routing.in.size()) ? routing.in[static_cast<size_t>(c)] : 0;
        if (internal < 1 || carried.count(internal) == 0)
            gaps.inputsLeftOut.push_back(c + 1);
    }
    return gaps;
}

std::vector<RoutingPreset> loadRoutingPresets(std::vector<std::string>& warnings) {
    std::vector<RoutingPreset> presets;
    // The product reads the first stored list it finds, the user's before the machine's.
    for (const std::string& folder : preferenceFolders()) {
        const std::string path = folder + kSharedDataFolder + kRoutingItem;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        try {
            addBankList(presets, readWholeFile(path, kMaxItemFileBytes), true, path);
            // The first list read wins, so the machine's list is consulted only when the user's is
            // missing or unreadable.
            break;
        } catch (const HostError& error) {
            // addBankList may have added some of this file's presets before throwing, and nothing
            // else is in the vector yet, so clearing drops exactly those.
            presets.clear();
            warnings.push_back(std::string(error.what()) + "; its routing presets are left out");
        }
    }
#ifdef DTHOST_ROUTING_PRESETS
    const unsigned char* block = kor::embedded::HostResources::routing_presets;
    // The block begins with its payload's byte count as a little-endian 32-bit number; the bank
    // list chunk follows.
    const uint32_t size = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                          uint32_t(block[3]) << 24;
    addBankList(presets, std::string(reinterpret_cast<const char*>(block + 4), size), false,
                "dthost's built-in routing presets");
#endif
    return presets;
}

// Names are tried first, so a preset named "2" wins over the preset at position 2.
const RoutingPreset& findRoutingPreset(const std::vector<RoutingPreset>& presets, const std::string& name) {
    for (const RoutingPreset& preset : presets)
        if (strcasecmp(preset.name.c_str(), name.c_str()) == 0)
            return preset;
    // One to four digits pick by position, and that check keeps stoul from throwing. "03" picks
    // the third preset; "0" or a number past the end falls through to the error.
    if (!name.empty() && name.size() <= 4 && name.find_first_not_of("0123456789") == std::string::npos) {
        const size_t number = std::stoul(name);
        if (number >= 1 && number <= presets.size())
            return presets[number - 1];
    }
    if (presets.empty())
        throw HostError("--routing \"" + name + "\": dthost knows no routing presets");
    std::string names;
    for (const RoutingPreset& preset : presets)
        names += (names.empty() ? "\"" : ", \"") + preset.name + "\"";
    throw HostError("--routing \"" + name + "\": no routing preset of that name or number; there are " + names +
                    " (--list-routings shows them)");
}

std::optional<Routing> routingOfPlugin(const PluginInstance& plugin) {
    PresetRecord record;
    Routing routing;
    if (!masterRecord(plugin, record) || !routingOfItems(record, kRoutingPrefix, routing))
        return std::nullopt;
    return routing;
}

void applyRoutingPreset(PluginInstance& plugin, const RoutingPreset& preset) {
    PresetRecord record;
    Routing present;
    if (!masterRecord(plugin, record) || !routingOfItems(record, kRoutingPrefix, present))
        throw HostError("--routing \"" + preset.name + "\": the plug-in keeps no routing in its state");
    // Every item of the preset's record is copied under the prefix, replacing same-named items and
    // keeping the state's other items.
    for (const auto& [name, bytes] : preset.record.items)
        record.items[kRoutingPrefix + name] = bytes;
    plugin.setPluginStateChunk(packChunk(writePresetRecord(record), kPresetTag),
                               "--routing \"" + preset.name + "\"");
}

std::string routingListText(const std::vector<int>& values) {
    size_t count = values.size();
    // Trailing zeros are dropped but the first value is kept: {1,2,0,0} gives "1,2", {0,0} gives
    // "0", and an empty list gives "".
    while (count > 1 && values[count - 1] == 0)
        --count;
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    return text;
}

std::string channelListText(const std::vector<int>& channels) {
    // Runs of three or more read "3 to 6".
    std::vector<std::string> parts;
    // Each pass extends j over consecutive ascending numbers; j - i >= 2 means three or more.
    // {1,2,3,5,6} gives "1 to 3", "5" and "6", joined as "1 to 3, 5 and 6".
    for (size_t i = 0; i < channels.size();) {
        size_t j = i;
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        if (j - i >= 2) {
            parts.push_back(std::to_string(channels[i]) + " to " + std::to_string(channels[j]));
        } else {
            for (size_t k = i; k <= j; ++k)
                parts.push_back(std::to_string(channels[k]));
        }
        i = j + 1;
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

} // namespace dthost
