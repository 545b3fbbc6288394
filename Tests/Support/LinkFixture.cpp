/*
 * Builds the objects the link tests run on. registerLinkClasses binds each tag to the class that
 * addChild makes for it. Editor puts one editor's tree together under its own root. The fixture
 * fills the shared parameter tree with definitions, then adds the engine end, the visualisation
 * collector and two registries under the collector's parent. Every addChild call is expected to
 * return an empty list of error lines, and the order of these steps follows the references between
 * the objects.
 */
#include "Support/LinkFixture.h"

namespace kortest::link {

namespace {

// Adds an "audio:param" definition under `parent`; the child it makes is not kept, and the name is
// streamed into the failure message.
void define(CObject* parent, const char* name, const AttributeList& attributes) {
    CObject* made = nullptr;
    EXPECT_EQ(kortest::addChild(parent, made, "audio:param", name, attributes), Lines{}) << name;
}

} // namespace

// Has to run before any addChild that names one of these tags; the parameter classes come from
// registerParamClasses.
void registerLinkClasses() {
    kortest::registerParamClasses();
    kortest::registerClass<CStdEventBridge>("ui:ui-event-bridge");
    kortest::registerClass<LoopbackBaseConnector>("test:interface-base-connector");
    kortest::registerClass<LoopbackClientConnector>("test:interface-client-connector");
    kortest::registerClass<CAudioInterfaceBase>("audio:interface-base");
    kortest::registerClass<CAudioInterfaceClient>("audio:interface-client");
    kortest::registerClass<CAudioVizCollector>("audio:viz-collector");
    kortest::registerClass<CAudioParamRegistry>("audio:param-registry");
    kortest::registerClass<EventCounter>("test:event-counter");
}

// Each of init, initAttrs and initChilds is expected to return 0, which counts as success here;
// the notify server is left out when `withServer` is false.
Editor::Editor(LoopbackBaseConnector* engine, int clientId, bool withGroupNames, bool withServer) {
    root = new CObject;
    root->initRoot();
    root->setNotifyServer(withServer ? new CNotifyServer : nullptr);
    EXPECT_EQ(root->init(), 0u);
    EXPECT_EQ(root->initAttrs(), 0u);
    EXPECT_EQ(root->initChilds(), 0u);
    CObject* ui = nullptr;
    CObject* made = nullptr;
    EXPECT_EQ(kortest::addChild(root, ui, "ui:ui-event-bridge", "ui", {}), Lines{});
    EXPECT_EQ(kortest::addChild(ui, made, "test:interface-client-connector", "interface-client-connector", {}),
              Lines{});
    connector = dynamic_cast<LoopbackClientConnector*>(made);
    // With an engine, attach gives this client its own queue and entry on the engine side. Without
    // one, only the id is set, so what the editor sends goes nowhere unless refuseAll is on.
    if (engine != nullptr)
        connector->attach(engine, clientId);
    else
        connector->setClientId(clientId);
    // The group-names parameter is added only when asked for, so a test can build an editor end
    // that has none.
    AttributeList attributes = {{"client-connector", "^interface-client-connector"}};
    if (withGroupNames)
        attributes.push_back({"group-names-param", "plugin.modMain.io-params.group-names"});
    EXPECT_EQ(kortest::addChild(ui, made, "audio:interface-client", "interface-client", attributes), Lines{});
    client = dynamic_cast<CAudioInterfaceClient*>(made);
    EXPECT_EQ(kortest::addChild(ui, made, "test:event-counter", "events", {}), Lines{});
    events = dynamic_cast<EventCounter*>(made);
    // Each of these six events of the editor end goes to the counter's "on-event" handler, which
    // records the event's name, or "?" when the event has no name.
    for (const char* name : {"update-sample-rate", "update-io-channel-counts", "update-group-count",
                             "update-internal-channel-count", "clear", "undo-history-changed"})
        events->listenObject(client->getFullName(), CString(name), CString("on-event"));
}

LinkFixture::LinkFixture() {
    registerLinkClasses();
    // The definitions go under "audio" in the shared tree, and the parameters are later looked up
    // in the collector under the matching "plugin" path.
    CObject* audio = tree.shared->findObjectInternal(CString("audio"));
    CObject* modMain = tree.shared->findObjectInternal(CString("audio.modMain"));
    CObject* ioParams = nullptr;
    EXPECT_EQ(kortest::addChild(modMain, ioParams, "core:object", "io-params", {}), Lines{});
    // In the default values, ";" separates groups and "," separates elements. "0;0;0;0;0;0;0;0"
    // gives drymix 8 groups of one element, and "1,2,3,4,5;1,2,3,4,5" gives bands 2 groups of 5.
    define(audio, "param-enable-viz", {{"converter", "enable"}, {"min-values", "0"}, {"max-values", "1"},
                                       {"def-values", "0"}, {"is-global", "true"}});
    define(modMain, "drymix", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "100"},
                               {"def-values", "0;0;0;0;0;0;0;0"}, {"is-storable", "true"}});
    define(modMain, "bands", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "100"},
                              {"def-values", "1,2,3,4,5;1,2,3,4,5"}});
    define(modMain, "preset-name", {{"converter", "text"}, {"data-type", "string"}, {"def-values", "Default"}});
    CObject* dc = nullptr;
    EXPECT_EQ(kortest::addChild(modMain, dc, "core:object", "dc", {}), Lines{});
    define(dc, "freq", {{"converter", "real"}, {"min-values", "1"}, {"max-values", "100"}, {"def-values", "3;3;3"},
                        {"is-storable", "true"}});
    define(dc, "name", {{"converter", "text"}, {"data-type", "string"}, {"def-values", "Default"}});
    define(ioParams, "group-names", {{"converter", "text"}, {"data-type", "string"},
                                     {"def-values", "1,2,3,4,5,6,7,8"}});

    // The engine end and the objects it refers to are created as siblings under the collector's
    // parent.
    plugin = tree.collector->getParent();
    CObject* made = nullptr;
    EXPECT_EQ(kortest::addChild(plugin, made, "test:interface-base-connector", "interface-base-connector", {}),
              Lines{});
    engine = dynamic_cast<LoopbackBaseConnector*>(made);
    EXPECT_EQ(kortest::addChild(plugin, made, "audio:viz-collector", "viz-collector",
                                  {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}),
              Lines{});
    viz = dynamic_cast<CAudioVizCollector*>(made);
    EXPECT_EQ(kortest::addChild(plugin, made, "audio:interface-base", "interface-base",
                                  {{"undo-count-max", "32"},
                                   {"base-connector", "^interface-base-connector"},
                                   {"param-collector", "^param-collector"},
                                   {"viz-collector", "^viz-collector"}}),
              Lines{});
    base = dynamic_cast<CAudioInterfaceBase*>(made);
    for (const char* full : {"plugin.modMain.drymix", "plugin.modMain.bands", "plugin.modMain.preset-name",
                             "plugin.modMain.io-params.group-names", "plugin.modMain.dc.freq",
                             "plugin.modMain.dc.name"}) {
        // The first six characters, "plugin", become "audio", so "plugin.modMain.dc.freq" finds
        // its definition at "audio.modMain.dc.freq". That definition's info is then assigned to
        // the collector's parameter.
        const std::string path = std::string(full).replace(0, 6, "audio");
        CAudioParamDef* def = dynamic_cast<CAudioParamDef*>(tree.shared->findObjectInternal(CString(path.c_str())));
        EXPECT_NE(nullptr, def) << path;
        tree.collector->getParam(CString(full))->assignParamInfo(def->info, nullptr, CAudioParamDist());
    }
    // The master registry covers all of "plugin.modMain", and the registry after it covers only
    // "plugin.modMain.dc". Both name their own preset-name parameter.
    EXPECT_EQ(kortest::addChild(plugin, made, "audio:param-registry", "param-registry",
                                  {{"param-collector", "^param-collector"},
                                   {"param-undo", "^interface-base"},
                                   {"group-names-param", "plugin.modMain.io-params.group-names"},
                                   {"id", "9qkx"},
                                   {"hierarchy", "plugin.modMain"},
                                   {"is-master", "true"},
                                   {"preset-name-param", "plugin.modMain.preset-name"},
                                   {"preset-naming", "Master preset"}}),
              Lines{});
    registry = dynamic_cast<CAudioParamRegistry*>(made);
    EXPECT_EQ(kortest::addChild(plugin, made, "audio:param-registry", "param-registry-dc",
                                  {{"param-collector", "^param-collector"},
                                   {"param-undo", "^interface-base"},
                                   {"group-names-param", "plugin.modMain.io-params.group-names"},
                                   {"id", "9qkxA"},
                                   {"hierarchy", "plugin.modMain.dc"},
                                   {"preset-name-param", "plugin.modMain.dc.name"},
                                   {"preset-naming", "DC filter preset"}}),
              Lines{});
    // This comes after both registries exist. The core double goes in last, as the wrapper the
    // engine end reports gestures and channel counts through.
    tree.collector->enableRegistries();
    base->setWrapper(&core);
}

// The instance's tree goes with the parameter tree.
LinkFixture::~LinkFixture() = default;

// Each message becomes "clientId:type", with the type read from the first four bytes as
// little-endian. An empty message shows type -1, and a `from` at or past the end gives an empty
// list.
std::vector<std::string> LinkFixture::sentSince(size_t from) const {
    std::vector<std::string> out;
    for (size_t i = from; i < engine->sent.size(); ++i)
        out.push_back(std::to_string(engine->sent[i].clientId) + ":" + std::to_string(typeOf(engine->sent[i].bytes)));
    return out;
}

} // namespace kortest::link
