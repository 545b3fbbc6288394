// Brushes and brush sets: compiled masks, the stream form, the scale a read keeps,
// masks shared with an embedded resource or copied, refusals of damaged streams,
// and the brush-set object's "file" loads.
#include "UI/Graphics/CBrush.h"
#include "UI/Graphics/CBrushSet.h"
#include "UI/Graphics/CBrushSetObject.h"
#include "UI/Graphics/CImageScaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Services/CLocalSettings.h"
#include "Support/EditorTree.h"
#include "Support/ErrorChain.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ScopedUIScale.h"
#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"

namespace {

using namespace kor;
using kortest::takeChain;
using Bytes = std::vector<uint8_t>;

// The shipped set's three brushes, compiled with a small oversampling (the sizes
// and radii do not depend on it).
const std::vector<uint8_t>& fixtureSet() {
    // Built once, on first use, and shared by every test below, so the file, embedded and memory
    // reads all see the same bytes.
    static const std::vector<uint8_t> bytes = [] {
        CImageScaler scaler;
        CBrushSet set;
        // Brush indices follow this order: brush 0 is width 0, brush 1 width 1.48 and brush 2
        // width 2.96. The per-brush expectations in the tests below are written in this order.
        for (double width : {0.0, 1.48, 2.96})
            set.addBrush().compile(&scaler, width, 4, 4);
        return kortest::storeToBytes(set);
    }();
    return bytes;
}

TEST(Brush, CompiledSizesAndRadiiFollowTheWidth) {
    CImageScaler scaler;
    struct Expected {
        double width;
        int n[3];
        double radius[3];
    };
    // Each row gives the mask size n and radius at the three stored scales, in key order. Widths
    // 0, 1.48 and 2.96 give the same numbers as the three brushes of fixtureSet.
    for (const Expected& e : {Expected{0.0, {2, 2, 2}, {0.5, 0.5, 0.5}},
                              Expected{1.48, {4, 4, 4}, {1.092, 1.24, 1.425}},
                              Expected{2.96, {5, 5, 6}, {1.684, 1.98, 2.35}}}) {
        CBrush brush;
        brush.compile(&scaler, e.width, 4, 4);
        EXPECT_EQ(brush.width, e.width);
        EXPECT_EQ(brush.subPixelBits, 4u);
        EXPECT_EQ(brush.maskSize, 0); // the selected-scale fields stay
        ASSERT_EQ(brush.scaledData.getCount(), 3);
        int s = 0;
        for (const auto& node : brush.scaledData) {
            EXPECT_EQ(node.key, CBrush::kStoredScales[s]);
            EXPECT_EQ(node.value.maskSize, e.n[s]) << e.width << " scale " << node.key;
            EXPECT_NEAR(node.value.radius, e.radius[s], 1e-12) << e.width << " scale " << node.key;
            // A brush of B sub-pixel bits holds (2^B)² masks of n × n bytes. With B = 4 that is
            // 256 masks, so n = 4 needs 4096 bytes.
            EXPECT_EQ(node.value.maskBytes.getCapacity(), 256 * e.n[s] * e.n[s]);
            ++s;
        }
    }
    // The stored form is 8 header bytes, 16 per brush, then per scale 24 header bytes plus the
    // masks. Worked out: 8 + 3 × 16 + 3 × (24 + 1024) + 3 × (24 + 4096) + 2 × (24 + 6400) + (24 +
    // 9216) = 37648.
    EXPECT_EQ(fixtureSet().size(), 37648u);
}

TEST(Brush, CompileRefusesArgumentsOutsideItsContract) {
    CImageScaler scaler;
    struct Case {
        double width;
        int oversampling, bits;
    };
    // A width not finite or negative, no oversampling, too many sub-pixel bits, a
    // fine raster of more than 64 MiB.
    for (const Case& c : {Case{NAN, 4, 4}, Case{-1.0, 4, 4}, Case{1.0, 0, 4}, Case{1.0, 4, 9}, Case{1.0, 4, -1},
                          Case{40.0, 256, 1}}) {
        CBrush brush;
        brush.compile(&scaler, c.width, c.oversampling, c.bits);
        EXPECT_EQ(brush.scaledData.getCount(), 0) << c.width << " " << c.oversampling << " " << c.bits;
        // A refused compile leaves the brush as it was: no scales and width 0, even when the
        // requested width was valid.
        EXPECT_EQ(brush.width, 0.0);
    }
    CBrush brush;
    // A null scaler is refused in the same way as the bad arguments above.
    brush.compile(nullptr, 1.0, 4, 4);
    EXPECT_EQ(brush.scaledData.getCount(), 0);
}

TEST(Brush, MasksOfTheMiddleBrushMatchTheShippedOnes) {
    // With 64 fine pixels a side per mask pixel: brush 1 at scale 1.0, masks 0 and
    // 8 of B = 4 (the pen half a pixel to the right), row by row. Two positions per
    // axis (B = 1) give the same pens as masks 0 and 1 (and mask 2 is mask 128 of
    // B = 4, half a pixel down) for a 64th of the work.
    CImageScaler scaler;
    CBrush brush;
    // One sub-pixel bit gives (2^1)² = 4 masks of 4 × 4 bytes, in the order the comment above
    // gives: mask 0, the pen half a pixel right, then the pen half a pixel down.
    brush.compile(&scaler, 1.48, 64, 1);
    const auto* node = brush.scaledData.findNode(1.0);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->value.maskBytes.getCapacity(), 4 * 16);
    const unsigned char* masks = node->value.maskBytes.getData();
    const int shipped0[16] = {33, 92, 2, 0, 94, 207, 8, 0, 2, 7, 0, 0, 0, 0, 0, 0};
    const int shipped8[16] = {2, 93, 32, 0, 8, 208, 92, 0, 0, 8, 2, 0, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k) {
        // Masks are compared within 2 per byte, since 64 fine pixels a side need not round exactly
        // like the compile the expected bytes came from. masks + 16 is mask 1, which matches mask
        // 8 of B = 4.
        EXPECT_LE(std::abs(masks[k] - shipped0[k]), 2) << "mask 0 byte " << k;
        EXPECT_LE(std::abs(masks[16 + k] - shipped8[k]), 2) << "mask 8 byte " << k;
    }
    // Half a pixel down: the first row thins, the third fills.
    const unsigned char* down = masks + 2 * 16;
    EXPECT_LT(down[1], masks[1]);
    EXPECT_GT(down[2 * 4 + 1], masks[2 * 4 + 1]);
}

