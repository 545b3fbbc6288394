// Parameter descriptions: converter names, ranges, the default-value grammar, and
// the parameter info data set (store, load of outside input, assign).
#include "Audio/Params/CAudioParamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Support/ConverterTree.h"
#include "Support/TestStreams.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"

namespace kor {
namespace {

using kortest::str;
using kortest::takeChain;
// Error chains are compared as their text lines, one string per line, and every call expected to
// succeed yields an empty vector.
typedef std::vector<std::string> Lines;

// Stored descriptions written by hand.
struct InfoBytes : kortest::ByteWriterOf<InfoBytes> {
    // Version 1 and the header up to the layout.
    InfoBytes& header(int size, int type, const char* visual = "Gain", const char* name = "audio.gain") {
        // Writes version 1, then five int flags of which only the first is set, the visual name,
        // the name and an empty third string, then element size, data type and revision 3. Each
        // test appends the per-converter part.
        return i32(1).i32(1).i32(0).i32(0).i32(0).i32(0).str(visual).str(name).str("").i32(size).i32(type).i32(3);
    }
};

// The constructor registers four converters in a tree the fixture owns. The first three sit under
// audio.paramcvt, as the root path in the first test shows, and the enum converter is placed under
// audio.pcvt. Only the gain converter's pointer is kept, for identity checks.
class AudioParamInfo : public ::testing::Test {
protected:
    AudioParamInfo() {
        // The gain converter turns decibels into a linear factor, 10^(dB/20): -24 gives 0.0631, 0
        // gives 1 and 6 gives 1.9953, as the range and default tests expect.
        gain = tree.make<CAudioParamConverter>("audio:cvt-gain", "gain", {{"decimals", "1"}, {"label", "dB"}});
        tree.make<CAudioParamConverter>("audio:cvt-real", "real", {{"decimals", "2"}});
        tree.make<CAudioParamConverter>("audio:cvt-text", "text", {});
        tree.make<CAudioParamConverter>("audio:cvt-enum", "enum-oversampling", {{"state-names", "Auto;1x;2x;4x;8x"}},
                                        "audio.pcvt");
    }

    // Sets only the raw layout and names. Converters stay empty until parseConverterNames runs,
    // and every later parse step converts through those converters.
    static void layout(CAudioParamInfo& info, int size, std::initializer_list<const char*> names, int type = 0) {
        info.storageInfo.elementSize = size;
        info.storageInfo.dataType = type;
        for (const char* n : names)
            info.converterNames.add(CString(n));
    }

    // Fails the test if store reports anything, so the returned bytes always come from a
    // successful store.
    static std::vector<unsigned char> stored(const CAudioParamInfo& info) {
        CMemoryWriteBuffer out;
        EXPECT_EQ(takeChain(info.store(out)), Lines{});
        return kortest::writtenBytes(out);
    }

    // Returns the error chain instead of asserting, so failing loads can be checked line by line.
    static Lines load(CAudioParamInfo& info, const std::vector<unsigned char>& bytes) {
        CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        return takeChain(info.load(in));
    }

    // Copies each default group up to its capacity rather than a fill count, so positions never
    // written show as 0, as in {1, 0} after a short element.
    static std::vector<std::vector<double> > groups(const CAudioParamInfo& info) {
        std::vector<std::vector<double> > result;
        for (int g = 0; g < info.getGroupCount(); ++g) {
            const CAudioParamInfo::CValueArray& values = info.defValues[g];
            result.emplace_back(values.getData(), values.getData() + values.getCapacity());
        }
        return result;
    }

