#pragma once
// A text XML document read into a plain tree: elements with their tags as written
// (namespaces off, so "core:timer" stays one tag), attributes and children in document
// order, and where each element starts. Comments, processing instructions and
// whitespace between elements are dropped; any other text is refused, since a
// description holds none.
#include <string>
#include <utility>
#include <vector>

#include "Core/Objects/DescriptionLimits.h"

namespace xmlc {

// The limits the loader applies (Core/Objects/DescriptionLimits.h), refused here
// already. An element nested more than kMaxDepth levels below the root (counted
// through template holders) is refused, so that neither this tool nor a reader of
// its output recurses without bound.
constexpr size_t kMaxDepth = kor::description::kMaxNestingDepth;
// What one element of the binary format can hold.
constexpr size_t kMaxAttributes = kor::description::kMaxAttributes;
constexpr size_t kMaxChildren = kor::description::kMaxChildren;

struct XmlElement {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    long line = 0;
    long column = 0;
};

struct XmlError {
    long line = 0;
    long column = 0;
    std::string text;
};

// Parses the whole text. On failure returns false with where and what went wrong;
// `root` is then unspecified.
bool parseXmlDocument(const std::string& text, XmlElement& root, XmlError& error);

} // namespace xmlc
