/*
 * Checks and decodes a binary description into an Element tree, testing every length, index and
 * limit against the bytes before using them. Reader reads the header and string pool once into
 * strings_, then walks from the root node with readElement and readChild recursing into each
 * other. Each read gets an end bound, which a template body narrows to its declared length.
 * Strings are checked as XML text on first use, and tags and attribute names also as XML names.
 * The first failure stops the walk and leaves one message naming the byte offset concerned.
 */
#include "DescriptionReader.h"

#include <cstring>
#include <set>

namespace xmldump {
namespace {

const char* const kTemplateTag = "template";
constexpr uint64_t kMaxStrings = kor::description::kMaxStrings;

// Whether the bytes are UTF-8 whose every character XML 1.0 allows in text.
bool isXmlText(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        uint32_t c = *p;
        int more = 0;
        if (c < 0x80)
            more = 0;
        else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            more = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            more = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            more = 3;
        } else {
            return false;
        }
        // A sequence with `more` continuation bytes needs more+1 bytes from p.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // For C3 A9: the lead byte gives 0x03, then (0x03<<6)|0x29 = 0xE9.
            c = (c << 6) | (p[i] & 0x3F);
        }
        // The least code point each sequence length may encode; anything smaller had a shorter
        // encoding.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[more]) // overlong
            return false;
        // Leaves out the other control characters, the surrogates D800-DFFF, and FFFE and FFFF.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            return false;
        p += more + 1;
    }
    return true;
}

// Whether the text can stand as a tag or an attribute name. Non-ASCII letters are
// taken as name characters without looking them up.
bool isXmlName(const std::string& s) {
    // Each character must be a start character, or, after the first, also a digit, '-' or '.':
    // "a-1" and "core:timer" pass, while "1a" and "" fail.
    if (s.empty())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool inner = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!start && !(i > 0 && inner))
            return false;
    }
    return true;
}

class Reader {
public:
    // Keeps the caller's pointer, so the bytes must outlive the Reader.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool read(Element& root, std::string& error) {
        const bool ok = readAll(root);
        if (!ok)
            error = error_;
        return ok;
    }

