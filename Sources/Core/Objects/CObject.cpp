/*
 * Keeps a tree of named objects. addChild picks a class from the tag or from the run-time template
 * it names, builds the object through the Creators registry or falls back to a plain CObject, then
 * links parent, root and notify server, names the child, lists it and calls the performAddChild
 * hook. release tears a subtree down from the leaves: bridges first, then the children, then the
 * unlink from the parent, then deletion. init, initAttrs and initChilds each advance m_state one
 * stage. Creators, DefHandlers and SharedObject are statics shared by every object.
 */
#include "Core/Objects/CObject.h"

#include "Core/System/CConsole.h"
#include "Core/Objects/CNotifyServer.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CObject")

CMap<CString, CObject::CObjectCreator> CObject::Creators;
const CObjectHandlers* CObject::DefHandlers = nullptr;
CObject* CObject::SharedObject = nullptr;

namespace {

// A child name split at its first "#" into base and index; a name without "#" is
// its own base with index 0.
void splitChildName(const CString& name, CString& base, int& index) {
    // The split is at the first "#" only: "osc#3" gives base "osc" and the index read from "3",
    // while "osc" gives base "osc" and index 0.
    for (int i = 0; i < name.length(); ++i) {
        if (name.charAt(i) == '#') {
            base = name.substr(0, i);
            index = name.substr(i + 1, -1).getInt(0);
            return;
        }
    }
    base = name;
    index = 0;
}

} // namespace

// --- Construction and destruction ---

CObject::CObject() {
    // Bound to the plain objects' table until create or initRoot binds the class's
    // own, so that no object is ever without tables.
    const CObjectHandlers* handlers = getDefHandlers();
    // The three pointers point into the handler table rather than copying it. The table returned
    // here is static, so it outlives every object.
    m_attrIndex = &handlers->m_attrIndex;
    m_attrHandlers = &handlers->m_attrHandlers;
    m_eventHandlers = &handlers->m_eventHandlers;
}

CObject::~CObject() {
    // The root owns its tree's notify server; it goes first.
    if (m_parent == nullptr && m_notifyServer != nullptr) {
        CNotifyServer* server = m_notifyServer;
        m_notifyServer = nullptr;
        delete server;
    }
    // An object deleted without release must not leave scheme records pointing at it.
    detachSchemes();
    delete m_templateData;
    m_templateData = nullptr;
}

// --- Classes and handler tables ---

unsigned long CObject::registerCreator(const CString& tag, CreateProc create,
                                       const CObjectHandlers* handlers) {
    // A second registration of a tag is refused with an error, and the first row stays.
    if (Creators.findNode(tag) != nullptr)
        return thisSource.raise(
            "@korstr_CObject_registerCreator Creator for '%1' has already been registered.", tag);
    CObjectCreator& row = Creators.insertNode(tag)->value;
    row.create = create;
    row.handlers = handlers;
    return 0;
}

void CObject::registerHandlers(CObjectHandlers& table) {
    table.regEvent("release-child-bridged", &CObject::_onReleaseChildBridged);
}

CObject* CObject::create(const CObjectHandlers* handlers) {
    CObject* object = new CObject;
    object->setHandlers(handlers);
    return object;
}

const CObjectHandlers* CObject::getDefHandlers() {
    // A table stored in DefHandlers takes precedence. Otherwise a function-local static table is
    // built once, on first call, through registerHandlers.
    if (DefHandlers != nullptr)
        return DefHandlers;
    static const CObjectHandlers table = [] {
        CObjectHandlers t;
        registerHandlers(t);
        return t;
    }();
    return &table;
}

void CObject::setHandlers(const CObjectHandlers* handlers) {
    if (handlers == nullptr)
        handlers = getDefHandlers();
    m_attrIndex = &handlers->m_attrIndex;
    m_attrHandlers = &handlers->m_attrHandlers;
    m_eventHandlers = &handlers->m_eventHandlers;
    // Exactly the table's length: up to 8 flags stay in the inline store.
    const int count = handlers->m_attrHandlers.getCount();
    m_pendingFlags.setItemCount(0);
    m_pendingFlags.getBuffer().realloc(count);
    m_pendingFlags.setItemCount(count);
    // There is one pending flag per attribute handler, and each one starts at 0.
    for (int i = 0; i < count; ++i)
        m_pendingFlags[i] = 0;
}

// --- Initialisation ---

