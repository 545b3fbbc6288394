// Binary XML descriptions: the loader that turns a description into objects, and
// run-time templates, stored by the loader and instantiated by createChild.
//
// A description comes from an embedded resource or from a file, so nothing in it
// is trusted: every count, length and string index is checked against what
// remains of the payload before it is used, and a malformed description is
// refused with an error rather than read past its end.
#include <cstring>

#include "Core/Objects/CObject.h"
#include "Core/Objects/DescriptionLimits.h"
#include "Core/Streams/CResourceReader.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CObjectLoader")

namespace {

const char* const kMalformedMessage = "@korstr_CObject_loadXMLData_Malformed Malformed description: %1.";

bool readU8(const unsigned char*& pos, const unsigned char* end, unsigned& value) {
    if (end - pos < 1)
        return false;
    value = pos[0];
    pos += 1;
    return true;
}

bool readU16(const unsigned char*& pos, const unsigned char* end, unsigned& value) {
    if (end - pos < 2)
        return false;
    value = static_cast<unsigned>(pos[0]) | static_cast<unsigned>(pos[1]) << 8;
    pos += 2;
    return true;
}

bool readU32(const unsigned char*& pos, const unsigned char* end, uint32_t& value) {
    if (end - pos < 4)
        return false;
    value = static_cast<uint32_t>(pos[0]) | static_cast<uint32_t>(pos[1]) << 8 |
            static_cast<uint32_t>(pos[2]) << 16 | static_cast<uint32_t>(pos[3]) << 24;
    pos += 4;
    return true;
}

bool isFalse(const CString& text) {
    return text.length() == 5 && text.charAt(0) == 'f' && text.charAt(1) == 'a' && text.charAt(2) == 'l' &&
           text.charAt(3) == 's' && text.charAt(4) == 'e';
}

} // namespace

// --- String pool and template data ---

CObject::CStringMap::~CStringMap() {
    if (!m_tableNotOwned)
        CMemoryBlockPoolAllocator::freemem(const_cast<unsigned char*>(m_table));
}

void CObject::CStringMap::releaseReference() {
    if (m_references <= 1)
        delete this;
    else
        --m_references;
}

CObject::CTemplateData::~CTemplateData() {
    if (m_stringPool != nullptr)
        m_stringPool->releaseReference();
}

// Reads the nodes of one description into objects: the read position, the end
// of the bytes it may read, the description's string pool, and whether template
// bodies stay in place (else they are copied).
class CObject::CNodeReader {
public:
    // Which parts of a node are read, and whether the object is initialised
    // around its children.
    struct CNodeParts {
        bool initialise = false;
        bool skipPrefix = false;
        bool skipAttributes = false;
        bool skipChildren = false;
    };

    CNodeReader(const unsigned char*& position, const unsigned char* end, CStringMap* pool, bool inPlace)
        : pos(position), end(end), pool(pool), inPlace(inPlace) {}

    // Reads one node, `depth` levels below the top of this load, into object.
    unsigned long loadNode(CObject& object, const CNodeParts& parts, int depth);

private:
    unsigned long loadTemplateRecord(CObject& object);
    unsigned long loadAttributes(CObject& object, bool skip);
    unsigned long loadChildren(CObject& object, int depth);
    unsigned poolCount() const { return static_cast<unsigned>(pool->getCount()); }
    // The malformed-description error, what went wrong as its argument.
    unsigned long malformed(const CObject& object, const char* what, int where = __builtin_LINE());

    const unsigned char*& pos;
    const unsigned char* const end;
    CStringMap* const pool;
    const bool inPlace;
};

// --- Loading ---

