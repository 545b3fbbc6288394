/*
 * Implements the two whole-set operations on top of each kind's stream methods. loadSet opens a
 * resource reader by name and hands it to loadSetFromStream. storeSet first has storeSetToStream
 * build the form in memory, then writes it to a temporary file and swaps that file in place of the
 * target.
 */
#include "Core/Services/CDataSet.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Streams/CResourceReader.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CDataSet")

CDataSet::~CDataSet() = default;

unsigned long CDataSet::loadSet(const CString& name) {
    CResourceReader reader;
    if (unsigned long err = reader.open(name))
        return thisSource.passOn(err);
    if (unsigned long err = loadSetFromStream(&reader))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CDataSet::storeSet(const CString& name) {
    // The form is complete before any file is opened, so a serialization error returns with the
    // target and disk untouched.
    CMemoryWriteBuffer form;
    if (unsigned long err = storeSetToStream(&form))
        return thisSource.passOn(err);

    // For example, the name "ui.set" gives the temporary file "ui.set.tmp" beside it.
    const CString temporary = name + ".tmp";
    {
        CFileWriter writer;
        if (unsigned long err = writer.open(temporary, 0, false))
            return thisSource.passOn(err);
        unsigned long err = form.exportToResource(writer);
        if (!err)
            err = writer.flush();
        if (unsigned long closeErr = writer.close()) {
            if (err) { // the first failure is returned; this one only goes to the log
                CErrorCodeInfo::fromCode(closeErr)->echoLines();
                CErrorCodeInfo::release(closeErr);
            } else
                err = closeErr;
        }
        if (err) {
            // Removing the partial temporary file means only a fully written and flushed file ever
            // reaches replaceFile.
            CFileWriter::deleteFile(temporary);
            return thisSource.passOn(err);
        }
    }

    // A nonzero platform status becomes a raised error that carries the target name and the status
    // number.
    if (OSStatus status = CFileWriter::replaceFile(temporary, name))
        return thisSource.raise(
            "@korstr_CDataSet_storeSet_ReplaceError Unable to replace file '%1' (error %2).", name,
            itos(status));
    return 0;
}

} // namespace kor