private:
    // Returns false so that callers can return its result directly; the walk stops at the first
    // call.
    bool fail(size_t at, const std::string& what) {
        error_ = "offset " + std::to_string(at) + ": " + what;
        return false;
    }

    // Tests pos first so that end - pos cannot wrap; count is 64-bit so that a count times an
    // entry size cannot overflow before the comparison.
    bool have(size_t pos, size_t end, uint64_t count, const char* what) {
        if (pos > end || count > end - pos)
            return fail(pos, std::string("truncated: ") + what + " runs past the end");
        return true;
    }

    // Assembles at most 4 bytes, least significant first; callers check the range beforehand.
    uint32_t le(size_t pos, int bytes) const {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(data_[pos + static_cast<size_t>(i)]) << (8 * i);
        return v;
    }

    // Each readU* moves pos only on success.
    bool readU8(size_t& pos, size_t end, uint8_t& v, const char* what) {
        if (!have(pos, end, 1, what))
            return false;
        v = data_[pos++];
        return true;
    }
    bool readU16(size_t& pos, size_t end, uint16_t& v, const char* what) {
        if (!have(pos, end, 2, what))
            return false;
        v = static_cast<uint16_t>(le(pos, 2));
        pos += 2;
        return true;
    }
    bool readU32(size_t& pos, size_t end, uint32_t& v, const char* what) {
        if (!have(pos, end, 4, what))
            return false;
        v = le(pos, 4);
        pos += 4;
        return true;
    }

    // The pool string at the index read at `at`, checked once for its text form.
    bool string(size_t at, uint16_t index, std::string& out) {
        if (index >= strings_.size())
            return fail(at, "string index " + std::to_string(index) + " is outside the pool of " +
                                std::to_string(strings_.size()) + " strings");
        if (!checked_[index]) {
            if (!isXmlText(strings_[index]))
                return fail(at, "string " + std::to_string(index) +
                                    " is not UTF-8 text that XML can carry");
            checked_[index] = true;
        }
        out = strings_[index];
        return true;
    }

    bool name(size_t at, uint16_t index, std::string& out, const char* what) {
        if (!string(at, index, out))
            return false;
        if (!isXmlName(out))
            return fail(at, std::string(what) + " \"" + out + "\" is not an XML name");
        return true;
    }

    bool readAll(Element& root) {
        // Refused before anything is read, matching the limit the compiler applies to its output.
        if (size_ > static_cast<uint64_t>(kor::description::kMaxDescriptionSize))
            return fail(0, std::to_string(size_) + " bytes, more than the " +
                               std::to_string(kor::description::kMaxDescriptionSize) + " that the loader accepts");
        size_t pos = 0;
        uint32_t count = 0, poolBytes = 0;
        if (!readU32(pos, size_, count, "the string count") || !readU32(pos, size_, poolBytes, "the pool length"))
            return false;
        if (count > kMaxStrings)
            return fail(0, std::to_string(count) + " strings, more than 16-bit indices reach");
        const size_t table = pos;
        const uint64_t tableBytes = 4ull * count;
        // The pool length covers the table and the strings together, so the table alone must fit
        // inside it.
        if (tableBytes > poolBytes)
            return fail(4, "the pool length " + std::to_string(poolBytes) + " is shorter than its offset table");
        // With the whole pool inside the buffer, the table reads and string scans below need no
        // further bounds checks.
        if (!have(table, size_, poolBytes, "the string pool"))
            return false;
        strings_.reserve(count);
        checked_.assign(count, false);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t entry = table + 4 * static_cast<size_t>(i);
            const uint32_t offset = le(entry, 4);
            // A string must begin after the table and before the pool ends: with 2 strings and a
            // pool length of 11, offsets 8 to 10 pass.
            if (offset < tableBytes || offset >= poolBytes)
                return fail(entry, "string " + std::to_string(i) + " begins outside the string area");
            const auto* first = data_ + table + offset;
            // The search is limited to the rest of the pool, so a string's NUL must lie inside the
            // pool.
            const auto* nul = static_cast<const uint8_t*>(std::memchr(first, 0, poolBytes - offset));
            if (!nul)
                return fail(entry, "string " + std::to_string(i) + " has no end within the pool");
            strings_.emplace_back(reinterpret_cast<const char*>(first), static_cast<size_t>(nul - first));
        }
        // The 4-byte root record prefix is skipped unread.
        pos = table + poolBytes;
        if (!have(pos, size_, 4, "the root record prefix"))
            return false;
        pos += 4;
        uint8_t kind = 0;
        const size_t rootAt = pos;
        if (!readU8(pos, size_, kind, "the root node"))
            return false;
        if (kind != 0)
            return fail(rootAt, "the root node is not an element");
        if (!readElement(pos, size_, root, 0))
            return false;
        // Bytes after the root node are refused, so the root must end exactly at the end of the
        // data.
        if (pos != size_)
            return fail(pos, std::to_string(size_ - pos) + " bytes after the root node");
        return true;
    }

    // An element node after its kind byte, `depth` levels below the root.
    bool readElement(size_t& pos, size_t end, Element& element, size_t depth) {
        if (depth > kMaxDepth)
            return fail(pos, "elements nested more than " + std::to_string(kMaxDepth) +
                                 " levels below the root, more than the loader accepts");
        uint16_t attributes = 0;
        if (!readU16(pos, end, attributes, "the attribute count") ||
            !have(pos, end, 4ull * attributes, "the attribute list"))
            return false;
        // Duplicate attribute names are refused. The root's tag is empty, which is how the message
        // tells the root element apart.
        std::set<std::string> seen;
        element.attributes.reserve(attributes);
        for (uint16_t i = 0; i < attributes; ++i) {
            const size_t at = pos;
            uint16_t nameIndex = 0, valueIndex = 0;
            // These cannot fail, because the whole attribute list was checked above at 4 bytes per
            // pair.
            readU16(pos, end, nameIndex, "an attribute");
            readU16(pos, end, valueIndex, "an attribute");
            std::string attributeName, value;
            if (!name(at, nameIndex, attributeName, "attribute name") || !string(at + 2, valueIndex, value))
                return false;
            if (!seen.insert(attributeName).second)
                return fail(at, "attribute \"" + attributeName + "\" appears twice on " +
                                    (element.tag.empty() ? std::string("the root element") : "<" + element.tag + ">"));
            element.attributes.emplace_back(std::move(attributeName), std::move(value));
        }
        uint16_t children = 0;
        // Each child entry takes at least 5 bytes (tag, name, kind), so a child count the
        // remaining bytes cannot hold is refused here.
        if (!readU16(pos, end, children, "the child count") ||
            !have(pos, end, 5ull * children, "the child list"))
            return false;
        element.children.reserve(children);
        for (uint16_t i = 0; i < children; ++i) {
            element.children.emplace_back();
            if (!readChild(pos, end, element.children.back(), depth + 1))
                return false;
        }
        return true;
    }

    // A child entry: class tag, name, node.
    bool readChild(size_t& pos, size_t end, Element& child, size_t depth) {
        const size_t at = pos;
        uint16_t tagIndex = 0, nameIndex = 0;
        uint8_t kind = 0;
        if (!readU16(pos, end, tagIndex, "a child entry") || !readU16(pos, end, nameIndex, "a child entry"))
            return false;
        if (!name(at, tagIndex, child.tag, "class tag") || !string(at + 2, nameIndex, child.name))
            return false;
        const size_t kindAt = pos;
        if (!readU8(pos, end, kind, "a node"))
            return false;
        if (kind == 0) {
            if (child.tag == kTemplateTag)
                return fail(at, "an element tagged \"template\" that is not a template record");
            if (!readElement(pos, end, child, depth))
                return false;
            // The entry's name takes this role, so a "name" attribute on a plain child is refused,
            // just as the compiler never writes one.
            for (const auto& attribute : child.attributes)
                if (attribute.first == "name")
                    return fail(at, "<" + child.tag + " name=\"" + child.name +
                                        "\"> also has an attribute \"name\"");
            return true;
        }
        if (child.tag != kTemplateTag)
            return fail(kindAt, "a template record under the tag \"" + child.tag + "\" instead of \"template\"");
        if (child.name.empty())
            return fail(at, "a template without a name");
        child.isTemplate = true;
        uint16_t classIndex = 0;
        uint32_t bodyBytes = 0;
        const size_t classAt = pos;
        if (!readU16(pos, end, classIndex, "a template record") || !readU32(pos, end, bodyBytes, "a template record"))
            return false;
        Element top;
        if (!name(classAt, classIndex, top.tag, "class tag"))
            return false;
        if (top.tag == kTemplateTag)
            return fail(classAt, "template \"" + child.name + "\" holds a template directly");
        // The body must fit within the enclosing bound; every read inside it is then bounded by
        // bodyEnd.
        if (!have(pos, end, bodyBytes, "the template body"))
            return false;
        const size_t bodyEnd = pos + bodyBytes;
        if (!have(pos, bodyEnd, 4, "the template body's prefix"))
            return false;
        pos += 4; // class tag again and an unused name, which the loader skips
        const size_t topAt = pos;
        if (!readU8(pos, bodyEnd, kind, "the template's top node"))
            return false;
        if (kind != 0)
            return fail(topAt, "template \"" + child.name + "\" does not hold an element");
        // depth+1 counts the top element one level below its holder, so depth is counted through
        // templates.
        if (!readElement(pos, bodyEnd, top, depth + 1))
            return false;
        // The declared length must match the content exactly, with no spare bytes left.
        if (pos != bodyEnd)
            return fail(pos, "template \"" + child.name + "\" is " + std::to_string(bodyBytes) +
                                 " bytes long but its content ends " + std::to_string(bodyEnd - pos) +
                                 " bytes earlier");
        // The top element becomes the holder's only child, and the holder keeps the template's
        // name.
        child.children.push_back(std::move(top));
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    std::vector<std::string> strings_;
    std::vector<bool> checked_;
    std::string error_;
};

} // namespace

// Resets root and uses a fresh Reader, so no state carries over between calls.
bool readDescription(const uint8_t* data, size_t size, Element& root, std::string& error) {
    root = Element{};
    return Reader(data, size).read(root, error);
}

} // namespace xmldump