    kortest::ConverterTree tree;
    CAudioParamConverter* gain = nullptr;
};

// The same text is reported both by parseConverterNames and by load when a name resolves to no
// converter.
const char* const kNotFound = "Audio parameter converter '%s' not found.";

// The 200-byte buffer is wide enough for the short names used in these cases, and snprintf
// truncates anything longer.
std::string notFound(const char* name) {
    char line[200];
    std::snprintf(line, sizeof line, kNotFound, name);
    return line;
}

// --- Converter names ---

TEST_F(AudioParamInfo, PlainNamesAndRootPathsResolveTheSameObject) {
    CAudioParamInfo info;
    // "gain" is looked up under the default converter folder, while a leading slash makes the name
    // an absolute path from the tree root. Both reach the same object.
    layout(info, 3, {"gain", "/audio.paramcvt.gain", "/audio.pcvt.enum-oversampling"});
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
    ASSERT_EQ(info.converters.getCount(), 3);
    EXPECT_EQ(info.converters[0], gain);
    EXPECT_EQ(info.converters[1], gain);
    EXPECT_EQ(str(info.converters[2]->getFullName()), "audio.pcvt.enum-oversampling");

    // A name held as a wide string resolves the same as a narrow one.
    CString wide("gain");
    wide.forceUnicodeNoCheck();
    CAudioParamInfo wideInfo;
    wideInfo.storageInfo.elementSize = 1;
    wideInfo.converterNames.add(wide);
    EXPECT_EQ(takeChain(wideInfo.parseConverterNames()), Lines{});
    EXPECT_EQ(wideInfo.converters[0], gain);
}

TEST_F(AudioParamInfo, ConverterNameFailures) {
    // kept is how many converters were resolved before the failure: resolution stops at the first
    // bad name and keeps those resolved before it. An empty name and a dotted path without a
    // leading slash both fail.
    struct Case {
        int size;
        std::initializer_list<const char*> names;
        std::string message;
        int kept;
    } cases[] = {
        {1, {"/audio.paramcvt"}, notFound("/audio.paramcvt"), 0}, // exists, but no converter
        {1, {"gain", "missing"}, notFound("missing"), 1},
        {1, {""}, notFound(""), 0},
        {1, {"audio.paramcvt.gain"}, notFound("audio.paramcvt.gain"), 0},
        {2, {"gain"}, "Not enough converters defined 1 (should be 2).", 1},
        {1, {}, "Not enough converters defined 0 (should be 1).", 0},
    };
    // Each failure gives exactly two lines: the message, then a location line naming the
    // description with no object path.
    for (const Case& c : cases) {
        CAudioParamInfo info;
        layout(info, c.size, c.names);
        const Lines lines = takeChain(info.parseConverterNames());
        ASSERT_EQ(lines.size(), 2u) << c.message;
        EXPECT_EQ(lines[0], c.message);
        EXPECT_EQ(lines[1].rfind("Sources/Audio/CAudioParamInfo( ", 0), 0u);
        EXPECT_EQ(lines[1].back(), ')'); // no object path
        EXPECT_EQ(info.converters.getCount(), c.kept) << c.message;
    }
    // More names than the element size is not an error; every name is still resolved and kept.
    CAudioParamInfo extra;
    layout(extra, 2, {"gain", "real", "text"});
    EXPECT_EQ(takeChain(extra.parseConverterNames()), Lines{});
    EXPECT_EQ(extra.converters.getCount(), 3);
}

// --- Ranges ---

TEST_F(AudioParamInfo, RangesGoThroughTheConverters) {
    CAudioParamInfo info;
    layout(info, 2, {"gain", "real"});
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
    // Pieces are split on runs of spaces, so leading, trailing and doubled spaces are ignored, and
    // a third minimum beyond the element size is dropped. Each piece goes through its position's
    // converter, so -24 and 24 dB become 0.0631 and 15.849, while the real converter passes 10 and
    // 0 through.
    ASSERT_EQ(takeChain(info.parseMinMaxValues("  -24   10 5 ", "24 0")), Lines{});
    ASSERT_EQ(info.minValues.getCount(), 2);
    ASSERT_EQ(info.maxValues.getCount(), 2);
    EXPECT_EQ(info.minValues[0], 0.06309573444801932);
    EXPECT_EQ(info.maxValues[0], 15.848931924611136);
    // A minimum above the maximum is accepted.
    EXPECT_EQ(info.minValues[1], 10.0);
    EXPECT_EQ(info.maxValues[1], 0.0);

    // A piece the converter refuses becomes its fixed value (0 dB here) without an error.
    CAudioParamInfo lenient;
    layout(lenient, 1, {"gain"});
    ASSERT_EQ(takeChain(lenient.parseConverterNames()), Lines{});
    // Unlike the default values below, a refused range piece is not reported. The gain converter's
    // 0 dB result, factor 1.0, is stored instead.
    EXPECT_EQ(takeChain(lenient.parseMinMaxValues("x", "6")), Lines{});
    EXPECT_EQ(lenient.minValues[0], 1.0);
}

TEST_F(AudioParamInfo, RangeFailuresAndWhatTheyLeave) {
    // The checks run in order, and each failure keeps the arrays built before it. A short minimum
    // list leaves no minimums. A short maximum list keeps the two minimums but no maximums. Equal
    // bounds keep both arrays but report the zero-based element, here element 1 with 5 and 5.
    CAudioParamInfo info;
    layout(info, 2, {"real", "real"});
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});

