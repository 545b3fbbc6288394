// Compressed chunks (tag, length, Adler-32 of the length, zlib stream) and the two
// zlib streams under them.
#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CZipStream.h"
#include "Core/Foundation/KorTag.h"
#include "Support/TestStreams.h"

using namespace kor;
using namespace kortest;

namespace {

// A source that hands out at most `piece` bytes per readStreamed.
class PieceInput : public CInputStream {
public:
    // Holds the whole source in memory; position counts the bytes already handed out through read
    // or readStreamed.
    PieceInput(std::vector<unsigned char> data, int piece) : bytes(std::move(data)), piece(piece) {}
    std::vector<unsigned char> bytes;
    int piece;
    size_t position = 0;
    // Counts readStreamed calls, including those that return no bytes.
    int streamedCalls = 0;

    // Consuming always fails, so a reader that tried to skip bytes instead of reading them would
    // fail here.
    unsigned long consume(int) override { return createErrorCode(0, CString("test"), 1); }
    // Reads exactly count bytes or fails without moving; a count that would pass the end is
    // refused.
    unsigned long read(void* buffer, int count) override {
        if (count < 0 || position + static_cast<size_t>(count) > bytes.size())
            return createErrorCode(0, CString("test"), 1, CString::EmptyString, CString("read past end"));
        std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(count));
        position += static_cast<size_t>(count);
        return 0;
    }
    // Hands out min(count, piece, bytes left), so a request for 100 bytes with piece 7 and 3 left
    // yields 3; at the end it yields 0 and still returns success.
    unsigned long readStreamed(void* buffer, int& count) override {
        ++streamedCalls;
        const size_t left = bytes.size() - position;
        size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(piece), left});
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        count = static_cast<int>(n);
        return 0;
    }
};

// Builds n bytes that depend only on n and the flag, so a test that calls it twice with the same
// arguments gets the same bytes. The compressible form repeats a 27-character phrase and adds 0, 1
// or 2 to each character, changing every 1000 bytes. The random form takes bytes from a Mersenne
// Twister seeded from n.
std::vector<unsigned char> sampleData(int n, bool compressible) {
    std::vector<unsigned char> v(static_cast<size_t>(n));
    std::mt19937 rng(static_cast<unsigned>(n) * 7919u + (compressible ? 1u : 0u));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] =
            compressible ? static_cast<unsigned char>("a short phrase, said again "[i % 27] + (i / 1000) % 3)
                         : static_cast<unsigned char>(rng());
    return v;
}

// Writes data as one chunk under tag through a CollectingOutput and returns every byte written.
// The write must succeed, or the calling test fails.
std::vector<unsigned char> chunkOf(const std::vector<unsigned char>& data, int tag) {
    CollectingOutput out;
    const ByteBuffer buffer = toBuffer(data);
    EXPECT_EQ(out.writeCompressedData(buffer, tag), 0u);
    return out.bytes;
}

// Reads one chunk from the start of the given bytes. The result code is passed back so that tests
// can check error text.
unsigned long readChunk(const std::vector<unsigned char>& chunk, int tag, ByteBuffer& data) {
    CMemoryReader in(chunk.data(), static_cast<int>(chunk.size()));
    return in.readCompressedData(data, tag);
}

// Rewrites the length field and its check of a chunk.
void setLength(std::vector<unsigned char>& chunk, int n) {
    // The length goes to bytes 4..7 with the least significant byte first. The Adler-32 of those
    // four bytes goes to 8..11, also least significant first. A length can therefore be replaced
    // while its check stays valid.
    const uint32_t v = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i)
        chunk[static_cast<size_t>(4 + i)] = static_cast<unsigned char>(v >> (8 * i));
    const uint32_t check = static_cast<uint32_t>(adler32(adler32(0, Z_NULL, 0), chunk.data() + 4, 4));
    for (int i = 0; i < 4; ++i)
        chunk[static_cast<size_t>(8 + i)] = static_cast<unsigned char>(check >> (8 * i));
}

} // namespace

