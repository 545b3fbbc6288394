// Schemes: objects whose attributes other objects follow. A follower is attached
// while a "{*object attribute}" reference is expanded (or by processSchemeAttribute)
// and from then on receives every change of the scheme attribute.
#include <set>
#include <utility>
#include <vector>

#include "Core/Objects/CObject.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CObjectSchemes")

CObject* CObject::findSchemeObject(const CString& objectSpec) const {
    if (objectSpec.empty())
        return nullptr;
    if (objectSpec.charAt(0) == '/')
        return findObjectInternal(objectSpec.substr(1, -1));
    for (const CObject* object = this; object != nullptr; object = object->m_parent) {
        const auto* inner = object->m_namedChildren.findNode(objectSpec);
        if (inner != nullptr && inner->value.getCount() > 0)
            return inner->value.getFirstNode()->value;
    }
    return nullptr;
}

// Whether a new link (scheme, schemeAttr) -> (this, ownAttr) would close a cycle:
// whether a change of ownAttr here already reaches schemeAttr of scheme.
bool CObject::schemeLinkWouldCycle(const CObject* scheme, const CString& schemeAttr,
                                   const CString& ownAttr) const {
    typedef std::pair<const CObject*, CString> Point;
    std::vector<Point> pending{Point(this, ownAttr)};
    std::set<std::pair<const CObject*, CString>> visited;
    while (!pending.empty()) {
        const Point point = pending.back();
        pending.pop_back();
        if (point.first == scheme && point.second == schemeAttr)
            return true;
        if (!visited.insert(point).second)
            continue;
        const auto& users = point.first->m_schemeUsers;
        for (const auto* node = users.getFirstNode(); node != nullptr; node = users.getNextNode(node)) {
            const auto& names = node->value;
            if (names.getCount() == 0) {
                pending.emplace_back(node->key.get(), point.second);
            } else {
                const auto* mapped = names.findNode(point.second);
                if (mapped != nullptr)
                    pending.emplace_back(node->key.get(), mapped->value);
            }
        }
    }
    return false;
}

namespace {

// Whether target follows source, directly or through other followers, in any attribute.
bool followsTransitively(const CObject* target, const CObject* source) {
    std::vector<const CObject*> pending{source};
    std::set<const CObject*> visited;
    while (!pending.empty()) {
        const CObject* object = pending.back();
        pending.pop_back();
        if (object == target)
            return true;
        if (!visited.insert(object).second)
            continue;
        const auto& users = object->getSchemeUsers();
        for (const auto* node = users.getFirstNode(); node != nullptr; node = users.getNextNode(node))
            pending.push_back(node->key.get());
    }
    return false;
}

} // namespace

const CString& CObject::attachScheme(const CString& name, const CString& schemeText) {
    CStructArray<CString, 32> pieces;
    schemeText.split(pieces, ' ', true);
    if (pieces.getCount() < 2)
        return CString::EmptyString;
    CObject* scheme = findSchemeObject(pieces[0]);
    if (scheme == nullptr || scheme->m_readOnly || scheme == this)
        return CString::EmptyString;
    const CString& schemeAttr = pieces[1];
    // A link that closes a cycle would forward one change without end.
    if (schemeLinkWouldCycle(scheme, schemeAttr, name))
        return CString::EmptyString;

    scheme->m_schemeUsers.insertNode(cptr<CObject*>(this))->value.insertNode(schemeAttr)->value = name;
    m_schemesFollowed.insertNode(cptr<CObject*>(scheme))->value = 0;

    if (schemeAttr.equalsText("scheme"))
        return CString::EmptyString;
    const CAttribute* value = scheme->getAttribute(schemeAttr);
    if (value == nullptr)
        return CString::EmptyString;
    const CString* text = value->getString();
    return text != nullptr ? *text : CString::EmptyString;
}

