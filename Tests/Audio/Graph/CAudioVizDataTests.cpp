// Visualisation records: the framed stream form of each kind read back field by
// field, skipped kinds consumed without a record, bad lengths and counts refused
// with the caller's record kept, and copies.
#include "Audio/Graph/CAudioVizData.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/TestStreams.h"
#include "Support/VizPayload.h"
#include "Support/WideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using kor::CAudioVizData;
using kor::CAudioVizDataInfo;
using kor::CAudioVizDataMeter;
using kor::CAudioVizDataSpectrum;
using Keeper = kor::CPtrKeeper<CAudioVizData*>;
using Bytes = std::vector<unsigned char>;

// Stores a record with its type and length frame, fails the test on any error text and returns the
// written bytes.
Bytes framed(const CAudioVizData& record) {
    kor::CMemoryWriteBuffer out;
    EXPECT_EQ(kortest::takeErrorText(record.storeFramed(out)), "");
    return kortest::writtenBytes(out);
}

// Appends a 32-bit value low byte first, the order the frame uses, as the offsets read back below
// show.
void put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Reads a 32-bit value low byte first from the given offset.
int32_t get32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// Compares raw bits so that -0.0 and 0.0, which == treats as equal, are told apart.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A keeper that holds a marker record, to see that a failed read leaves it.
struct HeldMarker {
    HeldMarker() {
        // A distinct marker value, so a record left in place by a failed read can be recognised.
        auto* m = new CAudioVizDataMeter;
        m->value1 = 123.0;
        marker = m;
        keeper = m;
    }
    Keeper keeper;
    CAudioVizData* marker;
};

TEST(VizData, AMeterRecordRoundTripsBitForBitWithBody40) {
    CAudioVizDataMeter m;
    m.channel = 1;
    m.group = 7;
    m.band = 3;
    // One step above 0.1, negative zero and the smallest denormal: values that a lossy conversion
    // would alter.
    m.time = std::nextafter(0.1, 1.0);
    m.exportSlot = 12;
    m.value1 = -0.0;
    m.value2 = std::numeric_limits<double>::denorm_min();
    const Bytes bytes = framed(m);
    // The frame is 8 bytes (type and length), then a 24-byte header (channel 4, group 4, band 4,
    // time 8, slot 4), then two doubles: 8 + 24 + 16 = 48.
    ASSERT_EQ(bytes.size(), 48u);
    // Type 0 marks a meter, with a body of 40.
    EXPECT_EQ(get32(bytes, 0), 0);
    EXPECT_EQ(get32(bytes, 4), 40);
    // The header's fields in their places: channel, group, band, time, slot.
    EXPECT_EQ(get32(bytes, 8), 1);
    EXPECT_EQ(get32(bytes, 12), 7);
    EXPECT_EQ(get32(bytes, 16), 3);
    // The slot sits at 28 because the 8-byte time occupies offsets 20 to 27.
    EXPECT_EQ(get32(bytes, 28), 12);

    kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    Keeper result;
    ASSERT_EQ(kortest::takeErrorText(CAudioVizData::createAndLoad(in, result)), "");
    auto* back = dynamic_cast<CAudioVizDataMeter*>(result.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, 0);
    EXPECT_EQ(back->channel, 1);
    EXPECT_EQ(back->group, 7);
    EXPECT_EQ(back->band, 3);
    EXPECT_EQ(back->exportSlot, 12);
    EXPECT_TRUE(sameBits(back->time, m.time));
    EXPECT_TRUE(sameBits(back->value1, m.value1));
    EXPECT_TRUE(sameBits(back->value2, m.value2));
}

TEST(VizData, InfoRecordsKeepTheirTextAndValue) {
    CAudioVizDataInfo info;
    info.text = kortest::wide({L'B', 0x263A, L'x'});
    info.value = -42;
    info.band = 2;
    const Bytes bytes = framed(info);
    // Header 24, string count 4 + 5 UTF-8 bytes, value 4.
    EXPECT_EQ(get32(bytes, 4), 24 + 4 + 5 + 4);
    kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    Keeper result;
    ASSERT_EQ(kortest::takeErrorText(CAudioVizData::createAndLoad(in, result)), "");
    auto* back = dynamic_cast<CAudioVizDataInfo*>(result.get());
    ASSERT_NE(back, nullptr);
    // The text survives the UTF-8 round trip, including the three-byte character.
    EXPECT_EQ(back->text, info.text);
    EXPECT_EQ(back->value, -42);
    EXPECT_EQ(back->band, 2);
}

