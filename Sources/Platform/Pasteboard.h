#pragma once
// The clipboard, in-process: pasteboards of the same name share one list of items,
// each item a list of flavours (a uniform type identifier and its bytes) in the
// order they were put. Only the client that cleared a pasteboard last may put items
// on it. A promised flavour (kPasteboardFlavorPromised) carries no bytes here, and
// copying its data fails, as it does when no promise keeper delivers.
//
// Thread-safe; other programs do not see this clipboard.
#include "Platform/MacTypes.h"

#include <cstddef>
#include <string>
#include <vector>

struct OpaquePasteboardRef;
typedef OpaquePasteboardRef* PasteboardRef;
typedef void* PasteboardItemID;
typedef UInt32 ItemCount;

typedef UInt32 PasteboardFlavorFlags;
enum : PasteboardFlavorFlags {
    kPasteboardFlavorNoFlags = 0,
    kPasteboardFlavorPromised = 1u << 9,
};

typedef UInt32 PasteboardSyncFlags;
enum : PasteboardSyncFlags {
    kPasteboardModified = 1u << 0,
    kPasteboardClientIsOwner = 1u << 1,
};

enum : OSStatus {
    badPasteboardSyncErr = -25130,
    badPasteboardIndexErr = -25131,
    badPasteboardItemErr = -25132,
    badPasteboardFlavorErr = -25133,
    duplicatePasteboardFlavorErr = -25134,
    notPasteboardOwnerErr = -25135,
};

// The name of the system clipboard.
constexpr const char* kPasteboardClipboard = "com.apple.pasteboard.clipboard";

OSStatus PasteboardCreate(const char* name, PasteboardRef* outPasteboard);
void PasteboardRelease(PasteboardRef pasteboard);
// Empties the pasteboard and makes this client its owner.
OSStatus PasteboardClear(PasteboardRef pasteboard);
// Whether the contents changed since this client last synchronised, and whether it owns them.
PasteboardSyncFlags PasteboardSynchronize(PasteboardRef pasteboard);
// Adds a flavour to the item (the item is made by its first flavour). Items are
// numbered 1 .. count in the order they were made.
OSStatus PasteboardPutItemFlavor(PasteboardRef pasteboard, PasteboardItemID item, const std::string& flavorType,
                                 const void* data, size_t size, PasteboardFlavorFlags flags);
OSStatus PasteboardGetItemCount(PasteboardRef pasteboard, ItemCount* outCount);
// index from 1.
OSStatus PasteboardGetItemIdentifier(PasteboardRef pasteboard, ItemCount index, PasteboardItemID* outItem);
OSStatus PasteboardCopyItemFlavors(PasteboardRef pasteboard, PasteboardItemID item,
                                   std::vector<std::string>* outFlavorTypes);
OSStatus PasteboardCopyItemFlavorData(PasteboardRef pasteboard, PasteboardItemID item,
                                      const std::string& flavorType, std::vector<unsigned char>* outData);

// Whether a type conforms to another: every type to itself, the UTF-8 and UTF-16
// plain text types to "public.plain-text", that to "public.text", and every text
// type to "public.data".
Boolean UTTypeConformsTo(const std::string& type, const std::string& conformsTo);
