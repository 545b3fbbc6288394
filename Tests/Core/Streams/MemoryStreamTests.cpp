// The memory reader (bounds in 64 bits, negative counts refused) and the memory
// write buffer (block chain, overwrite, exports, Adler-32).
#include <gtest/gtest.h>

#include <climits>
#include <numeric>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Support/TestStreams.h"

using namespace kor;
using namespace kortest;

namespace {

// Starts at -99 so that a getPosition which did not set the value shows up as a wrong position.
long long positionOf(CPosInputStream& s) {
    long long p = -99;
    EXPECT_EQ(s.getPosition(p), 0u);
    return p;
}

// Byte i is i*7+3 modulo 256, so neighbouring bytes differ and a shifted copy would be caught.
std::vector<unsigned char> ramp(int n) {
    std::vector<unsigned char> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + 3);
    return v;
}

} // namespace

TEST(MemoryReader, ReadsToTheEndAndNoFurther) {
    const unsigned char data[4] = {1, 2, 3, 4};
    CMemoryReader in(data, 4);
    long long size = 0;
    in.getSize(size);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(in.getDataPtr(), data);
    unsigned char buf[4] = {};
    ASSERT_EQ(in.read(buf, 4), 0u);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), std::vector<unsigned char>(data, data + 4));
    // At the end of the block the data pointer is null, not a pointer one past the last byte.
    EXPECT_EQ(in.getDataPtr(), nullptr);
    EXPECT_EQ(takeFirstErrorLine(in.read(buf, 1)),
              "Premature end of memory resource while reading (pos 4, count 1, size 4).");
    EXPECT_EQ(positionOf(in), 4);
    // A read of 0 at the end is fine.
    EXPECT_EQ(in.read(buf, 0), 0u);
}

// Reads of every size up to 9 bytes (the 4- and 8-byte ones take their own
// copy) give exactly the bytes at the position and touch nothing beyond them.
TEST(MemoryReader, ReadsOfEachSizeCopyExactlyTheirBytes) {
    unsigned char data[12];
    for (int i = 0; i < 12; ++i)
        data[i] = static_cast<unsigned char>(0xA0 + i);
    // A 1-byte read first makes every copy start at offset 1. The 0x55 fill shows that no byte
    // past count was written.
    for (int count = 1; count <= 9; ++count) {
        SCOPED_TRACE(count);
        CMemoryReader in(data, 12);
        unsigned char skip = 0;
        ASSERT_EQ(in.read(&skip, 1), 0u);
        std::vector<unsigned char> buf(12, 0x55);
        ASSERT_EQ(in.read(buf.data(), count), 0u);
        EXPECT_EQ(positionOf(in), 1 + count);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(buf[static_cast<size_t>(i)], i < count ? data[1 + i] : 0x55) << i;
    }
    CMemoryReader in(data, 12);
    unsigned char buf[8] = {};
    ASSERT_EQ(in.read(buf, 8), 0u);
    // 8 bytes are asked for with 4 left, so the read fails and the position stays at 8.
    EXPECT_NE(takeErrorLineCount(in.read(buf, 8)), 0);
    EXPECT_EQ(positionOf(in), 8);
}

