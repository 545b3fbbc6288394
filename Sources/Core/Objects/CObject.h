#pragma once
// kor::CObject, a node of an object tree. Everything the binary XML descriptions
// define, and much that the code adds at run time, is a CObject or an object of a
// class derived from it: it has a class tag, a name unique among its siblings, a
// full name (the dotted path from its root), typed attributes whose changes reach
// per-class handlers, children that it owns, and the event and scheme links that
// tie it to other objects of its tree.
//
// Sources: CObject.cpp (tree, naming, initialisation, release), CObjectAttributes.cpp
// (attribute access, references, deferred handlers), CObjectNames.cpp (paths and
// lookup), CObjectLoader.cpp (binary descriptions and run-time templates),
// CObjectSchemes.cpp (schemes), CObjectEvents.cpp (notify server, events and event
// bridging).
#include <cstdint>
#include <type_traits>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/cptr.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Text/CString.h"

namespace kor {

class CNotifyServer;
class CObjectEventBridge;

class CObject : public CCheckedObject {
public:
    typedef CObject* (*CreateProc)(const CObjectHandlers* handlers);

    // One row of the creator table: how a class tag becomes an object.
    struct CObjectCreator {
        CreateProc create = nullptr;
        const CObjectHandlers* handlers = nullptr;
    };

    // The string pool of one loaded description, shared by the loader and by the
    // template data made from it.
    class CStringMap : public CCheckedObject {
    public:
        CStringMap() = default;
        CStringMap(const CStringMap&) = delete;
        CStringMap& operator=(const CStringMap&) = delete;
        ~CStringMap();

        void addReference() { ++m_references; }
        // Deletes the pool when this was the last reference.
        void releaseReference();
        const CString& getString(int index) const { return m_strings[index]; }
        int getCount() const { return m_count; }

        int32_t m_references = 1;
        int32_t m_count = 0;
        // The payload's offset table; not used after loading.
        const unsigned char* m_table = nullptr;
        // 1: the table lies in the resource; 0: the pool frees it.
        int32_t m_tableNotOwned = 1;
        CStructArray<CString, 32> m_strings;
    };

    // The stored body of one run-time template, owned by its template holder.
    class CTemplateData : public CCheckedObject {
    public:
        CTemplateData() = default;
        CTemplateData(const CTemplateData&) = delete;
        CTemplateData& operator=(const CTemplateData&) = delete;
        ~CTemplateData();

        // A copy of the body when it is not read in place.
        CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> m_bytes;
        // 1: the body is read where it lies in the loaded resource; 0: from m_bytes.
        int32_t m_inPlace = 0;
        // First byte of the body (its class-tag index).
        const unsigned char* m_body = nullptr;
        // Byte length of the body, so that instantiation never reads past it.
        int32_t m_bodySize = 0;
        CString m_classTag;
        // A counted reference to the pool of the description the template came from.
        CStringMap* m_stringPool = nullptr;
    };

    // Limits on the expansion of references in one text value.
    static constexpr int kMaxExpansionSteps = 256;
    static constexpr int kMaxExpandedLength = 65536;

    // How far an object's initialisation has gone (getState).
    enum State : int32_t {
        StateNew = 0,        // constructed; nothing has run
        StateInitDone = 1,   // init() has run
        StateAttrsDone = 2,  // initAttrs() has run its attribute handlers
        StateChildsDone = 3, // initChilds() has run: the object is ready (createChild stops here)
        StateLoaded = 4,     // loaded from a description with its children, or made a template holder
    };

    CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // --- Virtual operations, in slot order ---
    virtual ~CObject();
    virtual unsigned long init();
    virtual unsigned long initAttrs();
    virtual unsigned long initChilds();
    virtual unsigned long performAddChild(CObject* child);
    virtual void removeChild(CObject* child);
    virtual void performRemoveChild(CObject* child);
    virtual void releaseBridges();
    virtual void performRelease();
    virtual unsigned long onSchemeAttributeChange(CObject* scheme, const CString& name,
                                                  const CAttribute& value);
    virtual unsigned long onReleaseChildBridged(CMap<CString, CAttribute>& args);