// One user-interface scale, with the mask size and radius that brushes 0, 1 and 2 should keep
// after reading at it.
struct ScaleCase {
    double ui;
    int n[3];
    double radius[3];
};

class BrushScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(BrushScaleTest, ReadingKeepsTheNearestStoredScale) {
    kortest::ScopedUIScale scale(GetParam().ui);
    ASSERT_EQ(LocalSettings.getScale(), GetParam().ui);
    CBrushSet set;
    ASSERT_EQ(takeChain(kortest::loadFromBytes(set, fixtureSet())), std::vector<std::string>{});
    ASSERT_EQ(set.getCount(), 3);
    for (int b = 0; b < 3; ++b) {
        const CBrush* brush = set.getBrush(b);
        EXPECT_EQ(brush->maskSize, GetParam().n[b]) << "brush " << b;
        EXPECT_NEAR(brush->radius, GetParam().radius[b], 1e-12) << "brush " << b;
        EXPECT_EQ(brush->maskData, nullptr); // a memory reader's bytes are copied
        EXPECT_EQ(brush->maskBuffer.getCapacity(), 256 * brush->maskSize * brush->maskSize);
        // A read keeps only the fields of the scale it selected; no per-scale data remains.
        EXPECT_EQ(brush->scaledData.getCount(), 0);
    }
}

// The figures match one stored scale of the compile test. UI 1.0 and 1.125 keep its second scale
// (brush 1 radius 1.24), 1.25 and 1.5 keep its third (1.425), and 0.5 keeps its first (1.092).
INSTANTIATE_TEST_SUITE_P(Scales, BrushScaleTest,
                         ::testing::Values(ScaleCase{1.0, {2, 4, 5}, {0.5, 1.24, 1.98}},
                                           ScaleCase{1.25, {2, 4, 6}, {0.5, 1.425, 2.35}},
                                           ScaleCase{1.5, {2, 4, 6}, {0.5, 1.425, 2.35}},
                                           ScaleCase{1.125, {2, 4, 5}, {0.5, 1.24, 1.98}},
                                           ScaleCase{0.5, {2, 4, 5}, {0.5, 1.092, 1.684}}));