unsigned long CObject::init() {
    if (m_templateSource != nullptr) {
        // The template pass runs before the creation attributes, so those attributes are applied
        // after it. The state reaches StateInitDone only if both succeed.
        const unsigned long error = runTemplatePass(false);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    if (m_creationAttributes != nullptr) {
        const unsigned long error = setAttributes(*m_creationAttributes, false);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    m_state = StateInitDone;
    return 0;
}

unsigned long CObject::initAttrs() {
    unsigned long error = updateState();
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    // The state becomes StateAttrsDone before the second template pass runs, and it stays there
    // even if that pass fails.
    m_state = StateAttrsDone;
    if (m_templateSource != nullptr) {
        error = runTemplatePass(true);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CObject::initChilds() {
    m_state = StateChildsDone;
    // An object with no SharedObject present becomes read-only here, and addChild then refuses to
    // add children to it.
    m_readOnly = SharedObject == nullptr ? 1 : 0;
    return 0;
}

void CObject::initRoot() {
    m_creationAttributes = nullptr;
    m_root = this;
    m_parent = nullptr;
    m_templateSource = nullptr;
    setHandlers(getDefHandlers());
}

// --- Children ---

CObject* CObject::findTemplateHolder(const CString& name) const {
    // Holders are searched from this object upward, so the nearest one wins. SharedObject is
    // searched last, and an entry whose pointer is null is skipped.
    for (const CObject* object = this; object != nullptr; object = object->m_parent) {
        const auto* node = object->m_runtimeTemplates.findNode(name);
        if (node != nullptr && node->value.get() != nullptr)
            return node->value;
    }
    if (SharedObject != nullptr) {
        const auto* node = SharedObject->m_runtimeTemplates.findNode(name);
        if (node != nullptr && node->value.get() != nullptr)
            return node->value;
    }
    return nullptr;
}

unsigned long CObject::addChild(CObject*& child, const CString& tag, const CString& name,
                                bool templatesAllowed) {
    if (m_readOnly)
        return thisSource.at(m_fullName)
            .raise("@korstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

    // The class: the tag itself, or the class of the run-time template it names.
    CObject* source = templatesAllowed ? findTemplateHolder(tag) : nullptr;
    // A holder without template data counts as no template, so the class tag falls back to the tag
    // itself.
    if (source != nullptr && source->m_templateData == nullptr)
        source = nullptr;
    const CString classTag = source != nullptr ? source->m_templateData->m_classTag : tag;

    const auto* creatorNode = Creators.findNode(classTag);
    CObject* object = nullptr;
    if (creatorNode != nullptr && creatorNode->value.create != nullptr)
        object = creatorNode->value.create(creatorNode->value.handlers);
    // A missing creator, or one that returns null, gives a plain CObject with the default tables.
    // It is echoed to the console unless the tag is "template" or "content".
    if (object == nullptr) {
        creatorNode = nullptr;
        object = create(getDefHandlers());
        if (!classTag.equalsText("template") && !classTag.equalsText("content")) {
            CString line("Creating CObject \"");
            line.append(name.convertToASCII());
            line.append("\" (tag \"");
            line.append(classTag.convertToASCII());
            line.append("\")");
            echoText(line.c_str(), m_fullName);
        }
    }
    // The resolved class tag is kept only when a registered creator built the object from a
    // template. For example, tag "myTpl" naming a template of class "knob" gives "knob" with a
    // creator and "myTpl" without one.
    object->m_classTag = (creatorNode != nullptr && source != nullptr) ? classTag : tag;

    object->m_parent = this;
    // A parent without a root is treated as the root itself.
    object->m_root = m_root != nullptr ? m_root : this;
    object->setNotifyServer(m_notifyServer);
    object->m_templateSource = source;
    object->m_creationAttributes = nullptr;
    // The out-parameter and m_children are both set before performAddChild runs, so an error from
    // the hook is returned with both still in place.
    child = object;

    CString finalName;
    nameChild(object, name, finalName);
    // The full name is built from the parent's name, for example "panel" plus "osc#2" gives
    // "panel.osc#2". A parent with an empty full name passes the final name on unchanged.
    if (m_fullName.empty()) {
        object->m_fullName = finalName;
    } else {
        object->m_fullName = m_fullName;
        object->m_fullName.append(".");
        object->m_fullName.append(finalName);
    }
    object->m_attributes.insertNode("name")->value.setString(finalName);
    object->m_attributes.insertNode("full-name")->value.setString(object->m_fullName);

    m_children.add(object);

    const unsigned long error = performAddChild(object);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CObject::nameChild(CObject* child, const CString& name, CString& finalName) {
    CString base;
    int index = 0;
    splitChildName(name, base, index);

    // Worked example. The first "osc" sets counter osc to 0 and keeps index 0, giving "osc". A
    // second "osc" finds 0 taken, so the counter goes to 1 and the name is "osc#1". A requested
    // free index such as "osc#7" is kept as it is.
    auto* counter = m_nameCounters.findNode(base);
    if (counter != nullptr) {
        const auto* taken = m_namedChildren.findNode(base);
        // A taken index is replaced by the next counter value; the counter only grows
        // (wrapping rather than overflowing).
        while (taken != nullptr && taken->value.findNode(index) != nullptr) {
            counter->value = static_cast<int>(static_cast<unsigned>(counter->value) + 1u);
            index = counter->value;
        }
    } else {
        m_nameCounters.insertNode(base)->value = index;
    }
    m_namedChildren.insertNode(base)->value.insertNode(index)->value = child;

    finalName = base;
    // Index 0 carries no suffix, so a request for "osc#0" is named "osc".
    if (index != 0) {
        finalName.append("#");
        finalName.append(itos(index, 0, 10));
    }
}

// These default hooks do nothing, and this one reports success.
unsigned long CObject::performAddChild(CObject*) {
    return 0;
}

void CObject::performRemoveChild(CObject*) {}

void CObject::removeChild(CObject* child) {
    // The hook runs first, while the child is still listed. After that the child leaves
    // m_children, the name map and the template map, in that order.
    performRemoveChild(child);
    for (int i = 0; i < m_children.getCount(); ++i) {
        if (m_children[i] == child) {
            m_children.removeAt(i);
            break;
        }
    }
    removeNamedChild(child);
    if (child->m_templateData != nullptr) {
        // By the holder itself: its "name" may have been changed since it was entered.
        const auto* node = m_runtimeTemplates.findNode(child->getStringAttribute("name"));
        if (node != nullptr && node->value.get() == child) {
            m_runtimeTemplates.deleteNode(const_cast<CMap<CString, cptr<CObject*>>::Node*>(node));
        } else {
            // This fallback scan removes every template entry that points at the child. The next
            // node is taken before each delete.
            for (auto* n = m_runtimeTemplates.getFirstNode(); n != nullptr;) {
                auto* next = m_runtimeTemplates.getNextNode(n);
                if (n->value.get() == child)
                    m_runtimeTemplates.deleteNode(n);
                n = next;
            }
        }
    }
}

void CObject::removeNamedChild(CObject* child) {
    CString base;
    int index = 0;
    splitChildName(child->getStringAttribute("name"), base, index);
    auto* inner = m_namedChildren.findNode(base);
    if (inner != nullptr) {
        auto* entry = inner->value.findNode(index);
        if (entry != nullptr && entry->value.get() == child) {
            inner->value.deleteNode(entry);
            if (inner->value.getCount() == 0)
                m_namedChildren.deleteNode(inner);
            return;
        }
    }
    // The child's "name" attribute no longer names its entry (it was set since the
    // child was added): find the entry by the child itself, so that no entry is left
    // pointing at an object that is about to go.
    for (auto* outer = m_namedChildren.getFirstNode(); outer != nullptr;) {
        // The next node is fetched before any deletion, so the walk continues after deleteNode. A
        // base left with no entries is removed as well.
        auto* nextOuter = m_namedChildren.getNextNode(outer);
        for (auto* entry = outer->value.getFirstNode(); entry != nullptr;) {
            auto* next = outer->value.getNextNode(entry);
            if (entry->value.get() == child)
                outer->value.deleteNode(entry);
            entry = next;
        }
        if (outer->value.getCount() == 0)
            m_namedChildren.deleteNode(outer);
        outer = nextOuter;
    }
}

void CObject::performRelease() {
    if (m_parent != nullptr)
        m_parent->removeChild(this);
}

void CObject::release() {
    // Bridges and schemes are dropped first, so the object is no longer reached through them while
    // the subtree is torn down.
    releaseBridges();
    // The children are copied because each child's release calls removeChild on this object, which
    // shrinks m_children. They are released in reverse order, last added first.
    CArray<CObject*, 32> children;
    for (int i = 0; i < m_children.getCount(); ++i)
        children.add(m_children[i]);
    for (int i = children.getCount() - 1; i >= 0; --i)
        children[i]->release();
    performRelease();
    // The object deletes itself, so it must have been allocated with new, as create does, and must
    // not be used after release.
    delete this;
}

void CObject::releaseBridges() {
    unlistenAll();
    detachSchemes();
}

bool CObject::descendsFrom(const CString& fullName) const {
    // An empty name counts as the ancestor of everything. For example, "a.b" descends from "a"
    // because the prefix matches and the next character is '.', while "ab" and "a" itself do not
    // descend from "a".
    const int n = fullName.length();
    if (n == 0)
        return true;
    if (m_fullName.length() <= n || m_fullName.charAt(n) != '.')
        return false;
    for (int i = 0; i < n; ++i) {
        if (m_fullName.charAt(i) != fullName.charAt(i))
            return false;
    }
    return true;
}

bool CObject::descendsFromOrEqual(const CString& fullName) const {
    return m_fullName == fullName || descendsFrom(fullName);
}

} // namespace kor
