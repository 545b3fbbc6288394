// Feeds arbitrary bytes to the binary description loader, read in place and
// copied, then instantiates the run-time templates the load left behind. A
// description cut anywhere, or with any count, length or index out of range, must
// fail with an error code, never read outside the bytes it was given.
#include <cstddef>
#include <cstdint>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Support/ClassRegistration.h"

namespace {

// A class with attribute handlers that look objects up by path, so that loaded
// and instantiated objects run handler code too.
class CFuzzWidget : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        CFuzzWidget* object = new CFuzzWidget;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        table.regAttr("target", &CFuzzWidget::_attrTarget);
        table.regAttr("value", &CFuzzWidget::_attrValue);
    }
    static unsigned long _attrTarget(kor::CObject* object) {
        kor::cptr<kor::CObject*> found;
        kor::CErrorCodeInfo::release(object->findObjectByAttr(found, "target", false));
        return 0;
    }
    static unsigned long _attrValue(kor::CObject* object) {
        (void)object->getIntAttribute("value", 0);
        (void)object->getDoubleAttribute("value", 0.0);
        (void)object->getBoolAttribute("value", false);
        return 0;
    }
};

void setUp() {
    kortest::registerClass<CFuzzWidget>("fuzz:widget");
    kor::CObject* shared = new kor::CObject;
    kor::CObject::SharedObject = shared;
    shared->initRoot();
}

// Instantiates every template visible in object's own templates, and the templates
// inside what that made, a few levels deep.
void instantiateTemplates(kor::CObject* object, int depth) {
    if (depth > 3)
        return;
    kor::CStructArray<kor::CString, 32> names;
    const auto& templates = object->getRuntimeTemplates();
    for (const auto* node = templates.getFirstNode(); node != nullptr; node = templates.getNextNode(node))
        names.add(node->key);
    for (int i = 0; i < names.getCount() && i < 8; ++i) {
        kor::CObject* made = nullptr;
        const unsigned long error = object->createChild(made, names[i], "made", true, nullptr, nullptr);
        kor::CErrorCodeInfo::release(error);
        if (made != nullptr) {
            (void)made->findObjectInternal("^made#-1.x");
            instantiateTemplates(made, depth + 1);
        }
    }
}

void loadOnce(const uint8_t* data, size_t size, bool inPlace) {
    kor::CObject* root = new kor::CObject;
    root->initRoot();
    const unsigned long error = root->loadXMLPayload(data, static_cast<long long>(size), inPlace, true);
    kor::CErrorCodeInfo::release(error);
    instantiateTemplates(root, 0);
    root->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (setUp(), true);
    (void)ready;
    loadOnce(data, size, true);
    loadOnce(data, size, false);
    return 0;
}
