#pragma once
// The interfaces through which editor objects receive what the engine sends over
// the link. Editor objects implement them as a further base; the editor end
// (CAudioInterfaceClient) calls them and never owns them.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace kor {

class CAudioPreset;
class CAudioPresetBank;
class CInputStream;
struct CAudioParamChangeData;

// Watches one parameter (messages 31 and 32).
class CAudioInterfaceParamListener : public CCheckedObject {
public:
    virtual ~CAudioInterfaceParamListener() = default;
    // The stream holds the parameter's description (CAudioParamInfo::load reads it).
    virtual void onParamInfoChange(CInputStream& stream) = 0;
    // One change of the parameter's values; the record lives for the call only.
    virtual void onParamChange(const CAudioParamChangeData& change) = 0;
};

// Watches one preset registry (messages 33 and 39).
class CAudioInterfaceRegistryListener : public CCheckedObject {
public:
    virtual ~CAudioInterfaceRegistryListener() = default;
    // Right after the listen message has gone out and the id is stored.
    virtual void onRegistryAttach() = 0;
    // The program list with the current program (factoryList false), or the
    // factory list with index -1 (true).
    virtual void onRegistryChange(bool factoryList, const CString& registryId, const CStructArray<CString, 32>& names,
                                  int currentIndex) {}
    // A preset or bank this listener asked for, with the request's tag.
    virtual void onRegistryPresetData(int tag, const CAudioPreset& preset) {}
    virtual void onRegistryBankData(int tag, const CAudioPresetBank& bank) {}
};

// Receives visualisation data and export slot names (messages 40 and 41).
class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
    virtual ~CAudioInterfaceVizProcessor() = default;
    virtual unsigned long onVizData(CInputStream& stream) = 0;
    virtual unsigned long onExportSlotNames(CInputStream& stream) = 0;
    // The rate at which the processor asks for visualisation data.
    virtual int getVizFPS() const = 0;
};

} // namespace kor
