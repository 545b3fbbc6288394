#pragma once
// Prints a description tree as text XML in one fixed layout: an XML declaration, one
// element per line indented by two blanks per level, attributes in stored order (a
// child's name first), empty elements closed with "/>". Attribute values escape
// &, <, >, " and the tab, line feed and carriage return, so that a parser gives back
// exactly the stored text.
#include "DescriptionReader.h"

#include <string>

namespace xmldump {

// The binary form does not keep the root element's tag; the text names it so.
inline constexpr const char* kRootTag = "description";

std::string printXml(const Element& root);

} // namespace xmldump
