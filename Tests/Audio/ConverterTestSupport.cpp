/*
 * Test support for the audio parameter converters. It registers the creator classes once per
 * process, builds a fresh shared object tree with an "audio" object holding "paramcvt" and "pcvt",
 * and restores the previous tree afterwards. Helpers create objects from string attributes and
 * fill a parameter info through its parse steps. Each step is checked with test expectations,
 * where an empty takeChain result means the call succeeded.
 */
#include "ConverterTestSupport.h"

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"

namespace kor::test {

void registerConverterClasses() {
    // The lambda initialises a function-local static, so registration runs once no matter how many
    // tests call this.
    static const bool registered = [] {
        struct Row {
            const char* tag;
            CObject::CreateProc create;
            void (*registerHandlers)(CObjectHandlers&);
        } rows[] = {
            {"core:object", &CObject::create, &CObject::registerHandlers},
            {"audio:cvt-bw", &CAudioParamConverterBW::create, &CObject::registerHandlers},
            {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers},
            {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CObject::registerHandlers},
            {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::registerHandlers},
            {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CObject::registerHandlers},
            {"audio:cvt-ratio", &CAudioParamConverterRatio::create, &CObject::registerHandlers},
            {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::registerHandlers},
            {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::registerHandlers},
            {"audio:cvt-time", &CAudioParamConverterTime::create, &CObject::registerHandlers},
        };
        // Kept for the life of the process, as the application keeps its tables.
        static CObjectHandlers tables[sizeof(rows) / sizeof(rows[0])];
        // next advances even for a skipped row, so each row always keeps its own handler table.
        int next = 0;
        for (const Row& row : rows) {
            CObjectHandlers* table = &tables[next++];
            // Tags that are already registered are left alone, so a test that registered them
            // earlier does not cause a duplicate.
            if (CObject::Creators.findNode(row.tag) != nullptr)
                continue;
            row.registerHandlers(*table);
            EXPECT_EQ(takeChain(CObject::registerCreator(row.tag, row.create, table)), std::vector<std::string>{});
        }
        return true;
    }();
    (void)registered;
}

// The previous shared object is saved before it is replaced, so the destructor can put it back.
ConverterTree::ConverterTree() : m_previousShared(CObject::SharedObject) {
    registerConverterClasses();
    CObject* shared = new CObject;
    CObject::SharedObject = shared;
    shared->initRoot();
    CObject* audio = nullptr;
    CObject* child = nullptr;
    EXPECT_EQ(takeChain(shared->createChild(audio, "core:object", "audio", false, nullptr, nullptr)),
              std::vector<std::string>{});
    // child is reused for both creations; only their success is checked, and both end up under
    // "audio".
    EXPECT_EQ(takeChain(audio->createChild(child, "core:object", "paramcvt", false, nullptr, nullptr)),
              std::vector<std::string>{});
    EXPECT_EQ(takeChain(audio->createChild(child, "core:object", "pcvt", false, nullptr, nullptr)),
              std::vector<std::string>{});
}

ConverterTree::~ConverterTree() {
    // The previous object is restored before the test tree is released.
    CObject* shared = CObject::SharedObject;
    CObject::SharedObject = m_previousShared;
    shared->release();
}

std::vector<std::string> ConverterTree::add(CObject*& object, const char* tag, const char* name,
                                            const AttributeList& attributes, const char* parent) {
    // object is cleared first, so the caller sees null whenever creation does not happen.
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
    // ASSERT_EQ returns from this void function on the first failing step, so the steps after it
    // are not run.
    info.storageInfo.elementSize = 1;
    info.storageInfo.dataType = dataType;
    info.converterNames.add(CString(converter));
    ASSERT_EQ(takeChain(info.parseConverterNames()), std::vector<std::string>{});
    ASSERT_EQ(takeChain(info.parseMinMaxValues(min, max)), std::vector<std::string>{});
    if (defaults != nullptr) {
        ASSERT_EQ(takeChain(info.parseDefValues(defaults)), std::vector<std::string>{});
    }
}

} // namespace kor::test
