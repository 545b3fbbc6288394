// Paths of kor::CObject: child selection by base name and index, and the walk
// that turns a path into an object or into the full name it designates.
#include "Core/Objects/CObject.h"
#include <cstring>

namespace kor {

const CString CObject::SharedPrefix("shared::");

namespace {

bool startsWith(const CString& text, const CString& prefix) {
    if (text.length() < prefix.length())
        return false;
    for (int i = 0; i < prefix.length(); ++i) {
        if (text.charAt(i) != prefix.charAt(i))
            return false;
    }
    return true;
}

// The full name of an object joined with the rest of a path, as full names join.
CString joinName(const CString& fullName, const CString& rest) {
    if (fullName.empty())
        return rest;
    CString joined(fullName);
    joined.append(".");
    joined.append(rest);
    return joined;
}

const CObject* rootOf(const CObject* object) {
    if (object->getRoot() != nullptr)
        return object->getRoot();
    while (object->getParent() != nullptr)
        object = object->getParent();
    return object;
}

// Walks a path from an object. Returns the object found or null; when name is not
// null it receives the full name that the path designates (buildObjectName).
CObject* walkPath(const CObject* self, const CString& path, CString* name) {
    const int length = path.length();
    const CObject* current = self;
    int position = 0;
    if (length > 0 && path.charAt(0) != '.' && path.charAt(0) != '^') {
        if (startsWith(path, CObject::SharedPrefix)) {
            if (CObject::SharedObject == nullptr) {
                if (name)
                    *name = CString();
                return nullptr;
            }
            current = rootOf(CObject::SharedObject);
            position = CObject::SharedPrefix.length();
        } else {
            current = rootOf(self);
        }
    }

    // An 8-bit path jumps over the bytes that are none of '/', '^' and '.' at
    // once (strcspn also stops at a zero byte inside the path, which the loop
    // then steps over like any other ordinary character).
    const char* bytes = path.isWide() ? nullptr : path.c_str();
    int segmentStart = position;
    for (int i = position; i < length; ++i) {
        if (bytes != nullptr) {
            i += static_cast<int>(std::strcspn(bytes + i, "/^."));
            if (i >= length)
                break;
        }
        const int32_t c = path.charAt(i);
        if (c == '/') {
            current = rootOf(self);
            segmentStart = i + 1;
        } else if (c == '^') {
            current = current->getParent();
            if (current == nullptr) {
                if (name)
                    *name = CString();
                return nullptr;
            }
            if (i == length - 1) {
                if (name)
                    *name = current->getFullName();
                return const_cast<CObject*>(current);
            }
            segmentStart = i + 1;
        } else if (c == '.') {
            if (i == segmentStart) {
                if (i == length - 1) {
                    if (name)
                        *name = current->getFullName();
                    return const_cast<CObject*>(current);
                }
                segmentStart = i + 1;
            } else {
                const CObject* child = current->getNamedChild(path.substr(segmentStart, i - segmentStart));
                if (child == nullptr) {
                    if (name)
                        *name = joinName(current->getFullName(), path.substr(segmentStart, -1));
                    return nullptr;
                }
                current = child;
                segmentStart = i + 1;
            }
        }
    }

    if (segmentStart >= length) {
        if (name)
            *name = CString();
        return nullptr;
    }
    const CString segment = path.substr(segmentStart, -1);
    CObject* child = current->getNamedChild(segment);
    if (name)
        *name = child != nullptr ? child->getFullName() : joinName(current->getFullName(), segment);
    return child;
}

} // namespace

CObject* CObject::getNamedChild(const CString& segment) const {
    enum { kLowest, kHighest, kExact } mode = kLowest;
    // The base name: the segment itself unless it has a selector.
    CString selected;
    const CString* base = &segment;
    int steps = 0;
    int exact = 0;
    // The first '#', if any; an 8-bit segment is searched as bytes.
    int selectorAt = -1;
    if (!segment.isWide()) {
        const void* found = std::memchr(segment.c_str(), '#', static_cast<size_t>(segment.length()));
        if (found != nullptr)
            selectorAt = static_cast<int>(static_cast<const char*>(found) - segment.c_str());
    } else {
        for (int i = 0; i < segment.length() && selectorAt < 0; ++i)
            if (segment.charAt(i) == '#')
                selectorAt = i;
    }
    if (selectorAt >= 0) {
        const int i = selectorAt;
        selected = segment.substr(0, i);
        base = &selected;
        const CString selector = segment.substr(i + 1, -1);
        if (selector.empty()) {
            mode = kHighest;
        } else if (selector.charAt(0) == '+' || selector.charAt(0) == '-') {
            mode = selector.charAt(0) == '+' ? kLowest : kHighest;
            steps = selector.substr(1, -1).getInt(0);
            if (steps < 0)
                steps = 0;
        } else {
            mode = kExact;
            exact = selector.getInt(0);
        }
    }

    const auto* inner = m_namedChildren.findNode(*base);
    if (inner == nullptr || inner->value.getCount() == 0)
        return nullptr;
    const auto& children = inner->value;
    if (mode == kExact) {
        const auto* node = children.findNode(exact);
        return node != nullptr ? node->value.get() : nullptr;
    }
    const int count = children.getCount();
    if (steps >= count)
        return nullptr;
    // In ascending index order: the lowest plus steps, or the highest minus steps.
    const int wanted = mode == kLowest ? steps : count - 1 - steps;
    const auto* node = children.getFirstNode();
    for (int i = 0; i < wanted && node != nullptr; ++i)
        node = children.getNextNode(node);
    return node != nullptr ? node->value.get() : nullptr;
}

CObject* CObject::findObjectInternal(const CString& path) const {
    return walkPath(this, path, nullptr);
}

CString CObject::buildObjectName(const CString& path) const {
    CString name;
    walkPath(this, path, &name);
    return name;
}

void CObject::expandObjectName(const CString& path, CString& out) const {
    const CObject* object = findObjectInternal(path);
    out = object != nullptr ? object->m_fullName : CString();
}

} // namespace kor
