// Preset and bank records: stream form, copies and the compressed stored forms.
#include "Audio/Presets/CAudioPreset.h"

#include "Audio/Params/CAudioStreamLimits.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioPreset")

namespace kor {

namespace {

typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> ByteBuffer;

// A count read from a record: not negative, within the cap, and the stream must
// still hold minBytes for each entry. A stream that cannot tell its size is held to
// the cap alone (its reads fail at the end of the data).
bool countFits(CInputStream& in, int count, long long minBytes, int cap) {
    // Example: 10 entries of 8 bytes need 80 bytes still in the stream; the product is taken as
    // long long.
    if (count < 0 || count > cap)
        return false;
    return streamHasBytes(in, static_cast<long long>(count) * minBytes);
}

// Replaces text by what writing it and reading it back gives.
void normaliseName(CString& text) {
    // Write failure leaves text unchanged.
    CMemoryWriteBuffer written;
    if (unsigned long err = written.writeString(text)) {
        CErrorCodeInfo::release(err);
        return;
    }
    ByteBuffer bytes;
    written.exportToBuffer(bytes);
    // Reads only the bytes written, not the whole exported buffer.
    CMemoryReader back(bytes.getData(), written.getSize());
    if (unsigned long err = back.readString(text))
        CErrorCodeInfo::release(err);
}

// Reads one preset record into name and items, which the caller owns. budget is
// what the record may still take; it shrinks by the item bytes read.
unsigned long readPresetRecord(CInputStream& in, CString& name, CAudioPresetItems& items, long long& budget) {
    if (unsigned long err = in.readString(name))
        return thisSource.passOn(err);
    int count = 0;
    if (unsigned long err = in.readInt32(count))
        return thisSource.passOn(err);
    // The cap is 16 MiB / 8 = 2,097,152 items, and each needs at least 8 bytes left in the stream,
    // checked before any item is made.
    if (!countFits(in, count, CAudioPreset::kMinEntryBytes, CAudioPreset::kMaxRecordBytes / CAudioPreset::kMinEntryBytes))
        return thisSource.raise("@korstr_CAudioPreset_importData_ItemCount Invalid item count %1 in preset record.",
                                itos(count));
    CString itemName;
    for (int i = 0; i < count; ++i) {
        if (unsigned long err = in.readString(itemName))
            return thisSource.passOn(err);
        // Keys are kept in the form the writer gives them (a name is written up to
        // its first zero character, without characters UTF-8 cannot carry), so that
        // names that would be written alike are one item in both forms.
        normaliseName(itemName);
        int length = 0;
        if (unsigned long err = in.readInt32(length))
            return thisSource.passOn(err);
        // Checked before allocating; budget is shared by every record of one import, so a bank
        // whose presets hold items of 10 MiB and 7 MiB fails at the second item with 6 MiB left.
        if (length < 0 || length > budget || !streamHasBytes(in, length))
            return thisSource.raise("@korstr_CAudioPreset_importData_ItemLength Invalid length %1 of preset item "
                                    "'%2'.",
                                    itos(length), itemName);
        budget -= length;
        // Names that normalise alike reach one node; the later item's bytes replace the earlier
        // ones.
        CAudioPresetItem& item = items.insertNode(itemName)->value;
        item.data.realloc(0);
        // The capacity becomes exactly length, which getSize reports as the item's byte count.
        item.data.realloc(length);
        if (length > 0)
            if (unsigned long err = in.read(item.data.getData(), length))
                return thisSource.passOn(err);
    }
    return 0;
}

unsigned long readBankRecord(CInputStream& in, CAudioPresetBank& bank, long long& budget) {
    if (unsigned long err = in.readString(bank.name))
        return thisSource.passOn(err);
    int count = 0;
    if (unsigned long err = in.readInt32(count))
        return thisSource.passOn(err);
    if (!countFits(in, count, CAudioPreset::kMinEntryBytes, CAudioPreset::kMaxRecordBytes / CAudioPreset::kMinEntryBytes))
        return thisSource.raise("@korstr_CAudioPresetBank_importData_PresetCount Invalid preset count %1 in bank "
                                "record.",
                                itos(count));
    // Presets are made as their records arrive, not ahead of them.
    for (int i = 0; i < count; ++i) {
        // Grows one preset per record, so a large declared count only costs memory as its records
        // actually arrive.
        bank.resize(i + 1);
        CAudioPreset& preset = bank.getPreset(i);
        if (unsigned long err = readPresetRecord(in, preset.name, preset.items, budget))
            return thisSource.passOn(err);
    }
    return 0;
}

// Writes a bank record: the name, the preset count, each preset's record.
template <class Bank>
unsigned long writeBankRecord(COutputStream& out, const Bank& bank) {
    if (unsigned long err = out.writeString(bank.name))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(bank.getCount()))
        return thisSource.passOn(err);
    for (int i = 0; i < bank.getCount(); ++i)
        if (unsigned long err = bank.getPreset(i).exportData(out))
            return thisSource.passOn(err);
    return 0;
}

// Moves the contents of from into to (both presets stay the same objects).
void takeContents(CAudioPreset& to, CAudioPreset& from) {
    to.name = from.name;
    // After the swap from holds to's old items; clearing them leaves from empty.
    to.items.swap(from.items);
    from.items.clear();
}

unsigned long openBlock(const CString& resourceName, ByteBuffer& payload, int blockTag) {
    CResourceReader reader;
    if (unsigned long err = reader.open(resourceName))
        return thisSource.passOn(err);
    // The compressed block is refused when it would exceed kMaxRecordBytes.
    if (unsigned long err = reader.readCompressedData(payload, blockTag, CAudioPreset::kMaxRecordBytes))
        return thisSource.passOn(err);
    return 0;
}

} // namespace

