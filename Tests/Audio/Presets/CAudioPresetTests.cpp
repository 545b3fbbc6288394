// Preset and bank records: stream form, order, copies, the compressed stored forms
// and the refusal of malformed records without changing what was held.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Audio/Presets/CAudioPreset.h"
#include "Core/Foundation/KorTag.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/ErrorChain.h"
#include "Support/TempFolder.h"
#include "Support/TestStreams.h"

using namespace kor;

namespace {

// Buffer type from the library, used where a CBuffer is required, as when the bank list's write
// buffer is exported into one.
typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> Bytes;
typedef std::vector<unsigned char> ByteVec;

// Builds records byte by byte, so that malformed ones can be written too; an item
// is its name, its size and its bytes.
struct RecordWriter : kortest::ByteWriterOf<RecordWriter> {
    // Writes the name through str, then the byte count as a 32-bit int, then the bytes themselves,
    // and returns the writer so items can be chained.
    RecordWriter& item(const std::string& name, const ByteVec& data) {
        str(name).i32(static_cast<int>(data.size()));
        return raw(data);
    }
};

// Exports the preset into a fresh memory buffer, expects a zero result and returns exactly the
// written bytes, so tests can compare whole records byte for byte.
ByteVec exported(const CAudioPreset& p) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(0u, p.exportData(out));
    return kortest::writtenBytes(out);
}

// Same pattern for any type with a const exportData; the non-template overload above is chosen for
// CAudioPreset.
template <class Bank>
ByteVec exported(const Bank& bank) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(0u, bank.exportData(out));
    return kortest::writtenBytes(out);
}

// Reads the vector's bytes through a memory reader; zero means success, and anything else is an
// error result that takeErrorText turns into text.
unsigned long importPreset(CAudioPreset& p, const ByteVec& bytes) {
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    return p.importData(in);
}

unsigned long importBank(CAudioPresetBank& b, const ByteVec& bytes) {
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    return b.importData(in);
}

// insertNode reaches the item of that name, new or existing, and its data is resized and
// overwritten, so calling this again for a name replaces its bytes, as the deep-copy test relies
// on.
void setItem(CAudioPreset& p, const char* name, const ByteVec& data) {
    CAudioPresetItem& item = p.items.insertNode(name)->value;
    item.data.realloc(static_cast<int>(data.size()));
    for (size_t i = 0; i < data.size(); ++i)
        item.data[static_cast<int>(i)] = data[i];
}

// Collects keys in the container's own iteration order, which is the order the tests expect
// records to be written in.
std::vector<std::string> itemNames(const CAudioPreset& p) {
    std::vector<std::string> names;
    for (const auto& node : p.items)
        names.push_back(kortest::str(node.key));
    return names;
}

// A missing item returns an empty vector, so it compares equal to an item with no bytes; the
// length comes from the item's getSize.
ByteVec itemBytes(const CAudioPreset& p, const char* name) {
    const auto* node = p.items.findNode(CString(name));
    if (node == nullptr)
        return {};
    return ByteVec(node->value.data.getData(), node->value.data.getData() + node->value.getSize());
}

// Wraps the payload as one compressed block under the given tag, the stored form that load reads
// back.
ByteVec compressed(const ByteVec& payload, int blockTag) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(0u, out.writeCompressedData(kortest::toBuffer(payload), blockTag));
    return kortest::writtenBytes(out);
}

// Converts bytes to a string for writeFile, keeping zero bytes.
std::string asString(const ByteVec& v) {
    return std::string(v.begin(), v.end());
}

} // namespace

TEST(CAudioPreset, EmptyPresetExportsNameAndZeroCount) {
    CAudioPreset p;
    p.name = "9qkx:Default";
    const ByteVec expected = RecordWriter().str("9qkx:Default").i32(0).bytes;
    // The expected size follows from the record layout: a 4-byte length prefix, the 12 characters
    // of the name and a 4-byte item count give 20 bytes, and the first byte is the low byte of
    // that length, 12.
    ASSERT_EQ(20u, expected.size());
    EXPECT_EQ(0x0C, expected[0]);
    EXPECT_EQ(expected, exported(p));
}

