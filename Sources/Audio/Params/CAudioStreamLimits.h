#pragma once
// Checks of counts read from outside input against what the stream still holds.
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"

namespace kor {

// The stream's positioned face (null when it has none), for a reader that checks
// many counts of one stream: it finds the face once instead of at every check.
inline CPosInputStream* positionedStream(CInputStream& in) { return dynamic_cast<CPosInputStream*>(&in); }

// Whether the stream still holds at least bytes unread bytes, asked through its
// positioned face. A stream that cannot tell (no position) answers true: its
// reads fail at the end of the data instead, and the callers' caps bound what
// they allocate ahead of it.
inline bool streamHasBytes(CPosInputStream* positioned, long long bytes) {
    if (bytes <= 0 || positioned == nullptr)
        return true;
    long long position = 0;
    long long size = 0;
    const unsigned long positionError = positioned->getPosition(position);
    const unsigned long sizeError = positioned->getSize(size);
    if (positionError != 0 || sizeError != 0) {
        CErrorCodeInfo::release(positionError);
        CErrorCodeInfo::release(sizeError);
        return true;
    }
    return size - position >= bytes;
}

// The same for a stream whose face the caller has not looked up.
inline bool streamHasBytes(CInputStream& in, long long bytes) {
    return bytes <= 0 || streamHasBytes(positionedStream(in), bytes);
}

} // namespace kor
