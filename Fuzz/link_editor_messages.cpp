// Coverage-guided fuzzing of the editor end's message decoding: each input is one
// message from the engine (type, then its fields), queued on an editor's connector
// and decoded as one batch. The editor listens to three parameters and the master
// registry and has a visualisation processor, so updates for those ids reach
// listeners that read what they are given; a parameter bridge on "drymix" (listener
// id 131077, active with the engine's description and values before the first
// input) takes descriptions and changes into its mirror. Whatever the bytes,
// decoding must fail with an error code or act on the editor, never read outside
// the message, crash or leak. Error chains are released, so the leak checker sees
// a clean run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LinkInstance.h"
#include "Support/ParamTestSupport.h"
#include "UI/Binding/CParamBridgeAudio.h"

using namespace kor;

namespace {

struct EditorSide {
    kortest::link::Editor editor{linkfuzz::instance().engine, 2, true, false};
    kortest::link::ParamListenerDouble params;
    kortest::link::RegistryListenerDouble registries;
    kortest::link::VizProcessorDouble viz;

    // Listener ids 131074..131076 (parameters; 131073 is the editor end's own
    // group-names listener) and 131073 (registry).
    EditorSide() {
        for (const char* name : {"plugin.modMain.drymix", "plugin.modMain.bands", "plugin.modMain.dc.freq"})
            editor.client->listenParam(CString(name), &params);
        int id = 0;
        editor.client->listenRegistry(CString("plugin.param-registry"), &registries, id);
        editor.client->setVizProcessor(&viz);
        kortest::registerClass<CParamBridgeAudio>("ui:param-bridge");
        CObject* made = nullptr;
        kortest::addChild(editor.root->findObjectInternal(CString("ui")), made, "ui:param-bridge", "drymix-bridge",
                          {{"interface-client", "ui.interface-client"}, {"param", "plugin.modMain.drymix"}});
        // Every answer of the engine so far, the bridge's description and values included.
        linkfuzz::instance().engine->pump();
        linkfuzz::ok(editor.connector->onProcessBaseData());
        forget();
    }
    void forget() {
        params.infos.clear();
        params.changes.clear();
        registries.lists.clear();
        registries.data.clear();
        editor.connector->sent.clear();
        editor.connector->results.clear();
        editor.events->events.clear();
        linkfuzz::instance().forget();
    }
};

EditorSide& side() {
    static EditorSide* made = new EditorSide;
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    EditorSide& editor = side();
    // The transport's buffer is exactly the message, so a read past its end is caught.
    const std::vector<unsigned char> message(data, data + size);
    editor.editor.receive(message);
    linkfuzz::ok(editor.editor.connector->onProcessBaseData());
    editor.forget();
    return 0;
}
