#pragma once
// kor::CAudioPresetBankCache, the banks read from embedded resources kept
// decoded for the process: every instance that opens reads its factory bank,
// and copying a decoded bank costs a small part of inflating and parsing the
// resource again. A kept bank serves a load only while the resource registered
// under its name holds exactly the bytes it was decoded from (a re-registered
// name, or other bytes at the same address, is read afresh). Banks read from
// files are read each time. Safe to call from several threads.
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Text/CString.h"

#include <memory>

namespace kor {

class CAudioPresetBankCache {
public:
    // Fills bank as bank.load(resourceName) does (the same error when it fails,
    // bank then unchanged), from the kept copy when there is one for these bytes.
    static unsigned long load(const CString& resourceName, CAudioPresetBank& bank);
    // A bank to read only, holding what load(resourceName, bank) and then
    // bank.name = bankName give; the instances that ask for the same kept
    // resource and name share one (a shared bank stays valid while a holder
    // keeps it, whatever the cache drops). Null with the error of the load when
    // it fails.
    static std::shared_ptr<const CAudioPresetBank> share(const CString& resourceName, const CString& bankName,
                                                         unsigned long& error);
    // Drops every kept bank. The product's close calls it before the allocator's
    // pools go, since kept banks live in them.
    static void clear();
    // Banks kept now.
    static int getCount();
};

} // namespace kor
