#pragma once
// Helpers for the parameter description and converter tests: the converter classes
// registered by tag, a shared root that holds converter objects under
// "audio.paramcvt", descriptions built from definition texts, and (from
// Tests/Support) error chains read as text and log recording.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Objects/CObject.h"
#include "Support/ErrorChain.h"
#include "Support/RecordingConsole.h"

namespace kortest {

// The quiet NaN the converters' tests feed them.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The helpers are written against the framework's own names.
using namespace kor;

typedef std::vector<std::pair<const char*, const char*> > AttributeList;

// A shared root for the test's duration with an empty "audio.paramcvt" object
// (and "audio.pcvt"), as the shared description would hold them.
class ConverterTree {
public:
    ConverterTree();
    ~ConverterTree();
    ConverterTree(const ConverterTree&) = delete;
    ConverterTree& operator=(const ConverterTree&) = delete;

    // Creates and initialises a child of parent ("audio.paramcvt" by default);
    // returns the error chain's lines (empty on success) and sets object.
    std::vector<std::string> add(CObject*& object, const char* tag, const char* name, const AttributeList& attributes,
                                 const char* parent = "audio.paramcvt");
    // The same, failing the test on an error.
    template <class T>
    T* make(const char* tag, const char* name, const AttributeList& attributes,
            const char* parent = "audio.paramcvt") {
        CObject* object = nullptr;
        EXPECT_EQ(add(object, tag, name, attributes, parent), std::vector<std::string>{});
        T* typed = dynamic_cast<T*>(object);
        EXPECT_NE(typed, nullptr);
        return typed;
    }

private:
    CObject* m_previousShared;
};

// A real description of element size 1 for one converter, from definition texts.
// Fails the test when a parse step fails.
void makeInfo(CAudioParamInfo& info, const char* converter, const char* min, const char* max,
              const char* defaults = nullptr, int dataType = 0);

} // namespace kortest
