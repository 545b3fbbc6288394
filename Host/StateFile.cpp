/*
 * Converts a Core Foundation dictionary to and from a line-based text format, and reads or writes
 * that text as a file. Writing emits a header line, then one line per entry: a quoted key, a type
 * word (int, real, string, data, dict or array) and its value, with keys sorted and nested values
 * indented two spaces per level. Dicts, arrays and data announce their counts, and the reader
 * relies on those counts, not on indentation, to know where a value ends. Reading splits the text
 * into lines, skips blank and comment lines, and rebuilds the objects under the same depth limit
 * plus caps on counts and sizes.
 */
#include "Host/StateFile.h"

#include "Host/HostError.h"
#include "Host/SafeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace dthost {

namespace {

constexpr const char* kHeader = "dthost-state 1";
constexpr size_t kMaxFileBytes = 64u << 20;
// Writer and reader both refuse depth 16 or more, so anything written can be read back.
constexpr int kMaxDepth = 16;
// Announced counts are capped before use: 65536 entries or values per dict or array, and 16 MiB
// per data value.
constexpr long long kMaxCount = 1 << 16;
constexpr long long kMaxDataBytes = 16ll << 20;
constexpr size_t kHexBytesPerLine = 32;

// ---- Writing ----

std::string utf8Of(CFStringRef text) {
    const CFIndex length = CFStringGetLength(text);
    // CFString length counts UTF-16 units and each takes at most three UTF-8 bytes, so length * 3
    // plus the terminator is room enough; a failed conversion throws.
    std::vector<char> buffer(static_cast<size_t>(length) * 3 + 1);
    if (!CFStringGetCString(text, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
        throw HostError("the state holds a string that is not valid text");
    return buffer.data();
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Bytes from 0x80 up pass through, keeping UTF-8 readable; other control bytes become \x and
    // two hex digits, e.g. 0x01 gives \x01, which quotedText decodes.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string indentOf(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

void formatValue(std::string& out, CFTypeRef value, int depth);

void formatDictionary(std::string& out, CFDictionaryRef dictionary, int depth) {
    const CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    std::vector<std::pair<std::string, CFTypeRef>> entries;
    for (CFIndex i = 0; i < count; ++i) {
        const void* key = keys[static_cast<size_t>(i)];
        if (CFGetTypeID(key) != CFStringGetTypeID())
            throw HostError("the state has a key that is not text");
        entries.emplace_back(utf8Of(static_cast<CFStringRef>(key)), values[static_cast<size_t>(i)]);
    }
    // Sorting by the keys' UTF-8 bytes makes the output independent of the dictionary's internal
    // order, so equal states give equal files.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, value] : entries) {
        // Key and value share one line: formatValue appends the type, the value and the line break
        // after the key.
        out += indentOf(depth) + quoted(key) + " ";
        formatValue(out, value, depth);
    }
}

void formatValue(std::string& out, CFTypeRef value, int depth) {
    if (depth >= kMaxDepth)
        throw HostError("the state is nested too deeply");
    const CFTypeID type = CFGetTypeID(value);
    char text[64];
    if (type == CFNumberGetTypeID()) {
        const auto number = static_cast<CFNumberRef>(value);
        const CFNumberType kind = CFNumberGetType(number);
        // Both float kinds print as doubles with 17 significant digits, which read back as the
        // same double; every other number kind prints as a 64-bit integer. Non-finite values throw
        // because the reader rejects them.
        if (kind == kCFNumberFloat32Type || kind == kCFNumberFloat64Type) {
            double real = 0.0;
            CFNumberGetValue(number, kCFNumberFloat64Type, &real);
            if (!std::isfinite(real))
                throw HostError("the state holds a number that is not finite");
            std::snprintf(text, sizeof text, "real %.17g\n", real);
        } else {
            SInt64 whole = 0;
            CFNumberGetValue(number, kCFNumberSInt64Type, &whole);
            std::snprintf(text, sizeof text, "int %" PRId64 "\n", static_cast<int64_t>(whole));
        }
        out += text;
    } else if (type == CFStringGetTypeID()) {
        out += "string " + quoted(utf8Of(static_cast<CFStringRef>(value))) + "\n";
    } else if (type == CFDataGetTypeID()) {
        const auto data = static_cast<CFDataRef>(value);
        const CFIndex length = CFDataGetLength(data);
        const UInt8* bytes = CFDataGetBytePtr(data);
        // Example: 70 bytes give "data 70", then hex lines of 32, 32 and 6 bytes, one level deeper
        // than the entry; 0 bytes give no hex lines.
        out += "data " + std::to_string(length) + "\n";
        for (CFIndex i = 0; i < length; i += kHexBytesPerLine) {
            out += indentOf(depth + 1);
            for (CFIndex k = i; k < std::min<CFIndex>(length, i + kHexBytesPerLine); ++k) {
                std::snprintf(text, sizeof text, "%02x", bytes[k]);
                out += text;
            }
            out += "\n";
        }
    } else if (type == CFDictionaryGetTypeID()) {
        const auto dictionary = static_cast<CFDictionaryRef>(value);
        // The count comes first; the entries follow on their own lines one level deeper.
        out += "dict " + std::to_string(CFDictionaryGetCount(dictionary)) + "\n";
        formatDictionary(out, dictionary, depth + 1);
    } else if (type == CFArrayGetTypeID()) {
        const auto array = static_cast<CFArrayRef>(value);
        const CFIndex count = CFArrayGetCount(array);
        out += "array " + std::to_string(count) + "\n";
        for (CFIndex i = 0; i < count; ++i) {
            // Array elements carry no key: each line holds only the type word and the value.
            out += indentOf(depth + 1);
            formatValue(out, CFArrayGetValueAtIndex(array, i), depth + 1);
        }
    } else {
        // Any other type throws instead of being dropped, so a written file never omits part of
        // the state.
        throw HostError("the state holds a value of a kind the state file cannot hold");
    }
}

// ---- Reading ----

// Releases what it holds unless handed over.
struct Owned {
    // Holds one reference from a Create call, so a throw on the way frees it; release hands it to
    // the caller instead.
    CFTypeRef object = nullptr;
    explicit Owned(CFTypeRef o = nullptr) : object(o) {}
    ~Owned() {
        if (object != nullptr)
            CFRelease(object);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    CFTypeRef release() {
        CFTypeRef o = object;
        object = nullptr;
        return o;
    }
};

class Reader {
public:
    // Splits on newlines and strips a trailing carriage return, so CRLF files read the same; text
    // ending in a newline yields a last empty line, which nextLine skips.
    Reader(const std::string& text, const std::string& path) : path_(path) {
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines_.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }

    CFDictionaryRef read() {
        // The first non-blank, non-comment line must equal the header exactly once its indentation
        // is stripped.
        if (!nextLine() || current_ != kHeader)
            throw fail("not a dthost state file (the first line must be \"" + std::string(kHeader) + "\")");
        CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
            kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        Owned owner(dictionary);
        // The outer dictionary announces no count, so entries are read until the lines run out;
        // each readEntry consumes its own nested lines.
        while (nextLine())
            readEntry(dictionary, 0);
        return static_cast<CFDictionaryRef>(owner.release());
    }

private:
    HostError fail(const std::string& what) const {
        return HostError(path_ + ":" + std::to_string(lineNumber_) + ": " + what);
    }

    // The next line that is neither blank nor a comment, without its indentation.
    bool nextLine() {
        while (index_ < lines_.size()) {
            // The 1-based number of the line in the file, skipped lines included, so messages
            // point at the real line.
            lineNumber_ = static_cast<int>(++index_);
            const std::string& line = lines_[index_ - 1];
            const size_t first = line.find_first_not_of(" \t");
            // Only whole lines are comments; a # after a value makes expectLineEnd fail.
            if (first == std::string::npos || line[first] == '#')
                continue;
            current_ = line.substr(first);
            position_ = 0;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipSpaces();
        return position_ >= current_.size();
    }
    void skipSpaces() {
        while (position_ < current_.size() && (current_[position_] == ' ' || current_[position_] == '\t'))
            ++position_;
    }
    std::string word() {
        skipSpaces();
        const size_t start = position_;
        while (position_ < current_.size() && current_[position_] != ' ' && current_[position_] != '\t')
            ++position_;
        return current_.substr(start, position_ - start);
    }
    std::string quotedText() {
        skipSpaces();
        if (position_ >= current_.size() || current_[position_] != '"')
            throw fail("expected a quoted string");
        ++position_;
        std::string out;
        while (true) {
            if (position_ >= current_.size())
                throw fail("a quoted string does not end on its line");
            const char c = current_[position_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (position_ >= current_.size())
                throw fail("a quoted string does not end on its line");
            const char e = current_[position_++];
            // Accepts the escapes quoted produces (a backslash before a quote, a backslash, n, t,
            // or x with two hex digits); any other, including x with fewer digits, throws.
            if (e == '"' || e == '\\')
                out += e;
            else if (e == 'n')
                out += '\n';
            else if (e == 't')
                out += '\t';
            else if (e == 'x' && position_ + 2 <= current_.size() && std::isxdigit(static_cast<unsigned char>(current_[position_])) &&
                     std::isxdigit(static_cast<unsigned char>(current_[position_ + 1]))) {
                out += static_cast<char>(std::strtol(current_.substr(position_, 2).c_str(), nullptr, 16));
                position_ += 2;
            } else
                throw fail(std::string("unknown escape \\") + e);
        }
    }
    // Takes a non-negative decimal of at most cap; overflow sets errno and is reported as bad,
    // while a value over the cap gets its own message.
    long long count(const std::string& what, long long cap) {
        const std::string text = word();
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno != 0 || n < 0)
            throw fail("bad " + what + " \"" + text + "\"");
        if (n > cap)
            throw fail(what + " " + text + " is more than " + std::to_string(cap));
        return n;
    }
    void expectLineEnd() {
        if (!atEnd())
            throw fail("unexpected text \"" + current_.substr(position_) + "\"");
    }

    void readEntry(CFMutableDictionaryRef dictionary, int depth) {
        const std::string key = quotedText();
        CFStringRef name = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(key.data()),
                                                   static_cast<CFIndex>(key.size()), kCFStringEncodingUTF8, false);
        if (name == nullptr)
            throw fail("the key is not valid UTF-8");
        Owned nameOwner(name);
        // A repeated key within one dictionary is refused, so a later line cannot silently replace
        // an earlier one.
        if (CFDictionaryContainsKey(dictionary, name))
            throw fail("the key \"" + key + "\" appears twice");
        Owned value(readValue(depth));
        // The dictionary's kCFType callbacks retain key and value, so both Owned holders can drop
        // their own references on return.
        CFDictionarySetValue(dictionary, name, value.object);
    }

    // Reads the value that starts at the current position (type and value).
    CFTypeRef readValue(int depth) {
        if (depth >= kMaxDepth)
            throw fail("nested too deeply (at most " + std::to_string(kMaxDepth) + " levels)");
        const std::string type = word();
        if (type == "int") {
            const std::string text = word();
            char* end = nullptr;
            errno = 0;
            const long long n = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno != 0)
                throw fail("bad whole number \"" + text + "\"");
            expectLineEnd();
            // Values in the 32-bit range become SInt32, others SInt64; 3000000000 becomes 64-bit.
            // The writer prints both as int, so a small 64-bit value comes back as SInt32.
            if (n >= INT32_MIN && n <= INT32_MAX) {
                const SInt32 small = static_cast<SInt32>(n);
                return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &small);
            }
            const SInt64 large = n;
            return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &large);
        }
        if (type == "real") {
            const std::string text = word();
            char* end = nullptr;
            const double x = std::strtod(text.c_str(), &end);
            // strtod parses inf and nan, which the finiteness check rejects, as the end check
            // rejects trailing text.
            if (text.empty() || *end != '\0' || !std::isfinite(x))
                throw fail("bad number \"" + text + "\"");
            expectLineEnd();
            return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &x);
        }
        if (type == "string") {
            const std::string text = quotedText();
            expectLineEnd();
            CFStringRef string =
                CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                        static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
            if (string == nullptr)
                throw fail("the string is not valid UTF-8");
            return string;
        }
        if (type == "data") {
            // The count is capped before reserve, so a huge count fails instead of allocating.
            const long long length = count("byte count", kMaxDataBytes);
            expectLineEnd();
            const int startLine = lineNumber_;
            std::vector<UInt8> bytes;
            bytes.reserve(static_cast<size_t>(length));
            // Hex lines are read until the count is reached, and each may hold any even number of
            // digits; a count of 0 reads no lines.
            while (static_cast<long long>(bytes.size()) < length) {
                if (!nextLine()) {
                    // When the file ends early, the message points at the data line instead of
                    // past the end.
                    lineNumber_ = startLine;
                    throw fail("the data ends after " + std::to_string(bytes.size()) + " of " +
                               std::to_string(length) + " bytes");
                }
                const std::string hex = word();
                expectLineEnd();
                if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    throw fail("expected hexadecimal digits in pairs");
                // Digits beyond the announced count fail on the line that overshoots instead of
                // being read as the next entry.
                if (static_cast<long long>(bytes.size() + hex.size() / 2) > length)
                    throw fail("more bytes than the " + std::to_string(length) + " announced");
                for (size_t i = 0; i < hex.size(); i += 2)
                    bytes.push_back(static_cast<UInt8>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
            }
            return CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
        }
        if (type == "dict") {
            const long long n = count("entry count", kMaxCount);
            expectLineEnd();
            CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
                kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
            Owned owner(dictionary);
            // Each entry must begin a line of its own; an early end reports how many were found.
            for (long long i = 0; i < n; ++i) {
                if (!nextLine())
                    throw fail("the dictionary ends after " + std::to_string(i) + " of " + std::to_string(n) +
                               " entries");
                readEntry(dictionary, depth + 1);
            }
            return owner.release();
        }
        if (type == "array") {
            const long long n = count("value count", kMaxCount);
            expectLineEnd();
            CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
            Owned owner(array);
            for (long long i = 0; i < n; ++i) {
                if (!nextLine())
                    throw fail("the array ends after " + std::to_string(i) + " of " + std::to_string(n) + " values");
                Owned value(readValue(depth + 1));
                CFArrayAppendValue(array, value.object);
            }
            return owner.release();
        }
        // An empty type word means the line ended after the key.
        throw fail(type.empty() ? "a value is missing" : "unknown type \"" + type + "\"");
    }

    std::string path_;
    std::vector<std::string> lines_;
    size_t index_ = 0;
    int lineNumber_ = 0;
    std::string current_;
    size_t position_ = 0;
};

} // namespace

std::string formatState(CFDictionaryRef state) {
    std::string out = std::string(kHeader) + "\n";
    // The top level gets no dict line of its own; the reader takes its entries until end of file.
    formatDictionary(out, state, 0);
    return out;
}

// Throws HostError naming the path and line; on success the caller holds the dictionary's only
// reference.
CFDictionaryRef parseState(const std::string& text, const std::string& path) { return Reader(text, path).read(); }

// Formatting finishes before the file is touched, so a state that cannot be formatted leaves the
// existing file unchanged.
void writeStateFile(const std::string& path, CFDictionaryRef state) { writeFileSafely(path, formatState(state)); }

CFDictionaryRef readStateFile(const std::string& path) {
    // Files over 64 MiB are refused before parsing.
    return parseState(readWholeFile(path, kMaxFileBytes), path);
}

} // namespace dthost
