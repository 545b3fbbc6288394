// The product's signal path as its shared description states it: the parameters
// that the first factory preset stores (each under its full name, with its range
// and default), the remaps (each resolves, none loops back), the parameter
// filters (none crosses another), the generator indexes the filters can select
// (each exists in its array), the kernels the whole graph registers (within the
// engine's 512), and the description compiling without a warning.
// Start-up runs in a child process of its own (Support/ProductStartUp.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Engine/CNUVAKContextObject.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Core/Objects/CObject.h"
#include "Support/BuildPaths.h"
#include "Support/ErrorChain.h"
#include "Support/GraphTestNodes.h"
#include "Support/ProductStartUp.h"
#include "Support/SignalPathHarness.h"
#include "Support/TempFolder.h"
#include "Support/ToolProcess.h"

using namespace kor;
using kortest::ChildReport;
using kortest::SignalPathHarness;
using kortest::SignalPathSettings;

namespace {

// The items of the first factory preset, by their names below "plugin.modMain",
// with the range and default of their definitions. String parameters carry their
// default text instead; the range of a string parameter is not a range of values.
struct PresetItem {
    const char* name;
    double min;
    double max;
    double def; // the real value (linear for gains, seconds for times, 0 to 1 for percent)
    const char* text; // the default text of a string parameter, else null
    int elements;     // default elements of group 0
};

double dB(double d) { return std::pow(10.0, d / 20.0); }

const std::vector<PresetItem>& presetItems() {
    static const std::vector<PresetItem> items = {
        {"io-params.group-names", 0, 0, 0, "1", 8},
        {"io-params.grouping", 0, 7, 0, nullptr, 8},
        {"io-params.in-channel-names", 0, 0, 0, "L", 16},
        {"io-params.in-routing", 0, 16, 1, nullptr, 8},
        {"io-params.ms-pairs", 0, 4, 0, nullptr, 8},
        {"io-params.out-routing", 0, 16, 1, nullptr, 8},
        {"modDeepThump.comp-drive", dB(-20), dB(50), dB(0), nullptr, 1},
        {"modDeepThump.comp-enable", 0, 1, 0, nullptr, 1},
        {"modDeepThump.dcfilter-params.enable", 0, 1, 0, nullptr, 1},
        {"modDeepThump.dcfilter-params.freq", 1, 100, 3, nullptr, 1},
        {"modDeepThump.dcfilter-params.name", 0, 0, 0, "Default", 1},
        {"modDeepThump.dcfilter-params.type", 0, 10, 0, nullptr, 1},
        {"modDeepThump.drymix", 0, 1, 0, nullptr, 1},
        {"modDeepThump.lf-enable", 0, 1, 1, nullptr, 1},
        {"modDeepThump.lf-gain", dB(-24), dB(24), dB(0), nullptr, 1},
        {"modDeepThump.lf-mon", 0, 1, 0, nullptr, 1},
        {"modDeepThump.mix-gain", dB(-24), dB(24), dB(0), nullptr, 1},
        {"modDeepThump.mono-enable", 0, 1, 0, nullptr, 1},
        {"modDeepThump.sat-drive", dB(-20), dB(50), dB(0), nullptr, 1},
        {"modDeepThump.sat-enable", 0, 1, 0, nullptr, 1},
        {"modDeepThump.sat-gain", dB(-24), dB(24), dB(0), nullptr, 1},
        {"modDeepThump.sat-hpf", 1, 5000, 10, nullptr, 1},
        {"modDeepThump.sat-lpf", 20, 20000, 1000, nullptr, 1},
        {"modDeepThump.sat-mode", 0, 1, 0, nullptr, 1},
        {"modDeepThump.sub-enable", 0, 1, 0, nullptr, 1},
        {"modDeepThump.sub-gain", dB(-24), dB(24), dB(0), nullptr, 1},
        {"modDeepThump.thump-enable", 0, 1, 0, nullptr, 1},
        {"modDeepThump.thump-gain", dB(-12), dB(12), dB(0), nullptr, 1},
        {"modDeepThump.xover-freq", 20, 300, 100, nullptr, 1},
        {"modDeepThump.xover-type", 0, 2, 2, nullptr, 1},
        {"modOutGain.gain", dB(-12), dB(12), dB(0), nullptr, 1},
        {"modOutGain.mute", 0, 1, 0, nullptr, 1},
        {"modOutGain.phaseinvert", 0, 1, 0, nullptr, 1},
        {"oversampling", 0, 4, 1, nullptr, 1},
    };
    return items;
}

// What differs between a description and the item's table row; "" when nothing.
std::string checkItem(const PresetItem& item, const CAudioParamInfo& info) {
    std::string failures;
    char line[256];
    if (!info.isStorable) {
        failures += std::string(item.name) + ": not storable\n";
    }
    if (info.storageInfo.elementSize != 1)
        failures += std::string(item.name) + ": element size " + std::to_string(info.storageInfo.elementSize) + "\n";
    if (info.getGroupCount() < 1 || info.getDefElementCount(0) != item.elements)
        failures += std::string(item.name) + ": " +
                    std::to_string(info.getGroupCount() < 1 ? -1 : info.getDefElementCount(0)) + " default elements\n";
    if (item.text != nullptr) {
        if (!info.isStringData())
            failures += std::string(item.name) + ": not a string parameter\n";
        return failures;
    }
    if (info.isStringData())
        return failures + item.name + ": a string parameter\n";
    if (info.minValues.getCount() < 1 || info.maxValues.getCount() < 1 || info.getGroupCount() < 1) {
        return failures + item.name + ": no range or default\n";
    }
    const double lo = std::min(info.minValues[0], info.maxValues[0]);
    const double hi = std::max(info.minValues[0], info.maxValues[0]);
    const double def = info.defValues[0][0];
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
    if (!near(lo, item.min) || !near(hi, item.max) || !near(def, item.def)) {
        std::snprintf(line, sizeof line, "%s: range %.10g to %.10g default %.10g, want %.10g to %.10g default %.10g\n",
                      item.name, lo, hi, def, item.min, item.max, item.def);
        failures += line;
    }
    return failures;
}

// Runs the body in a child with the component started up (and unloaded after).
kortest::ChildResult withApplication(const std::function<void(ChildReport&)>& body) {
    return kortest::withProductLog([&](ChildReport& report, kortest::RecordingConsole& console) {
        body(report);
        // Start-up notes every attribute left at its default; anything else it
        // logs (an object of an unknown tag, a failed initialisation) is a fault.
        std::string log;
        for (const std::string& line : console.lines())
            if (line.rfind("attr not found: ", 0) != 0 && line != "Initializing application...")
                log += line + "\n";
        report["log"] = log;
    });
}

const CObject* sharedObject(const std::string& path) {
    return CObject::SharedObject != nullptr ? CObject::SharedObject->findObjectInternal(CString(path.c_str())) : nullptr;
}

// Every process definition below a shared object, with the full name of its
// process ("plugin." and its path below "audio."), depth first. The alternatives of a
// process switch run under the switch's default child name.
struct DefinitionAt {
    const CAudioProcessDefBase* def;
    std::string processName;
};
void collectDefinitions(const CObject* object, const std::string& processName, std::vector<DefinitionAt>& out) {
    for (int i = 0; i < object->getChildCount(); ++i) {
        const CObject* child = object->getChild(i);
        const auto* def = dynamic_cast<const CAudioProcessDefBase*>(child);
        if (def == nullptr)
            continue;
        std::string name = processName + "." + child->getStringAttribute("name").c_str();
        if (dynamic_cast<const CModProcessSwitchDef*>(object) != nullptr)
            name = processName + "." + object->getStringAttribute("def-child-name").c_str();
        out.push_back({def, name});
        collectDefinitions(child, name, out);
    }
}

std::vector<DefinitionAt> productDefinitions() {
    std::vector<DefinitionAt> out;
    const CObject* audio = sharedObject("audio");
    if (audio != nullptr)
        collectDefinitions(audio, "plugin", out);
    return out;
}

// The shared definition of a full parameter name ("plugin.x.y" is described at
// "audio.x.y"), or null.
const CAudioParamDef* definitionOf(const std::string& fullName) {
    if (fullName.rfind("plugin.", 0) != 0)
        return nullptr;
    return dynamic_cast<const CAudioParamDef*>(sharedObject("audio." + fullName.substr(7)));
}

// Every remap of the description, expanded as the graph expands them: orig full
// name to new full name. count: how many there are; twice: orig names entered more
// than once.
std::map<std::string, std::string> productRemaps(const std::vector<DefinitionAt>& definitions, int* count = nullptr,
                                                 std::string* twice = nullptr) {
    std::map<std::string, std::string> remaps;
    for (const DefinitionAt& at : definitions) {
        const CString base(at.processName.c_str());
        const auto& list = at.def->getRemaps();
        for (int i = 0; i < list.getCount(); ++i) {
            const std::string orig = at.def->expandParamName(list[i]->origName, base).c_str();
            if (twice != nullptr && remaps.count(orig))
                *twice += orig + ": remapped twice\n";
            remaps[orig] = at.def->expandParamName(list[i]->newName, base).c_str();
            if (count != nullptr)
                ++*count;
        }
    }
    return remaps;
}

} // namespace

