#pragma once
// Limits of the binary description format that the programs writing, reading and
// loading descriptions must agree on: the loader (CObject::loadXMLData), the
// description compiler (Tools/xmlc) and the dumper (Tools/xmldump). A description
// the compiler accepts is one the loader loads, so a limit is found at build time,
// never at start-up. Plain constants without framework includes: the tools build
// without the framework.
#include <cstdint>

namespace kor::description {

// Nesting: an element lies at most this many levels below the root element (the
// root is level 0). The loader counts a template body from its own top element,
// since it loads the body on its own when the template is instantiated; the tools
// count straight through template holders, which is stricter, so whatever they
// accept the loader loads.
inline constexpr int kMaxNestingDepth = 256;

// Distinct strings in a description's pool: string indices are 16-bit.
inline constexpr int kMaxStrings = 65536;

// Attributes and children of one element: their counts are 16-bit.
inline constexpr int kMaxAttributes = 65535;
inline constexpr int kMaxChildren = 65535;

// The bytes of a whole description (string pool and nodes).
inline constexpr int64_t kMaxDescriptionSize = 64ll * 1024 * 1024;

} // namespace kor::description