TEST(VizData, PlainAndUnknownKindsAreSkippedByTheirLength) {
    CAudioVizData plain;
    plain.channel = 4;
    Bytes bytes = framed(plain);
    // A plain record's body is the 24-byte header alone.
    ASSERT_EQ(get32(bytes, 4), 24);
    // A type 9 record of 12 body bytes, then a meter record.
    put32(bytes, 9);
    put32(bytes, 12);
    for (int i = 0; i < 12; ++i)
        bytes.push_back(0xEE);
    CAudioVizDataMeter m;
    m.value1 = 0.5;
    const Bytes meter = framed(m);
    bytes.insert(bytes.end(), meter.begin(), meter.end());

    kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    HeldMarker held;
    // The plain record is read and consumed but yields no record, and the keeper's marker is
    // dropped.
    EXPECT_EQ(kortest::takeErrorText(CAudioVizData::createAndLoad(in, held.keeper)), "");
    EXPECT_FALSE(held.keeper);
    long long position = 0;
    in.getPosition(position);
    // Position 32 is the plain record's 8-byte frame plus its 24-byte body.
    EXPECT_EQ(position, 32);
    Keeper result;
    // The type 9 record is skipped by its length: 8 + 12 = 20 bytes, again with no record.
    EXPECT_EQ(kortest::takeErrorText(CAudioVizData::createAndLoad(in, result)), "");
    EXPECT_FALSE(result);
    in.getPosition(position);
    EXPECT_EQ(position, 32 + 20);
    // The meter after the two skipped records is read normally.
    EXPECT_EQ(kortest::takeErrorText(CAudioVizData::createAndLoad(in, result)), "");
    ASSERT_TRUE(result);
    EXPECT_EQ(static_cast<CAudioVizDataMeter*>(result.get())->value1, 0.5);
}

TEST(VizData, AMeterFramedLongerReadsItsOwnFortyBytes) {
    CAudioVizDataMeter m;
    m.value2 = 2.0;
    Bytes bytes = framed(m);
    // Sets the low byte of the length, whose other bytes are zero, so the frame now claims a
    // 100-byte body.
    bytes[4] = 100;
    bytes.resize(8 + 100, 0xAA);
    kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    Keeper result;
    EXPECT_EQ(kortest::takeErrorText(CAudioVizData::createAndLoad(in, result)), "");
    ASSERT_TRUE(result);
    EXPECT_EQ(static_cast<CAudioVizDataMeter*>(result.get())->value2, 2.0);
    long long position = 0;
    in.getPosition(position);
    // The reader stops after the meter's own 40 bytes at 8 + 40 = 48, leaving the remaining 60
    // bytes unread.
    EXPECT_EQ(position, 48);
}

TEST(VizData, SpectraOf0And4And5ValuesAndTheirStorage) {
    struct Case {
        int values;
        int body;
        bool inlineValues;
    };
    // The body is 44 bytes with no values (24 header, 4 count, 8 realParam, 4 each for the two
    // ints) plus 8 per value: 76 for 4, 84 for 5; up to 4 values are held inline, and 5 move to a
    // separate block.
    for (const Case c : {Case{0, 44, true}, Case{4, 76, true}, Case{5, 84, false}}) {
        CAudioVizDataSpectrum s;
        s.setValueCount(c.values);
        for (int i = 0; i < c.values; ++i)
            s.getValues()[i] = 0.25 * (i + 1);
        s.realParam = 3.5;
        s.intParam1 = -1;
        s.intParam2 = 9;
        EXPECT_EQ(s.valuesInline(), c.inlineValues) << c.values;
        const Bytes bytes = framed(s);
        EXPECT_EQ(get32(bytes, 4), c.body) << c.values;
        EXPECT_EQ(bytes.size(), static_cast<size_t>(8 + c.body));
        kor::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
        Keeper result;
        ASSERT_EQ(kortest::takeErrorText(CAudioVizData::createAndLoad(in, result)), "");
        auto* back = dynamic_cast<CAudioVizDataSpectrum*>(result.get());
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->getValueCount(), c.values);
        EXPECT_EQ(back->valuesInline(), c.inlineValues);
        for (int i = 0; i < c.values; ++i)
            EXPECT_EQ(back->getValues()[i], 0.25 * (i + 1));
        EXPECT_EQ(back->realParam, 3.5);
        EXPECT_EQ(back->intParam1, -1);
        EXPECT_EQ(back->intParam2, 9);
    }
    // Reloading a five-value record with two values gives its heap block back.
    CAudioVizDataSpectrum two;
    two.setValueCount(2);
    const Bytes bytes = framed(two);
    CAudioVizDataSpectrum five;
    five.setValueCount(5);
    ASSERT_FALSE(five.valuesInline());
    // Skips the 8-byte frame, since load reads the body alone.
    kor::CMemoryReader in(bytes.data() + 8, static_cast<int>(bytes.size()) - 8);
    EXPECT_EQ(kortest::takeErrorText(five.load(in)), "");
    // Going down to two values returns the five-value record to inline storage.
    EXPECT_TRUE(five.valuesInline());
    EXPECT_EQ(five.getValueCount(), 2);
}

