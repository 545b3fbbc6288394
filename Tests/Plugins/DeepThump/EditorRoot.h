#pragma once
// An editor root on an effect instance, made as the product's editor view makes
// one: the application's root object, its "AudioUnitVarPtr" pointing at the
// caller's variable that holds the instance, and a description loaded into it.
#include "Platform/AudioUnit/AudioUnit.h"
#include "Core/Objects/CObject.h"
#include "Core/Services/CApplication.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kortest {

// Makes the root into `root` and loads the description (an embedded resource
// name); the load's error code (0 when it loaded). The variable must outlive the
// root; the caller releases the root.
inline unsigned long loadEditorRoot(AudioUnit& unit, const char* description, kor::CObject*& root) {
    root = nullptr;
    kor::CErrorCodeInfo::release(kor::Application->initRootObject(root, kor::CString()));
    kor::CErrorCodeInfo::release(
        root->setAttribute(kor::CString("AudioUnitVarPtr"), static_cast<void*>(&unit), true));
    return root->loadXMLData(kor::CString(description), true);
}

} // namespace kortest
