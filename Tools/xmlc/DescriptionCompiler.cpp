/*
 * Compiles a parsed XmlElement tree into the binary description by writing the node bytes into
 * nodes_ first, interning each string as it is met, and only then laying out the header, offset
 * table and string pool in front of them. compile resets all state before each run.
 * writeElementNode and writeChildEntry recurse into each other, and writeTemplateRecord fills in
 * its body length after the body is written. Problems are collected as diagnostics and the walk
 * carries on, so one run reports as many as it can. Any error makes compile return false without
 * touching the payload.
 */
#include "DescriptionCompiler.h"

#include <set>

namespace xmlc {
namespace {

const std::string kTemplateTag = "template";
const std::string kNameAttribute = "name";
const std::string kFullNameAttribute = "full-name";

// Returns a pointer into the element's own attribute list, valid while the element lives; if a
// name were listed twice, the first match wins.
const std::string* findAttribute(const XmlElement& element, const std::string& name) {
    for (const auto& attribute : element.attributes)
        if (attribute.first == name)
            return &attribute.second;
    return nullptr;
}

// Appends the low `bytes` bytes of v, least significant first, and drops the rest: v=0x01020304
// with bytes=2 appends 04 03.
void putLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

void DescriptionCompiler::put16(uint16_t v) { putLE(nodes_, v, 2); }
void DescriptionCompiler::put32(uint32_t v) { putLE(nodes_, v, 4); }

void DescriptionCompiler::warn(const XmlElement& where, const std::string& text) {
    diagnostics_.push_back(Diagnostic{false, where.line, where.column, text});
}

void DescriptionCompiler::error(const XmlElement& where, const std::string& text) {
    diagnostics_.push_back(Diagnostic{true, where.line, where.column, text});
}

// A string seen before gets its existing index, so each distinct string is stored once; a new
// string gets the next index, in order of first use.
uint16_t DescriptionCompiler::intern(const std::string& text, const XmlElement& where) {
    auto found = index_.find(text);
    if (found != index_.end())
        return found->second;
    // Once the pool is full, one error is reported and every further new string gets 0; the bytes
    // written with it are meaningless, but the recorded error makes compile return false.
    if (strings_.size() >= kMaxStrings) {
        if (!poolFull_)
            error(where, "more than " + std::to_string(kMaxStrings) +
                             " distinct strings, more than 16-bit string indices can reach");
        poolFull_ = true;
        return 0;
    }
    const auto index = static_cast<uint16_t>(strings_.size());
    strings_.push_back(text);
    index_.emplace(text, index);
    return index;
}

bool DescriptionCompiler::compile(const XmlElement& root, std::vector<uint8_t>& payload) {
    strings_.clear();
    index_.clear();
    poolFull_ = false;
    nodes_.clear();
    diagnostics_.clear();
    // Interned first so that it takes index 0, which absent names and a full pool fall back on.
    intern(std::string(), root); // string 0 is the empty string

    if (root.tag == kTemplateTag) {
        error(root, "the root element cannot be a template");
        return false;
    }
    put16(0); // root record prefix: class tag and name, which the loader skips
    put16(0);
    // The root's tag is never written, and Role::root keeps a "name" attribute stored, with a
    // warning.
    writeElementNode(root, Role::root, std::string());

    // Returning here, before any layout, leaves the caller's payload untouched.
    for (const auto& d : diagnostics_)
        if (d.isError)
            return false;

    // Header, offset table, strings, then the nodes.
    uint64_t tableBytes = 4ull * strings_.size();
    // For the strings "" and "a": the table is 8 bytes, the pool is 8+1+2=11, and the total is 8
    // header bytes + 11 + the node bytes.
    uint64_t poolBytes = tableBytes;
    for (const auto& s : strings_)
        poolBytes += s.size() + 1;
    const uint64_t total = 8 + poolBytes + nodes_.size();
    if (total > kMaxPayload) {
        error(root, "the description would take " + std::to_string(total) + " bytes, more than the " +
                        std::to_string(kMaxPayload) + " that the loader accepts");
        return false;
    }
    payload.clear();
    payload.reserve(static_cast<size_t>(total));
    putLE(payload, strings_.size(), 4);
    putLE(payload, poolBytes, 4);
    // Offsets count from the table's first byte, so the first string sits at tableBytes; in the
    // example above the offsets are 8 and 9.
    uint64_t offset = tableBytes;
    for (const auto& s : strings_) {
        putLE(payload, offset, 4);
        offset += s.size() + 1;
    }
    for (const auto& s : strings_) {
        payload.insert(payload.end(), s.begin(), s.end());
        payload.push_back(0);
    }
    payload.insert(payload.end(), nodes_.begin(), nodes_.end());
    return true;
}

// Writes kind 0, the attribute pairs in document order, then the child count and each child entry.
// role decides whether "name" is dropped (child) or kept with a warning (root, template top).
// templateName only feeds that warning.
void DescriptionCompiler::writeElementNode(const XmlElement& element, Role role, const std::string& templateName) {
    put8(0);
    // A child's "name" is its entry's name, not an attribute.
    size_t count = 0;
    for (const auto& attribute : element.attributes)
        if (role != Role::child || attribute.first != kNameAttribute)
            ++count;
    put16(static_cast<uint16_t>(count)); // the parser refused more than 65535
    for (const auto& attribute : element.attributes) {
        if (attribute.first == kNameAttribute) {
            if (role == Role::child)
                continue;
            if (role == Role::root)
                warn(element, "\"name\" written as an attribute of the root element: it replaces the name of the "
                              "object that the description is loaded into");
            else
                warn(element, "\"name\" written as an attribute of the top element of template \"" + templateName +
                                  "\": it replaces the name that each object made from the template is given");
        } else if (attribute.first == kFullNameAttribute) {
            warn(element, "\"full-name\" written as an attribute: it replaces the path that the object is given");
        }
        put16(intern(attribute.first, element));
        put16(intern(attribute.second, element));
    }

    put16(static_cast<uint16_t>(element.children.size())); // the parser refused more than 65535
    // Duplicate template names are checked only among one parent's children; a missing or empty
    // name is left to writeChildEntry's error.
    std::set<std::string> templateNames;
    for (const auto& child : element.children) {
        if (child.tag == kTemplateTag) {
            const std::string* name = findAttribute(child, kNameAttribute);
            if (name && !name->empty() && !templateNames.insert(*name).second)
                warn(child, "template \"" + *name + "\" is defined more than once among the children of <" +
                                element.tag + ">: the later one replaces the earlier");
        }
        writeChildEntry(child);
    }
}

// A template becomes the entry ("template", its name) followed by a template record. Any other
// element becomes (tag, name or "") followed by its element node. Errors are recorded and writing
// continues, so later problems are reported too.
void DescriptionCompiler::writeChildEntry(const XmlElement& child) {
    if (child.tag == kTemplateTag) {
        const std::string* name = findAttribute(child, kNameAttribute);
        // Falls back to the empty string so that messages and the entry still have a name to use.
        const std::string shownName = name ? *name : std::string();
        if (!name || name->empty())
            error(child, "a template needs a non-empty \"name\"");
        for (const auto& attribute : child.attributes)
            if (attribute.first != kNameAttribute)
                error(child, "template \"" + shownName + "\" has the attribute \"" + attribute.first +
                                 "\": a template holds only its \"name\" and one element");
        put16(intern(kTemplateTag, child));
        put16(intern(shownName, child));
        writeTemplateRecord(child, shownName);
        return;
    }
    const std::string* name = findAttribute(child, kNameAttribute);
    put16(intern(child.tag, child));
    put16(intern(name ? *name : std::string(), child));
    writeElementNode(child, Role::child, std::string());
}

// Writes kind 1, the class tag and a 4-byte length slot, then the body: the class tag again, a
// zero name index and the top element's node. On an error it returns with nodes_ partly written,
// which compile never emits.
void DescriptionCompiler::writeTemplateRecord(const XmlElement& holder, const std::string& name) {
    if (holder.children.size() != 1) {
        error(holder, "template \"" + name + "\" holds " + std::to_string(holder.children.size()) +
                          " elements: a template holds exactly one");
        return;
    }
    const XmlElement& top = holder.children.front();
    if (top.tag == kTemplateTag) {
        error(top, "template \"" + name + "\" holds a template directly: its one child must be an element");
        return;
    }
    const uint16_t classTag = intern(top.tag, top);
    put8(1);
    put16(classTag);
    // Kept as an offset rather than a pointer, because nodes_ may reallocate while the body is
    // written.
    const size_t lengthAt = nodes_.size();
    put32(0); // body length, filled in below
    const size_t bodyStart = nodes_.size();
    put16(classTag);
    put16(0);
    writeElementNode(top, Role::templateTop, name);
    const uint64_t bodyBytes = nodes_.size() - bodyStart;
    if (bodyBytes > 0xFFFFFFFFull) {
        error(holder, "template \"" + name + "\" is larger than 32-bit lengths can describe");
        return;
    }
    // Fills the reserved slot little-endian, the same way put32 would have.
    for (int i = 0; i < 4; ++i)
        nodes_[lengthAt + static_cast<size_t>(i)] = static_cast<uint8_t>(bodyBytes >> (8 * i));
}

} // namespace xmlc
