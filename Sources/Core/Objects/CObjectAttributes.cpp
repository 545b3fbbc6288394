// Attribute access of kor::CObject: typed getters with defaults, setters that
// expand references and run or defer the class's handler, deferred handler runs,
// and the resolution of references to other attributes.
#include <cstdio>

#include "Core/System/CConsole.h"
#include "Core/Objects/CObject.h"

namespace kor {

// Defines the location name that thisSource reports when the error paths of this file pass an
// error on.
KOR_ERROR_SOURCE("Sources/Core/CObjectAttributes")

const CAttribute* CObject::getAttribute(const CString& name) const {
    // The pointer refers to the value held in the map's node. Null means the object has no
    // attribute of that name. Ancestors are not searched.
    const auto* node = m_attributes.findNode(name);
    return node != nullptr ? &node->value : nullptr;
}

// Each getter calls this only when the name is absent. A value that is present but of another kind
// is not logged.
void CObject::logMissingAttribute(const CString& name, const char* kind) const {
    // Without a console or a log file the line goes nowhere: nothing is formatted,
    // so a read on the render thread (a module built by a section switch) neither
    // allocates nor touches the echo buffers.
    if (!CConsole::isConfigured())
        return;
    // %s takes narrow characters, so a wide name is converted to ASCII before it is formatted.
    if (name.isWide())
        std::snprintf(EchoStrBuf1, sizeof EchoStrBuf1, "attr not found: %s (%s)",
                      name.convertToASCII().c_str(), kind);
    else
        std::snprintf(EchoStrBuf1, sizeof EchoStrBuf1, "attr not found: %s (%s)", name.c_str(), kind);
    echoText(EchoStrBuf1, m_fullName);
}

// --- Getters ---

const CString& CObject::getStringAttribute(const CString& name) const {
    // The result refers to the stored string, so a later setAttribute can change it under the
    // caller. findObjectByAttr copies it for that reason. An attribute that holds no string yields
    // the empty string.
    const CAttribute* value = getAttribute(name);
    if (value == nullptr) {
        logMissingAttribute(name, "string");
        return CString::EmptyString;
    }
    const CString* text = value->getString();
    return text != nullptr ? *text : CString::EmptyString;
}

// The default is returned only when the attribute is absent. A present attribute that holds no
// string yields the empty string, not the default.
CString CObject::getStringAttribute(const CString& name, const CString& defaultValue) const {
    const CAttribute* value = getAttribute(name);
    if (value == nullptr) {
        logMissingAttribute(name, "string");
        return defaultValue;
    }
    const CString* text = value->getString();
    return text != nullptr ? *text : CString::EmptyString;
}

int CObject::getIntAttribute(const CString& name, int defaultValue) const {
    // An absent name logs and returns the default. A present value that getInt cannot supply
    // returns the default without logging. The other typed getters behave the same way.
    const CAttribute* value = getAttribute(name);
    if (value == nullptr) {
        logMissingAttribute(name, "int");
        return defaultValue;
    }
    int result = 0;
    return value->getInt(result) ? result : defaultValue;
}

bool CObject::getBoolAttribute(const CString& name, bool defaultValue) const {
    const CAttribute* value = getAttribute(name);
    if (value == nullptr) {
        logMissingAttribute(name, "bool");
        return defaultValue;
    }
    bool result = false;
    return value->getBool(result) ? result : defaultValue;
}

double CObject::getDoubleAttribute(const CString& name, double defaultValue) const {
    const CAttribute* value = getAttribute(name);
    if (value == nullptr) {
        logMissingAttribute(name, "double");
        return defaultValue;
    }
    double result = 0.0;
    return value->getDouble(result) ? result : defaultValue;
}

void* CObject::getPointerAttribute(const CString& name, void* defaultValue) const {
    const CAttribute* value = getAttribute(name);
    if (value == nullptr) {
        logMissingAttribute(name, "pointer");
        return defaultValue;
    }
    void* result = nullptr;
    return value->getPointer(result) ? result : defaultValue;
}

// --- Setters ---

unsigned long CObject::storeAttribute(const CString& name, const CAttribute& stored, bool callNow) {
    // The handler runs (or is marked due) before the scheme's followers are updated. If the
    // handler fails, the followers are not updated, but the value has already been stored.
    unsigned long error = callAttributeHandler(name, callNow);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    error = updateSchemedObjects(name, stored);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CObject::setAttribute(const CString& name, const CString& value, bool callNow) {
    // A read-only object and an empty name both succeed silently, returning 0 with nothing stored.
    if (m_readOnly || name.empty())
        return 0;
    CString text(value);
    // References are expanded before storing, so the slot holds the final text and never the brace
    // form.
    expandReferences(name, text);
    CAttribute& slot = m_attributes.insertNode(name)->value;
    slot.setString(text);
    return storeAttribute(name, slot, callNow);
}

unsigned long CObject::setAttribute(const CString& name, const char* value, bool callNow) {
    return setAttribute(name, CString(value), callNow);
}

// Numeric and pointer values are stored as they are; only strings are expanded.
unsigned long CObject::setAttribute(const CString& name, int value, bool callNow) {
    if (m_readOnly || name.empty())
        return 0;
    CAttribute& slot = m_attributes.insertNode(name)->value;
    slot.setInt(value);
    return storeAttribute(name, slot, callNow);
}

unsigned long CObject::setAttribute(const CString& name, double value, bool callNow) {
    if (m_readOnly || name.empty())
        return 0;
    CAttribute& slot = m_attributes.insertNode(name)->value;
    slot.setDouble(value);
    return storeAttribute(name, slot, callNow);
}

unsigned long CObject::setAttribute(const CString& name, void* value, bool callNow) {
    if (m_readOnly || name.empty())
        return 0;
    CAttribute& slot = m_attributes.insertNode(name)->value;
    slot.setPointer(value);
    return storeAttribute(name, slot, callNow);
}

unsigned long CObject::setAttribute(const CString& name, const CAttribute& value, bool callNow) {
    if (m_readOnly || name.empty())
        return 0;
    // The value may live in this very map (or in a scheme's); work on a copy.
    const CAttribute copy(value);
    // The expanded string is stored only when a replacement happened. Otherwise the copy is
    // assigned whole, so a non-string value keeps its kind.
    if (copy.getKind() == CAttribute::kString) {
        CString text(*copy.getString());
        if (expandReferences(name, text)) {
            CAttribute& slot = m_attributes.insertNode(name)->value;
            slot.setString(text);
            return storeAttribute(name, slot, callNow);
        }
    }
    CAttribute& slot = m_attributes.insertNode(name)->value;
    slot = copy;
    return storeAttribute(name, slot, callNow);
}

unsigned long CObject::setAttributes(const CMap<CString, CAttribute>& values, bool runHandlers) {
    if (m_readOnly)
        return 0;
    for (const auto* node = values.getFirstNode(); node != nullptr; node = values.getNextNode(node)) {
        // Handlers are only marked due here. A handler that several names share then runs once, in
        // updateState. The first error leaves the remaining values unset.
        const unsigned long error = setAttribute(node->key, node->value, false);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    if (runHandlers) {
        const unsigned long error = updateState();
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CObject::callAttributeHandler(const CString& name, bool callNow) {
    // No handler table, a name without a handler, or an index outside the pending flags all return
    // 0 without any effect. The flags are sized by setHandlers.
    if (m_attrIndex == nullptr)
        return 0;
    const auto* node = m_attrIndex->findNode(name);
    if (node == nullptr)
        return 0;
    const int index = node->value;
    if (index < 0 || index >= m_pendingFlags.getCount())
        return 0;
    if (!callNow) {
        m_pendingFlags[index] = 1;
        return 0;
    }
    const unsigned long error = (*m_attrHandlers)[index](this);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CObject::updateState() {
    if (m_readOnly)
        return 0;
    // The flag is cleared before the handler runs. A handler that marks a later index gets it run
    // in this same pass; one that marks an earlier index leaves it due. After an error, every
    // later flag stays set.
    for (int i = 0; i < m_pendingFlags.getCount(); ++i) {
        if (m_pendingFlags[i] == 0)
            continue;
        m_pendingFlags[i] = 0;
        const unsigned long error = (*m_attrHandlers)[i](this);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

// --- References ---

bool CObject::expandReferences(const CString& name, CString& text) {
    // The last '{' and the first '}' after it are taken, so the innermost reference is resolved
    // first. For example, "a{b{c}}" with c = "x" becomes "a{bx}", and then {bx} is resolved.
    bool replaced = false;
    for (int step = 0; step < kMaxExpansionSteps; ++step) {
        int open = -1;
        for (int i = text.length() - 1; i >= 0; --i) {
            if (text.charAt(i) == '{') {
                open = i;
                break;
            }
        }
        // A '{' that is the last character, or that has no '}' after it, ends expansion and leaves
        // the rest of the text unchanged.
        if (open < 0 || open == text.length() - 1)
            break;
        int close = -1;
        for (int i = open + 1; i < text.length(); ++i) {
            if (text.charAt(i) == '}') {
                close = i;
                break;
            }
        }
        if (close < 0)
            break;

        const CString inner = text.substr(open + 1, close - open - 1);
        CString replacement;
        // {} takes the value of this same attribute, from this object or its ancestors. {?t} does
        // the same, with t as the fallback. {*t} attaches a scheme. {n} takes attribute n.
        if (inner.empty()) {
            replacement = getSubstAttr(name, CString::EmptyString);
        } else if (inner.charAt(0) == '?') {
            const CString fallback = inner.substr(1, -1);
            replacement = getSubstAttr(name, fallback);
        } else if (inner.charAt(0) == '*') {
            replacement = attachScheme(name, inner.substr(1, -1));
        } else {
            replacement = getSubstAttr(inner, CString::EmptyString);
        }

        // A reference that keeps producing references must not grow without end.
        const long long newLength =
            static_cast<long long>(text.length()) - (close - open + 1) + replacement.length();
        // The length is computed in long long so that int cannot overflow. For example, a text of
        // 10 characters that replaces "{ab}" (4 characters) with 5 characters gives 11.
        if (newLength > kMaxExpandedLength)
            break;
        CString expanded = text.substr(0, open);
        expanded.append(replacement);
        expanded.append(text.substr(close + 1, -1));
        text = expanded;
        replaced = true;
    }
    return replaced;
}

// The result may be defaultValue itself, so the caller's default must outlive the result.
// expandReferences copies it at once.
const CString& CObject::getSubstAttr(const CString& reference, const CString& defaultValue) const {
    if (reference.empty())
        return defaultValue;
    const CAttribute* value = nullptr;
    // The form "/path attr": the path runs from after '/' to the first blank, and the attribute
    // name follows the blank. For example, "/a.b width" reads width of a.b. Without a blank, the
    // default is returned.
    if (reference.charAt(0) == '/') {
        int blank = -1;
        for (int i = 1; i < reference.length(); ++i) {
            if (reference.charAt(i) == ' ') {
                blank = i;
                break;
            }
        }
        if (blank < 0)
            return defaultValue;
        const CObject* object = findObjectInternal(reference.substr(1, blank - 1));
        if (object == nullptr)
            return defaultValue;
        value = object->getAttribute(reference.substr(blank + 1, -1));
    } else {
        // The lookup walks from this object up through its parents, and the nearest holder wins.
        for (const CObject* object = this; object != nullptr && value == nullptr; object = object->m_parent)
            value = object->getAttribute(reference);
    }
    if (value == nullptr)
        return defaultValue;
    const CString* text = value->getString();
    // A value found that holds no string yields the empty string, not the default.
    return text != nullptr ? *text : CString::EmptyString;
}

void CObject::fixAttributeValue(const CString& name, CString& value) const {
    if (m_parent == nullptr) {
        // The value is expected to start with "/^". A root has no ancestors, so the two characters
        // are simply stripped.
        value = value.substr(2, -1);
        return;
    }
    CString remembered;
    bool haveRemembered = false;
    // The first ancestor whose value is not "/^…" wins, and an empty value also counts. Otherwise
    // the farthest "/^" value is used, stripped of its prefix. For example, parent "/^x" and
    // grandparent "/^y" give "y".
    for (const CObject* object = m_parent; object != nullptr; object = object->m_parent) {
        const CAttribute* attribute = object->getAttribute(name);
        if (attribute == nullptr)
            continue;
        const CString* text = attribute->getString();
        const CString found = text != nullptr ? *text : CString::EmptyString;
        if (found.length() < 2 || found.charAt(0) != '/' || found.charAt(1) != '^') {
            value = found;
            return;
        }
        remembered = found;
        haveRemembered = true;
    }
    // No ancestor has the attribute: the object's own value is stripped, so "/^5" gives "5".
    value = (haveRemembered ? remembered : value).substr(2, -1);
}

} // namespace kor