    // --- Classes and handler tables ---
    static unsigned long registerCreator(const CString& tag, CreateProc create,
                                         const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static CObject* create(const CObjectHandlers* handlers);
    static unsigned long _onReleaseChildBridged(CObject* object, CMap<CString, CAttribute>& args);
    // Binds a handler table and sizes the pending flags to it, all clear.
    void setHandlers(const CObjectHandlers* handlers);
    // The table of plain objects and roots, prepared on first use when start-up
    // has not prepared it yet.
    static const CObjectHandlers* getDefHandlers();

    // --- Tree ---
    // Creates a child (not initialised) and links it in under a unique name.
    unsigned long addChild(CObject*& child, const CString& tag, const CString& name, bool templatesAllowed);
    // Unlinks a child from the named children; the child is not deleted.
    void removeNamedChild(CObject* child);
    // Releases the object with its whole subtree and deletes it.
    void release();
    // Makes a freshly constructed object a root.
    void initRoot();
    bool descendsFrom(const CString& fullName) const;
    bool descendsFromOrEqual(const CString& fullName) const;

    CObject* getParent() const { return m_parent; }
    CObject* getRoot() const { return m_root; }
    const CString& getFullName() const { return m_fullName; }
    const CString& getClassTag() const { return m_classTag; }
    State getState() const { return m_state; }
    bool isReadOnly() const { return m_readOnly != 0; }
    int getChildCount() const { return m_children.getCount(); }
    CObject* getChild(int index) const { return m_children[index]; }
    CObject* getTemplateSource() const { return m_templateSource; }
    const CTemplateData* getTemplateData() const { return m_templateData; }
    const CMap<CString, cptr<CObject*>>& getRuntimeTemplates() const { return m_runtimeTemplates; }
    const CMap<CString, CAttribute>& getAttributes() const { return m_attributes; }
    // The attribute's value, or null when the object does not have it.
    const CAttribute* getAttribute(const CString& name) const;
    int getPendingFlagCount() const { return m_pendingFlags.getCount(); }
    bool isHandlerPending(int index) const { return m_pendingFlags[index] != 0; }

    // --- Attribute access ---
    const CString& getStringAttribute(const CString& name) const;
    CString getStringAttribute(const CString& name, const CString& defaultValue) const;
    int getIntAttribute(const CString& name, int defaultValue) const;
    bool getBoolAttribute(const CString& name, bool defaultValue) const;
    double getDoubleAttribute(const CString& name, double defaultValue) const;
    void* getPointerAttribute(const CString& name, void* defaultValue) const;

    // callNow true runs the attribute's handler at once, false only marks it due.
    unsigned long setAttribute(const CString& name, const CString& value, bool callNow);
    unsigned long setAttribute(const CString& name, const char* value, bool callNow);
    unsigned long setAttribute(const CString& name, int value, bool callNow);
    unsigned long setAttribute(const CString& name, double value, bool callNow);
    unsigned long setAttribute(const CString& name, void* value, bool callNow);
    unsigned long setAttribute(const CString& name, const CAttribute& value, bool callNow);
    unsigned long setAttributes(const CMap<CString, CAttribute>& values, bool runHandlers);
    unsigned long callAttributeHandler(const CString& name, bool callNow);
    // Runs the due handlers in the order of the handler table.
    unsigned long updateState();

    // The text an attribute reference stands for (see the reference forms).
    const CString& getSubstAttr(const CString& reference, const CString& defaultValue) const;
    // Resolves a value that begins with "/^" from the ancestors.
    void fixAttributeValue(const CString& name, CString& value) const;

    // --- Names and paths ---
    static const CString SharedPrefix;
    CObject* getNamedChild(const CString& segment) const;
    CObject* findObjectInternal(const CString& path) const;
    CString buildObjectName(const CString& path) const;
    void expandObjectName(const CString& path, CString& out) const;

    // --- Descriptions and run-time templates ---
    unsigned long loadXMLData(const CString& name, bool initialise);
    // Reads one node at pos (never past end) into this object and leaves pos after it.
    unsigned long loadXMLDataInner(const unsigned char*& pos, const unsigned char* end, CStringMap* pool,
                                   bool inPlace, bool initialise, bool skipPrefix, bool skipAttributes,
                                   bool skipChildren);
    // The same for a payload already in memory; inPlace says whether the payload
    // outlives the objects (an embedded resource), so that template bodies may stay in it.
    unsigned long loadXMLPayload(const unsigned char* data, long long size, bool inPlace, bool initialise);
    bool isTemplateAvailable(const CString& name) const;

    // Creates, initialises and returns a new child made from the run-time template
    // named tag when one is visible, else of the class tag. The attribute maps are
    // read during the call only.
    template <class T>
    unsigned long createChild(T*& result, const CString& tag, const CString& name, bool requireTemplate,
                              const CMap<CString, CAttribute>* creationAttributes,
                              const CMap<CString, CAttribute>* initialAttributes);
    template <class T>
    unsigned long createChild(cptr<T*>& result, const CString& tag, const CString& name, bool requireTemplate,
                              const CMap<CString, CAttribute>* creationAttributes,
                              const CMap<CString, CAttribute>* initialAttributes) {
        T* object = result;
        const unsigned long error =
            createChild(object, tag, name, requireTemplate, creationAttributes, initialAttributes);
        result = object;
        return error;
    }

    // --- Schemes ---
    const CString& attachScheme(const CString& name, const CString& schemeText);
    unsigned long updateSchemedObjects(const CString& name, const CAttribute& value);
    unsigned long processSchemeAttribute(const CString& value, bool callNow);
    const CMap<cptr<CObject*>, CMap<CString, CString>>& getSchemeUsers() const { return m_schemeUsers; }
    const CMap<cptr<CObject*>, int>& getSchemesFollowed() const { return m_schemesFollowed; }

    // --- Typed lookups ---
    // P is a pointer type (CView*, const CAudioProcessDefBase*, CObject*).
    template <class P> unsigned long findObjectChecked(cptr<P>& result, const CString& path);
    template <class P> unsigned long findObjectChecked(cptr<P>& result, const CString& path) const;
    template <class P>
    unsigned long findObjectByAttr(cptr<P>& result, const CString& attributeName, bool emptyIsError);
    template <class P>
    unsigned long findObjectByAttr(cptr<P>& result, const CString& attributeName, bool emptyIsError) const;

    // --- Notify server, events and event bridging (CObjectEvents.cpp) ---
    void setNotifyServer(CNotifyServer* server);
    int getNotifyServerId() const;
    CNotifyServer* getNotifyServer() const { return m_notifyServer; }
    int getObjectId() const { return m_objectId; }
    const CMap<CString, CEventHandler>& getEventHandlers() const { return *m_eventHandlers; }
    void listenObject(const CString& sourcePath, const CString& eventName, const CString& handlerName);
    void unlistenObject(const CString& sourcePath, const CString& eventName);
    void unlistenAll();
    unsigned long sendEvent(const CString& eventName, CMap<CString, CAttribute>& args, bool alwaysBridge);
    unsigned long sendEvent(const CString& eventName, bool alwaysBridge);
    unsigned long runEvent(const CString& eventName, CMap<CString, CAttribute>& args);
    unsigned long runEvent(const CString& eventName);
    CObject* locateEventBridge(unsigned long& thread, CObjectEventBridge*& bridge);
    void runEventBridged(const CString& senderPath, const CString& handlerName,
                         CMap<CString, CAttribute>& args);
    void releaseBridged();

    // --- Statics ---
    static CMap<CString, CObjectCreator> Creators;
    static const CObjectHandlers* DefHandlers;
    static CObject* SharedObject;

protected:
    // Both sides of every scheme link of this object, as follower and as scheme.
    void detachSchemes();

    // The class's tables (not owned).
    const CMap<CString, int>* m_attrIndex = nullptr;
    const CArray<CAttrHandlerProc, 32>* m_attrHandlers = nullptr;
    CMap<CString, CAttribute> m_attributes;
    // One word per entry of the attribute handler list: 1 while the handler is due.
    CArray<uint32_t, 32> m_pendingFlags;
    // The children in the order they were added; owned.
    CArray<CObject*, 32> m_children;
    // Set only on an event bridge owner.
    CObjectEventBridge* m_eventBridge = nullptr;
    const CMap<CString, CEventHandler>* m_eventHandlers = nullptr;
    CString m_fullName;
    State m_state = StateNew;
    int32_t m_readOnly = 0;
    // Owned; set only on a template holder.
    CTemplateData* m_templateData = nullptr;
    // Borrowed from createChild for the object's init.
    const CMap<CString, CAttribute>* m_creationAttributes = nullptr;
    // The template holder this object was made from.
    CObject* m_templateSource = nullptr;
    // Per base name of a child, the last index handed out.
    CMap<CString, int> m_nameCounters;
    // base name -> index -> child
    CMap<CString, CMap<int, cptr<CObject*>>> m_namedChildren;
    // source full name -> event name -> handler: what this object listens to
    CMap<CString, CMap<CString, CEventHandler>> m_listenRecord;
    // The tree's server; owned by the root.
    CNotifyServer* m_notifyServer = nullptr;
    CObject* m_parent = nullptr;
    CObject* m_root = nullptr;
    // Id within the notify server, -1 without one.
    int32_t m_objectId = -1;
    CString m_classTag;
    // template name -> template holder child
    CMap<CString, cptr<CObject*>> m_runtimeTemplates;
    // Thread id of the event bridge owner's creator.
    unsigned long m_bridgeThread = 0;
    // 1: use the nearest ancestor's bridge; 0: this object owns one.
    int32_t m_inheritsBridge = 1;
    // On a scheme: each follower with its map scheme attribute -> follower attribute.
    CMap<cptr<CObject*>, CMap<CString, CString>> m_schemeUsers;
    // On a follower: the schemes it follows (value always 0).
    CMap<cptr<CObject*>, int> m_schemesFollowed;

private:
    // The location name of the template members below (the macro cannot serve a
    // header: it would take the name of the file that includes it).
    static constexpr CErrorSource HeaderSource{"Sources/Core/CObject"};

    // Reads the nodes of a description into objects (CObjectLoader.cpp).
    class CNodeReader;
    unsigned long runTemplatePass(bool childPass);
    CObject* findTemplateHolder(const CString& name) const;
    // Expands the brace references of a text value; true when something was replaced.
    bool expandReferences(const CString& name, CString& text);
    unsigned long storeAttribute(const CString& name, const CAttribute& value, bool callNow);
    CObject* findSchemeObject(const CString& objectSpec) const;
    bool schemeLinkWouldCycle(const CObject* scheme, const CString& schemeAttr, const CString& ownAttr) const;
    void nameChild(CObject* child, const CString& name, CString& finalName);
    void logMissingAttribute(const CString& name, const char* kind) const;
};

// --- Template members ---

template <class T>
unsigned long CObject::createChild(T*& result, const CString& tag, const CString& name, bool requireTemplate,
                                   const CMap<CString, CAttribute>* creationAttributes,
                                   const CMap<CString, CAttribute>* initialAttributes) {
    if (requireTemplate && !isTemplateAvailable(tag))
        return HeaderSource.at(m_fullName)
            .raise("@korstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.", tag);
    result = nullptr;
    CObject* child = nullptr;
    unsigned long error = addChild(child, tag, name, true);
    if (error)
        return HeaderSource.at(m_fullName).passOn(error);
    if constexpr (std::is_base_of_v<T, CObject>) {
        // Every object is a CObject.
        result = child;
    } else {
        result = dynamic_cast<T*>(child);
        if (result == nullptr) {
            child->release();
            return HeaderSource.at(m_fullName)
                .raise("@korstr_CObject_createChild_InvalidObjectClass Object of invalid class created "
                       "(child tag '%1', child name '%2').",
                       tag, name);
        }
    }
    child->m_creationAttributes = creationAttributes;
    if (initialAttributes) {
        error = child->setAttributes(*initialAttributes, false);
        if (error)
            return HeaderSource.at(m_fullName).passOn(error);
    }
    error = child->init();
    if (!error)
        error = child->initAttrs();
    if (!error)
        error = child->initChilds();
    // The creation attributes are the caller's and live only for this call.
    child->m_creationAttributes = nullptr;
    if (error)
        return HeaderSource.at(m_fullName).passOn(error);
    return 0;
}

template <class P> unsigned long CObject::findObjectChecked(cptr<P>& result, const CString& path) {
    return static_cast<const CObject*>(this)->findObjectChecked(result, path);
}

template <class P> unsigned long CObject::findObjectChecked(cptr<P>& result, const CString& path) const {
    CObject* object = findObjectInternal(path);
    if (object == nullptr)
        return HeaderSource.at(m_fullName)
            .raise("@korstr_CView_findObjectChecked_FindError Unable to find object '%1' ('%2')", path,
                   buildObjectName(path));
    P cast = dynamic_cast<P>(object);
    result = cast;
    if (cast == nullptr)
        return HeaderSource.at(m_fullName)
            .raise("@korstr_CView_findObjectChecked_CastError Incompatible type of object '%1' ('%2')", path,
                   buildObjectName(path));
    return 0;
}

template <class P>
unsigned long CObject::findObjectByAttr(cptr<P>& result, const CString& attributeName, bool emptyIsError) {
    return static_cast<const CObject*>(this)->findObjectByAttr(result, attributeName, emptyIsError);
}

template <class P>
unsigned long CObject::findObjectByAttr(cptr<P>& result, const CString& attributeName,
                                        bool emptyIsError) const {
    const CString& value = getStringAttribute(attributeName);
    if (value.empty()) {
        result = nullptr;
        if (emptyIsError)
            return HeaderSource.at(m_fullName)
                .raise("@korstr_CView_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty.",
                       attributeName);
        return 0;
    }
    // The value may change while the error is built; keep a copy.
    const CString path(value);
    CObject* object = findObjectInternal(path);
    if (object == nullptr)
        return HeaderSource.at(m_fullName)
            .raise("@korstr_CView_findObjectByAttr_FindError Name attribute '%1' refers to a "
                   "non-existent object '%2' ('%3')",
                   attributeName, path, buildObjectName(path));
    P cast = dynamic_cast<P>(object);
    result = cast;
    if (cast == nullptr)
        return HeaderSource.at(m_fullName)
            .raise("@korstr_CView_findObjectByAttr_CastError Name attribute '%1' refers to "
                   "object '%2' ('%3') of incompatible type.",
                   attributeName, path, buildObjectName(path));
    return 0;
}

} // namespace kor
