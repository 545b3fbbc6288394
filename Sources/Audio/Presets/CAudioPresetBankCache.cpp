#include "Audio/Presets/CAudioPresetBankCache.h"

#include "Core/Streams/CResourceReader.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace kor {

namespace {

// One kept bank: the resource name, a copy of the payload it was decoded from
// and the decoded bank.
struct CKeptBank {
    CString name;
    std::vector<unsigned char> payload;
    CAudioPresetBank bank;
    // The copy that share hands out, under the bank name it was asked for.
    std::shared_ptr<const CAudioPresetBank> shared;
};

// At most this many names are kept; a further one is decoded on every load.
constexpr int kMaxKeptBanks = 8;

// Constant-initialised, with nothing of its own on the heap: a kept bank stays
// reachable from it to the end of the process, and a module unloaded with its
// statics leaves nothing behind once the product's close has emptied it.
struct CKeptBanks {
    std::mutex lock;
    CKeptBank* banks[kMaxKeptBanks] = {};
    int count = 0;
};

constinit CKeptBanks Kept;

bool samePayload(const CKeptBank& kept, const CResourceReader::CResourceInfo& info) {
    return kept.payload.size() == static_cast<size_t>(info.size) &&
           (info.size == 0 || std::memcmp(kept.payload.data(), info.data, kept.payload.size()) == 0);
}

// The registered payload of an embedded resource, or null for a name that is
// not registered (a file).
const CResourceReader::CResourceInfo* embeddedPayload(const CString& name) {
    const auto* node = CResourceReader::MemoryResList.findNode(name);
    if (node == nullptr || node->value.data == nullptr || node->value.size < 0)
        return nullptr;
    return &node->value;
}

} // namespace

unsigned long CAudioPresetBankCache::load(const CString& resourceName, CAudioPresetBank& bank) {
    const CResourceReader::CResourceInfo* info = embeddedPayload(resourceName);
    if (info == nullptr)
        return bank.load(resourceName);
    {
        std::lock_guard<std::mutex> hold(Kept.lock);
        for (int i = 0; i < Kept.count; ++i) {
            const CKeptBank& entry = *Kept.banks[i];
            if (entry.name == resourceName && samePayload(entry, *info)) {
                bank.copy(entry.bank);
                return 0;
            }
        }
    }
    // Decoded outside the lock: other threads' loads of other banks go on.
    CAudioPresetBank decoded;
    if (unsigned long err = decoded.load(resourceName))
        return err;
    bank.copy(decoded);
    auto* entry = new CKeptBank;
    entry->name = resourceName;
    entry->payload.assign(info->data, info->data + info->size);
    entry->bank.copy(decoded);
    std::lock_guard<std::mutex> hold(Kept.lock);
    for (int i = 0; i < Kept.count; ++i) {
        if (Kept.banks[i]->name == resourceName) {
            // The name's earlier bytes are gone: this decoding takes its place.
            delete Kept.banks[i];
            Kept.banks[i] = entry;
            return 0;
        }
    }
    if (Kept.count < kMaxKeptBanks)
        Kept.banks[Kept.count++] = entry;
    else
        delete entry;
    return 0;
}

std::shared_ptr<const CAudioPresetBank> CAudioPresetBankCache::share(const CString& resourceName,
                                                                    const CString& bankName, unsigned long& error) {
    error = 0;
    const auto named = [&bankName](const CAudioPresetBank& from) {
        std::shared_ptr<CAudioPresetBank> bank(new CAudioPresetBank);
        bank->copy(from);
        bank->name = bankName;
        return std::shared_ptr<const CAudioPresetBank>(std::move(bank));
    };
    // The kept bank of these bytes, when there is one: its shared copy.
    const auto kept = [&](const CResourceReader::CResourceInfo& info) -> std::shared_ptr<const CAudioPresetBank> {
        std::lock_guard<std::mutex> hold(Kept.lock);
        for (int i = 0; i < Kept.count; ++i) {
            CKeptBank& entry = *Kept.banks[i];
            if (entry.name == resourceName && samePayload(entry, info)) {
                if (entry.shared == nullptr || entry.shared->name != bankName)
                    entry.shared = named(entry.bank);
                return entry.shared;
            }
        }
        return nullptr;
    };
    const CResourceReader::CResourceInfo* info = embeddedPayload(resourceName);
    if (info != nullptr)
        if (std::shared_ptr<const CAudioPresetBank> bank = kept(*info))
            return bank;
    // Read (and kept, for a resource) as load reads it.
    CAudioPresetBank read;
    if ((error = load(resourceName, read)) != 0)
        return nullptr;
    if (info != nullptr)
        if (std::shared_ptr<const CAudioPresetBank> bank = kept(*info))
            return bank;
    return named(read);
}

void CAudioPresetBankCache::clear() {
    std::lock_guard<std::mutex> hold(Kept.lock);
    for (int i = 0; i < Kept.count; ++i) {
        delete Kept.banks[i];
        Kept.banks[i] = nullptr;
    }
    Kept.count = 0;
}

int CAudioPresetBankCache::getCount() {
    std::lock_guard<std::mutex> hold(Kept.lock);
    return Kept.count;
}

} // namespace kor
