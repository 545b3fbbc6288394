/*
 * Helpers for the parameter tests that build object trees by tag and read parameter state back.
 * ParamTree installs its own shared root as CObject::SharedObject while it lives, with converters
 * and a definitions folder in it, and builds an instance root holding an environment and a
 * collector. define() then adds parameter definitions under that folder. The doubles stand in for
 * the parameter's neighbours and turn what they receive into plain vectors or text lines, so tests
 * can compare them directly.
 */
#include "Support/ParamTestSupport.h"

#include <cstdio>

#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Params/CAudioParamScopeDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Support/ClassRegistration.h"
#include "Support/ConverterClasses.h"

using namespace kor;

namespace kortest {

void registerParamClasses() {
    // Converter classes are registered first because the shared tree below creates "audio:cvt-*"
    // children.
    kortest::registerConverterClasses();
    kortest::registerClass<CAudioEnv>("audio:audio-env");
    kortest::registerClass<CAudioParamDef>("audio:param");
    kortest::registerClass<CAudioParamCollector>("audio:param-collector");
    kortest::registerClass<CAudioParamFilterInvertDef>("audio:param-filter-invert");
    kortest::registerClass<CAudioParamAllocDef>("audio:param-alloc");
    kortest::registerClass<CAudioParamRemapDef>("audio:param-remap");
    kortest::registerClass<CAudioParamScopeDef>("test:param-scope");
}

// An empty returned list means success. On failure the list holds the error chain's lines.
Lines addChild(CObject* parent, CObject*& child, const char* tag, const char* name,
               const AttributeList& attributes) {
    CMap<CString, CAttribute> values;
    // Each pair becomes a string attribute keyed by its first member.
    for (const auto& [key, value] : attributes)
        values.insertNode(CString(key))->value.setString(value);
    // Cleared first so the caller never keeps a pointer from an earlier call when creation
    // produces no child.
    child = nullptr;
    return kortest::takeChain(parent->createChild(child, tag, name, false, nullptr, &values));
}

// The previous shared object is saved so the destructor can put it back.
ParamTree::ParamTree() : m_previousShared(CObject::SharedObject) {
    registerParamClasses();
    shared = new CObject;
    // Installed before initRoot and before any child is created, so the new tree is the one
    // CObject::SharedObject names while the fixture lives.
    CObject::SharedObject = shared;
    shared->initRoot();
    CObject* audio = nullptr;
    CObject* paramcvt = nullptr;
    CObject* modMain = nullptr;
    CObject* made = nullptr;
    EXPECT_EQ(addChild(shared, audio, "core:object", "audio", {}), Lines{});
    EXPECT_EQ(addChild(audio, paramcvt, "core:object", "paramcvt", {}), Lines{});
    EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-percent", "percent", {{"label", "%"}}), Lines{});
    EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-real", "real", {{"decimals", "2"}}), Lines{});
    EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-text", "text", {}), Lines{});
    EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-enum", "enable", {{"state-names", "Off;On"}}), Lines{});
    EXPECT_EQ(addChild(paramcvt, made, "audio:cvt-gain", "gain", {{"decimals", "1"}, {"label", "dB"}}), Lines{});
    EXPECT_EQ(addChild(audio, modMain, "core:object", "modMain", {}), Lines{});
    EXPECT_EQ(addChild(modMain, definitions, "core:object", "modDeepThump", {}), Lines{});

    instance = new CObject;
    instance->initRoot();
    CObject* plugin = nullptr;
    CObject* object = nullptr;
    EXPECT_EQ(addChild(instance, plugin, "core:object", "plugin", {}), Lines{});
    EXPECT_EQ(addChild(plugin, object, "audio:audio-env", "audio-env", {}), Lines{});
    // The casts turn a wrong class into null, which the two EXPECT_NE checks then report.
    env = dynamic_cast<CAudioEnv*>(object);
    // The collector's env attribute names the audio-env sibling, so the environment must be
    // created before it.
    EXPECT_EQ(addChild(plugin, object, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}),
              Lines{});
    collector = dynamic_cast<CAudioParamCollector*>(object);
    EXPECT_NE(env, nullptr);
    EXPECT_NE(collector, nullptr);
}

// The instance tree is released while its shared root is still installed. Only then is the saved
// one restored and this root released.
ParamTree::~ParamTree() {
    instance->release();
    CObject::SharedObject = m_previousShared;
    shared->release();
}

CAudioParamDef* ParamTree::define(const char* name, const AttributeList& attributes) {
    CObject* object = nullptr;
    // The parameter name is streamed into the failure message so a failing definition can be
    // identified.
    EXPECT_EQ(addChild(definitions, object, "audio:param", name, attributes), Lines{}) << name;
    return dynamic_cast<CAudioParamDef*>(object);
}

