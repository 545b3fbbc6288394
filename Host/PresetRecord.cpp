/*
 * Parses and builds the plug-in's preset data with zlib and no plug-in code. unpackChunk and
 * packChunk convert between a compressed chunk and its record. ByteReader walks a record's bytes
 * with bounds checks, and readPreset, readBankList and realValuesOfItem are built on it. Every
 * count is checked against the bytes still unread before a vector or string is sized, so a damaged
 * count throws HostError instead of allocating. writePresetRecord emits the layout readPreset
 * accepts, so a record read and written back keeps its items.
 */
#include "Host/PresetRecord.h"

#include "Host/HostError.h"

#include <zlib.h>

#include <cstring>

namespace dthost {

namespace {

// The longest string the plug-in's readers take.
constexpr uint32_t kMaxStringBytes = 61440;
// The largest record a chunk may announce.
constexpr uint32_t kMaxRecordBytes = 64u << 20;

// Assembles a little-endian uint32 regardless of the host's byte order. The caller guarantees four
// readable bytes, as unpackChunk's size check and ByteReader::need do.
uint32_t readLE32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Emits the lowest byte first, so 0x01020304 appends the bytes 04 03 02 01.
void appendLE32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Checked reads over a byte string: every read that would pass the end throws.
class ByteReader {
public:
    // Keeps references, not copies, to the bytes and the source name, so both must outlive the
    // reader. position_ starts at 0 and only grows.
    ByteReader(const std::string& bytes, const std::string& what) : bytes_(bytes), what_(what) {}

    size_t left() const { return bytes_.size() - position_; }

    int32_t readInt32() {
        need(4, "a number");
        const uint32_t value = readLE32(reinterpret_cast<const unsigned char*>(bytes_.data()) + position_);
        position_ += 4;
        return static_cast<int32_t>(value);
    }
    // Builds the 64-bit pattern with the eighth byte most significant, then copies the bits into a
    // double, so the stored value is read little-endian.
    double readDouble() {
        need(8, "a value");
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | static_cast<unsigned char>(bytes_[position_ + static_cast<size_t>(i)]);
        position_ += 8;
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string readBytes(size_t count, const char* what) {
        need(count, what);
        std::string out = bytes_.substr(position_, count);
        position_ += count;
        return out;
    }
    std::string readString() {
        const int32_t length = readInt32();
        // The plug-in reads a negative length as the empty string.
        if (length <= 0)
            return {};
        // The cap holds even when enough bytes remain, so a long length fails with its size named
        // rather than only as cut short.
        if (static_cast<uint32_t>(length) > kMaxStringBytes)
            fail("a text of " + std::to_string(length) + " bytes");
        return readBytes(static_cast<size_t>(length), "a text");
    }
    // A count of things that take at least each bytes apiece.
    size_t readCount(size_t each, const char* what) {
        const int32_t count = readInt32();
        // Dividing left() by each instead of multiplying count cannot overflow. With 100 bytes
        // left and each 8, any count above 12 is refused, so callers may size vectors from the
        // result.
        if (count < 0 || static_cast<size_t>(count) > left() / each)
            fail(std::string("a count of ") + std::to_string(count) + " " + what);
        return static_cast<size_t>(count);
    }
    [[noreturn]] void fail(const std::string& why) const {
        // Reports the reader's current offset, which for a bad length or count lies just past that
        // int32.
        throw HostError(what_ + ": damaged preset data (" + why + " at byte " + std::to_string(position_) + ")");
    }

private:
    void need(size_t count, const char* what) const {
        if (left() < count)
            fail(std::string("cut short in ") + what);
    }

    const std::string& bytes_;
    const std::string& what_;
    size_t position_ = 0;
};

PresetRecord readPreset(ByteReader& in) {
    PresetRecord preset;
    preset.name = in.readString();
    // Each item takes its name's length and its byte count at least.
    const size_t count = in.readCount(8, "items");
    for (size_t i = 0; i < count; ++i) {
        std::string name = in.readString();
        const int32_t length = in.readInt32();
        // A negative length is refused here because casting it to size_t would ask for an enormous
        // read.
        if (length < 0)
            in.fail("an item of " + std::to_string(length) + " bytes");
        // A name given twice keeps the bytes read last, as the plug-in does.
        preset.items[name] = in.readBytes(static_cast<size_t>(length), "an item");
    }
    return preset;
}

void appendString(std::string& out, const std::string& text) {
    appendLE32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

} // namespace

// Checks run from cheapest to dearest: the 12-byte header and tag, the checksum of the size bytes,
// the size range, then a full inflate into a buffer of exactly the announced size.
std::string unpackChunk(const std::string& chunk, uint32_t tag, const std::string& what, const std::string& kind) {
    const auto* data = reinterpret_cast<const unsigned char*>(chunk.data());
    // Fewer than 12 bytes cannot hold tag, size and checksum, so such input is refused as the
    // wrong kind before anything else is read.
    if (chunk.size() < 12 || readLE32(data) != tag) {
        // The tag's bytes are written lowest first into a zero-terminated buffer so the message
        // can print them.
        char expected[5] = {};
        for (int i = 0; i < 4; ++i)
            expected[i] = static_cast<char>((tag >> (8 * i)) & 0xff);
        throw HostError(what + ": not a " + kind + " (no \"" + expected + "\" chunk)");
    }
    const uint32_t size = readLE32(data + 4);
    // The checksum covers only the four size bytes, so a corrupt size is caught before it drives
    // an allocation; zlib checks the stream itself.
    if (readLE32(data + 8) != adler32(adler32(0, nullptr, 0), data + 4, 4))
        throw HostError(what + ": damaged " + kind + " (the size's checksum is wrong)");
    // A zero size or one above 64 MiB is refused, which bounds the buffer allocated next.
    if (size == 0 || size > kMaxRecordBytes)
        throw HostError(what + ": damaged " + kind + " (record of " + std::to_string(size) + " bytes)");
    std::string record(size, '\0');
    uLongf produced = size;
    const int result = uncompress(reinterpret_cast<Bytef*>(record.data()), &produced, data + 12,
                                  static_cast<uLong>(chunk.size() - 12));
    // Inflating into exactly size bytes makes zlib return Z_BUF_ERROR both for a stream that needs
    // more room and for one that ends early. Z_OK with fewer bytes means the record fell short.
    if (result != Z_OK || produced != size)
        throw HostError(what + ": damaged " + kind + " (" +
                        (result == Z_OK ? "the record is shorter than announced"
                         : result == Z_BUF_ERROR ? "the stream is cut short or longer than announced"
                                                 : "the stream does not inflate") +
                        ")");
    return record;
}

// Writes the same header unpackChunk checks, so unpacking the result with the same tag returns the
// record.
std::string packChunk(const std::string& record, uint32_t tag) {
    std::string chunk;
    appendLE32(chunk, tag);
    appendLE32(chunk, static_cast<uint32_t>(record.size()));
    // Points at the size just appended; the checksum is computed before the next append, which may
    // move the string's storage.
    const auto* size = reinterpret_cast<const unsigned char*>(chunk.data()) + 4;
    appendLE32(chunk, static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), size, 4)));
    // compressBound gives the worst-case stream length; compress lowers packed to the bytes it
    // used, and only those are appended.
    uLongf packed = compressBound(static_cast<uLong>(record.size()));
    std::string stream(packed, '\0');
    if (compress(reinterpret_cast<Bytef*>(stream.data()), &packed,
                 reinterpret_cast<const Bytef*>(record.data()), static_cast<uLong>(record.size())) != Z_OK)
        throw HostError("cannot compress a preset record");
    chunk.append(stream, 0, packed);
    return chunk;
}

