/*
 * Named pasteboards live in one process-wide store keyed by name, and every PasteboardCreate with
 * the same name shares one Contents. Each client reference records the change count it last saw,
 * so PasteboardSynchronize can tell it whether another client changed the contents since. A client
 * becomes owner by clearing, and only the owner may put flavors. Every change raises the count,
 * and every operation runs under the store's mutex.
 */
#include "Platform/Pasteboard.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Flavor {
    std::string type;
    std::vector<unsigned char> data;
    PasteboardFlavorFlags flags;
};

struct Item {
    PasteboardItemID id;
    std::vector<Flavor> flavors;
};

struct Contents {
    std::vector<Item> items;
    const void* owner = nullptr; // the client that cleared last
    UInt64 changeCount = 0;
};

struct Store {
    std::mutex lock;
    std::map<std::string, Contents> byName;
};

Store& store() {
    static Store* s = new Store; // clients may outlive static destruction
    return *s;
}

const Item* findItem(const Contents& contents, PasteboardItemID id) {
    for (const Item& item : contents.items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// The parent of a type in the small tree of text types; empty at the top.
std::string parentType(const std::string& type) {
    // Chain for example: "public.utf8-plain-text" to "public.plain-text" to "public.text" to
    // "public.data", whose parent is empty.
    if (type == "public.utf8-plain-text" || type == "public.utf16-plain-text" ||
        type == "public.utf16-external-plain-text")
        return "public.plain-text";
    if (type == "public.plain-text")
        return "public.text";
    if (type == "public.text")
        return "public.data";
    return std::string();
}

} // namespace

struct OpaquePasteboardRef {
    // The shown code never erases from byName, and std::map references survive insertions, so this
    // pointer stays valid.
    Contents* contents;   // in the store, under the pasteboard's name
    UInt64 seenChanges;   // the change count when this client last synchronised
};

OSStatus PasteboardCreate(const char* name, PasteboardRef* outPasteboard) {
    if (!name || !outPasteboard)
        return paramErr;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    // A new name gets empty Contents. The client starts having seen the current count, so its
    // first synchronise reports no modification unless something changed meanwhile.
    Contents& contents = s.byName[name];
    *outPasteboard = new OpaquePasteboardRef{&contents, contents.changeCount};
    return noErr;
}

void PasteboardRelease(PasteboardRef pasteboard) {
    if (!pasteboard)
        return;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    // Releasing the owner leaves the contents ownerless: nobody can put flavors until some client
    // clears.
    if (pasteboard->contents->owner == pasteboard)
        pasteboard->contents->owner = nullptr;
    delete pasteboard;
}

OSStatus PasteboardClear(PasteboardRef pasteboard) {
    if (!pasteboard)
        return paramErr;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    Contents& contents = *pasteboard->contents;
    contents.items.clear();
    // Clearing makes this client the owner and marks its own change as seen, so only other clients
    // see kPasteboardModified.
    contents.owner = pasteboard;
    ++contents.changeCount;
    pasteboard->seenChanges = contents.changeCount;
    return noErr;
}

PasteboardSyncFlags PasteboardSynchronize(PasteboardRef pasteboard) {
    if (!pasteboard)
        return 0;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    Contents& contents = *pasteboard->contents;
    PasteboardSyncFlags flags = 0;
    if (pasteboard->seenChanges != contents.changeCount)
        flags |= kPasteboardModified;
    if (contents.owner == pasteboard)
        flags |= kPasteboardClientIsOwner;
    pasteboard->seenChanges = contents.changeCount;
    return flags;
}

OSStatus PasteboardPutItemFlavor(PasteboardRef pasteboard, PasteboardItemID item, const std::string& flavorType,
                                 const void* data, size_t size, PasteboardFlavorFlags flags) {
    // A promised flavor may give a size without data; its bytes are never read.
    if (!pasteboard || (size && !data && !(flags & kPasteboardFlavorPromised)))
        return paramErr;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    Contents& contents = *pasteboard->contents;
    // Only the client that cleared last may add, even to items it did not create.
    if (contents.owner != pasteboard)
        return notPasteboardOwnerErr;
    Item* target = nullptr;
    for (Item& existing : contents.items)
        if (existing.id == item)
            target = &existing;
    if (!target) {
        // Items keep the order of their first flavor, and that order gives the 1-based indexes
        // used by PasteboardGetItemIdentifier.
        contents.items.push_back({item, {}});
        target = &contents.items.back();
    }
    for (const Flavor& f : target->flavors)
        if (f.type == flavorType)
            return duplicatePasteboardFlavorErr;
    Flavor flavor{flavorType, {}, flags};
    // A promised flavor stores no bytes, and PasteboardCopyItemFlavorData then refuses it with
    // badPasteboardFlavorErr.
    if (!(flags & kPasteboardFlavorPromised) && size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        flavor.data.assign(bytes, bytes + size);
    }
    target->flavors.push_back(std::move(flavor));
    ++contents.changeCount;
    pasteboard->seenChanges = contents.changeCount;
    return noErr;
}

OSStatus PasteboardGetItemCount(PasteboardRef pasteboard, ItemCount* outCount) {
    if (!pasteboard || !outCount)
        return paramErr;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    *outCount = static_cast<ItemCount>(pasteboard->contents->items.size());
    return noErr;
}

OSStatus PasteboardGetItemIdentifier(PasteboardRef pasteboard, ItemCount index, PasteboardItemID* outItem) {
    if (!pasteboard || !outItem)
        return paramErr;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    const auto& items = pasteboard->contents->items;
    // Indexes are 1-based: with two items, 1 and 2 are valid, while 0 or 3 give
    // badPasteboardIndexErr.
    if (index < 1 || index > items.size())
        return badPasteboardIndexErr;
    *outItem = items[index - 1].id;
    return noErr;
}

OSStatus PasteboardCopyItemFlavors(PasteboardRef pasteboard, PasteboardItemID item,
                                   std::vector<std::string>* outFlavorTypes) {
    if (!pasteboard || !outFlavorTypes)
        return paramErr;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    const Item* found = findItem(*pasteboard->contents, item);
    if (!found)
        return badPasteboardItemErr;
    // The output is cleared only after the item is found, so on error the caller's vector is left
    // as it was.
    outFlavorTypes->clear();
    for (const Flavor& f : found->flavors)
        outFlavorTypes->push_back(f.type);
    return noErr;
}

OSStatus PasteboardCopyItemFlavorData(PasteboardRef pasteboard, PasteboardItemID item,
                                      const std::string& flavorType, std::vector<unsigned char>* outData) {
    if (!pasteboard || !outData)
        return paramErr;
    Store& s = store();
    std::lock_guard<std::mutex> hold(s.lock);
    const Item* found = findItem(*pasteboard->contents, item);
    if (!found)
        return badPasteboardItemErr;
    for (const Flavor& f : found->flavors)
        if (f.type == flavorType) {
            if (f.flags & kPasteboardFlavorPromised)
                return badPasteboardFlavorErr;
            *outData = f.data;
            return noErr;
        }
    return badPasteboardFlavorErr;
}

Boolean UTTypeConformsTo(const std::string& type, const std::string& conformsTo) {
    // The type counts as conforming to itself. "public.utf16-plain-text" reaches "public.text" in
    // two steps. A type outside the chain conforms only to itself, and an empty type conforms to
    // nothing.
    for (std::string t = type; !t.empty(); t = parentType(t))
        if (t == conformsTo)
            return true;
    return false;
}