    Lines lines = takeChain(info.parseMinMaxValues("1", "2 3"));
    EXPECT_EQ(lines.at(0), "Not enough minimum values defined 1 (should be 2).");
    EXPECT_EQ(info.minValues.getCount(), 0);

    lines = takeChain(info.parseMinMaxValues("1 2", " 3 "));
    EXPECT_EQ(lines.at(0), "Not enough maximum values defined 1 (should be 2).");
    EXPECT_EQ(info.minValues.getCount(), 2);
    EXPECT_EQ(info.maxValues.getCount(), 0);

    lines = takeChain(info.parseMinMaxValues("0 5", "1 5"));
    EXPECT_EQ(lines.at(0), "Zero default min-max values difference detected in element 1.");
    EXPECT_EQ(info.maxValues.getCount(), 2);

    CAudioParamInfo first;
    layout(first, 1, {"real"});
    ASSERT_EQ(takeChain(first.parseConverterNames()), Lines{});
    // Bounds are compared as numbers after conversion, so 7 and 7.0 count as equal.
    EXPECT_EQ(takeChain(first.parseMinMaxValues("7", "7.0")).at(0),
              "Zero default min-max values difference detected in element 0.");
}

TEST_F(AudioParamInfo, StringRangesAreFixed) {
    CAudioParamInfo info;
    // With data type 1 the range texts are ignored and the bounds are fixed at 0 and 8388608. The
    // default text is kept whole, spaces included, as one string item whose id 1 is the group's
    // only value.
    layout(info, 1, {"text"}, 1);
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
    ASSERT_EQ(takeChain(info.parseMinMaxValues("5", "")), Lines{});
    EXPECT_EQ(info.minValues[0], 0.0);
    EXPECT_EQ(info.maxValues[0], 8388608.0);
    ASSERT_EQ(takeChain(info.parseDefValues("3 Hz -6")), Lines{});
    EXPECT_EQ(groups(info), (std::vector<std::vector<double> >{{1.0}}));
    EXPECT_EQ(str(info.defData.getString(1)), "3 Hz -6");
}

// --- Default values ---

