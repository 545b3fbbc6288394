#pragma once
// Editor trees for the view benchmarks, built as the views' tests build theirs but
// without GoogleTest: a palette of plain colours in the shared tree, and an editor
// tree (root with a notify server > "ui", the event bridge) whose objects are made
// by tag with their attributes. A benchmark's scene is fixed: errors are released
// unread, and a missing class shows as a null object. A scene may run at another
// user-interface scale (SceneUIScale).
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "Core/Foundation/KorTag.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Services/CLocalSettings.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Support/ClassRegistration.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "UI/Graphics/CColor.h"
#include "UI/Graphics/CPalette.h"
#include "UI/Graphics/CPaletteObject.h"

namespace kortest {

using SceneAttributes = std::initializer_list<std::pair<const char*, const char*>>;

// The shared root, made where there is none yet.
inline void ensureSharedRoot() {
    if (kor::CObject::SharedObject == nullptr) {
        kor::CObject::SharedObject = new kor::CObject;
        kor::CObject::SharedObject->initRoot();
    }
}

// The attributes as an attribute map of texts.
inline kor::CMap<kor::CString, kor::CAttribute> sceneValues(SceneAttributes attributes) {
    kor::CMap<kor::CString, kor::CAttribute> map;
    for (const auto& [key, value] : attributes)
        map.insertNode(kor::CString(key))->value.setString(value);
    return map;
}

// An object of class tag made under parent with these attributes, initialised.
inline kor::CObject* makeSceneObject(kor::CObject* parent, const char* tag, const char* name,
                                     SceneAttributes attributes = {}) {
    const kor::CMap<kor::CString, kor::CAttribute> map = sceneValues(attributes);
    kor::CObject* made = nullptr;
    kor::CErrorCodeInfo::release(parent->createChild(made, tag, name, false, nullptr, &map));
    return made;
}

// makeSceneObject's object as a T (null when it is none).
template <class T>
T* makeScene(kor::CObject* parent, const char* tag, const char* name, SceneAttributes attributes = {}) {
    return dynamic_cast<T*>(makeSceneObject(parent, tag, name, attributes));
}

// The palette "pal.<name>" of the shared tree (made, with the shared root and the
// folder "pal", where there is none yet), read from the resource file. Registers
// "core:object" and "palette".
inline void addScenePaletteFile(const char* name, const char* file) {
    registerClass<kor::CObject>("core:object");
    registerClass<kor::CPaletteObject>("palette");
    ensureSharedRoot();
    kor::CObject* pal = kor::CObject::SharedObject->findObjectInternal("pal");
    if (pal == nullptr)
        pal = makeSceneObject(kor::CObject::SharedObject, "core:object", "pal");
    makeSceneObject(pal, "palette", name, {{"file", file}});
}

// The palette "pal.<name>" of the shared tree, its colours plain (plainColor),
// stored as the embedded resource "../../../Gfx/Palettes/<name>.pal"
// (addScenePaletteFile).
inline void addScenePalette(const char* name,
                            std::initializer_list<std::pair<const char*, kor::CColor>> colors) {
    kor::CPalette palette;
    for (const auto& [role, color] : colors)
        palette.setColor(role, color);
    const std::string file = std::string("../../../Gfx/Palettes/") + name + ".pal";
    registerEmbedded(file, storeToBytes(palette));
    addScenePaletteFile(name, file.c_str());
}

// A new editor tree: its root, with a notify server, and under it "ui", the event
// bridge that the views' events go through (registers "ui:ui-event-bridge"; makes
// the shared root where there is none). The caller releases the root.
inline kor::CObject* makeSceneTree(kor::CObject*& ui) {
    registerClass<kor::CStdEventBridge>("ui:ui-event-bridge");
    ensureSharedRoot();
    auto* tree = new kor::CObject;
    tree->initRoot();
    tree->setNotifyServer(new kor::CNotifyServer);
    kor::CErrorCodeInfo::release(tree->init());
    ui = makeSceneObject(tree, "ui:ui-event-bridge", "ui");
    return tree;
}

// A scene at another user-interface scale: a local store of the scene's own (in a
// temporary Preferences folder) holds "ui-scale" and the local settings read it, as
// at start-up; the previous store comes back, and is read again, at the end.
class SceneUIScale {
public:
    explicit SceneUIScale(double scale)
        : m_user("XDG_CONFIG_HOME", m_folder.path("user")), m_machine("XDG_CONFIG_DIRS", m_folder.path("machine")),
          m_store(std::make_unique<kor::CLocalData>("Korvalo", "Audio Plug-Ins", "Deep Thump")),
          m_previous(kor::LocalData) {
        m_folder.makeFolder("user");
        kor::LocalData = m_store.get();
        char text[32];
        std::snprintf(text, sizeof text, "%g", scale);
        kor::CMemoryWriteBuffer writer;
        writer.writeString(kor::CString(text));
        kor::CByteBuffer bytes;
        writer.exportToBuffer(bytes);
        kor::LocalData->setData(kor::CString("ui-scale"), bytes, nullptr, kor::tag("dstr"));
        kor::LocalSettings.init();
    }
    ~SceneUIScale() {
        kor::LocalData = m_previous;
        kor::LocalSettings.init();
    }
    SceneUIScale(const SceneUIScale&) = delete;
    SceneUIScale& operator=(const SceneUIScale&) = delete;

private:
    TempFolder m_folder;
    ScopedEnvironment m_user;
    ScopedEnvironment m_machine;
    std::unique_ptr<kor::CLocalData> m_store;
    kor::CLocalData* m_previous;
};

} // namespace kortest
