#pragma once
// A small object tree for the generator tests, built the way loading builds one:
// an object gets its attributes, then init and initAttrs, then its children, then
// initChilds; an object whose initialisation fails is released, as loading
// releases it, and the error lines are kept.
#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Core/Objects/CObject.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kortest {

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

class GeneratorTree {
public:
    GeneratorTree() {
        kortest::registerClass<kor::CObject>("core:object");
        kortest::registerClass<kor::CAudioFilterBypassGen>("audio:fltgen-bypass");
        kortest::registerClass<kor::CAudioFilterRBJGen>("audio:fltgen-rbj");
        kortest::registerClass<kor::CAudioFilterMagnusGen>("audio:fltgen-magnus");
        kortest::registerClass<kor::CAudioFilterLPHP1Gen>("audio:fltgen-lphp1");
        kortest::registerClass<kor::CAudioFilterHBFGen>("audio:fltgen-hbf");
        kortest::registerClass<kor::CAudioFilterSerialGen>("audio:fltgen-serial");
        kortest::registerClass<kor::CAudioFilterSerialGenItem>("audio:fltgen-serial-item");
        kortest::registerClass<kor::CAudioFilterGenArray>("audio:fltgen-array");
        kortest::registerClass<kor::CAudioFilterGenArrayItem>("audio:fltgen-array-item");
        // Without a shared tree every tree is the shared one, and a shared object
        // turns read-only once its children are in; these trees grow in steps.
        if (kor::CObject::SharedObject == nullptr) {
            shared = new kor::CObject;
            shared->initRoot();
            kor::CObject::SharedObject = shared;
        }
        root = new kor::CObject;
        root->initRoot();
    }
    ~GeneratorTree() {
        root->release();
        if (shared != nullptr) {
            kor::CObject::SharedObject = nullptr;
            shared->release();
        }
    }
    GeneratorTree(const GeneratorTree&) = delete;
    GeneratorTree& operator=(const GeneratorTree&) = delete;

    // Creates the object with its attributes and runs init and initAttrs; its
    // children may follow, then close(). Null when init fails (errors holds the
    // chain's lines).
    kor::CObject* open(kor::CObject* parent, const char* tag, const char* name, Attributes attributes = {}) {
        errors.clear();
        kor::CObject* object = nullptr;
        errors = kortest::takeChain(parent->addChild(object, kor::CString(tag), kor::CString(name), false));
        if (object == nullptr)
            return nullptr;
        for (const auto& [key, value] : attributes)
            object->setAttribute(kor::CString(key), kor::CString(value), false);
        unsigned long error = object->init();
        if (!error)
            error = object->initAttrs();
        return settle(object, error);
    }

    // Runs initChilds; the object is released when it fails. Null (with the
    // errors of the failure before) for null.
    kor::CObject* close(kor::CObject* object) {
        if (object == nullptr)
            return nullptr;
        errors.clear();
        return settle(object, object->initChilds());
    }

    // An object without children of its own.
    template <class T>
    T* make(kor::CObject* parent, const char* tag, const char* name, Attributes attributes = {}) {
        return dynamic_cast<T*>(close(open(parent, tag, name, attributes)));
    }

    // The first line of the last failure (its message), or "".
    std::string message() const { return errors.empty() ? std::string() : errors.front(); }

    kor::CObject* root = nullptr;
    std::vector<std::string> errors;
    kor::CObject* shared = nullptr;

private:
    kor::CObject* settle(kor::CObject* object, unsigned long error) {
        if (!error)
            return object;
        errors = kortest::takeChain(error);
        object->release();
        return nullptr;
    }
};

} // namespace kortest