unsigned long CObject::updateSchemedObjects(const CString& name, const CAttribute& value) {
    if (m_schemeUsers.getCount() == 0)
        return 0;
    // Followers may attach or detach while they are told; tell the ones attached now
    // and skip any that have gone meanwhile.
    std::vector<std::pair<CObject*, CString>> targets;
    for (const auto* node = m_schemeUsers.getFirstNode(); node != nullptr;
         node = m_schemeUsers.getNextNode(node)) {
        const auto& names = node->value;
        if (names.getCount() == 0) {
            targets.emplace_back(node->key.get(), name);
        } else {
            const auto* mapped = names.findNode(name);
            if (mapped != nullptr)
                targets.emplace_back(node->key.get(), mapped->value);
        }
    }
    const CAttribute forwarded(value);
    for (const auto& target : targets) {
        if (m_schemeUsers.findNode(cptr<CObject*>(target.first)) == nullptr)
            continue;
        const unsigned long error = target.first->onSchemeAttributeChange(this, target.second, forwarded);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CObject::onSchemeAttributeChange(CObject*, const CString& name, const CAttribute& value) {
    const unsigned long error = setAttribute(name, value, true);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CObject::processSchemeAttribute(const CString& value, bool callNow) {
    CStructArray<CString, 32> pieces;
    value.split(pieces, ' ', true);
    if (pieces.getCount() == 0)
        return 0;
    const CString objectSpec = pieces[0];
    CObject* scheme = findSchemeObject(objectSpec);
    if (scheme == nullptr)
        return 0;
    if (scheme->m_readOnly)
        return thisSource.at(m_fullName)
            .raise("@korstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme "
                   "'%1' is an error.",
                   objectSpec);
    // Besides an object naming itself, refuse a scheme that already follows this
    // object: the link would forward changes round the cycle without end.
    if (scheme == this || followsTransitively(scheme, this))
        return thisSource.at(m_fullName)
            .raise("@korstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.",
                   objectSpec);

    // Both sides are recorded before anything is copied, so that a failing copy
    // leaves a link that the follower's release still undoes.
    auto* names = &scheme->m_schemeUsers.insertNode(cptr<CObject*>(this))->value;
    m_schemesFollowed.insertNode(cptr<CObject*>(scheme))->value = 0;

    if (pieces.getCount() == 1) {
        // Copy every attribute; the name map stays empty, so every later change is
        // forwarded under its own name.
        std::vector<std::pair<CString, CAttribute>> copies;
        const auto& attributes = scheme->m_attributes;
        for (const auto* node = attributes.getFirstNode(); node != nullptr;
             node = attributes.getNextNode(node))
            copies.emplace_back(node->key, node->value);
        for (const auto& copy : copies) {
            const unsigned long error = setAttribute(copy.first, copy.second, callNow);
            if (error)
                return thisSource.at(m_fullName).passOn(error);
        }
        return 0;
    }

    for (int i = 1; i < pieces.getCount(); ++i) {
        CStructArray<CString, 32> parts;
        pieces[i].split(parts, '=', true);
        if (parts.getCount() == 0)
            continue;
        const CString source = parts[0];
        const CString target = parts.getCount() >= 2 ? parts[1] : parts[0];
        names->insertNode(source)->value = target;
        const CAttribute* attribute = scheme->getAttribute(source);
        if (attribute == nullptr || source.equalsText("scheme"))
            continue;
        const CAttribute copy(*attribute);
        const unsigned long error = setAttribute(target, copy, callNow);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
        // The copy may have changed the scheme's records; find the map again.
        auto* node = scheme->m_schemeUsers.findNode(cptr<CObject*>(this));
        if (node == nullptr)
            return 0;
        names = &node->value;
    }
    return 0;
}

void CObject::detachSchemes() {
    // As a follower: leave every scheme.
    for (auto* node = m_schemesFollowed.getFirstNode(); node != nullptr;
         node = m_schemesFollowed.getNextNode(node)) {
        CObject* scheme = node->key.get();
        auto* entry = scheme->m_schemeUsers.findNode(cptr<CObject*>(this));
        if (entry != nullptr)
            scheme->m_schemeUsers.deleteNode(entry);
    }
    m_schemesFollowed.clear();
    // As a scheme: forget the followers, and make them forget this object.
    for (auto* node = m_schemeUsers.getFirstNode(); node != nullptr; node = m_schemeUsers.getNextNode(node)) {
        CObject* follower = node->key.get();
        auto* entry = follower->m_schemesFollowed.findNode(cptr<CObject*>(this));
        if (entry != nullptr)
            follower->m_schemesFollowed.deleteNode(entry);
    }
    m_schemeUsers.clear();
}

} // namespace kor
