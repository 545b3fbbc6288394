/*
 * Turns a description tree into text by a recursive walk. printXml writes the declaration and
 * starts the root under kRootTag, appendElement writes each element's open tag and attributes and
 * then its children one level deeper, and appendEscaped makes each value parse back unchanged.
 */
#include "XmlPrinter.h"

namespace xmldump {
namespace {

// Tab, line feed and carriage return become character references because a parser turns them into
// blanks inside attribute values; "a\tb" is written "a&#9;b".
void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

void appendAttribute(std::string& out, const std::string& name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
}

void appendElement(std::string& out, const Element& element, const std::string& tag, size_t depth) {
    const std::string indent(2 * depth, ' ');
    out += indent;
    out += '<';
    out += tag;
    // The root and a template's top element have an empty name, so they get no name attribute.
    if (!element.name.empty())
        appendAttribute(out, "name", element.name);
    for (const auto& attribute : element.attributes)
        appendAttribute(out, attribute.first, attribute.second);
    if (element.children.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (const auto& child : element.children)
        appendElement(out, child, child.tag, depth + 1);
    out += indent;
    out += "</";
    out += tag;
    out += ">\n";
}

} // namespace

std::string printXml(const Element& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    appendElement(out, root, kRootTag, 0);
    return out;
}

} // namespace xmldump
