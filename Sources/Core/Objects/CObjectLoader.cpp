// Binary XML descriptions: the loader that turns a description into objects, and
// run-time templates, stored by the loader and instantiated by createChild.
//
// A description comes from an embedded resource or from a file, so nothing in it
// is trusted: every count, length and string index is checked against what
// remains of the payload before it is used, and a malformed description is
// refused with an error rather than read past its end.
#include <cstring>

#include "Core/Objects/CObject.h"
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
    if (remaining > kMaxDescriptionSize)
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
    if (count > static_cast<uint32_t>(kMaxStrings))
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
    return loadNode(pos, end, pool, inPlace, initialise, skipPrefix, skipAttributes, skipChildren, 0);
}

unsigned long CObject::loadNode(const unsigned char*& pos, const unsigned char* end, CStringMap* pool,
                                bool inPlace, bool initialise, bool skipPrefix, bool skipAttributes,
                                bool skipChildren, int depth) {
    if (depth > kMaxNestingDepth)
        return thisSource.at(m_fullName).raise(kMalformedMessage, "elements nested too deeply");
    const unsigned count = static_cast<unsigned>(pool->getCount());
    if (skipPrefix) {
        if (end - pos < 4)
            return thisSource.at(m_fullName).raise(kMalformedMessage, "node cut short");
        pos += 4;
    }
    unsigned kind = 0;
    if (!readU8(pos, end, kind))
        return thisSource.at(m_fullName).raise(kMalformedMessage, "node cut short");

    if (kind != 0) {
        // A template record: this object becomes its holder.
        unsigned tagIndex = 0;
        uint32_t bodySize = 0;
        if (!readU16(pos, end, tagIndex) || !readU32(pos, end, bodySize))
            return thisSource.at(m_fullName).raise(kMalformedMessage, "template record cut short");
        if (tagIndex >= count)
            return thisSource.at(m_fullName).raise(kMalformedMessage, "string index outside the pool");
        if (bodySize > static_cast<unsigned long long>(end - pos))
            return thisSource.at(m_fullName).raise(kMalformedMessage, "template body runs past the end");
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
        delete m_templateData;
        m_templateData = data;
        pos += bodySize;

        unsigned long error = initAttrs();
        if (!error)
            error = initChilds();
        if (error)
            return thisSource.at(m_fullName).passOn(error);
        m_state = 4;
        return 0;
    }

    // An element: attributes.
    unsigned attributeCount = 0;
    if (!readU16(pos, end, attributeCount))
        return thisSource.at(m_fullName).raise(kMalformedMessage, "element cut short");
    if (4ull * attributeCount > static_cast<unsigned long long>(end - pos))
        return thisSource.at(m_fullName).raise(kMalformedMessage, "attributes run past the end");
    if (skipAttributes) {
        pos += 4 * attributeCount;
    } else {
        for (unsigned i = 0; i < attributeCount; ++i) {
            unsigned nameIndex = 0;
            unsigned valueIndex = 0;
            readU16(pos, end, nameIndex);
            readU16(pos, end, valueIndex);
            if (nameIndex >= count || valueIndex >= count)
                return thisSource.at(m_fullName).raise(kMalformedMessage, "string index outside the pool");
            const CString& name = pool->getString(static_cast<int>(nameIndex));
            const CString& given = pool->getString(static_cast<int>(valueIndex));
            CString fixed;
            const CString* value = &given;
            if (given.length() >= 2 && given.charAt(0) == '/' && given.charAt(1) == '^') {
                fixed = given;
                fixAttributeValue(name, fixed);
                value = &fixed;
            }
            if (value->empty()) {
                // Present with the empty text (or as it was); no handler becomes due.
                m_attributes.insertNode(name);
            } else if (isFalse(*value)) {
                m_attributes.insertNode(name)->value.setInt(0);
            } else {
                const unsigned long error = setAttribute(name, *value, false);
                if (error)
                    return thisSource.at(m_fullName).passOn(error);
            }
        }
    }

    if (initialise) {
        unsigned long error = init();
        if (!error)
            error = initAttrs();
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    // Children, each complete with its subtree before the next is created; with
    // skipChildren the read position stays after the attributes.
    unsigned childCount = 0;
    if (!skipChildren && !readU16(pos, end, childCount))
        return thisSource.at(m_fullName).raise(kMalformedMessage, "element cut short");
    for (unsigned i = 0; i < childCount; ++i) {
        unsigned tagIndex = 0;
        unsigned nameIndex = 0;
        if (!readU16(pos, end, tagIndex) || !readU16(pos, end, nameIndex))
            return thisSource.at(m_fullName).raise(kMalformedMessage, "child record cut short");
        if (tagIndex >= count || nameIndex >= count)
            return thisSource.at(m_fullName).raise(kMalformedMessage, "string index outside the pool");
        CObject* child = nullptr;
        unsigned long error = addChild(child, pool->getString(static_cast<int>(tagIndex)),
                                       pool->getString(static_cast<int>(nameIndex)), false);
        if (error)
            return thisSource.at(m_fullName).passOn(error);
        error = child->loadNode(pos, end, pool, inPlace, true, false, false, false, depth + 1);
        if (error) {
            child->release();
            return thisSource.at(m_fullName).passOn(error);
        }
        if (child->m_templateData != nullptr)
            m_runtimeTemplates.insertNode(child->getStringAttribute("name"))->value = child;
    }

    if (initialise) {
        const unsigned long error = initChilds();
        if (error)
            return thisSource.at(m_fullName).passOn(error);
        m_state = 4;
    }
    return 0;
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