// Cuts at the first colon only: "7:Warm" gives "Warm", and "7:a:b" gives "a:b".
std::string PresetRecord::plainName() const {
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Reads one record from the start of bytes; any bytes after it are not examined.
PresetRecord readPresetRecord(const std::string& bytes, const std::string& what) {
    ByteReader in(bytes, what);
    return readPreset(in);
}

// Writes the layout readPreset reads: the name, the item count, then each item's name, byte count
// and bytes.
std::string writePresetRecord(const PresetRecord& preset) {
    std::string out;
    appendString(out, preset.name);
    appendLE32(out, static_cast<uint32_t>(preset.items.size()));
    // std::map orders the names by their bytes, as the plug-in's records do.
    for (const auto& [name, bytes] : preset.items) {
        appendString(out, name);
        appendLE32(out, static_cast<uint32_t>(bytes.size()));
        out += bytes;
    }
    return out;
}

std::vector<PresetBank> readBankList(const std::string& bytes, const std::string& what) {
    ByteReader in(bytes, what);
    // The bank count is checked against the bytes left before the vector is sized; each bank then
    // reads its name and its records in turn.
    std::vector<PresetBank> banks(in.readCount(8, "banks"));
    for (PresetBank& bank : banks) {
        bank.name = in.readString();
        const size_t count = in.readCount(8, "presets");
        bank.presets.reserve(count);
        for (size_t i = 0; i < count; ++i)
            bank.presets.push_back(readPreset(in));
    }
    return banks;
}

// Any HostError from a short or malformed item becomes an empty result, so callers treat damaged
// and unsupported items alike.
std::vector<double> realValuesOfItem(const std::string& item) {
    const std::string what = "a stored value";
    try {
        ByteReader in(item, what);
        in.readString(); // the path of the parameter's definition
        const int32_t version = in.readInt32();
        const int32_t elementSize = in.readInt32();
        const int32_t dataType = in.readInt32();
        const int32_t groups = in.readInt32();
        // Only version 1 real data with a positive element size and at least one group is read;
        // anything else yields no values.
        if (version != 1 || elementSize < 1 || dataType != 0 || groups < 1)
            return {};
        // Each counted entry takes elementSize doubles, so the count is checked at 8 bytes per
        // double. With elementSize 2 and 48 bytes left, a count up to 3 passes, giving 6 values.
        const size_t count = in.readCount(8 * static_cast<size_t>(elementSize), "values");
        std::vector<double> values(count * static_cast<size_t>(elementSize));
        for (double& value : values)
            value = in.readDouble();
        return values;
    } catch (const HostError&) {
        return {};
    }
}

} // namespace dthost