TEST(CAudioPreset, ItemsAreWrittenInNameOrderCapitalsFirst) {
    // Read in the order "oversampling", "modOutGain.gain", "Zeta", "io-params.grouping".
    const ByteVec record = RecordWriter()
                               .str("9qkx:Order")
                               .i32(4)
                               .item("oversampling", {1})
                               .item("modOutGain.gain", {2, 2})
                               .item("Zeta", {3})
                               .item("io-params.grouping", {})
                               .bytes;
    CAudioPreset p;
    ASSERT_EQ(0u, importPreset(p, record));
    // The held order puts "Zeta" first because an upper-case letter has a lower byte value than
    // any lower-case one, then the rest sort by bytes.
    EXPECT_EQ((std::vector<std::string>{"Zeta", "io-params.grouping", "modOutGain.gain", "oversampling"}),
              itemNames(p));
    const ByteVec expected = RecordWriter()
                                 .str("9qkx:Order")
                                 .i32(4)
                                 .item("Zeta", {3})
                                 .item("io-params.grouping", {})
                                 .item("modOutGain.gain", {2, 2})
                                 .item("oversampling", {1})
                                 .bytes;
    // Export follows the held order, not the order of the record that was read, so the two records
    // differ.
    EXPECT_EQ(expected, exported(p));
}

TEST(CAudioPreset, DuplicateNameKeepsTheSecondItem) {
    const ByteVec record =
        RecordWriter().str("9qkx:Dup").i32(2).item("drymix", {1, 1, 1}).item("drymix", {9, 8}).bytes;
    CAudioPreset p;
    ASSERT_EQ(0u, importPreset(p, record));
    // Both items share one name, so the second replaces the first and only one item is held.
    EXPECT_EQ(1, p.items.getCount());
    EXPECT_EQ((ByteVec{9, 8}), itemBytes(p, "drymix"));
}

// After the loop each name gains a zero byte after 'a', and record[i - 4], the low byte of the
// 4-byte length just before the name, goes from 2 to 3; the inserted zero stops the next position
// from matching again.
TEST(CAudioPreset, NamesEndAtAZeroCharacterAsTheyAreWritten) {
    ByteVec record = RecordWriter().str("9qkx:Z").i32(2).item("ab", {1}).item("ac", {2}).bytes;
    // Turn "ab" and "ac" into "a\0b" and "a\0c".
    for (size_t i = 0; i + 1 < record.size(); ++i)
        if (record[i] == 'a' && (record[i + 1] == 'b' || record[i + 1] == 'c'))
            record.insert(record.begin() + static_cast<long>(i) + 1, 0), record[i - 4] += 1;
    CAudioPreset p;
    ASSERT_EQ(0u, importPreset(p, record));
    // Both names read as "a", so the second item, with byte 2, replaces the first.
    EXPECT_EQ((std::vector<std::string>{"a"}), itemNames(p));
    EXPECT_EQ((ByteVec{2}), itemBytes(p, "a"));
    CAudioPreset again;
    // Exporting writes the shortened name "a", and that form reads back to the same bytes.
    ASSERT_EQ(0u, importPreset(again, exported(p)));
    EXPECT_EQ(exported(p), exported(again));
}

TEST(CAudioPreset, LargeItemsRoundTripAndCopyIsDeep) {
    ByteVec big(1000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7);
    CAudioPreset p;
    p.name = "9qkx:Big";
    setItem(p, "a", big);
    setItem(p, "b", {5});
    CAudioPreset back;
    ASSERT_EQ(0u, importPreset(back, exported(p)));
    EXPECT_EQ(exported(p), exported(back));

    CAudioPreset copy;
    copy.copy(p);
    // Changing the source after copy must not reach the copy, which shows that item bytes are not
    // shared.
    setItem(p, "a", {0});
    EXPECT_EQ(big, itemBytes(copy, "a"));
    EXPECT_EQ("9qkx:Big", kortest::str(copy.name));
}