TEST_F(AudioParamInfo, DefaultValueGrammar) {
    // In the grammar ';' ends a group, ',' ends an element and '*' separates the positions of one
    // element. With element size 2, "1*2,3*4;5*6" gives groups {1,2,3,4} and {5,6}.
    typedef std::vector<std::vector<double> > G;
    struct Case {
        int size;
        const char* text;
        G expected;
        const char* message; // null: success
    } cases[] = {
        {1, "0.0", G{{0.0}}, nullptr},
        {1, "1,2,3;4", G{{1, 2, 3}, {4}}, nullptr},
        {1, "1;2", G{{1}, {2}}, nullptr},
        {2, "1*2,3*4;5*6", G{{1, 2, 3, 4}, {5, 6}}, nullptr},
        {1, "", G{}, "Default values parsing error."},
        {1, "1;", G{{1}}, "Default values parsing error."},
        {1, "1,,2", G{{1}}, "Default values parsing error."},
        {1, "1*2", G{{1}}, "Default values parsing error."},
        {1, "1,x", G{{1}}, "Default values parsing error."},
        {2, "1,2", G{{1, 0}}, "Not enough default elements at pos 1."},
        {2, "1*2,3", G{{1, 2, 3, 0}}, "Not enough default elements at pos 5."},
        {2, "1*2;3*4,5;6*7", G{{1, 2}, {3, 4, 5, 0}}, "Not enough default elements at pos 9."},
    };
    // The pos in the short-element message is the character index where the element ended. In
    // "1*2,3" the element 3 lacks its second position at the end of the text, index 5. The short
    // element stays in its group padded with 0, and no group after the failure is started.
    for (const Case& c : cases) {
        CAudioParamInfo info;
        info.storageInfo.elementSize = c.size;
        for (int p = 0; p < c.size; ++p)
            info.converterNames.add(CString("real"));
        ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
        const Lines lines = takeChain(info.parseDefValues(c.text));
        // An empty text, a trailing ';', an empty element between commas, a '*' beyond the element
        // size and a value the converter refuses all give the same generic parse error.
        if (c.message == nullptr) {
            EXPECT_EQ(lines, Lines{}) << c.text;
        } else {
            ASSERT_EQ(lines.size(), 2u) << c.text;
            EXPECT_EQ(lines[0], c.message) << c.text;
        }
        // This is checked on failure too, so the partial groups each failure leaves are part of
        // what the parser guarantees.
        EXPECT_EQ(groups(info), c.expected) << c.text;
    }
}

TEST_F(AudioParamInfo, DefaultsAreConvertedPerPosition) {
    CAudioParamInfo info;
    layout(info, 2, {"gain", "real"});
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
    // Each position uses its own converter: 6 at position 0 goes through gain to 1.9953, and 6 at
    // position 1 stays 6.
    ASSERT_EQ(takeChain(info.parseDefValues("6*6")), Lines{});
    EXPECT_EQ(groups(info), (std::vector<std::vector<double> >{{1.9952623149688797, 6.0}}));
}

TEST_F(AudioParamInfo, PushDefValueRefusesWhatWouldBreakTheLayout) {
    // pushDefValue takes the text, group, element and position. A push may add only the next group
    // or the next element, never skip one.
    CAudioParamInfo info;
    layout(info, 2, {"real", "real"});
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
    EXPECT_FALSE(info.pushDefValue("1", 0, 0, 2));  // position beyond the element
    EXPECT_FALSE(info.pushDefValue("1", 1, 0, 0));  // group beyond the next one
    EXPECT_FALSE(info.pushDefValue("1", 0, 1, 0));  // element beyond the next one
    EXPECT_FALSE(info.pushDefValue("x", 0, 0, 0));  // refused by the converter
    EXPECT_EQ(info.getGroupCount(), 0);
    // Positions within an element may be filled in any order. A new element is added even though
    // only position 1 was given, and position 0 reads 0 until written.
    EXPECT_TRUE(info.pushDefValue("1", 0, 0, 1));
    EXPECT_TRUE(info.pushDefValue("2", 0, 1, 0));
    EXPECT_TRUE(info.pushDefValue("3", 0, 0, 0)); // an element held already is overwritten
    // Element 1's position 1 was never pushed, so the last value reads 0.
    EXPECT_EQ(groups(info), (std::vector<std::vector<double> >{{3, 1, 2, 0}}));
}

// --- Data set ---

