/*
 * Reads XML text into an XmlElement tree through expat's callbacks. startElement adds each element
 * under the innermost open one, endElement closes it, and characters refuses any text other than
 * whitespace. Builder is the state these callbacks share through the parser's user data: the stack
 * of open elements and the first error. Depth, child and attribute limits are checked during
 * parsing, so an oversized document stops early instead of being built in full.
 */
#include "XmlDocument.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace xmlc {
namespace {

struct Builder {
    XML_Parser parser = nullptr;
    XmlElement* root = nullptr;
    bool haveRoot = false;
    // These pointers point into the tree. Each stays valid because an element's parent gains
    // children only after that element has closed and been popped.
    std::vector<XmlElement*> open; // the root, then each open descendant
    XmlError error;
    bool failed = false;

    // Keeps only the first error, with a 1-based column, and stops the parser; callbacks that
    // still run check failed and return.
    void fail(const std::string& what) {
        if (!failed)
            error = XmlError{static_cast<long>(XML_GetCurrentLineNumber(parser)),
                             static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1, what};
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL startElement(void* data, const XML_Char* tag, const XML_Char** attributes) {
    auto* b = static_cast<Builder*>(data);
    if (b->failed)
        return;
    // The open elements are this one's ancestors: their count is its level below the root.
    if (b->open.size() > kMaxDepth) {
        b->fail("elements nested more than " + std::to_string(kMaxDepth) +
                " levels below the root, more than the loader accepts");
        return;
    }
    XmlElement* element = nullptr;
    // The first start tag fills the caller's root in place.
    if (b->open.empty()) {
        element = b->root;
        b->haveRoot = true;
    } else {
        XmlElement* parent = b->open.back();
        if (parent->children.size() >= kMaxChildren) {
            b->fail("element <" + parent->tag + "> has more than " + std::to_string(kMaxChildren) +
                    " children, more than the format can hold");
            return;
        }
        parent->children.emplace_back();
        element = &parent->children.back();
    }
    // The position is where expat reports the start tag; the column is made 1-based, like the
    // error positions.
    element->tag = tag;
    element->line = static_cast<long>(XML_GetCurrentLineNumber(b->parser));
    element->column = static_cast<long>(XML_GetCurrentColumnNumber(b->parser)) + 1;
    size_t count = 0;
    // expat passes attributes as a null-terminated array of alternating names and values, so the
    // count is the number of pairs.
    while (attributes[2 * count])
        ++count;
    if (count > kMaxAttributes) {
        b->fail("element <" + element->tag + "> has " + std::to_string(count) + " attributes, more than the " +
                std::to_string(kMaxAttributes) + " that the format can hold");
        return;
    }
    element->attributes.reserve(count);
    for (size_t i = 0; i < count; ++i)
        element->attributes.emplace_back(attributes[2 * i], attributes[2 * i + 1]);
    b->open.push_back(element);
}

// After a failure the stack is left as it is, since parsing has stopped.
void XMLCALL endElement(void* data, const XML_Char*) {
    auto* b = static_cast<Builder*>(data);
    if (!b->failed && !b->open.empty())
        b->open.pop_back();
}

// Text may arrive in several calls; whitespace between elements passes, and any other character
// fails.
void XMLCALL characters(void* data, const XML_Char* text, int length) {
    auto* b = static_cast<Builder*>(data);
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            b->fail("text content is not allowed: a description holds only elements and attributes");
            return;
        }
    }
}

} // namespace

// Resets root, then feeds the text to expat. A failure raised by a callback is reported ahead of
// expat's own error, because stopping the parser also makes XML_Parse fail.
bool parseXmlDocument(const std::string& text, XmlElement& root, XmlError& error) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                                     XML_ParserFree);
    if (!parser) {
        error = XmlError{0, 0, "cannot create the XML parser"};
        return false;
    }
    Builder b;
    b.parser = parser.get();
    b.root = &root;
    root = XmlElement{};
    XML_SetUserData(parser.get(), &b);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);

    // Fed in pieces that an int length can hold.
    size_t done = 0;
    bool ok = true;
    // A do-while, so that even empty text gets one final call that expat can judge.
    do {
        // INT_MAX/2 keeps each piece within an int; last marks the final piece so that expat
        // checks the document is complete.
        const size_t piece = std::min<size_t>(text.size() - done, INT_MAX / 2);
        const bool last = done + piece == text.size();
        if (XML_Parse(parser.get(), text.data() + done, static_cast<int>(piece), last) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        done += piece;
    } while (done < text.size());
    if (b.failed) {
        error = b.error;
        return false;
    }
    if (!ok) {
        error = XmlError{static_cast<long>(XML_GetCurrentLineNumber(parser.get())),
                         static_cast<long>(XML_GetCurrentColumnNumber(parser.get())) + 1,
                         XML_ErrorString(XML_GetErrorCode(parser.get()))};
        return false;
    }
    if (!b.haveRoot) {
        error = XmlError{1, 1, "no root element"};
        return false;
    }
    return true;
}

} // namespace xmlc
