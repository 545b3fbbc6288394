#pragma once
// Reads a binary description (the format written by xmlc, see
// Tools/xmlc/DescriptionCompiler.h) into a tree that prints as the text xmlc compiles
// back to the same bytes.
//
// Nothing in the input is trusted: every count, length, offset and string index is
// checked against what remains before it is used, nesting is limited, and the first
// fault ends the reading with a message that names its byte offset. Input that loads
// but has no text form is refused as well: strings that are not UTF-8 or hold
// characters XML cannot carry, tags or attribute names that are not XML names, an
// attribute written twice on one element, a child whose "name" is also an attribute,
// an element tagged "template" that is no template record (and the reverse), a
// template without a name, and bytes after the root node. The two unused prefixes
// (the root record's and a template body's) are not looked at, as the loader skips
// them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/Objects/DescriptionLimits.h"

namespace xmldump {

// The loader's limits (Core/Objects/DescriptionLimits.h): an element nested more
// than kMaxDepth levels below the root (counted through template holders), more
// strings or more bytes than it accepts are refused here as well.
constexpr size_t kMaxDepth = kor::description::kMaxNestingDepth;

struct Element {
    std::string tag;  // the class tag; "template" for a template holder
    std::string name; // a child's name, empty for the root and a template's top element
    bool isTemplate = false; // a holder: `children` holds the template's top element
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;
};

// Reads the whole payload; false with `error` set ("offset N: what") when it is
// malformed or has no text form.
bool readDescription(const uint8_t* data, size_t size, Element& root, std::string& error);

} // namespace xmldump
