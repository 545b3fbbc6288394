/*
 * Keeps two maps in step and moves them to and from the list file. m_ids maps names to ids, and
 * m_names maps ids to pointers at those same name keys. load reads the file as UTF-8 text and
 * splits it into ';'-separated fields per line, feeding each line to enter. getId returns a known
 * id or enters the name at m_lastId + 1. store writes each entry in m_names order to a temporary
 * file and swaps it in. Both maps are filled only through enter, which keeps them consistent.
 */
#include "Core/Services/CProfilerList.h"

#include "Core/Foundation/CBuffer.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CTextWriter.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CProfilerList")

CString CProfilerList::ListFileName("d:/libkor/Utils/profiler.lst");

namespace {

// The whole file decoded as UTF-8; false when it cannot be read.
bool readText(const CString& path, CString& text) {
    CFileReader reader;
    if (unsigned long err = reader.open(path, 0)) {
        CErrorCodeInfo::release(err);
        return false;
    }
    long long size = 0;
    unsigned long err = reader.getSize(size);
    // A negative size, or one above kMaxFileSize, is treated as a read failure before any buffer
    // is allocated.
    if (!err && (size < 0 || size > CProfilerList::kMaxFileSize))
        err = thisSource.passOn(0);
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> bytes;
    if (!err && size > 0) {
        bytes.realloc(static_cast<int>(size));
        err = reader.read(bytes.getData(), static_cast<int>(size));
    }
    // Close errors are released and ignored. Only open, size or read errors make readText fail.
    if (unsigned long closed = reader.close())
        CErrorCodeInfo::release(closed);
    if (err) {
        CErrorCodeInfo::release(err);
        return false;
    }
    // A zero-length file yields the empty text, which parses to no entries.
    if (size > 0)
        text.assignUTF8(bytes.getData(), static_cast<int>(size));
    else
        text = CString();
    return true;
}

// 8-bit when every character fits, else 32-bit.
CString textOf(const std::vector<wchar_t>& chars) {
    CString text;
    bool wide = false;
    // A single character above 255 makes the whole field 32-bit. Otherwise each wchar_t narrows to
    // a char without loss.
    for (wchar_t c : chars)
        wide |= static_cast<uint32_t>(c) > 255;
    if (wide) {
        text.assign(chars.data(), static_cast<int>(chars.size()));
    } else {
        std::vector<char> bytes(chars.begin(), chars.end());
        text.assign(bytes.data(), static_cast<int>(bytes.size()));
    }
    return text;
}

} // namespace

void CProfilerList::enter(int32_t id, const CString& name) {
    // m_names keeps the address of the key stored in m_ids, so the name text is held once. The
    // pointer stays valid while that node of m_ids exists.
    auto* named = m_ids.insertNode(name);
    named->value = id;
    m_names.insertNode(id)->value = &named->key;
    // m_lastId only grows, so ids read out of order still leave it at the largest one seen.
    if (id > m_lastId)
        m_lastId = id;
}

unsigned long CProfilerList::load() {
    // m_names is cleared first because its values point into the keys of m_ids.
    m_names.clear();
    m_ids.clear();
    m_lastId = -1;

    CString text;
    if (!readText(ListFileName, text)) {
        // Create a missing file; appending leaves an existing one as it is.
        CFileWriter writer;
        if (unsigned long err = writer.open(ListFileName, 0, true))
            return thisSource.passOn(err);
        if (unsigned long err = writer.close())
            return thisSource.passOn(err);
        return 0;
    }

    std::vector<wchar_t> field;
    CString idField, nameField;
    int counted = 0;
    bool lineStart = true;
    // A ';' always ends a counted field, even an empty one. A newline counts the last field only
    // if it holds characters. Fields after the second are counted but dropped.
    const auto endField = [&](bool counts) {
        if (counts) {
            if (counted == 0)
                idField = textOf(field);
            else if (counted == 1)
                nameField = textOf(field);
            ++counted;
        }
        field.clear();
    };
    const auto endLine = [&] {
        // For example, "  12;render\r\n" enters 12 with "render". "7" enters 7 with the empty
        // name. A blank line enters nothing.
        if (counted > 0)
            enter(idField.getInt(0), counted > 1 ? nameField : CString::EmptyString);
        counted = 0;
        lineStart = true;
    };
    for (int i = 0; i < text.length(); ++i) {
        const int32_t c = text.charAt(i);
        if (c == '\r')
            continue;
        // lineStart stays true only until the first other character, so blanks are skipped only at
        // the start of a line. Blanks inside or after fields are kept.
        if (lineStart && (c == ' ' || c == '\t'))
            continue;
        lineStart = false;
        if (c == ';') {
            endField(true);
        } else if (c == '\n') {
            endField(!field.empty());
            endLine();
        } else {
            field.push_back(static_cast<wchar_t>(c));
        }
    }
    // These calls close a last line that has no newline at its end.
    endField(!field.empty());
    endLine();
    return 0;
}

unsigned long CProfilerList::store() {
    const CString temporary = ListFileName + ".tmp";
    {
        CTextWriter writer(1);
        if (unsigned long err = writer.open(temporary, 0, false))
            return thisSource.passOn(err);
        unsigned long err = 0;
        // The loop stops at the first failing write. Lines come out in the order m_names iterates.
        for (auto* node = m_names.getFirstNode(); node && !err; node = m_names.getNextNode(node)) {
            CString line = itos(node->key, 0, 10);
            line.append(";");
            line.append(*node->value);
            err = writer.write(line, true);
        }
        // A close error is returned only when no write has failed. Otherwise it is released and
        // the first error wins.
        if (unsigned long closed = writer.close()) {
            if (err)
                CErrorCodeInfo::release(closed);
            else
                err = closed;
        }
        if (err) {
            // The incomplete temporary file is removed, so replaceFile only ever sees a complete
            // list.
            CFileWriter::deleteFile(temporary);
            return thisSource.passOn(err);
        }
    }
    if (OSStatus status = CFileWriter::replaceFile(temporary, ListFileName))
        return thisSource.raise(
            "@korstr_CProfilerList_store_ReplaceError Unable to replace file '%1' (error %2).", ListFileName,
            itos(status, 0, 10));
    return 0;
}

int32_t CProfilerList::getId(const CString& name) {
    if (const auto* node = m_ids.findNode(name))
        return node->value;
    // Adding one to INT32_MAX would overflow, so a new name then gets -1 and is not entered.
    if (m_lastId == INT32_MAX)
        return -1; // every id above the last is taken
    const int32_t id = m_lastId + 1;
    enter(id, name);
    return id;
}

const CString& CProfilerList::getString(int id) const {
    if (const auto* node = m_names.findNode(static_cast<int32_t>(id)))
        return *node->value;
    return CString::EmptyString;
}

} // namespace kor