TEST(Brush, EmbeddedFileAndMemoryStreamsGiveTheSameMasks) {
    kortest::TempFolder folder;
    folder.writeFile("brushes.bs", std::string(fixtureSet().begin(), fixtureSet().end()));
    kortest::registerEmbedded("Fixture/brushes.bs", fixtureSet());
    CBrushSet embedded, file, memory;
    ASSERT_EQ(takeChain(embedded.loadSet("Fixture/brushes.bs")), std::vector<std::string>{});
    ASSERT_EQ(takeChain(file.loadSet(folder.path("brushes.bs").c_str())), std::vector<std::string>{});
    ASSERT_EQ(takeChain(kortest::loadFromBytes(memory, fixtureSet())), std::vector<std::string>{});
    // An embedded read points maskData into the resource and owns no buffer. A file read has a
    // null maskData, so it copies the bytes. The masks of all three reads must still compare equal
    // over 256 × n × n bytes.
    for (int b = 0; b < 3; ++b) {
        const CBrush* e = embedded.getBrush(b);
        ASSERT_NE(e->maskData, nullptr); // points into the resource
        EXPECT_EQ(e->maskBuffer.getCapacity(), 0);
        EXPECT_EQ(file.getBrush(b)->maskData, nullptr);
        const int count = 256 * e->maskSize * e->maskSize;
        EXPECT_EQ(std::memcmp(e->getMasks(), file.getBrush(b)->getMasks(), count), 0);
        EXPECT_EQ(std::memcmp(e->getMasks(), memory.getBrush(b)->getMasks(), count), 0);
    }
}

TEST(Brush, AReadBrushWritesNoScales) {
    CBrushSet set;
    ASSERT_EQ(takeChain(kortest::loadFromBytes(set, fixtureSet())), std::vector<std::string>{});
    const Bytes written = kortest::storeToBytes(set);
    // version, count, then per brush: width, bits 4, scale count 0.
    ASSERT_EQ(written.size(), 8u + 3 * 16);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(written[8 + b * 16 + 8], 4);
        EXPECT_EQ(written[8 + b * 16 + 12], 0);
    }
}

// Writes a value little-endian, low byte first, which is the order the brush stream's fields are
// read in these tests.
void putU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putF64(Bytes& out, double v) {
    uint64_t bits;
    // memcpy copies the double's bit pattern, which the loop below then writes little-endian.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A set of one brush with one scale of N and the given byte count.
Bytes oneBrush(uint32_t bits, uint32_t scales, double scale, int n, double radius, uint32_t byteCount) {
    Bytes b;
    // Version 1, then a brush count of 1, then the brush's width 1.0.
    putU32(b, 1);
    putU32(b, 1);
    putF64(b, 1.0);
    putU32(b, bits);
    putU32(b, scales);
    putF64(b, scale); // one scale value, whatever the count says
    putU32(b, static_cast<uint32_t>(n));
    putF64(b, radius);
    putU32(b, byteCount);
    // At most 1 MiB of filler (bytes of 7) is appended, so a claimed byte count never forces a
    // larger buffer. Byte counts above that cap still reach the reader as claimed.
    b.resize(b.size() + std::min<uint32_t>(byteCount, 1 << 20), 7);
    return b;
}

TEST(BrushSet, DamagedBrushesAreRefusedWithAMessage) {
    struct Case {
        const char* name;
        Bytes stream;
        const char* message;
    };
    Bytes manyBrushes;
    putU32(manyBrushes, 1);
    putU32(manyBrushes, 65);
    // 65 brush headers' worth of zero bytes, so the count limit fails and not the length.
    manyBrushes.resize(manyBrushes.size() + 65 * 16);
    Bytes moreBrushesThanBytes;
    putU32(moreBrushesThanBytes, 1);
    putU32(moreBrushesThanBytes, 3);
    // A count under the limit but only 40 bytes behind it. This case and moreScalesThanBytes
    // expect the count to be refused when the stream is too short for it.
    moreBrushesThanBytes.resize(moreBrushesThanBytes.size() + 40);
    // Each damaged case breaks one field only. For example, in "bits", 262144 × 4 bytes is exactly
    // (2^9)² masks of 2 × 2, and in "bytes", 1 bit and n = 2 need 4 × 4 = 16 bytes, not 15.
    const Case cases[] = {
        {"bits", oneBrush(9, 1, 1.0, 2, 0.5, 262144 * 4), "Invalid sub-pixel bits 9 (at most 8)."},
        {"scales", oneBrush(0, 17, 1.0, 1, 0.5, 1), "Invalid scale count 17 (at most 16)."},
        {"moreScalesThanBytes", oneBrush(0, 10, 1.0, 1, 0.5, 1), "Invalid scale count 10 (at most 16)."},
        {"scale", oneBrush(0, 1, NAN, 1, 0.5, 1), "Scale 0 is not a finite number."},
        {"radius", oneBrush(0, 1, 1.0, 1, INFINITY, 1), "Invalid mask size 1 or radius of scale 0."},
        {"size", oneBrush(0, 1, 1.0, 17, 0.5, 289), "Invalid mask size 17 or radius of scale 0."},
        {"negative", oneBrush(0, 1, 1.0, -2, 0.5, 4), "Invalid mask size -2 or radius of scale 0."},
        {"bytes", oneBrush(1, 1, 1.0, 2, 0.5, 15), "Scale 0 holds 15 mask bytes, not 16."},
        {"brushes", manyBrushes, "Invalid brush count 65 (at most 64)."},
        {"moreBrushesThanBytes", moreBrushesThanBytes, "Invalid brush count 3 (at most 64)."},
    };
    for (const Case& c : cases) {
        CBrushSet set;
        const std::vector<std::string> lines = takeChain(kortest::loadFromBytes(set, c.stream));
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines[0], c.message) << c.name;
        // A refused stream leaves the set with no brushes at all.
        EXPECT_EQ(set.getCount(), 0) << c.name;
    }
    // The well-formed neighbours of those cases read.
    for (const Bytes& good : {oneBrush(8, 1, 1.0, 0, 0.5, 0), oneBrush(1, 1, 1.0, 16, 8.5, 1024)}) {
        CBrushSet set;
        EXPECT_EQ(takeChain(kortest::loadFromBytes(set, good)), std::vector<std::string>{});
        EXPECT_EQ(set.getCount(), 1);
    }
}