TEST_F(AudioParamInfo, NotValidStoresVersionZeroAndLoadsWithoutChange) {
    // An invalid description stores version 0 alone, and loading version 0 succeeds without
    // touching any field of the target.
    CAudioParamInfo info;
    EXPECT_EQ(stored(info), InfoBytes().i32(0).bytes);

    CAudioParamInfo target;
    target.visualName = "kept";
    target.storageInfo.elementSize = 4;
    EXPECT_EQ(load(target, InfoBytes().i32(0).bytes), Lines{});
    EXPECT_EQ(target.valid, 0);
    EXPECT_EQ(str(target.visualName), "kept");
    EXPECT_EQ(target.storageInfo.elementSize, 4);
}

TEST_F(AudioParamInfo, RealDataSetIsByteExact) {
    CAudioParamInfo info;
    // There are two positions: gain first, then real.
    layout(info, 2, {"gain", "real"});
    info.visualName = "Gain";
    info.name = "audio.gain";
    info.isGlobal = 1;
    info.storageInfo.revision = 3;
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
    ASSERT_EQ(takeChain(info.parseMinMaxValues("0 0", "6 1")), Lines{});
    ASSERT_EQ(takeChain(info.parseDefValues("0*0,0*0.5,6*1;0*0.25")), Lines{});
    info.valid = 1;

    const double six = 1.9952623149688797;
    // After the header, each converter name is followed by its converted minimum and maximum. Then
    // come the group count and, per group, its element count and each element's position values in
    // order. For gain, 0 and 6 dB become 1 and 1.9953.
    const std::vector<unsigned char> expected = InfoBytes()
                                                    .header(2, 0)
                                                    .str("gain").f64(1.0).f64(six)
                                                    .str("real").f64(0.0).f64(1.0)
                                                    .i32(2)
                                                    .i32(3).f64(1).f64(0).f64(1).f64(0.5).f64(six).f64(1)
                                                    .i32(1).f64(1).f64(0.25)
                                                    .bytes;
    EXPECT_EQ(stored(info), expected);

    CAudioParamInfo loaded;
    // Loading resolves the stored names back to the same converter objects, and storing the loaded
    // copy reproduces the bytes exactly.
    EXPECT_EQ(load(loaded, expected), Lines{});
    EXPECT_EQ(loaded.valid, 1);
    EXPECT_EQ(loaded.converters.getCount(), 2);
    EXPECT_EQ(loaded.converters[0], gain);
    EXPECT_EQ(groups(loaded), groups(info));
    EXPECT_EQ(stored(loaded), expected);
}

TEST_F(AudioParamInfo, StringDataSetRenumbersItsItems) {
    CAudioParamInfo info;
    layout(info, 1, {"text"}, 1);
    info.visualName = "Gain";
    info.name = "audio.gain";
    info.isGlobal = 1;
    info.storageInfo.revision = 3;
    ASSERT_EQ(takeChain(info.parseConverterNames()), Lines{});
    ASSERT_EQ(takeChain(info.parseMinMaxValues("", "")), Lines{});
    // Nine items are added with ids 1 to 9, but only two are referenced. Group 0 holds 5, and
    // group 1 holds 9.4, which is taken as item id 9, as the stored "n9" shows.
    for (int i = 0; i < 9; ++i)
        info.defData.addString(CString("n") + static_cast<char>('1' + i));
    info.defValues.add().realloc(1);
    info.defValues[0][0] = 5.0;
    info.defValues.add().realloc(1);
    info.defValues[1][0] = 9.4;
    info.valid = 1;

    // Only referenced items are written, renumbered from 1 in order of use. After the group count
    // come the item count and, per item, its new id, item type 1 and text. Then, per group, come
    // its element count and new ids.
    const std::vector<unsigned char> expected = InfoBytes()
                                                    .header(1, 1)
                                                    .str("text").f64(0.0).f64(8388608.0)
                                                    .i32(2)
                                                    .i32(2).i32(1).i32(1).str("n5").i32(2).i32(1).str("n9")
                                                    .i32(1).i32(1)
                                                    .i32(1).i32(2)
                                                    .bytes;
    EXPECT_EQ(stored(info), expected);

    CAudioParamInfo loaded;
    EXPECT_EQ(load(loaded, expected), Lines{});
    // After load the groups hold the new ids 1 and 2, not 5 and 9.
    EXPECT_EQ(groups(loaded), (std::vector<std::vector<double> >{{1.0}, {2.0}}));
    EXPECT_EQ(str(loaded.defData.getString(1)), "n5");
    EXPECT_EQ(str(loaded.defData.getString(2)), "n9");
    EXPECT_EQ(stored(loaded), expected);
}