// Layout for no data: tag, length 0, then the Adler-32 of 00 00 00 00. That check is a=1,
// s=1+1+1+1=4, giving 0x00040001, stored as 01 00 04 00. Then comes a complete zlib stream with
// nothing in it, ending in its own big-endian Adler-32 of nothing, 00 00 00 01.
TEST(CompressedChunk, EmptyChunkBytes) {
    const auto chunk = chunkOf({}, tag("aprs"));
    const std::vector<unsigned char> expected = {'a', 'p', 'r', 's', 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                                 0x04, 0x00, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(chunk, expected);
    // The buffer starts with three bytes, so a capacity of 0 afterwards shows that the read
    // replaced the contents and did not keep them.
    ByteBuffer data = toBuffer({1, 2, 3});
    ASSERT_EQ(readChunk(chunk, tag("aprs"), data), 0u);
    EXPECT_EQ(data.getCapacity(), 0);
}

// 49680 is 0xC210, so the length field is 10 C2 00 00. Trace of its check: a = 1+0x10 = 17, then
// 211; s = 17, then 228, then 439, then 650. 650 is 0x28A and 211 is 0xD3.
TEST(CompressedChunk, HeaderOfTheFactoryBankSize) {
    // The length field 10 C2 00 00 (49680) is checked by its Adler-32 0x028A00D3.
    const auto chunk = chunkOf(sampleData(49680, true), tag("abnk"));
    const std::vector<unsigned char> header(chunk.begin(), chunk.begin() + 14);
    EXPECT_EQ(header, (std::vector<unsigned char>{'a', 'b', 'n', 'k', 0x10, 0xC2, 0x00, 0x00, 0xD3, 0x00, 0x8A, 0x02,
                                                  0x78, 0x9C}));
}

TEST(CompressedChunk, RoundTrips) {
    // 32 and 33 fall on either side of the inline limit checked below. 32768 and 100000 reach one
    // and several 32K compression blocks.
    for (int n : {0, 1, 32, 33, 32768, 100000}) {
        for (bool compressible : {true, false}) {
            const auto data = sampleData(n, compressible);
            const auto chunk = chunkOf(data, tag("dstr"));
            // back starts with 77 random bytes, so a matching result shows the read replaced them
            // fully.
            ByteBuffer back = toBuffer(sampleData(77, false));
            ASSERT_EQ(readChunk(chunk, tag("dstr"), back), 0u) << n;
            EXPECT_EQ(toVector(back), data) << n << (compressible ? " compressible" : " random");
            // Buffers of at most 32 bytes are expected to be held inline, and larger ones are not.
            EXPECT_EQ(back.isInline(), n <= 32) << n;
            // The same through a source that hands out 7 bytes at a time.
            PieceInput pieces(chunk, 7);
            ByteBuffer again;
            ASSERT_EQ(pieces.readCompressedData(again, tag("dstr")), 0u) << n;
            EXPECT_EQ(toVector(again), data) << n;
        }
    }
}

// Random data hardly compresses, so 200000 bytes of it must cross the 32768-byte output limit
// several times.
TEST(CompressedChunk, LargeIncompressibleDataReachesTheDestinationIn32KPieces) {
    const auto data = sampleData(200000, false);
    CollectingOutput out;
    ASSERT_EQ(out.writeCompressedData(toBuffer(data), tag("adat")), 0u);
    // tag, length, check, then the zlib stream in writes of at most 32768 bytes.
    ASSERT_GE(out.callSizes.size(), 4u);
    for (size_t i = 3; i < out.callSizes.size(); ++i)
        EXPECT_LE(out.callSizes[i], 32768);
    // The first write of the zlib stream must be a full 32768 bytes, which shows the output buffer
    // is filled before it is flushed.
    EXPECT_EQ(out.callSizes[3], 32768);
    ByteBuffer back;
    ASSERT_EQ(readChunk(out.bytes, tag("adat"), back), 0u);
    EXPECT_EQ(toVector(back), data);
}

TEST(CompressedChunk, WrongTagFailsWithItsNumbersAndReadsNothingMore) {
    const auto chunk = chunkOf(sampleData(10, true), tag("abnk"));
    CMemoryReader in(chunk.data(), static_cast<int>(chunk.size()));
    ByteBuffer data = toBuffer({9, 9});
    EXPECT_EQ(takeFirstErrorLine(in.readCompressedData(data, tag("aprs"))),
              "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
    // Only the 4-byte tag was consumed before the mismatch, so nothing of the length, check or
    // stream was read.
    long long pos = 0;
    in.getPosition(pos);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(toVector(data), (std::vector<unsigned char>{9, 9}));
}

TEST(CompressedChunk, ChangedLengthByteFailsTheCheck) {
    // A chunk of one byte has a length field of 01 00 00 00. Setting byte 4 to 02 leaves the
    // stored check unchanged while the computed one changes.
    auto chunk = chunkOf({0x55}, tag("aprs"));
    chunk[4] = 0x02;
    ByteBuffer data = toBuffer({9, 9});
    // Stored check: Adler-32 of 01 00 00 00; computed: of 02 00 00 00.
    EXPECT_EQ(takeFirstErrorLine(readChunk(chunk, tag("aprs"), data)),
              "Invalid CRC encountered when reading compressed data (expected 524290, read 786435).");
    EXPECT_EQ(toVector(data), (std::vector<unsigned char>{9, 9}));
    // Every single-byte change of the length field is caught.
    const auto good = chunkOf(sampleData(1000, true), tag("aprs"));
    // This covers all 32 bits of the length. A single flipped bit changes a by 2^k with k < 32,
    // and modulo 65521 that is never zero for k below 16. Bits 16..31 change s, since a byte's
    // value enters s four times over. Flipping the top bit makes the length negative, and the CRC
    // message is still expected, so the check is done before the size limit.
    for (int i = 4; i < 8; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            auto bad = good;
            bad[static_cast<size_t>(i)] ^= static_cast<unsigned char>(1 << bit);
            ByteBuffer out;
            const std::string line = takeFirstErrorLine(readChunk(bad, tag("aprs"), out));
            EXPECT_EQ(line.rfind("Invalid CRC encountered", 0), 0u) << line;
        }
    }
}

// setLength recomputes the check each time, so these lengths pass the CRC and reach the size test.
// 268435456 is 256 MiB. One byte over the limit is refused, as is any negative length.
TEST(CompressedChunk, OutsideLengthsAreRefusedBeforeAllocating) {
    auto chunk = chunkOf(sampleData(10, true), tag("aprs"));
    struct Case {
        int n;
        const char* line;
    } cases[] = {
        {-1, "Invalid data size encountered when reading compressed data (size -1, limit 268435456)."},
        {INT32_MIN, "Invalid data size encountered when reading compressed data (size -2147483648, limit "
                    "268435456)."},
        {256 * 1024 * 1024 + 1,
         "Invalid data size encountered when reading compressed data (size 268435457, limit 268435456)."},
    };
    for (const Case& c : cases) {
        // Each case overwrites the length left by the one before; the zlib stream after it is
        // never reached.
        setLength(chunk, c.n);
        ByteBuffer data = toBuffer({7});
        EXPECT_EQ(takeFirstErrorLine(readChunk(chunk, tag("aprs"), data)), c.line);
        // On refusal the destination keeps its single old byte, so the limit is tested before
        // anything is allocated or written.
        EXPECT_EQ(toVector(data), (std::vector<unsigned char>{7}));
    }
}

TEST(CompressedChunk, TruncatedZlibStreamFailsWithoutHanging) {
    const auto data = sampleData(5000, false);
    const auto chunk = chunkOf(data, tag("alst"));
    // Every cut, also those that keep every data byte and lose only the zlib
    // stream's own checksum at its end.
    std::vector<size_t> cuts;
    // Cuts go byte by byte through the header and the start of the stream, then in steps of 97 up
    // to 8 bytes before the end.
    for (size_t cut = 0; cut + 8 < chunk.size(); cut += (cut < 40 ? 1 : 97))
        cuts.push_back(cut);
    // The last 8 cuts include those that remove only part of zlib's 4-byte trailer, where every
    // data byte is still present.
    for (size_t cut = chunk.size() - 8; cut < chunk.size(); ++cut)
        cuts.push_back(cut);
    for (size_t cut : cuts) {
        std::vector<unsigned char> shortChunk(chunk.begin(), chunk.begin() + static_cast<long>(cut));
        ByteBuffer back;
        const std::string line = takeFirstErrorLine(readChunk(shortChunk, tag("alst"), back));
        // From 12 bytes on, the header is whole and the shortfall is in the zlib stream. Shorter
        // cuts fail inside the header, and only some error is required there.
        if (cut >= 12)
            EXPECT_EQ(line, "Premature end of file.") << cut;
        else
            EXPECT_FALSE(line.empty()) << cut;
    }
}

TEST(CompressedChunk, CutChecksumFailsAlsoWhenEveryDataByteIsThere) {
    // Small chunks inflate whole from the first input block: the data bytes come
    // out before the reader reaches the stream's end.
    for (int n : {0, 1, 40, 1000}) {
        const auto chunk = chunkOf(sampleData(n, true), tag("aprs"));
        for (size_t lost = 1; lost <= 4; ++lost) {
            // Dropping 1 to 4 bytes removes part of zlib's trailing Adler-32, so all inflated data
            // is there and only the end of the stream is missing.
            const std::vector<unsigned char> cut(chunk.begin(), chunk.end() - static_cast<long>(lost));
            ByteBuffer back;
            EXPECT_EQ(takeFirstErrorLine(readChunk(cut, tag("aprs"), back)), "Premature end of file.")
                << n << " bytes, " << lost << " lost";
        }
        // A damaged checksum is zlib's to find.
        auto damaged = chunk;
        // The last byte belongs to zlib's own checksum, so inflate reports -3, Z_DATA_ERROR.
        damaged.back() ^= 0x01;
        ByteBuffer back;
        EXPECT_EQ(takeFirstErrorLine(readChunk(damaged, tag("aprs"), back)),
                  "zlib inflate error -3 (incorrect data check).")
            << n;
    }
}

TEST(CompressedChunk, ShortChunkDeclaringTheCapCostsNoMoreThanItHolds) {
    // 20 bytes: the header declaring 256 MiB, then the complete zlib stream of no data.
    std::vector<unsigned char> chunk = chunkOf({}, tag("aprs"));
    ASSERT_EQ(chunk.size(), 20u);
    setLength(chunk, CInputStream::kMaxCompressedDataSize);
    ByteBuffer back;
    // before is the pool's current system memory and the peak is reset just after it, so peak
    // minus before measures only what this read takes.
    const std::size_t before = CMemoryBlockPoolAllocator::getSystemBytes();
    CMemoryBlockPoolAllocator::resetPeakSystemBytes();
    EXPECT_EQ(takeFirstErrorLine(readChunk(chunk, tag("aprs"), back)), "Premature end of file.");
    const std::size_t peak = CMemoryBlockPoolAllocator::getPeakSystemBytes() - before;
    // A 256 MiB declaration costs less than 1 MiB here, so the destination must grow with the data
    // rather than be sized from the declared length.
    EXPECT_LT(peak, 1024u * 1024u);

    // Data that is there is read whole, however far the buffer had to grow.
    const auto data = sampleData(300000, true);
    // back is reused after the failed read, and 300000 bytes must still arrive in full.
    ASSERT_EQ(readChunk(chunkOf(data, tag("aprs")), tag("aprs"), back), 0u);
    EXPECT_EQ(toVector(back), data);
}

TEST(CompressedChunk, LengthAboveWhatTheStreamHoldsFailsEvenWithBytesAfterIt) {
    auto chunk = chunkOf(sampleData(100, true), tag("aprs"));
    setLength(chunk, 200);
    // Trailing bytes after the zlib stream's end must not be taken as more data for the declared
    // 200 bytes.
    chunk.insert(chunk.end(), 5000, 0xAB); // more source after the end of the zlib stream
    ByteBuffer back;
    EXPECT_EQ(takeFirstErrorLine(readChunk(chunk, tag("aprs"), back)), "Premature end of file.");
}

TEST(CompressedChunk, LengthBelowWhatTheStreamHoldsReadsTheFirstBytes) {
    const auto data = sampleData(1000, true);
    auto chunk = chunkOf(data, tag("aprs"));
    // A declared length of 600 over a stream of 1000 bytes reads only the first 600, and this is a
    // success.
    setLength(chunk, 600);
    ByteBuffer back;
    ASSERT_EQ(readChunk(chunk, tag("aprs"), back), 0u);
    EXPECT_EQ(toVector(back), std::vector<unsigned char>(data.begin(), data.begin() + 600));
}

TEST(CompressedChunk, CorruptDeflateDataFailsWithZlibsMessage) {
    auto chunk = chunkOf(sampleData(100, true), tag("aprs"));
    // Byte 12 is the first byte of the zlib header. Read as a 16-bit value with the next byte,
    // 0x779C leaves a remainder of 23 when divided by 31, so zlib's header test fails.
    chunk[12] = 0x77; // not a zlib header
    ByteBuffer back;
    EXPECT_EQ(takeFirstErrorLine(readChunk(chunk, tag("aprs"), back)),
              "zlib inflate error -3 (incorrect header check).");
}

TEST(CompressedChunk, WriteFailuresArePassedOn) {
    // Calls 1 to 4 are the tag, the length, the check and the first write of the zlib stream. Each
    // refusal must come back with the sink's own text as its first line.
    for (int failing = 1; failing <= 4; ++failing) {
        CollectingOutput out;
        out.failOnCall = failing;
        const std::string text = takeErrorText(out.writeCompressedData(toBuffer(sampleData(100, true)), tag("aprs")));
        EXPECT_EQ(text.substr(0, text.find('\n')), "write refused") << failing;
    }
    // Failing inside the compressed part of a long chunk, in write and in close.
    for (int failing : {4, 5, 6, 7, 8, 9}) {
        CollectingOutput out;
        out.failOnCall = failing;
        EXPECT_NE(takeErrorLineCount(out.writeCompressedData(toBuffer(sampleData(200000, false)), tag("aprs"))), 0)
            << failing;
    }
}

TEST(ZipStreams, ClosedAndUnsupportedOperations) {
    // A stream that was never opened refuses reads, closes with success and exposes no data
    // pointer.
    CInputZipStream in;
    unsigned char buf[4];
    EXPECT_EQ(takeFirstErrorLine(in.read(buf, 4)), "Input stream not specified.");
    EXPECT_EQ(takeFirstErrorLine(in.consume(1)), "Consuming is not supported in zip streams.");
    EXPECT_EQ(in.close(), 0u);
    EXPECT_EQ(in.getDataPtr(), nullptr);

    COutputZipStream out;
    EXPECT_EQ(takeFirstErrorLine(out.write(buf, 4)), "Output stream not specified.");
    EXPECT_EQ(out.close(), 0u);

    // Opening on no stream is refused and leaves nothing to release.
    EXPECT_EQ(takeFirstErrorLine(in.open(nullptr)), "Input stream not specified.");
    EXPECT_EQ(takeFirstErrorLine(out.open(nullptr, -1)), "Output stream not specified.");
    EXPECT_EQ(takeFirstErrorLine(out.write(buf, 4)), "Output stream not specified.");
}

TEST(ZipStreams, FailedOpenLeavesTheStreamClosed) {
    CollectingOutput sink;
    COutputZipStream out;
    // Level 42 is outside zlib's range, so deflateInit returns -2, Z_STREAM_ERROR.
    EXPECT_EQ(takeFirstErrorLine(out.open(&sink, 42)), "zlib deflateInit error -2 ().");
    unsigned char b = 0;
    EXPECT_EQ(takeFirstErrorLine(out.write(&b, 1)), "Output stream not specified.");
    EXPECT_EQ(out.close(), 0u);
    // The failed open wrote nothing, and close on the closed stream writes nothing either.
    EXPECT_TRUE(sink.bytes.empty());
}

TEST(ZipStreams, StreamsInPiecesAndReopens) {
    const auto data = sampleData(70000, false);
    CollectingOutput sink;
    COutputZipStream out;
    ASSERT_EQ(out.open(&sink, 9), 0u);
    // Writes of 1000 bytes with a 0-byte write after them: the stream must accept any split, and
    // writing nothing is allowed.
    for (size_t at = 0; at < data.size(); at += 1000)
        ASSERT_EQ(out.write(data.data() + at, static_cast<int>(std::min<size_t>(1000, data.size() - at))), 0u);
    ASSERT_EQ(out.write(data.data(), 0), 0u);
    ASSERT_EQ(out.close(), 0u);
    for (int size : sink.callSizes)
        EXPECT_LE(size, 32768);

    // The compressed bytes are read back in 1000-byte pieces, unrelated to how they were written.
    PieceInput source(sink.bytes, 1000);
    CInputZipStream in;
    ASSERT_EQ(in.open(&source), 0u);
    std::vector<unsigned char> back(data.size());
    // A 0-byte read, then a read of 12345 bytes, then the rest, so a read may end in the middle of
    // an inflate block.
    ASSERT_EQ(in.read(back.data(), 0), 0u);
    ASSERT_EQ(in.read(back.data(), 12345), 0u);
    ASSERT_EQ(in.read(back.data() + 12345, static_cast<int>(data.size()) - 12345), 0u);
    EXPECT_EQ(back, data);
    // Reading past the end of the zlib stream fails.
    EXPECT_EQ(takeFirstErrorLine(in.read(back.data(), 1)), "Premature end of file.");
    // Reopening on another source starts over.
    PieceInput again(sink.bytes, 32768);
    // Opening again on a new source must drop the old inflate state and read from the start of the
    // stream.
    ASSERT_EQ(in.open(&again), 0u);
    std::vector<unsigned char> first(10);
    ASSERT_EQ(in.read(first.data(), 10), 0u);
    EXPECT_EQ(first, std::vector<unsigned char>(data.begin(), data.begin() + 10));
}

TEST(ZipStreams, ZlibMemoryComesFromThePools) {
    // 3 items of 100 bytes ask for 300. A pool block of 304 bytes shows the memory came from the
    // block pools.
    void* block = zliballoc(nullptr, 3, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CMemoryBlockPoolAllocator::blockSize(block), 304u);
    zlibfree(nullptr, block);
}
