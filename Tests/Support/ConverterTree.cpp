/*
 * Gives each converter test its own shared root that holds audio.paramcvt and audio.pcvt, creates
 * converter objects from text attributes under a named parent, and builds parameter descriptions
 * from definition texts. The constructor swaps the new root in and the destructor puts the
 * previous one back, so trees nest in the order they are made. Errors come back as chain lines,
 * empty on success.
 */
#include "Support/ConverterTree.h"

#include "Support/ConverterClasses.h"

namespace kortest {

// The caller's shared root is kept so the destructor can restore it.
ConverterTree::ConverterTree() : m_previousShared(CObject::SharedObject) {
    kortest::registerConverterClasses();
    CObject* shared = new CObject;
    CObject::SharedObject = shared;
    shared->initRoot();
    CObject* audio = nullptr;
    CObject* child = nullptr;
    EXPECT_EQ(takeChain(shared->createChild(audio, "core:object", "audio", false, nullptr, nullptr)),
              std::vector<std::string>{});
    EXPECT_EQ(takeChain(audio->createChild(child, "core:object", "paramcvt", false, nullptr, nullptr)),
              std::vector<std::string>{});
    EXPECT_EQ(takeChain(audio->createChild(child, "core:object", "pcvt", false, nullptr, nullptr)),
              std::vector<std::string>{});
}

// The previous root is restored before this one is released, so SharedObject never points at a
// released tree.
ConverterTree::~ConverterTree() {
    CObject* shared = CObject::SharedObject;
    CObject::SharedObject = m_previousShared;
    shared->release();
}

std::vector<std::string> ConverterTree::add(CObject*& object, const char* tag, const char* name,
                                            const AttributeList& attributes, const char* parent) {
    // Cleared first so that a missing parent leaves object null for make's cast.
    object = nullptr;
    CObject* owner = CObject::SharedObject->findObjectInternal(parent);
    EXPECT_NE(owner, nullptr) << parent;
    if (owner == nullptr)
        return {"no parent"};
    CMap<CString, CAttribute> values;
    for (const auto& [key, value] : attributes)
        values.insertNode(CString(key))->value.setString(value);
    return takeChain(owner->createChild(object, tag, name, false, nullptr, &values));
}

void makeInfo(CAudioParamInfo& info, const char* converter, const char* min, const char* max, const char* defaults,
              int dataType) {
    info.storageInfo.elementSize = 1;
    info.storageInfo.dataType = dataType;
    info.converterNames.add(CString(converter));
    // A failing ASSERT returns from makeInfo at once and leaves info only partly built.
    ASSERT_EQ(takeChain(info.parseConverterNames()), std::vector<std::string>{});
    ASSERT_EQ(takeChain(info.parseMinMaxValues(min, max)), std::vector<std::string>{});
    if (defaults != nullptr) {
        ASSERT_EQ(takeChain(info.parseDefValues(defaults)), std::vector<std::string>{});
    }
}

} // namespace kortest