TEST_F(AudioParamInfo, FlagsLoadAsZeroOrOne) {
    // The bytes are version 1, five flag ints 5, 0, -1, 0 and 2, three empty strings, element size
    // 1, type 0 and revision 0, one converter and zero groups.
    std::vector<unsigned char> bytes =
        InfoBytes().i32(1).i32(5).i32(0).i32(-1).i32(0).i32(2).str("").str("").str("").i32(1).i32(0).i32(0)
            .str("real").f64(0).f64(1).i32(0).bytes;
    CAudioParamInfo info;
    // Any nonzero flag loads as 1 and zero as 0. A data set with no default groups is accepted.
    EXPECT_EQ(load(info, bytes), Lines{});
    EXPECT_EQ(info.isGlobal, 1);
    EXPECT_EQ(info.isStorable, 0);
    EXPECT_EQ(info.isPersistent, 1);
    EXPECT_EQ(info.isSingleGroup, 1);
    EXPECT_EQ(info.getGroupCount(), 0);
}

// Every refused or cut-off data set leaves the description exactly as it was.
TEST_F(AudioParamInfo, FailedLoadsLeaveTheDescriptionAsItWas) {
    // good has one real element and one group of two elements, 0.25 and 0.5. Each case loads it
    // first, so there is a valid description to preserve.
    const std::vector<unsigned char> good =
        InfoBytes().header(1, 0).str("real").f64(0).f64(1).i32(1).i32(2).f64(0.25).f64(0.5).bytes;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message; // null: a stream error
    } cases[] = {
        {"version 2", InfoBytes().i32(2).bytes, "Unsupported data set version 2."},
        {"element size 0", InfoBytes().header(0, 0).i32(0).bytes, "Invalid element size 0."},
        {"element size above the cap", InfoBytes().header(257, 0).bytes, "Invalid element size 257."},
        {"element size beyond the data", InfoBytes().header(200, 0).str("real").f64(0).f64(1).bytes,
         "Invalid element size 200."},
        {"string data of element size 2", InfoBytes().header(2, 1).bytes, "Invalid element size 2."},
        {"unknown converter", InfoBytes().header(1, 0).str("nope").f64(0).f64(1).i32(0).bytes,
         "Audio parameter converter 'nope' not found."},
        {"negative group count", InfoBytes().header(1, 0).str("real").f64(0).f64(1).i32(-1).bytes,
         "Invalid group count -1."},
        {"group count above the cap", InfoBytes().header(1, 0).str("real").f64(0).f64(1).i32(5000).bytes,
         "Invalid group count 5000."},
        {"group count beyond the data", InfoBytes().header(1, 0).str("real").f64(0).f64(1).i32(3).i32(0).bytes,
         "Invalid group count 3."},
        {"negative element count", InfoBytes().header(1, 0).str("real").f64(0).f64(1).i32(1).i32(-2).bytes,
         "Invalid element count -2."},
        {"element count beyond the data",
         InfoBytes().header(1, 0).str("real").f64(0).f64(1).i32(1).i32(100000000).f64(1).bytes,
         "Invalid element count 100000000."},
        {"string id missing from the items",
         InfoBytes().header(1, 1).str("text").f64(0).f64(8388608).i32(1).i32(1).i32(1).i32(1).str("a").i32(1).i32(4)
             .bytes,
         "Unknown item id 4 in default values."},
        {"string items refused", InfoBytes().header(1, 1).str("text").f64(0).f64(1).i32(1).i32(1).i32(1).i32(3).str("a").bytes,
         "Unknown data type 3 encountered"},
        {"cut in the values", std::vector<unsigned char>(good.begin(), good.end() - 3), nullptr},
        {"cut in the names", InfoBytes().i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(20).bytes, nullptr},
    };
    // Size 200 lies under the cap that 257 exceeds, but it needs more converter entries than the
    // bytes hold. String data accepts only element size 1. Group and element counts are checked
    // against the bytes left as well as against caps, and a string item of type 3 is refused. The
    // two cut cases fail in the stream itself, so their first line is not checked.
    for (const Case& c : cases) {
        CAudioParamInfo info;
        ASSERT_EQ(load(info, good), Lines{});
        const std::vector<unsigned char> before = stored(info);
        const Lines lines = load(info, c.bytes);
        ASSERT_FALSE(lines.empty()) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(lines.front(), c.message) << c.what;
        }
        // Whatever the failure, the chain ends with the description's location line.
        EXPECT_EQ(lines.back().rfind("Sources/Audio/CAudioParamInfo( ", 0), 0u) << c.what;
        EXPECT_EQ(info.valid, 1) << c.what;
        // Byte-equal stores show that the failed load left every field, converter and group as it
        // was.
        EXPECT_EQ(stored(info), before) << c.what;
    }
}