// The change points into the caller's vector without copying it, so `values` must outlive every
// use of the result. An empty vector gives a null pointer with count 0.
CAudioParamChangeData realChange(const CAudioParam& parameter, int group, int first,
                                 const std::vector<double>& values, bool replace) {
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = first;
    change.count = static_cast<int>(values.size());
    change.replace = replace ? 1 : 0;
    change.setInfo(parameter.values.info);
    change.values = values.empty() ? nullptr : values.data();
    return change;
}

std::vector<double> groupValues(const CAudioParamStorage& storage, int group) {
    // The value count is elements times element size, for example 3 elements of size 1 give 3
    // doubles. A count of zero or less gives an empty vector without reading the pointer.
    const int n = storage.getElementCount(group) * storage.info.elementSize;
    const double* v = storage.getGroupValues(group);
    return n > 0 ? std::vector<double>(v, v + n) : std::vector<double>{};
}

std::vector<std::vector<double> > allGroups(const CAudioParamStorage& storage) {
    std::vector<std::vector<double> > groups;
    // Groups are listed in index order, one inner vector each.
    for (int g = 0; g < storage.getGroupCount(); ++g)
        groups.push_back(groupValues(storage, g));
    return groups;
}

namespace {

// Builds a line such as "before gain 0 0.5 2", using %g for each value. An absent group ends in
// "absent" instead of values.
std::string describe(const char* kind, const CString& name, int group, CAudioParamStorage& storage, bool absent) {
    std::string line = std::string(kind) + " " + kortest::str(name) + " " + std::to_string(group);
    if (absent)
        return line + " absent";
    for (double v : groupValues(storage, group)) {
        char text[32];
        std::snprintf(text, sizeof text, " %g", v);
        line += text;
    }
    return line;
}

} // namespace

void UndoRecorder::storeOriginalData(const CString& name, int group, CAudioParamStorage& storage, bool absent) {
    calls.push_back(describe("before", name, group, storage, absent));
}

void UndoRecorder::storeNewData(const CString& name, int group, CAudioParamStorage& storage, bool absent) {
    calls.push_back(describe("after", name, group, storage, absent));
}

// A name is taken only when it is longer than the prefix and starts with it. With prefix "mix.",
// "mix.gain" is taken, while "mix." and "mixer.gain" return 0.
int RegistryDouble::addParam(const CString* name, CAudioParam* parameter) {
    const std::string text = kortest::str(*name);
    if (text.size() <= m_prefix.size() || text.compare(0, m_prefix.size(), m_prefix) != 0)
        return 0;
    taken.push_back(text);
    return 1;
}

void ListenerDouble::onEvent(const CBridgeEventData* data) {
    const auto* event = static_cast<const CAudioParamEventData*>(data);
    const CAudioParamChangeData& c = *event->change;
    // hadScope records whether the announcement carried a sync scope. The values stay empty when
    // the change has none.
    Heard h{data->sender, c.group, c.firstElement, c.count, c.replace, {}, event->sync != nullptr};
    if (c.values != nullptr)
        h.values.assign(c.values, c.values + c.count * c.elementSize);
    heard.push_back(h);
}

void HostParamDouble::onEvent(const CBridgeEventData* data) {
    const auto* event = static_cast<const CAudioParamEventData*>(data);
    // Only announcements that have a scope, a value pointer and at least one element defer
    // anything, and only the first value is passed on.
    if (event->sync != nullptr && event->change->values != nullptr && event->change->count > 0)
        event->sync->deferAutomationValue(m_host, m_index, event->change->values[0]);
}

void ProcessDouble::subscribe(CAudioParamCollector* collector, CAudioParam* parameter, int group, int element,
                              double time) {
    // The collector is given pointers to this object's members. This is why ProcessDouble cannot
    // be copied and must stay in place while subscribed.
    record = collector->registerSubscriber(parameter, &events, &storage, &pending, group, element, time);
}

Lines ProcessDouble::pendingLines() const {
    Lines lines;
    for (CAudioEventList::CNode* node = events.getHead(); node != nullptr; node = node->next) {
        const CAudioEvent& e = *node->event;
        char text[96];
        // Each line reads as "group first count time", for example "0 2 1 0".
        std::snprintf(text, sizeof text, "%d %d %d %g", e.change.group, e.change.firstElement, e.change.count,
                      e.time);
        lines.push_back(text);
    }
    return lines;
}

void ProcessDouble::apply() {
    // Changes are applied to the storage in list order, so a later event overwrites an earlier one
    // on the same elements. The list is then emptied and the pending flag cleared.
    for (CAudioEventList::CNode* node = events.getHead(); node != nullptr; node = node->next)
        storage.setElements(node->event->change);
    events.releaseEvents();
    pending = false;
}

} // namespace kortest
