#pragma once
// Turns a parsed text description into the binary description format.
//
// The format (all integers unsigned, little-endian, no padding):
//
//   u32 C                 number of strings in the pool
//   u32 L                 bytes of the offset table and the strings together
//   u32 offset[C]         per string, its offset counted from the offset table's
//                         first byte
//   strings               UTF-8, each ended by a NUL, in index order; string 0 is the
//                         empty string, every string appears once
//   u16 0, u16 0          root record prefix (class tag and name, unused)
//   root node
//
//   element node:  u8 0, u16 A, A x (u16 name, u16 value),
//                  u16 N, N x (u16 class tag, u16 name, node)
//   template node: u8 1, u16 class tag, u32 B,
//                  B bytes of body: u16 class tag (again), u16 0, element node
//
// Every u16 other than a count is an index into the string pool. Strings enter the
// pool in the order the writer first meets them (the order of the bytes above).
//
// How text maps onto it:
// - the root element's attributes are the root node's; its tag is not stored;
// - a child element becomes a child entry with its tag; its "name" attribute becomes
//   the entry's name (the empty string when absent) and is not stored as an attribute;
// - <template name="N"> holding exactly one element E becomes a child entry
//   ("template", N) whose node is a template record of E's tag, the body being E's
//   element node; E's own "name", if written, stays an attribute;
// - everything is kept in document order.
//
// Refused (errors): a template without a name, with other attributes or without
// exactly one element; a template as the root; more strings than 16-bit indices
// reach; more bytes than the loader accepts (Core/Objects/DescriptionLimits.h).
// Warned: "name" stored as an attribute (on the root or a template's top element),
// "full-name" anywhere, and two templates of one name among siblings (the later
// replaces the earlier when loaded).
#include "XmlDocument.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace xmlc {

constexpr size_t kMaxStrings = kor::description::kMaxStrings;
constexpr uint64_t kMaxPayload = kor::description::kMaxDescriptionSize;

struct Diagnostic {
    bool isError = false;
    long line = 0;
    long column = 0;
    std::string text;
};

class DescriptionCompiler {
public:
    // Compiles the document into `payload`; false when anything was refused. The
    // diagnostics hold the errors and warnings in document order.
    bool compile(const XmlElement& root, std::vector<uint8_t>& payload);
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

private:
    enum class Role { root, child, templateTop };

    void writeElementNode(const XmlElement& element, Role role, const std::string& templateName);
    void writeChildEntry(const XmlElement& child);
    void writeTemplateRecord(const XmlElement& holder, const std::string& name);
    uint16_t intern(const std::string& text, const XmlElement& where);
    void put8(uint8_t v) { nodes_.push_back(v); }
    void put16(uint16_t v);
    void put32(uint32_t v);
    void warn(const XmlElement& where, const std::string& text);
    void error(const XmlElement& where, const std::string& text);

    std::vector<std::string> strings_;
    std::unordered_map<std::string, uint16_t> index_;
    bool poolFull_ = false;
    std::vector<uint8_t> nodes_; // the root record prefix and the nodes
    std::vector<Diagnostic> diagnostics_;
};

} // namespace xmlc