TEST(CAudioPreset, ClearKeepsNameAndEmptyRecordReplacesIt) {
    CAudioPreset p;
    p.name = "9qkx:Kept";
    setItem(p, "x", {1});
    // clear drops the items but leaves the name.
    p.clear();
    EXPECT_EQ("9qkx:Kept", kortest::str(p.name));
    EXPECT_EQ(0, p.items.getCount());

    setItem(p, "x", {1});
    // An imported record with zero items still replaces the name and removes the item set just
    // before.
    ASSERT_EQ(0u, importPreset(p, RecordWriter().str("9qkx:New").i32(0).bytes));
    EXPECT_EQ("9qkx:New", kortest::str(p.name));
    EXPECT_EQ(0, p.items.getCount());
}

// Malformed preset records: each is refused with an error and the preset keeps its
// name and items.
TEST(CAudioPreset, MalformedRecordsAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        ByteVec bytes;
        const char* message; // a line of the chain, or null for any error
    };
    // Each case names the text one line of the error chain must hold. The count of 3 is refused
    // against the bytes left rather than by running out while reading, and 0x7FFFFFFF appears in
    // the message as 2147483647.
    const std::vector<Case> cases = {
        {"negative item count", RecordWriter().str("9qkx:A").i32(-1).bytes, "Invalid item count -1"},
        {"count beyond the bytes left", RecordWriter().str("9qkx:A").i32(3).item("a", {}).bytes,
         "Invalid item count 3"},
        {"huge count", RecordWriter().str("9qkx:A").i32(0x7FFFFFFF).bytes, "Invalid item count 2147483647"},
        {"negative item length", RecordWriter().str("9qkx:A").i32(1).str("a").i32(-5).raw({0, 0, 0, 0}).bytes,
         "Invalid length -5 of preset item 'a'"},
        {"length beyond the bytes left", RecordWriter().str("9qkx:A").i32(1).str("a").i32(100).raw({1, 2}).bytes,
         "Invalid length 100 of preset item 'a'"},
        {"second item cut short", RecordWriter().str("9qkx:A").i32(2).item("a", {1}).str("b").raw({0, 0, 0}).bytes,
         "Premature end of memory resource"},
        {"name too long", RecordWriter().i32(61441).i32(0).i32(0).bytes, "String length 61441 too long"},
        {"no count", RecordWriter().str("9qkx:A").bytes, "Premature end of memory resource"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioPreset p;
        p.name = "9qkx:Before";
        setItem(p, "keep", {4, 2});
        // The export before the import is the yardstick for showing that nothing changed.
        const ByteVec before = exported(p);
        const std::string text = kortest::takeErrorText(importPreset(p, c.bytes));
        EXPECT_NE(std::string::npos, text.find(c.message)) << text;
        // Every chain must also name the source file of the preset code.
        EXPECT_NE(std::string::npos, text.find("Sources/Audio/CAudioPreset")) << text;
        // Even cases that fail after reading part of the record leave the name and the "keep" item
        // as they were.
        EXPECT_EQ(before, exported(p));
    }
}

TEST(CAudioPresetBank, ImportResizesKeepingPresetObjects) {
    CAudioPresetBank bank;
    // Five presets are held before import, so both shrinking and growing are exercised.
    bank.resize(5);
    std::vector<CAudioPreset*> objects;
    for (int i = 0; i < 5; ++i) {
        bank.getPreset(i).name = ("9qkx:Old" + std::to_string(i)).c_str();
        setItem(bank.getPreset(i), "old", {static_cast<unsigned char>(i)});
        objects.push_back(&bank.getPreset(i));
    }
    const ByteVec two = RecordWriter()
                            .str("Two")
                            .i32(2)
                            .str("9qkx:A")
                            .i32(1)
                            .item("x", {1})
                            .str("9qkx:B")
                            .i32(0)
                            .bytes;
    ASSERT_EQ(0u, importBank(bank, two));
    ASSERT_EQ(2, bank.getCount());
    EXPECT_EQ("Two", kortest::str(bank.name));
    // Shrinking from 5 to 2 keeps the same preset objects at the indices that remain.
    EXPECT_EQ(objects[0], &bank.getPreset(0));
    EXPECT_EQ(objects[1], &bank.getPreset(1));
    EXPECT_EQ("9qkx:A", kortest::str(bank.getPreset(0).name));
    EXPECT_EQ((std::vector<std::string>{"x"}), itemNames(bank.getPreset(0)));
    // Preset 1 is overwritten whole by the record, not merged with what it held.
    EXPECT_EQ(0, bank.getPreset(1).items.getCount()); // re-imported: the old item is gone

    RecordWriter five;
    five.str("Five").i32(5);
    for (int i = 0; i < 5; ++i)
        five.str("9qkx:P" + std::to_string(i)).i32(1).item("v", {static_cast<unsigned char>(10 + i)});
    // Growing back to 5 still keeps the first two objects at their old addresses.
    ASSERT_EQ(0u, importBank(bank, five.bytes));
    ASSERT_EQ(5, bank.getCount());
    EXPECT_EQ(objects[0], &bank.getPreset(0));
    EXPECT_EQ(objects[1], &bank.getPreset(1));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((ByteVec{static_cast<unsigned char>(10 + i)}), itemBytes(bank.getPreset(i), "v"));
    // The bank record is its name, its preset count and then each preset record in turn, so
    // exporting reproduces the input exactly.
    EXPECT_EQ(five.bytes, exported(bank));
}