// --- CAudioPreset -------------------------------------------------------------

void CAudioPreset::clear() {
    items.clear();
}

void CAudioPreset::copy(const CAudioPreset& other) {
    if (this == &other)
        return;
    name = other.name;
    items = other.items;
}

unsigned long CAudioPreset::exportData(COutputStream& out) const {
    if (unsigned long err = out.writeString(name))
        return thisSource.passOn(err);
    if (unsigned long err = out.writeInt32(items.getCount()))
        return thisSource.passOn(err);
    for (const auto& node : items) {
        if (unsigned long err = out.writeString(node.key))
            return thisSource.passOn(err);
        const int size = node.value.getSize();
        if (unsigned long err = out.writeInt32(size))
            return thisSource.passOn(err);
        if (size > 0)
            if (unsigned long err = out.write(node.value.data.getData(), size))
                return thisSource.passOn(err);
    }
    return 0;
}

unsigned long CAudioPreset::importData(CInputStream& in) {
    CString readName;
    CAudioPresetItems readItems;
    // Each preset import starts with the full 16 MiB budget.
    long long budget = kMaxRecordBytes;
    if (unsigned long err = readPresetRecord(in, readName, readItems, budget))
        return thisSource.passOn(err);
    // Committed only after the whole record was read, so a failure leaves the preset as it was.
    name = readName;
    items.swap(readItems);
    return 0;
}

unsigned long CAudioPreset::load(const CString& resourceName) {
    ByteBuffer payload;
    if (unsigned long err = openBlock(resourceName, payload, tag("aprs")))
        return thisSource.passOn(err);
    // The reader covers the payload's capacity, the size the block was read into.
    CMemoryReader reader(payload.getData(), payload.getCapacity());
    if (unsigned long err = importData(reader))
        return thisSource.passOn(err);
    return 0;
}

// --- CAudioPresetBank ---------------------------------------------------------

CAudioPresetBank::~CAudioPresetBank() {
    presets.setItemCount(0); // the last preset first
}

void CAudioPresetBank::resize(int count) {
    // A negative count empties the bank.
    presets.setItemCount(count < 0 ? 0 : count);
}

void CAudioPresetBank::copy(const CAudioPresetBank& other) {
    if (this == &other)
        return;
    name = other.name;
    // Presets below the smaller count are kept and overwritten by copy; extra ones are added empty
    // or destroyed.
    resize(other.getCount());
    for (int i = 0; i < other.getCount(); ++i)
        presets[i].copy(other.presets[i]);
}

unsigned long CAudioPresetBank::exportData(COutputStream& out) const {
    return writeBankRecord(out, *this);
}

unsigned long CAudioPresetBank::importData(CInputStream& in) {
    // Read into a separate bank so a failed or partial read never touches this one.
    CAudioPresetBank read;
    long long budget = CAudioPreset::kMaxRecordBytes;
    if (unsigned long err = readBankRecord(in, read, budget))
        return thisSource.passOn(err);
    name = read.name;
    resize(read.getCount());
    for (int i = 0; i < read.getCount(); ++i)
        takeContents(presets[i], read.presets[i]);
    return 0;
}

unsigned long CAudioPresetBank::load(const CString& resourceName) {
    ByteBuffer payload;
    if (unsigned long err = openBlock(resourceName, payload, tag("abnk")))
        return thisSource.passOn(err);
    CMemoryReader reader(payload.getData(), payload.getCapacity());
    if (unsigned long err = importData(reader))
        return thisSource.passOn(err);
    return 0;
}

