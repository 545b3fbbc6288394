/*
 * Covers named pasteboards and type conformance. Clients created with the same name share one set
 * of items, but a client may put flavors only after PasteboardClear has made it the owner. Other
 * clients see the change through PasteboardSynchronize and then read items by 1-based index and
 * flavors by type name, while a flavor that was only promised yields no data. A different name is
 * a separate, empty pasteboard.
 */
#include "Platform/Pasteboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Pasteboard, ClientsOfOneNameShareItemsAndOnlyTheOwnerPuts) {
    PasteboardRef writer = nullptr, reader = nullptr;
    ASSERT_EQ(PasteboardCreate("test.pasteboard.share", &writer), noErr);
    ASSERT_EQ(PasteboardCreate("test.pasteboard.share", &reader), noErr);
    const char text[] = "hi";
    // Before clearing, the writer does not own the pasteboard, so its put is refused.
    EXPECT_EQ(PasteboardPutItemFlavor(writer, reinterpret_cast<PasteboardItemID>(1), "public.utf8-plain-text", text, 2,
                                      kPasteboardFlavorNoFlags),
              notPasteboardOwnerErr);
    ASSERT_EQ(PasteboardClear(writer), noErr);
    // Clearing is what makes the writer the owner.
    EXPECT_EQ(PasteboardSynchronize(writer) & kPasteboardClientIsOwner, kPasteboardClientIsOwner);
    ASSERT_EQ(PasteboardPutItemFlavor(writer, reinterpret_cast<PasteboardItemID>(1), "public.utf8-plain-text", text, 2,
                                      kPasteboardFlavorNoFlags),
              noErr);
    // Putting the same flavor on the same item a second time gives duplicatePasteboardFlavorErr.
    EXPECT_EQ(PasteboardPutItemFlavor(writer, reinterpret_cast<PasteboardItemID>(1), "public.utf8-plain-text", text, 2,
                                      kPasteboardFlavorNoFlags),
              duplicatePasteboardFlavorErr);
    // A promised flavor is listed with no data behind it.
    ASSERT_EQ(PasteboardPutItemFlavor(writer, reinterpret_cast<PasteboardItemID>(1), "public.utf16-plain-text", nullptr,
                                      0, kPasteboardFlavorPromised),
              noErr);

    // The reader sees exactly the modified flag, and not the owner flag, since it never cleared
    // the pasteboard itself.
    EXPECT_EQ(PasteboardSynchronize(reader), kPasteboardModified);
    ItemCount count = 0;
    ASSERT_EQ(PasteboardGetItemCount(reader, &count), noErr);
    ASSERT_EQ(count, 1u);
    PasteboardItemID item = nullptr;
    // Item indexes start at 1, so with one item, index 2 is out of range.
    EXPECT_EQ(PasteboardGetItemIdentifier(reader, 2, &item), badPasteboardIndexErr);
    ASSERT_EQ(PasteboardGetItemIdentifier(reader, 1, &item), noErr);
    std::vector<std::string> flavors;
    ASSERT_EQ(PasteboardCopyItemFlavors(reader, item, &flavors), noErr);
    // Flavors come back in the order they were put.
    EXPECT_EQ(flavors, (std::vector<std::string>{"public.utf8-plain-text", "public.utf16-plain-text"}));
    std::vector<unsigned char> data;
    ASSERT_EQ(PasteboardCopyItemFlavorData(reader, item, "public.utf8-plain-text", &data), noErr);
    EXPECT_EQ(std::string(data.begin(), data.end()), "hi");
    // A promise that nobody keeps gives no data.
    EXPECT_EQ(PasteboardCopyItemFlavorData(reader, item, "public.utf16-plain-text", &data), badPasteboardFlavorErr);

    // Another name is another pasteboard.
    PasteboardRef other = nullptr;
    ASSERT_EQ(PasteboardCreate("test.pasteboard.other", &other), noErr);
    ASSERT_EQ(PasteboardGetItemCount(other, &count), noErr);
    EXPECT_EQ(count, 0u);
    PasteboardRelease(other);
    PasteboardRelease(reader);
    PasteboardRelease(writer);
}

// Conformance holds for a type itself and for each type above it, never downwards and never across
// branches.
TEST(Pasteboard, TextTypesConformUpTheirTree) {
    EXPECT_TRUE(UTTypeConformsTo("public.utf16-plain-text", "public.utf16-plain-text"));
    EXPECT_TRUE(UTTypeConformsTo("public.utf16-plain-text", "public.plain-text"));
    EXPECT_TRUE(UTTypeConformsTo("public.utf8-plain-text", "public.text"));
    EXPECT_FALSE(UTTypeConformsTo("public.utf8-plain-text", "public.utf16-plain-text"));
    EXPECT_FALSE(UTTypeConformsTo("public.plain-text", "public.utf8-plain-text"));
    EXPECT_FALSE(UTTypeConformsTo("public.png", "public.plain-text"));
}

} // namespace