// A failed read adds one location line of the description to the stream's chain; a
// converter that is not found keeps its own line and gets one more from the load.
TEST_F(AudioParamInfo, FailedLoadAddsOneLocationLine) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        size_t descriptionLines;
    } cases[] = {
        {"cut in the names", InfoBytes().i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(20).bytes, 1},
        {"cut in the values", InfoBytes().header(1, 0).str("real").f64(0).f64(1).i32(1).i32(1).bytes, 1},
        {"unknown converter", InfoBytes().header(1, 0).str("nope").f64(0).f64(1).i32(0).bytes, 2},
        {"string items refused",
         InfoBytes().header(1, 1).str("text").f64(0).f64(1).i32(1).i32(1).i32(1).i32(3).str("a").bytes, 1},
    };
    for (const Case& c : cases) {
        CAudioParamInfo info;
        const Lines lines = load(info, c.bytes);
        size_t count = 0;
        for (const std::string& line : lines)
            count += line.rfind("Sources/Audio/CAudioParamInfo( ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(count, c.descriptionLines) << c.what;
    }
}

TEST_F(AudioParamInfo, AssignCopiesAValidSourceOnly) {
    CAudioParamInfo source;
    layout(source, 1, {"text"}, 1);
    source.visualName = "Name";
    ASSERT_EQ(takeChain(source.parseConverterNames()), Lines{});
    ASSERT_EQ(takeChain(source.parseMinMaxValues("", "")), Lines{});
    ASSERT_EQ(takeChain(source.parseDefValues("a,b")), Lines{});
    // The unused item is added after parsing, so it gets id 3 after "a" and "b" took 1 and 2, and
    // no group refers to it.
    source.defData.addString("unused");

    CAudioParamInfo target;
    target.valid = 1;
    target.visualName = "old";
    // Assigning from an invalid source marks the target invalid but leaves its other fields, such
    // as the visual name, unchanged.
    target.assign(source); // not valid
    EXPECT_EQ(target.valid, 0);
    EXPECT_EQ(str(target.visualName), "old");

    source.valid = 1;
    // A valid source is copied in full: converters by pointer, the groups, and the whole item
    // table with its unused id 3, not renumbered. The stores still match because both renumber on
    // the way out.
    target.assign(source);
    EXPECT_EQ(target.valid, 1);
    EXPECT_EQ(str(target.visualName), "Name");
    EXPECT_EQ(target.converters[0], source.converters[0]);
    EXPECT_EQ(groups(target), groups(source));
    EXPECT_EQ(target.defData.getLastId(), 3);
    EXPECT_EQ(str(target.defData.getString(3)), "unused");
    EXPECT_EQ(stored(target), stored(source));
}

} // namespace
} // namespace kor