TEST(CAudioPresetBank, EmptyBankKeepsItsName) {
    CAudioPresetBank bank;
    bank.resize(3);
    ASSERT_EQ(0u, importBank(bank, RecordWriter().str("Nothing").i32(0).bytes));
    // A zero count empties a bank that held three presets, yet the name is still taken.
    EXPECT_EQ(0, bank.getCount());
    EXPECT_EQ("Nothing", kortest::str(bank.name));
}

TEST(CAudioPresetBank, CopyResizesAndCopiesDeeply) {
    CAudioPresetBank source;
    source.name = "Factory ROM";
    source.resize(3);
    for (int i = 0; i < 3; ++i) {
        source.getPreset(i).name = ("9qkx:F" + std::to_string(i)).c_str();
        setItem(source.getPreset(i), "g", {static_cast<unsigned char>(i)});
    }
    CAudioPresetBank copy;
    copy.resize(7);
    CAudioPreset* first = &copy.getPreset(0);
    // copy resizes 7 down to 3 and keeps the first object in place.
    copy.copy(source);
    EXPECT_EQ(3, copy.getCount());
    EXPECT_EQ(first, &copy.getPreset(0));
    EXPECT_EQ(exported(source), exported(copy));
    setItem(source.getPreset(0), "g", {99});
    // Changing the source afterwards leaves the copy's byte 0, so the copy is deep.
    EXPECT_EQ((ByteVec{0}), itemBytes(copy.getPreset(0), "g"));
}

// A session bank reads the shared bank's presets until it writes one: it then
// writes its own copy, which neither the shared bank nor another session bank
// of it sees; its record is the bank record of what it reads, under its name.
TEST(CAudioPresetSessionBank, WritesCopyThePresetAndReachNothingShared) {
    auto shared = std::make_shared<CAudioPresetBank>();
    shared->name = "Factory ROM";
    shared->resize(3);
    for (int i = 0; i < 3; ++i) {
        shared->getPreset(i).name = ("9qkx:F" + std::to_string(i)).c_str();
        setItem(shared->getPreset(i), "g", {static_cast<unsigned char>(i)});
    }
    const ByteVec sharedBytes = exported(*shared);
    CAudioPresetSessionBank session;
    session.resize(2);
    // Sharing after resize(2) makes the count the shared bank's 3.
    session.share(shared);
    CAudioPresetSessionBank other;
    other.share(shared);
    session.name = "Session Bank";
    EXPECT_EQ(3, session.getCount());
    EXPECT_EQ(&shared->getPreset(1), &session.getPreset(1)); // read, not copied
    CAudioPresetBank expected;
    expected.copy(*shared);
    expected.name = "Session Bank";
    // The session's record is the shared presets under the session's own name.
    EXPECT_EQ(exported(expected), exported(session));

    // The first edit makes a private copy of preset 1, and later reads and edits return that same
    // copy.
    CAudioPreset& edited = session.editPreset(1);
    EXPECT_NE(&shared->getPreset(1), &edited);
    EXPECT_EQ(&edited, &session.getPreset(1));
    EXPECT_EQ(&edited, &session.editPreset(1)); // copied once
    EXPECT_EQ(exported(shared->getPreset(1)), exported(edited));
    setItem(edited, "g", {42});
    edited.name = "9qkx:Mine";
    expected.getPreset(1).copy(edited);
    EXPECT_EQ(exported(expected), exported(session));
    // The shared bank's record is byte-identical to before the edit.
    EXPECT_EQ(sharedBytes, exported(*shared));
    other.name = "Factory ROM";
    // Another session bank of the same shared bank still sees the unedited presets.
    EXPECT_EQ(sharedBytes, exported(other));

    // Growing adds empty presets of its own; shrinking drops the last ones.
    session.resize(5);
    EXPECT_EQ(5, session.getCount());
    EXPECT_EQ(0, session.getPreset(4).items.getCount());
    session.editPreset(4).name = "9qkx:New";
    session.resize(2);
    EXPECT_EQ(2, session.getCount());
    // Shrinking drops the edited preset 4, so only the first two presets remain to compare.
    expected.resize(2);
    EXPECT_EQ(exported(expected), exported(session));
    // Sharing again drops what it wrote.
    session.share(shared);
    expected.copy(*shared);
    expected.name = "Session Bank";
    EXPECT_EQ(exported(expected), exported(session));
    EXPECT_EQ(sharedBytes, exported(*shared));
}