// Each item the first factory preset stores is a storable definition of the
// main process with the preset's range and default.
TEST(SignalPathDescription, EveryFirstPresetItemIsDefinedWithItsRangeAndDefault) {
    const kortest::ChildResult child = withApplication([&](ChildReport& report) {
        std::string failures;
        for (const PresetItem& item : presetItems()) {
            const auto* def = dynamic_cast<const CAudioParamDef*>(sharedObject(std::string("audio.modMain.") + item.name));
            if (def == nullptr) {
                failures += std::string(item.name) + ": no definition\n";
                continue;
            }
            failures += checkItem(item, def->info);
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("log"), "");
}

// The remaps of every process definition, expanded as the graph expands them,
// all lead to a global parameter that a definition describes, and no chain of
// remaps comes back to a name it has passed.
TEST(SignalPathDescription, EveryRemapResolvesWithoutACycle) {
    const kortest::ChildResult child = withApplication([&](ChildReport& report) {
        std::string failures;
        int count = 0;
        std::map<std::string, std::string> remaps = productRemaps(productDefinitions(), &count, &failures);
        for (const auto& [orig, first] : remaps) {
            std::set<std::string> passed = {orig};
            std::string name = first;
            while (remaps.count(name) && !passed.count(name)) {
                passed.insert(name);
                name = remaps[name];
            }
            if (passed.count(name)) {
                failures += orig + ": the remaps come back to " + name + "\n";
                continue;
            }
            const CAudioParamDef* def = definitionOf(name);
            if (def == nullptr)
                failures += orig + " -> " + name + ": no definition\n";
            else if (!def->info.isGlobal)
                failures += orig + " -> " + name + ": not global\n";
        }
        report["count"] = std::to_string(count);
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("count"), "34");
}

// A parameter filter takes its source's lock, then its destination's; two
// filters whose sources and destinations cross would take them in opposite
// orders. Over every filter of the description, the source-to-destination edges
// form no cycle, and every name a filter links has a global definition.
TEST(SignalPathDescription, NoParameterFiltersCross) {
    const kortest::ChildResult child = withApplication([&](ChildReport& report) {
        std::map<std::string, std::set<std::string>> edges;
        std::string failures;
        int filters = 0;
        for (const DefinitionAt& at : productDefinitions()) {
            const auto* graph = dynamic_cast<const CAudioProcessDef*>(at.def);
            if (graph == nullptr)
                continue;
            const CString base(at.processName.c_str());
            for (int i = 0; i < graph->filterDefs.getCount(); ++i, ++filters) {
                const CAudioParamFilterDef* f = graph->filterDefs[i];
                for (int s = 0; s < f->sourceNames.getCount(); ++s)
                    for (int d = 0; d < f->destinationNames.getCount(); ++d) {
                        const std::string src = graph->expandParamName(f->sourceNames[s], base).c_str();
                        const std::string dst = graph->expandParamName(f->destinationNames[d], base).c_str();
                        edges[src].insert(dst);
                        for (const std::string& name : {src, dst}) {
                            const CAudioParamDef* def = definitionOf(name);
                            if (def == nullptr || !def->info.isGlobal)
                                failures += name + ": no global definition\n";
                        }
                    }
            }
        }
        // Depth-first search for a cycle: 1 on the path, 2 done.
        std::map<std::string, int> mark;
        std::function<bool(const std::string&)> loops = [&](const std::string& n) {
            if (mark[n] == 1)
                return true;
            if (mark[n] == 2)
                return false;
            mark[n] = 1;
            for (const std::string& next : edges[n])
                if (loops(next))
                    return true;
            mark[n] = 2;
            return false;
        };
        for (const auto& [name, targets] : edges)
            if (loops(name))
                failures += name + ": filters cross\n";
        report["filters"] = std::to_string(filters);
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("filters"), "1");
}

namespace {

// The range of the values a process can read from parameter slot `index`: the
// remapped parameter's definition when the name is remapped, else the
// definition's own. No definition: the slot holds no values ({1, 0}).
std::pair<double, double> slotRange(const DefinitionAt& at, int index,
                                    const std::map<std::string, std::string>& remaps, std::string& failures) {
    const CAudioParamAllocDef* slot = at.def->findSlot(index);
    if (slot == nullptr)
        return {1.0, 0.0};
    std::string name = at.processName + "." + slot->paramName.c_str();
    const CAudioParamInfo* info = slot->paramDef != nullptr ? &slot->paramDef->info : nullptr;
    for (int hops = 0; remaps.count(name) && hops < 64; ++hops) {
        name = remaps.at(name);
        const CAudioParamDef* def = definitionOf(name);
        info = def != nullptr ? &def->info : nullptr;
    }
    if (info == nullptr)
        return {1.0, 0.0};
    if (info->minValues.getCount() < 1 || info->maxValues.getCount() < 1) {
        failures += name + ": no range\n";
        return {1.0, 0.0};
    }
    return {std::min(info->minValues[0], info->maxValues[0]), std::max(info->minValues[0], info->maxValues[0])};
}

} // namespace

// A filter rounds its index parameter (halves away from zero) and takes that
// generator of its array; a process switch takes that alternative. Every index
// the parameter's range allows selects something, and an unset index (0)
// does too.
TEST(SignalPathDescription, EveryIndexAFilterOrSwitchCanSelectExists) {
    const kortest::ChildResult child = withApplication([&](ChildReport& report) {
        const std::vector<DefinitionAt> definitions = productDefinitions();
        const auto remaps = productRemaps(definitions);
        std::string failures;
        int filters = 0;
        int switches = 0;
        for (const DefinitionAt& at : definitions) {
            const auto [lo, hi] = slotRange(at, dynamic_cast<const CModProcessSwitchDef*>(at.def) ? 0 : 1, remaps,
                                            failures);
            const long first = lo <= hi ? std::lround(lo) : 0;
            const long last = lo <= hi ? std::lround(hi) : 0;
            if (const auto* sw = dynamic_cast<const CModProcessSwitchDef*>(at.def)) {
                ++switches;
                for (long i = first; i <= last; ++i) {
                    const auto* node = sw->alternatives.findNode(static_cast<int32_t>(i));
                    if (node == nullptr || node->value.def == nullptr)
                        failures += at.processName + ": no alternative " + std::to_string(i) + "\n";
                }
                continue;
            }
            if (at.def->getStringAttribute("gen-array").empty())
                continue;
            ++filters;
            const std::string path = at.def->getStringAttribute("gen-array").c_str();
            const auto* array = dynamic_cast<const CAudioFilterGenArray*>(sharedObject(path));
            if (array == nullptr) {
                failures += at.processName + ": no array " + path + "\n";
                continue;
            }
            for (long i = first; i <= last; ++i)
                if (array->getFilterGenerator(static_cast<int>(i)) == nullptr)
                    failures += at.processName + ": index " + std::to_string(i) + " selects nothing in " + path + "\n";
        }
        report["filters"] = std::to_string(filters);
        report["switches"] = std::to_string(switches);
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    // Four resampler stage filters, three alternatives in each crossover switch,
    // the thump filter, the saturation's two filters and the DC filter.
    EXPECT_EQ(child.report.at("filters"), "14");
    EXPECT_EQ(child.report.at("switches"), "2");
}

// The description compiles without a warning (an attribute that replaces a
// name, a template defined twice).
TEST(SignalPathDescription, CompilesWithoutAWarning) {
    kortest::TempFolder folder;
    const kortest::ToolResult result =
        kortest::runTool(kortest::buildPath("KOR_XMLC_PATH"), {kortest::buildPath("KOR_PRODUCT_DESCRIPTIONS_DIR") + "/SharedData.xml",
                                         folder.path("SharedData.bin")});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
}

namespace {

// The switches of the low-frequency effect's optional sections.
const char* const kSectionSwitches[] = {
    "thump-enable", "sat-enable", "sub-enable", "comp-enable", "mono-enable",
};

// Turns every section on, in every group, and the DC filter (one value).
void everySectionOn(SignalPathHarness& harness) {
    for (const char* name : kSectionSwitches)
        for (int g = 0; g < 8; ++g)
            harness.setParam(std::string("plugin.modMain.modDeepThump.") + name, 1.0, g);
    harness.setParam("plugin.modMain.modDeepThump.dcfilter-params.enable", 1.0);
}

// The copies of the low-frequency effect the stacked process runs (one per
// channel group on its input), and whether each runs every child.
struct StackCount {
    int copies = 0;
    int incomplete = 0;
    std::set<std::string> missing;
};
StackCount countCopies(CAudioProcessBase* mainProcess) {
    StackCount count;
    auto* main = dynamic_cast<CAudioProcess*>(mainProcess);
    if (main == nullptr)
        return count;
    CAudioProcessStack* stack = nullptr;
    for (int i = 0; i < main->childList.getCount(); ++i)
        if (main->childList[i]->fullName.equalsText("plugin.modMain.modDeepThump"))
            stack = dynamic_cast<CAudioProcessStack*>(main->childList[i]->process.get());
    if (stack == nullptr)
        return count;
    for (int g = 0; g < stack->groupStacks.getCount(); ++g) {
        if (stack->groupStacks[g] == nullptr)
            continue;
        for (int l = 0; l < stack->groupStacks[g]->levels.getCount(); ++l)
            for (int k = 0; k < stack->groupStacks[g]->levels[l]->items.getCount(); ++k) {
                ++count.copies;
                auto* copy = dynamic_cast<CAudioProcess*>(stack->groupStacks[g]->levels[l]->items[k]->process.get());
                bool complete = copy != nullptr;
                // Nodes are junctions of links and run no process of their own.
                for (int c = 0; copy != nullptr && c < copy->childList.getCount(); ++c)
                    if (!copy->childList[c]->isNode && copy->childList[c]->process.get() == nullptr) {
                        complete = false;
                        count.missing.insert(copy->childList[c]->fullName.c_str());
                    }
                count.incomplete += complete ? 0 : 1;
            }
    }
    return count;
}

} // namespace

// The graph builds and runs for 1 to 8 host channels in 1 to 8 channel groups at
// each oversampling factor, with every section of the low-frequency effect on:
// one complete copy of the effect per group, every host channel's signal
// reaches its output, the output is finite, nothing is logged, and the kernels
// of the whole graph stay within the engine's 512 registrations.
TEST(SignalPathDescription, GraphBuildsForEveryChannelLayoutAndOversampling) {
    const kortest::ChildResult child = withApplication([&](ChildReport& report) {
        std::string failures;
        int builds = 0;
        int mostKernels = 0;
        for (int channels = 1; channels <= 8; ++channels)
            for (int groups = 1; groups <= channels; ++groups)
                for (int factor : {1, 2, 4, 8}) {
                    char what[64];
                    std::snprintf(what, sizeof what, "%d channels, %d groups, %dx: ", channels, groups, factor);
                    SignalPathSettings settings;
                    settings.sampleRate = 48000.0;
                    settings.channels = channels;
                    settings.groups = groups;
                    settings.oversampling = factor;
                    SignalPathHarness harness;
                    for (const std::string& line : harness.build(settings))
                        failures += std::string(what) + line + "\n";
                    harness.renderSilence(64);
                    everySectionOn(harness);
                    std::vector<std::vector<double>> in;
                    for (int c = 0; c < channels; ++c)
                        in.push_back(kortest::testSignal(2048, 40 + c));
                    const auto out = harness.render(in);
                    ++builds;
                    const StackCount count = countCopies(harness.mainProcess());
                    if (count.copies != groups || count.incomplete != 0)
                        failures += std::string(what) + std::to_string(count.copies) + " copies, " +
                                    std::to_string(count.incomplete) + " incomplete\n";
                    for (const std::string& name : count.missing)
                        failures += std::string(what) + name + " not running\n";
                    for (int c = 0; c < channels; ++c) {
                        double energy = 0.0;
                        bool finite = true;
                        for (double v : out[c]) {
                            finite = finite && std::isfinite(v);
                            energy += v * v;
                        }
                        if (!finite || !(energy > 1.0))
                            failures += std::string(what) + "channel " + std::to_string(c) + (finite ? " silent" : " not finite") +
                                        "\n";
                    }
                    mostKernels = std::max(mostKernels, harness.context()->getFunctionCount());
                }
        report["builds"] = std::to_string(builds);
        report["kernels within 512"] = mostKernels <= CNUVAKContext::kMaxFunctions ? "yes" : "no";
        report["kernels"] = std::to_string(mostKernels);
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("builds"), "144");
    EXPECT_EQ(child.report.at("kernels within 512"), "yes") << child.report.at("kernels");
    EXPECT_EQ(child.report.at("log"), "");
}

// Once an instance runs, every item of the first factory preset is a parameter
// of the instance under its full name ("plugin.modMain." and the item), with
// the range and default of the preset's table.
TEST(SignalPathDescription, EveryFirstPresetItemExistsUnderItsFullNameInARunningInstance) {
    const kortest::ChildResult child = withApplication([&](ChildReport& report) {
        SignalPathSettings settings;
        settings.channels = 2;
        SignalPathHarness harness;
        std::string failures;
        for (const std::string& line : harness.build(settings))
            failures += line + "\n";
        harness.renderSilence(512);
        for (const PresetItem& item : presetItems()) {
            const std::string name = std::string("plugin.modMain.") + item.name;
            const CAudioParam* param = harness.param(name);
            if (param == nullptr || !param->isAssigned()) {
                failures += name + ": no description\n";
                continue;
            }
            failures += checkItem(item, param->info);
        }
        report["failures"] = failures;
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("log"), "");
}

// Every process definition allocates exactly the parameter slots that its
// module's parameter table names, by index, and nothing else: the module
// classes' tables (gain, mix, mute, bypass, meter, router, mid/side coder,
// resampler, process switch, leveler, transient, saturator, pitch shifter, the
// compressor's stages, signal mix), and for the filter modules "count" and
// "index" plus the values each instance's generator array takes. The modules
// without parameters (rectifier, mono, multiply, anti-denormal, node, output,
// interpolator, decimator) and the composite processes allocate none. That makes
// 124 allocation definitions in all.
TEST(SignalPathDescription, EveryProcessDefinitionAllocatesTheSlotsOfItsModule) {
    const std::string gain = "gain mute phaseinvert";
    const std::string meter = "peak-time rms-time gain bias-time use-bias release peakgain";
    const std::string halfBand = "count index";
    const std::string firstOrder = "count index freq gain";
    const std::string design = "count index freq gain bw";
    const std::map<std::string, std::string> expected = {
        {"plugin.modUpsamplerFilter1", halfBand},
        {"plugin.modUpsamplerFilter2", halfBand},
        {"plugin.modDownsamplerFilter1", halfBand},
        {"plugin.modDownsamplerFilter2", halfBand},
        {"plugin.modMain.modInRouter", "routing grouping"},
        {"plugin.modMain.modMSEncoder", "pairs mode bypass"},
        {"plugin.modMain.modUpsampler", "mode host-mode"},
        {"plugin.modMain.modDeepThump.modLPFilter", "index"},
        {"plugin.modMain.modDeepThump.modHPFilter", "index"},
        {"plugin.modMain.modDeepThump.modThumperFilter", design},
        {"plugin.modMain.modDeepThump.modThumperLeveler", "mode mix linking"},
        {"plugin.modMain.modDeepThump.modThumperTrans", "sensefunc sense scale time decay-time"},
        {"plugin.modMain.modDeepThump.modThumperMix", "gain dbmult dbmult2"},
        {"plugin.modMain.modDeepThump.modSat", "mode drive phasefreq"},
        {"plugin.modMain.modDeepThump.modSatLP", firstOrder},
        {"plugin.modMain.modDeepThump.modSatHP", firstOrder},
        {"plugin.modMain.modDeepThump.modPShift", "block-size"},
        {"plugin.modMain.modDeepThump.modPShiftGain", gain},
        {"plugin.modMain.modDeepThump.modLFGain", gain},
        {"plugin.modMain.modDeepThump.modCompLeveler", "mode mix linking"},
        {"plugin.modMain.modDeepThump.modCompRls", "release drive inverse"},
        {"plugin.modMain.modDeepThump.modCompAtk", "attack attack-type inverse"},
        {"plugin.modMain.modDeepThump.modLFMixGain", gain},
        {"plugin.modMain.modDeepThump.modMix", "mix"},
        {"plugin.modMain.modDeepThump.modHPMute", "mute"},
        {"plugin.modMain.modDeepThump.modDCFilter", design},
        {"plugin.modMain.modOutGain", gain},
        {"plugin.modMain.modMeterOut", meter},
        {"plugin.modMain.modMeterIODiff", meter},
        {"plugin.modMain.modBypass", "enable group-solo"},
        {"plugin.modMain.modDownsampler", "mode host-mode"},
        {"plugin.modMain.modMSDecoder", "pairs mode bypass"},
        {"plugin.modMain.modOutRouter", "routing grouping"},
    };
    // The alternatives of the crossover switches: first-order, then the 12 and
    // 24 dB Linkwitz-Riley designs.
    const std::map<std::string, std::string> alternatives = {{"mod1", firstOrder}, {"mod2", design}, {"mod3", design}};
    const kortest::ChildResult child = withApplication([&](ChildReport& report) {
        std::string failures;
        int total = 0;
        std::set<std::string> seen;
        for (const DefinitionAt& at : productDefinitions()) {
            std::string slots;
            int next = 0;
            for (const auto& node : at.def->getSlots()) {
                if (node.key != next)
                    failures += at.processName + ": slot " + std::to_string(node.key) + " where " +
                                std::to_string(next) + " was due\n";
                next = node.key + 1;
                slots += (slots.empty() ? "" : " ") + std::string(node.value->paramName.c_str());
                ++total;
            }
            std::string want;
            const auto found = expected.find(at.processName);
            if (found != expected.end()) {
                want = found->second;
                seen.insert(at.processName);
            } else if (at.processName.rfind("plugin.modMain.modDeepThump.modLPFilter.", 0) == 0 ||
                       at.processName.rfind("plugin.modMain.modDeepThump.modHPFilter.", 0) == 0) {
                const std::string name = at.def->getStringAttribute("name").c_str();
                want = alternatives.count(name) != 0 ? alternatives.at(name) : "?";
            }
            if (slots != want)
                failures += at.processName + ": [" + slots + "], its module names [" + want + "]\n";
        }
        for (const auto& [name, slots] : expected)
            if (seen.count(name) == 0)
                failures += name + ": no such definition\n";
        report["failures"] = failures;
        report["total"] = std::to_string(total);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("failures"), "");
    EXPECT_EQ(child.report.at("total"), "124");
}