TEST(MemoryReader, ReadStreamedGivesWhatIsThere) {
    const unsigned char data[4] = {1, 2, 3, 4};
    CMemoryReader in(data, 4);
    unsigned char buf[10] = {};
    int count = 10;
    ASSERT_EQ(in.readStreamed(buf, count), 0u);
    EXPECT_EQ(count, 4);
    count = 10;
    ASSERT_EQ(in.readStreamed(buf, count), 0u);
    EXPECT_EQ(count, 0);
    in.setPosition(1);
    count = 2;
    ASSERT_EQ(in.readStreamed(buf, count), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(positionOf(in), 3);
    // A negative count is turned into 0 bytes read, and the position does not move.
    count = -5;
    ASSERT_EQ(in.readStreamed(buf, count), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(positionOf(in), 3);
}

TEST(MemoryReader, ConsumeAndSeek) {
    const unsigned char data[4] = {1, 2, 3, 4};
    CMemoryReader in(data, 4);
    ASSERT_EQ(in.consume(3), 0u);
    EXPECT_EQ(in.getDataPtr(), data + 3);
    EXPECT_EQ(takeFirstErrorLine(in.consume(2)),
              "Premature end of memory resource while consuming (pos 3, count 2, size 4).");
    EXPECT_EQ(positionOf(in), 3);
    // Position 4 equals the size and is allowed, but the data pointer there is null.
    ASSERT_EQ(in.setPosition(4), 0u);
    EXPECT_EQ(in.getDataPtr(), nullptr);
    EXPECT_EQ(takeFirstErrorLine(in.setPosition(5)), "Positioning beyond memory resource end (newpos 5, size 4).");
    EXPECT_EQ(positionOf(in), 4);
    ASSERT_EQ(in.setPosition(0), 0u);
    EXPECT_EQ(in.getDataPtr(), data);
}

TEST(MemoryReader, RefusesWhatWouldLeaveTheBlock) {
    // Cases that wrap around in 32-bit arithmetic or point before the block.
    const unsigned char data[8] = {};
    CMemoryReader in(data, 8);
    // From position 4, INT_MAX plus 4 overflows 32 bits. Seeking to 2^32 or 2^32+2 would land on 0
    // or 2 if cut to 32 bits, so the bounds are only right when checked in 64 bits.
    ASSERT_EQ(in.setPosition(4), 0u);
    unsigned char buf[8];
    struct Case {
        const char* what;
        unsigned long (*call)(CMemoryReader&, unsigned char*);
    } cases[] = {
        {"read INT_MAX", [](CMemoryReader& r, unsigned char* b) { return r.read(b, INT_MAX); }},
        {"read -1", [](CMemoryReader& r, unsigned char* b) { return r.read(b, -1); }},
        {"read INT_MIN", [](CMemoryReader& r, unsigned char* b) { return r.read(b, INT_MIN); }},
        {"consume INT_MAX", [](CMemoryReader& r, unsigned char*) { return r.consume(INT_MAX); }},
        {"consume -4", [](CMemoryReader& r, unsigned char*) { return r.consume(-4); }},
        {"seek -1", [](CMemoryReader& r, unsigned char*) { return r.setPosition(-1); }},
        {"seek 2^32", [](CMemoryReader& r, unsigned char*) { return r.setPosition(1LL << 32); }},
        {"seek 2^32 + 2", [](CMemoryReader& r, unsigned char*) { return r.setPosition((1LL << 32) + 2); }},
    };
    for (const Case& c : cases) {
        EXPECT_NE(takeErrorLineCount(c.call(in, buf)), 0) << c.what;
        // Each refused call must leave the position where it was.
        EXPECT_EQ(positionOf(in), 4) << c.what;
    }
    EXPECT_EQ(takeFirstErrorLine(in.read(buf, -1)),
              "Negative count while reading memory resource (pos 4, count -1, size 8).");
    EXPECT_EQ(takeFirstErrorLine(in.setPosition(-3)),
              "Positioning before memory resource start (newpos -3, size 8).");
}

TEST(MemoryReader, EmptyBlock) {
    // A block of size 0 with a null pointer reads 0 bytes successfully and refuses anything more.
    CMemoryReader in(nullptr, 0);
    EXPECT_EQ(in.getDataPtr(), nullptr);
    EXPECT_EQ(in.read(nullptr, 0), 0u);
    int count = 4;
    unsigned char buf[4];
    ASSERT_EQ(in.readStreamed(buf, count), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_NE(takeErrorLineCount(in.read(buf, 1)), 0);
}

TEST(MemoryWriteBuffer, EmptyBuffer) {
    CMemoryWriteBuffer b;
    long long size = -1;
    b.getSize(size);
    EXPECT_EQ(size, 0);
    CollectingOutput out;
    ASSERT_EQ(b.exportToResource(out), 0u);
    EXPECT_TRUE(out.callSizes.empty());
    // The Adler-32 of no bytes is 1: a starts at 1 and s at 0.
    EXPECT_EQ(b.calcAdler32(), 1u);
    ByteBuffer buffer = toBuffer(ramp(100));
    b.exportToBuffer(buffer);
    // Exporting an empty buffer empties the target: capacity 0 and inline.
    EXPECT_EQ(buffer.getCapacity(), 0);
    EXPECT_TRUE(buffer.isInline());
}

TEST(MemoryWriteBuffer, SmallWritesGrowIn128ByteBlocks) {
    CMemoryWriteBuffer b;
    const auto data = ramp(300);
    for (unsigned char c : data)
        ASSERT_EQ(b.write(&c, 1), 0u);
    EXPECT_EQ(b.getSize(), 300);
    EXPECT_EQ(writtenBytes(b), data);
    // The blocks show in how exportToResource cuts the bytes: 128, 128, 44.
    CollectingOutput out;
    ASSERT_EQ(b.exportToResource(out), 0u);
    // 300 single-byte writes fill 128-byte blocks in turn: 128 + 128 + 44 = 300.
    EXPECT_EQ(out.callSizes, (std::vector<int>{128, 128, 44}));
    EXPECT_EQ(out.bytes, data);
}

TEST(MemoryWriteBuffer, OneLargeWriteMakesOneBlockAndDoublesTheNextSize) {
    CMemoryWriteBuffer b;
    const auto data = ramp(300);
    // One write larger than the block size gets a block of exactly 300 bytes, and the next block
    // size doubles from 128 to 256.
    ASSERT_EQ(b.write(data.data(), 300), 0u);
    // Next block size is 256 now: 100 more bytes make one 256-byte block.
    const auto more = ramp(100);
    ASSERT_EQ(b.write(more.data(), 100), 0u);
    CollectingOutput out;
    ASSERT_EQ(b.exportToResource(out), 0u);
    EXPECT_EQ(out.callSizes, (std::vector<int>{300, 100}));
    // 200 more: 156 fill the 256-byte block, 44 go to a new one of the same size.
    ASSERT_EQ(b.write(ramp(200).data(), 200), 0u);
    CollectingOutput out2;
    ASSERT_EQ(b.exportToResource(out2), 0u);
    // Export cuts at the bytes used in each block, not at each block's size.
    EXPECT_EQ(out2.callSizes, (std::vector<int>{300, 256, 44}));
    EXPECT_EQ(b.getSize(), 600);
}

TEST(MemoryWriteBuffer, OverwritesInPlaceAcrossBlocks) {
    CMemoryWriteBuffer b;
    auto data = ramp(100);
    ASSERT_EQ(b.write(data.data(), 100), 0u);
    // Seeking inside the written range makes the next write overwrite in place; the size stays 100
    // and the position moves to 15.
    ASSERT_EQ(b.setPosition(10), 0u);
    const unsigned char five[5] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    ASSERT_EQ(b.write(five, 5), 0u);
    std::copy(five, five + 5, data.begin() + 10);
    EXPECT_EQ(b.getSize(), 100);
    EXPECT_EQ(writtenBytes(b), data);
    long long pos = 0;
    b.getPosition(pos);
    EXPECT_EQ(pos, 15);

    // A write that straddles the end of a block and the size.
    std::vector<unsigned char> big = ramp(300);
    CMemoryWriteBuffer c;
    for (unsigned char x : big)
        c.write(&x, 1); // blocks of 128
    // Writing 250 bytes from position 120 covers 120..369. It crosses the block ends at 128 and
    // 256 and passes the old size of 300, so the size becomes 370.
    c.setPosition(120);
    const auto patch = std::vector<unsigned char>(250, 0xEE);
    ASSERT_EQ(c.write(patch.data(), 250), 0u);
    big.resize(370);
    std::fill(big.begin() + 120, big.end(), 0xEE);
    EXPECT_EQ(c.getSize(), 370);
    EXPECT_EQ(writtenBytes(c), big);
}

TEST(MemoryWriteBuffer, WritingBeyondTheSizeLeavesAZeroGap) {
    CMemoryWriteBuffer b;
    b.write("ab", 2);
    // Seeking past the size to 200 and writing leaves bytes 2..199 as zeros, and the size becomes
    // 201.
    b.setPosition(200);
    b.write("z", 1);
    const auto content = writtenBytes(b);
    ASSERT_EQ(content.size(), 201u);
    EXPECT_EQ(content[0], 'a');
    EXPECT_EQ(content[200], 'z');
    EXPECT_TRUE(std::all_of(content.begin() + 2, content.begin() + 200, [](unsigned char x) { return x == 0; }));
}

TEST(MemoryWriteBuffer, RefusesWritesOutsideItsRange) {
    CMemoryWriteBuffer b;
    b.write("abc", 3);
    unsigned char x = 1;
    // setPosition takes the low 32 bits: 0xFFFFFFFF is position -1.
    b.setPosition(0xFFFFFFFFLL);
    EXPECT_NE(takeErrorLineCount(b.write(&x, 1)), 0);
    // Position INT_MAX plus one byte overflows int, so the write is refused.
    b.setPosition(INT_MAX);
    EXPECT_NE(takeErrorLineCount(b.write(&x, 1)), 0);
    b.setPosition(0);
    EXPECT_NE(takeErrorLineCount(b.write(&x, -1)), 0);
    // None of the refused writes changed the size or the contents.
    EXPECT_EQ(b.getSize(), 3);
    EXPECT_EQ(writtenBytes(b), (std::vector<unsigned char>{'a', 'b', 'c'}));
}

TEST(MemoryWriteBuffer, ExportToResourceStopsAtAFailingWrite) {
    CMemoryWriteBuffer b;
    for (unsigned char c : ramp(300))
        b.write(&c, 1);
    CollectingOutput out;
    // The second call fails. The first 128-byte block stays in the sink, and no third call is
    // made.
    out.failOnCall = 2;
    const std::string text = takeErrorText(b.exportToResource(out));
    EXPECT_EQ(text.substr(0, text.find('\n')), "write refused");
    // The error passed on carries a further line naming the buffer's source, besides the sink's
    // own text.
    EXPECT_NE(text.find("Sources/Core/CMemoryWriteBuffer( "), std::string::npos);
    EXPECT_EQ(out.callSizes.size(), 2u);
    EXPECT_EQ(out.bytes.size(), 128u); // the first block stays written
}

TEST(MemoryWriteBuffer, Adler32) {
    CMemoryWriteBuffer b;
    const unsigned char bytes[4] = {0x10, 0xC2, 0x00, 0x00};
    b.write(bytes, 4);
    // Same bytes as the chunk length 49680: a = 17, then 211; s = 17, 228, 439, then 650. That
    // gives 0x028A << 16 | 0x00D3.
    EXPECT_EQ(b.calcAdler32(), 0x028A00D3u);
    // Over several blocks it equals the checksum of the whole run.
    CMemoryWriteBuffer many;
    const auto data = ramp(1000);
    for (unsigned char c : data)
        many.write(&c, 1);
    CMemoryWriteBuffer one;
    one.write(data.data(), 1000);
    EXPECT_EQ(many.calcAdler32(), one.calcAdler32());
    // Reference Adler-32: a starts at 1 and s at 0, both taken modulo 65521, and the result is
    // s<<16 | a.
    uint32_t a = 1, s = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        s = (s + a) % 65521;
    }
    EXPECT_EQ(one.calcAdler32(), (s << 16 | a));
}

TEST(MemoryWriteBuffer, ExportToBufferReplacesTheContents) {
    CMemoryWriteBuffer small;
    small.write("0123456789", 10);
    // 500 bytes are above the inline limit, so the target starts in a pool block.
    ByteBuffer target = toBuffer(ramp(500)); // in a pool block
    ASSERT_FALSE(target.isInline());
    small.exportToBuffer(target);
    EXPECT_TRUE(target.isInline());
    // Exporting 10 bytes gives an inline buffer of exactly 10 bytes in place of the pool block.
    // The end of the expected bytes is begin + 10, which leaves out the literal's terminating NUL.
    EXPECT_EQ(target.getCapacity(), 10);
    EXPECT_EQ(toVector(target), std::vector<unsigned char>(std::begin("0123456789"), std::begin("0123456789") + 10));

    CMemoryWriteBuffer big;
    const auto data = ramp(700);
    big.write(data.data(), 700);
    // The same target takes 700 bytes after holding 10 inline, so export must also grow it out of
    // inline storage.
    big.exportToBuffer(target);
    EXPECT_EQ(toVector(target), data);
}

TEST(MemoryWriteBuffer, DisposeEmptiesTheBuffer) {
    CMemoryWriteBuffer b;
    b.write("abc", 3);
    // After dispose the size is 0 and the Adler-32 is back to 1, the value for no bytes.
    b.disposeBufferList();
    EXPECT_EQ(b.getSize(), 0);
    EXPECT_EQ(b.calcAdler32(), 1u);
}
