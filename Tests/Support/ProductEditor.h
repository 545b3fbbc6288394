#pragma once
// The product's editor opened as dthost opens it, for the host's editor tests, the
// product's two-thread test and the editor benchmarks: the view component through
// the effect's entry point, in a host window and control of the editor's size, the
// host window sized to the editor's pane, shown and (unless asked not to) selected.
// Closes in dthost's order. The window system is the headless one unless a display
// driver shows it.
#include <functional>
#include <string>

#include "Audio/AU/CAudioWrapperAUView.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Objects/CObject.h"
#include "Platform/EventLoop.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ProductEffect.h"
#include "Support/TempFolder.h"

namespace kortest {

// The editor of an effect instance that exists already. `select` false leaves
// the window shown at the front but not activated, as the benchmarks measure it.
struct EditorWindow {
    explicit EditorWindow(ComponentInstance unit, bool select = true) {
        OpenComponentFromEntry(&CAudioWrapperAUViewEntry, nullptr, &view);
        const Rect bounds{100, 100, 473, 640};
        CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute | kWindowStandardHandlerAttribute,
                        &bounds, &window);
        const Rect local{0, 0, 373, 540};
        CreateUserPaneControl(window, &local, kControlSupportsEmbedding, &control);
        const Float32Point origin{0.0f, 0.0f};
        ControlRef editor = nullptr;
        created = AudioUnitCarbonViewCreate(view, unit, window, control, &origin, &origin, &editor);
        Rect pane{};
        GetControlBounds(editor, &pane);
        const Rect content{100, 100, static_cast<SInt16>(100 + pane.bottom - pane.top),
                           static_cast<SInt16>(100 + pane.right - pane.left)};
        SetWindowBounds(window, kWindowContentRgn, &content);
        ShowWindow(window);
        if (select)
            SelectWindow(window);
    }
    ~EditorWindow() {
        CloseComponent(view);
        GetMainEventLoop()->advance(0);
        DisposeControl(control);
        DisposeWindow(window);
    }
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // The object of the editor's tree at the path below its root ("ui.main-window...").
    template <class T = kor::CObject> T* find(const char* path) const {
        auto* component = static_cast<CAudioWrapperAUView*>(GetComponentInstanceStorage(view));
        if (component == nullptr || component->viewRoot == nullptr)
            return nullptr;
        return dynamic_cast<T*>(component->viewRoot->findObjectInternal(kor::CString(path)));
    }

    AudioUnitCarbonView view = nullptr;
    WindowRef window = nullptr;
    ControlRef control = nullptr;
    OSStatus created = -1;
};

// An effect of its own at 48 kHz stereo, 512 frames a call: a base of
// ProductEditor, so that the effect is configured before the editor opens on it
// and closes after the editor.
struct ConfiguredEffect {
    ConfiguredEffect() { effect.configure(48000.0, 2, 512); }
    ProductEffect effect;
};

// The editor on an effect of its own.
struct ProductEditor : ConfiguredEffect, EditorWindow {
    explicit ProductEditor(bool select = true) : EditorWindow(effect.unit(), select) {}
};

// Stores the user-interface scale as an earlier session would have.
inline void storeScale(const TempFolder& folder, const std::string& text) {
    folder.makeFolder("user/Korvalo/Audio Plug-Ins/Deep Thump");
    kor::CMemoryWriteBuffer item;
    item.writeString(kor::CString(text.c_str()));
    kor::CByteBuffer itemBytes;
    item.exportToBuffer(itemBytes);
    kor::CMemoryWriteBuffer out;
    out.writeCompressedData(itemBytes, kor::tag("dstr"));
    kor::CByteBuffer file;
    out.exportToBuffer(file);
    folder.writeFile("user/Korvalo/Audio Plug-Ins/Deep Thump/ui-scale",
                     std::string(reinterpret_cast<const char*>(file.getData()), file.getCapacity()));
}

// Every object below (and with) the given one.
inline void walkObjects(kor::CObject* object, const std::function<void(kor::CObject*)>& visit) {
    visit(object);
    for (int i = 0; i < object->getChildCount(); ++i)
        walkObjects(object->getChild(i), visit);
}

} // namespace kortest