TEST(BrushSet, EveryTruncationFailsAndKeepsTheBrushesReadBefore) {
    const Bytes& bytes = fixtureSet();
    // Every cut below 200 bytes is tried, then every 97th. The last cut is always short of the
    // full stream.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 200 ? 1 : 97)) {
        CBrushSet set;
        const Bytes part(bytes.begin(), bytes.begin() + cut);
        const std::vector<std::string> lines = takeChain(kortest::loadFromBytes(set, part));
        ASSERT_FALSE(lines.empty()) << "cut at " << cut;
        // The third brush ends with the stream, so at most the first two can have been read whole.
        EXPECT_LE(set.getCount(), 2);
    }
}

TEST(BrushSet, VersionTwoIsAnEmptySet) {
    Bytes stream;
    putU32(stream, 2);
    CBrushSet set;
    // The set starts with one brush so the test can show that the read empties it.
    set.addBrush();
    EXPECT_EQ(takeChain(kortest::loadFromBytes(set, stream)), std::vector<std::string>{});
    EXPECT_EQ(set.getCount(), 0);
    EXPECT_EQ(set.getDataSetId(), 0x68737262);
}

class BrushSetObjectTest : public kortest::EditorTreeTest {
protected:
    void SetUp() override {
        // The "brushes" object is made under "ui" first; each test then loads the file written
        // here through its "file" attribute.
        EditorTreeTest::SetUp();
        kortest::registerClass<CBrushSetObject>("brushset");
        object = make<CBrushSetObject>(ui, "brushset", "brushes");
        folder.writeFile("brushes.bs", std::string(fixtureSet().begin(), fixtureSet().end()));
    }
    kortest::TempFolder folder;
    CBrushSetObject* object = nullptr;
};

TEST_F(BrushSetObjectTest, AFailedLoadKeepsTheSetLoadedBefore) {
    kortest::RecordingConsole console;
    ASSERT_EQ(takeChain(object->setAttribute("file", folder.path("brushes.bs").c_str(), true)),
              std::vector<std::string>{});
    CBrushSet* loaded = object->getBrushSet();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getCount(), 3);
    const std::vector<std::string> lines =
        takeChain(object->setAttribute("file", folder.path("nothing.bs").c_str(), true));
    // A missing file reports an error chain, but the set loaded before stays the same object.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(object->getBrushSet(), loaded);
    // An empty file name is accepted without error and also leaves the loaded set in place.
    EXPECT_EQ(takeChain(object->setAttribute("file", "", true)), std::vector<std::string>{});
    EXPECT_EQ(object->getBrushSet(), loaded);
}

} // namespace
