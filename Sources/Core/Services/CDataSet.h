#pragma once
// A data set: a resource object loaded whole from a named resource (embedded, or
// else the file of that name) and stored whole into a file. The graphics
// resources (image sets, fonts, palettes, brush sets) are data sets; each kind
// reads and writes its own stream form, which begins with its int32 format
// version. The base adds no header of its own.
#include "Core/Streams/CInputStream.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"

namespace kor {

class CDataSet : public CCheckedObject {
public:
    virtual ~CDataSet();

    // Reads the kind's whole stream form from stream and replaces the set's contents.
    virtual unsigned long loadSetFromStream(CInputStream* stream) = 0;
    // Writes the set's whole stream form.
    virtual unsigned long storeSetToStream(COutputStream* stream) = 0;
    // The kind's four-character id as a tag (kor::tag("plte") and the like).
    virtual int getDataSetId() = 0;

    // Loads the set from the resource name: an embedded resource, or the file of
    // that name when none is embedded.
    unsigned long loadSet(const CString& name);
    // Stores the set into the file name, creating or replacing it: the form is
    // built in memory first, written into a temporary file beside it and put in
    // place in one step, so a failure leaves the old file as it was.
    unsigned long storeSet(const CString& name);
};

} // namespace kor