// --- CAudioPresetSessionBank --------------------------------------------------

CAudioPresetSessionBank::~CAudioPresetSessionBank() {
    dropFrom(0);
}

void CAudioPresetSessionBank::dropFrom(int count) {
    // Only own presets are deleted, newest first; shared slots point into base, which owns them.
    for (int i = presets.getCount() - 1; i >= count; --i)
        delete presets[i].own;
    presets.setItemCount(count);
}

void CAudioPresetSessionBank::share(std::shared_ptr<const CAudioPresetBank> bank) {
    // Slots are dropped before base is replaced, so no slot points into a bank that may be
    // released.
    dropFrom(0);
    base = std::move(bank);
    // A null base gives an empty bank.
    const int count = base != nullptr ? base->getCount() : 0;
    presets.setItemCount(count);
    for (int i = 0; i < count; ++i)
        presets[i] = CSlot{&base->getPreset(i), nullptr};
}

const CAudioPreset& CAudioPresetSessionBank::getPreset(int index) const {
    const CSlot& slot = presets[index];
    return slot.own != nullptr ? *slot.own : *slot.shared;
}

CAudioPreset& CAudioPresetSessionBank::editPreset(int index) {
    CSlot& slot = presets[index];
    if (slot.own == nullptr) {
        // The copy is held by the keeper until it is complete, so a failure leaves the slot
        // reading the shared preset.
        CPtrKeeper<CAudioPreset*> copy(new CAudioPreset);
        copy->copy(*slot.shared);
        slot.own = copy.release();
        slot.shared = nullptr;
    }
    return *slot.own;
}

void CAudioPresetSessionBank::resize(int count) {
    if (count < 0)
        count = 0;
    const int held = presets.getCount();
    if (count <= held) {
        // Shrinking (or an equal count) only drops slots from count up.
        dropFrom(count);
        return;
    }
    for (int i = held; i < count; ++i) {
        // The keeper frees the new preset if add fails; the slot holds it as its own.
        CPtrKeeper<CAudioPreset*> preset(new CAudioPreset);
        presets.add(CSlot{nullptr, preset.get()});
        preset.release();
    }
}

unsigned long CAudioPresetSessionBank::exportData(COutputStream& out) const {
    return writeBankRecord(out, *this);
}

// --- CAudioPresetBankList -----------------------------------------------------

unsigned long CAudioPresetBankList::exportData(COutputStream& out) const {
    if (unsigned long err = out.writeInt32(banks.getCount()))
        return thisSource.passOn(err);
    for (int i = 0; i < banks.getCount(); ++i)
        if (unsigned long err = banks[i].exportData(out))
            return thisSource.passOn(err);
    return 0;
}

unsigned long CAudioPresetBankList::importData(CInputStream& in, int maxBanks) {
    int count = 0;
    if (unsigned long err = in.readInt32(count))
        return thisSource.passOn(err);
    // A negative stored count is read as an empty list.
    if (count < 0)
        count = 0; // a stored list with a negative count holds no bank
    // A negative maxBanks sets no limit; otherwise bank records past maxBanks stay unread in the
    // stream.
    if (maxBanks >= 0 && count > maxBanks)
        count = maxBanks;
    // At least 8 bytes per bank must remain and the count must not exceed kMaxBanks, checked
    // before any bank is made.
    if (!countFits(in, count, CAudioPreset::kMinEntryBytes, kMaxBanks))
        return thisSource.raise("@korstr_CAudioPresetBankList_importData_BankCount Invalid bank count %1 in bank "
                                "list.",
                                itos(count));
    // Banks are read into this array so a failure leaves the list unchanged.
    CStructArray<CAudioPresetBank, 8 * static_cast<int>(sizeof(void*))> read;
    // One budget spans every bank of the list.
    long long budget = CAudioPreset::kMaxRecordBytes;
    for (int i = 0; i < count; ++i) {
        read.setItemCount(i + 1);
        if (unsigned long err = readBankRecord(in, read[i], budget))
            return thisSource.passOn(err);
    }
    // Adopt the banks read: this list's banks become those objects' contents.
    banks.setItemCount(count);
    for (int i = 0; i < count; ++i) {
        banks[i].name = read[i].name;
        banks[i].resize(read[i].getCount());
        for (int p = 0; p < read[i].getCount(); ++p)
            takeContents(banks[i].presets[p], read[i].presets[p]);
    }
    return 0;
}

} // namespace kor