unsigned long CObject::loadXMLData(const CString& name, bool initialise) {
    CResourceReader reader;
    unsigned long error = reader.open(name);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    long long position = 0;
    long long size = 0;
    error = reader.getPosition(position);
    if (!error)
        error = reader.getSize(size);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    const long long remaining = size > position ? size - position : 0;
    if (remaining > description::kMaxDescriptionSize)
        return thisSource.at(m_fullName)
            .raise("@korstr_CObject_loadXMLData_TooLarge Description '%1' is too large (%2 bytes).", name,
                   convertIntToString(remaining));

    const unsigned char* data = reader.getDataPtr();
    if (data != nullptr)
        return loadXMLPayload(data, remaining, true, initialise);

    // A file: read it into a buffer of our own; the pool copies the strings and the
    // templates copy their bodies, so nothing refers to the buffer afterwards.
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
    bytes.realloc(static_cast<int>(remaining));
    if (remaining > 0) {
        error = reader.read(bytes.getData(), static_cast<int>(remaining));
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    return loadXMLPayload(bytes.getData(), remaining, false, initialise);
}

unsigned long CObject::loadXMLPayload(const unsigned char* data, long long size, bool inPlace,
                                      bool initialise) {
    const unsigned char* const end = data + size;
    const unsigned char* pos = data;
    uint32_t count = 0;
    uint32_t length = 0;
    if (!readU32(pos, end, count) || !readU32(pos, end, length))
        return thisSource.at(m_fullName).raise(kMalformedMessage, "header cut short");
    if (count > static_cast<uint32_t>(description::kMaxStrings))
        return thisSource.at(m_fullName).raise(kMalformedMessage, "too many strings");
    // The offset table and the strings lie in the payload after the header.
    const unsigned char* const table = pos;
    if (length < 4ull * count || length > static_cast<unsigned long long>(end - table))
        return thisSource.at(m_fullName).raise(kMalformedMessage, "string pool runs past the end");
    const unsigned char* const stringsEnd = table + length;

    CStringMap* pool = new CStringMap;
    pool->m_count = static_cast<int32_t>(count);
    pool->m_table = inPlace ? table : nullptr;
    pool->m_tableNotOwned = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = table + 4ull * i;
        uint32_t offset = 0;
        readU32(entry, stringsEnd, offset);
        const unsigned char* nul = nullptr;
        if (offset >= 4ull * count && offset < length)
            nul = static_cast<const unsigned char*>(std::memchr(table + offset, 0, length - offset));
        if (nul == nullptr) {
            pool->releaseReference();
            return thisSource.at(m_fullName).raise(kMalformedMessage, "string outside the pool");
        }
        pool->m_strings.add().assignUTF8(table + offset, static_cast<int>(nul - (table + offset)));
    }

    pos = stringsEnd;
    const unsigned long error = loadXMLDataInner(pos, end, pool, inPlace, initialise, true, false, false);
    pool->releaseReference();
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CObject::loadXMLDataInner(const unsigned char*& pos, const unsigned char* end, CStringMap* pool,
                                        bool inPlace, bool initialise, bool skipPrefix, bool skipAttributes,
                                        bool skipChildren) {
    CNodeReader reader{pos, end, pool, inPlace};
    return reader.loadNode(*this, {initialise, skipPrefix, skipAttributes, skipChildren}, 0);
}

// --- Reading one node ---

unsigned long CObject::CNodeReader::loadNode(CObject& object, const CNodeParts& parts, int depth) {
    if (depth > description::kMaxNestingDepth)
        return malformed(object, "elements nested too deeply");
    if (parts.skipPrefix) {
        if (end - pos < 4)
            return malformed(object, "node cut short");
        pos += 4;
    }
    unsigned kind = 0;
    if (!readU8(pos, end, kind))
        return malformed(object, "node cut short");
    if (kind != 0)
        return loadTemplateRecord(object);

    if (unsigned long error = loadAttributes(object, parts.skipAttributes))
        return error;
    if (parts.initialise) {
        unsigned long error = object.init();
        if (!error)
            error = object.initAttrs();
        if (error)
            return thisSource.at(object.m_fullName).passOn(error);
    }
    // With skipChildren the read position stays after the attributes.
    if (!parts.skipChildren) {
        if (unsigned long error = loadChildren(object, depth))
            return error;
    }
    if (parts.initialise) {
        if (unsigned long error = object.initChilds())
            return thisSource.at(object.m_fullName).passOn(error);
        object.m_state = StateLoaded;
    }
    return 0;
}

// A template record: the object becomes the template's holder.
unsigned long CObject::CNodeReader::loadTemplateRecord(CObject& object) {
    unsigned tagIndex = 0;
    uint32_t bodySize = 0;
    if (!readU16(pos, end, tagIndex) || !readU32(pos, end, bodySize))
        return malformed(object, "template record cut short");
    if (tagIndex >= poolCount())
        return malformed(object, "string index outside the pool");
    if (bodySize > static_cast<unsigned long long>(end - pos))
        return malformed(object, "template body runs past the end");
    CTemplateData* data = new CTemplateData;
    data->m_classTag = pool->getString(static_cast<int>(tagIndex));
    data->m_bodySize = static_cast<int32_t>(bodySize);
    if (inPlace) {
        data->m_inPlace = 1;
        data->m_body = pos;
    } else {
        data->m_inPlace = 0;
        data->m_bytes.realloc(static_cast<int>(bodySize));
        if (bodySize > 0)
            std::memcpy(data->m_bytes.getData(), pos, bodySize);
        data->m_body = data->m_bytes.getData();
    }
    data->m_stringPool = pool;
    pool->addReference();
    delete object.m_templateData;
    object.m_templateData = data;
    pos += bodySize;

    unsigned long error = object.initAttrs();
    if (!error)
        error = object.initChilds();
    if (error)
        return thisSource.at(object.m_fullName).passOn(error);
    object.m_state = StateLoaded;
    return 0;
}

// An element's attributes; with skip, the read position only passes them.
unsigned long CObject::CNodeReader::loadAttributes(CObject& object, bool skip) {
    unsigned attributeCount = 0;
    if (!readU16(pos, end, attributeCount))
        return malformed(object, "element cut short");
    if (4ull * attributeCount > static_cast<unsigned long long>(end - pos))
        return malformed(object, "attributes run past the end");
    if (skip) {
        pos += 4 * attributeCount;
        return 0;
    }
    const unsigned count = poolCount();
    for (unsigned i = 0; i < attributeCount; ++i) {
        unsigned nameIndex = 0;
        unsigned valueIndex = 0;
        readU16(pos, end, nameIndex);
        readU16(pos, end, valueIndex);
        if (nameIndex >= count || valueIndex >= count)
            return malformed(object, "string index outside the pool");
        const CString& name = pool->getString(static_cast<int>(nameIndex));
        const CString& given = pool->getString(static_cast<int>(valueIndex));
        CString fixed;
        const CString* value = &given;
        if (given.length() >= 2 && given.charAt(0) == '/' && given.charAt(1) == '^') {
            fixed = given;
            object.fixAttributeValue(name, fixed);
            value = &fixed;
        }
        if (value->empty()) {
            // Present with the empty text (or as it was); no handler becomes due.
            object.m_attributes.insertNode(name);
        } else if (isFalse(*value)) {
            object.m_attributes.insertNode(name)->value.setInt(0);
        } else {
            const unsigned long error = object.setAttribute(name, *value, false);
            if (error)
                return thisSource.at(object.m_fullName).passOn(error);
        }
    }
    return 0;
}

// An element's children, each complete with its subtree before the next is
// created.
unsigned long CObject::CNodeReader::loadChildren(CObject& object, int depth) {
    unsigned childCount = 0;
    if (!readU16(pos, end, childCount))
        return malformed(object, "element cut short");
    const unsigned count = poolCount();
    for (unsigned i = 0; i < childCount; ++i) {
        unsigned tagIndex = 0;
        unsigned nameIndex = 0;
        if (!readU16(pos, end, tagIndex) || !readU16(pos, end, nameIndex))
            return malformed(object, "child record cut short");
        if (tagIndex >= count || nameIndex >= count)
            return malformed(object, "string index outside the pool");
        CObject* child = nullptr;
        unsigned long error = object.addChild(child, pool->getString(static_cast<int>(tagIndex)),
                                              pool->getString(static_cast<int>(nameIndex)), false);
        if (error)
            return thisSource.at(object.m_fullName).passOn(error);
        error = loadNode(*child, {.initialise = true}, depth + 1);
        if (error) {
            child->release();
            return thisSource.at(object.m_fullName).passOn(error);
        }
        if (child->m_templateData != nullptr)
            object.m_runtimeTemplates.insertNode(child->getStringAttribute("name"))->value = child;
    }
    return 0;
}

unsigned long CObject::CNodeReader::malformed(const CObject& object, const char* what, int where) {
    return thisSource.at(object.m_fullName).raise(CErrorMessage(kMalformedMessage, where), what);
}

// --- Run-time templates ---

bool CObject::isTemplateAvailable(const CString& name) const {
    return findTemplateHolder(name) != nullptr;
}

unsigned long CObject::runTemplatePass(bool childPass) {
    const CTemplateData* data = m_templateSource != nullptr ? m_templateSource->m_templateData : nullptr;
    if (data == nullptr)
        return 0;
    const unsigned char* pos = data->m_body;
    const unsigned char* const end = pos + data->m_bodySize;
    // The body's top node must be an element: a template record there would make
    // this object a holder of itself.
    if (data->m_bodySize < 5 || pos[4] != 0)
        return thisSource.at(m_fullName).raise(kMalformedMessage, "template body is not an element");
    const unsigned long error = loadXMLDataInner(pos, end, data->m_stringPool, data->m_inPlace != 0, false,
                                                 true, childPass, !childPass);
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