TEST(VizData, BadInputFailsAndKeepsTheCallersRecord) {
    CAudioVizDataSpectrum s;
    s.setValueCount(6);
    // Six values, so the count field sits at body offset 24, that is byte 8 + 24.
    const Bytes spectrum = framed(s);
    CAudioVizDataMeter m;
    const Bytes meter = framed(m);

    // Returns a copy of the bytes with a 32-bit value written low byte first at the given offset.
    auto withInt = [](Bytes b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* firstLine;
    };
    // Truncated input must fail, but only cases with a given first line check its wording; the
    // others accept any error.
    const Case cases[] = {
        {"ends inside the type", Bytes{0, 0}, ""},
        {"ends inside the length", Bytes(meter.begin(), meter.begin() + 6), ""},
        {"ends inside a meter", Bytes(meter.begin(), meter.end() - 3), ""},
        {"ends inside the spectrum values", Bytes(spectrum.begin(), spectrum.begin() + 8 + 28 + 20), ""},
        {"negative body length", withInt(meter, 4, -8), "Invalid record body length -8."},
        {"negative skipped length", withInt(withInt(meter, 0, 2), 4, -1), "Invalid record body length -1."},
        {"skipped body beyond the end", withInt(withInt(meter, 0, 7), 4, 41), "Invalid record body length 41."},
        {"negative value count", withInt(spectrum, 8 + 24, -2), "Invalid spectrum value count -2."},
        {"value count beyond the bytes", withInt(spectrum, 8 + 24, 7), "Invalid spectrum value count 7."},
        {"value count beyond the cap", withInt(spectrum, 8 + 24, 0x7fffffff), "Invalid spectrum value count 2147483647."},
    };
    for (const Case& c : cases) {
        kor::CMemoryReader in(c.bytes.data(), static_cast<int>(c.bytes.size()));
        HeldMarker held;
        const std::vector<std::string> lines = kortest::takeChain(CAudioVizData::createAndLoad(in, held.keeper));
        ASSERT_FALSE(lines.empty()) << c.what;
        if (*c.firstLine != 0) {
            EXPECT_EQ(lines.front(), c.firstLine) << c.what;
        }
        // A failed read leaves the caller's keeper holding the marker it had before.
        EXPECT_EQ(held.keeper.get(), held.marker) << c.what;
        bool named = false;
        for (const std::string& line : lines)
            named = named || line.find("Sources/Audio/CAudioVizData") != std::string::npos;
        EXPECT_TRUE(named) << c.what;
    }
}

TEST(VizData, AFailedWriteStopsTheRecordAndSaysWhere) {
    CAudioVizDataMeter m;
    for (int call = 1; call <= 7; ++call) {
        kortest::CollectingOutput out;
        // Makes the n-th write fail; for each of the first seven writes, exactly n calls are made,
        // so the store stops at the first refusal.
        out.failOnCall = call;
        const std::vector<std::string> lines = kortest::takeChain(m.store(out));
        ASSERT_FALSE(lines.empty()) << call;
        EXPECT_EQ(lines.front(), "write refused");
        EXPECT_NE(lines.back().find("Sources/Audio/CAudioVizData"), std::string::npos);
        EXPECT_EQ(out.callSizes.size(), static_cast<size_t>(call));
    }
}

TEST(VizData, CopiesKeepKindHeaderAndPayload) {
    CAudioVizDataMeter m;
    m.band = 3;
    m.group = 2;
    m.channel = 1;
    m.time = 5.0;
    m.exportSlot = 4;
    m.value1 = 0.75;
    CAudioVizData* c = CAudioVizData::copy(&m);
    ASSERT_NE(dynamic_cast<CAudioVizDataMeter*>(c), nullptr);
    EXPECT_EQ(c->band, 3);
    EXPECT_EQ(c->group, 2);
    EXPECT_EQ(c->channel, 1);
    EXPECT_EQ(static_cast<CAudioVizDataMeter*>(c)->value1, 0.75);
    delete c;

    // A record of type 7 is copied as a plain record of type kTypePlain, keeping its header
    // fields.
    CAudioVizData odd(7);
    odd.band = 1;
    c = CAudioVizData::copy(&odd);
    EXPECT_EQ(c->type, CAudioVizData::kTypePlain);
    EXPECT_EQ(c->band, 1);
    delete c;

    CAudioVizDataInfo info;
    info.text = kortest::wide({0x263A});
    c = CAudioVizData::copy(&info);
    ASSERT_NE(dynamic_cast<CAudioVizDataInfo*>(c), nullptr);
    // The copy keeps the text in its wide form.
    EXPECT_TRUE(static_cast<CAudioVizDataInfo*>(c)->text.isWide());
    EXPECT_EQ(static_cast<CAudioVizDataInfo*>(c)->text, info.text);
    delete c;

    CAudioVizDataSpectrum s;
    // Five values need the separate block, and the copy keeps that storage and the values.
    s.setValueCount(5);
    s.getValues()[4] = 9.0;
    c = CAudioVizData::copy(&s);
    auto* sc = dynamic_cast<CAudioVizDataSpectrum*>(c);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->getValueCount(), 5);
    EXPECT_FALSE(sc->valuesInline());
    EXPECT_EQ(sc->getValues()[4], 9.0);
    delete c;
}

} // namespace