TEST(CAudioPresetBank, MalformedBanksChangeNothing) {
    // In the third case the item "x" declares 4 bytes but none follow, after two presets that read
    // fine.
    const std::vector<std::pair<const char*, ByteVec>> cases = {
        {"negative preset count", RecordWriter().str("B").i32(-2).bytes},
        {"count beyond the bytes left", RecordWriter().str("B").i32(1000).str("9qkx:A").i32(0).bytes},
        {"third preset damaged",
         RecordWriter().str("B").i32(3).str("9qkx:A").i32(0).str("9qkx:B").i32(0).str("9qkx:C").i32(1).str("x").i32(
             4).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        CAudioPresetBank bank;
        bank.name = "Session Bank";
        bank.resize(2);
        bank.getPreset(0).name = "9qkx:Zero";
        setItem(bank.getPreset(0), "a", {1});
        bank.getPreset(1).name = "9qkx:One";
        CAudioPreset* first = &bank.getPreset(0);
        const ByteVec before = exported(bank);
        EXPECT_FALSE(kortest::takeErrorText(importBank(bank, c.second)).empty());
        // The whole bank, name included, matches its earlier export even when the first presets of
        // the record read correctly.
        EXPECT_EQ(before, exported(bank));
        // A failed import also keeps the same preset objects.
        EXPECT_EQ(first, &bank.getPreset(0));
    }
}

TEST(CAudioPresetBankList, RoundTripsAndRefusesBadCounts) {
    CAudioPresetBankList list;
    list.banks.setItemCount(2);
    list.banks[0].name = "Routing";
    list.banks[0].resize(1);
    list.banks[0].getPreset(0).name = "KRIO:Stereo";
    setItem(list.banks[0].getPreset(0), "grouping", {1, 2, 3});
    list.banks[1].name = "Second";
    CMemoryWriteBuffer out;
    ASSERT_EQ(0u, list.exportData(out));
    Bytes b;
    out.exportToBuffer(b);
    // The length comes from the write buffer's size, not from the CBuffer.
    const ByteVec bytes(b.getData(), b.getData() + out.getSize());

    CAudioPresetBankList back;
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(0u, back.importData(in));
    ASSERT_EQ(2, back.banks.getCount());
    EXPECT_EQ(exported(list.banks[0]), exported(back.banks[0]));
    EXPECT_EQ("Second", kortest::str(back.banks[1].name));

    // The first four bytes of the list record are its bank count, little-endian; 3 is one more
    // than the banks present, and 1 << 30 is 1073741824.
    for (int count : {3, 1 << 30}) {
        ByteVec bad = bytes;
        bad[0] = static_cast<unsigned char>(count & 0xFF);
        bad[1] = static_cast<unsigned char>((count >> 8) & 0xFF);
        bad[2] = static_cast<unsigned char>((count >> 16) & 0xFF);
        bad[3] = static_cast<unsigned char>((count >> 24) & 0xFF);
        CMemoryReader badIn(bad.data(), static_cast<int>(bad.size()));
        const std::string text = kortest::takeErrorText(back.importData(badIn));
        EXPECT_FALSE(text.empty()) << count;
        // A refused count leaves the two banks read before.
        EXPECT_EQ(2, back.banks.getCount());
    }
    // A stored list with a negative count holds no bank.
    const ByteVec negative = {0xFF, 0xFF, 0xFF, 0xFF};
    CMemoryReader negativeIn(negative.data(), static_cast<int>(negative.size()));
    ASSERT_EQ(0u, back.importData(negativeIn));
    EXPECT_EQ(0, back.banks.getCount());
}

TEST(CAudioPresetStoredForms, LoadsPresetAndBankFilesAndRefusesTheOtherTag) {
    kortest::TempFolder folder;
    CAudioPreset preset;
    preset.name = "9qkx:File";
    setItem(preset, "modDeepThump.drymix", {1, 2, 3});
    CAudioPresetBank bank;
    bank.name = "My Bank";
    bank.resize(2);
    bank.getPreset(0).copy(preset);
    // Each file kind uses its own block tag, so a file written for one kind can be refused by the
    // other.
    folder.writeFile("p.cpf", asString(compressed(exported(preset), tag("aprs"))));
    folder.writeFile("b.cbf", asString(compressed(exported(bank), tag("abnk"))));

    CAudioPreset loaded;
    ASSERT_EQ(0u, loaded.load(folder.path("p.cpf").c_str()));
    EXPECT_EQ(exported(preset), exported(loaded));
    CAudioPresetBank loadedBank;
    ASSERT_EQ(0u, loadedBank.load(folder.path("b.cbf").c_str()));
    EXPECT_EQ(exported(bank), exported(loadedBank));

    CAudioPreset wrong;
    wrong.name = "9qkx:Untouched";
    // A bank file loaded as a preset fails on the tag check; the message quotes the expected and
    // read tags as decimal numbers.
    const std::string text = kortest::takeErrorText(wrong.load(folder.path("b.cbf").c_str()));
    EXPECT_NE(std::string::npos,
              text.find("Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257)."))
        << text;
    // The refused load leaves the preset's name as it was.
    EXPECT_EQ("9qkx:Untouched", kortest::str(wrong.name));
}

TEST(CAudioPresetStoredForms, BlockDeclaringMoreThanTheRecordCapIsRefused) {
    kortest::TempFolder folder;
    // A hand-made block header declaring 16 MiB + 1 bytes, followed by no data.
    const int declared = CAudioPreset::kMaxRecordBytes + 1;
    Bytes sizeBytes;
    sizeBytes.realloc(0);
    // The header is the tag, then the declared size, then a check over the four size bytes.
    ByteVec header = RecordWriter().i32(tag("abnk")).i32(declared).bytes;
    // The Adler-32 of the four size bytes, computed as the chunk writer does.
    unsigned a = 1, b = 0;
    for (int k = 4; k < 8; ++k) {
        a = (a + header[k]) % 65521;
        b = (b + a) % 65521;
    }
    RecordWriter w;
    // The check packs b into the high 16 bits and a into the low 16 bits, and two data bytes
    // follow with no more behind them.
    w.raw(header).i32(static_cast<int>((b << 16) | a)).raw({0x78, 0x9C});
    folder.writeFile("huge.cbf", asString(w.bytes));
    CAudioPresetBank bank;
    bank.name = "Kept";
    // The refusal comes from the declared size, so the missing data is never reached.
    const std::string text = kortest::takeErrorText(bank.load(folder.path("huge.cbf").c_str()));
    EXPECT_NE(std::string::npos, text.find("Invalid data size encountered when reading compressed data (size 16777217, "
                                           "limit 16777216)."))
        << text;
    // The refused load leaves the bank's name unchanged.
    EXPECT_EQ("Kept", kortest::str(bank.name));
}
