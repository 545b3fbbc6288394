#pragma once
// Checks of counts read from outside input against what the stream still holds.
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"

namespace kor {

// Whether the stream still holds at least bytes unread bytes. A stream that cannot
// tell (no position) answers true: its reads fail at the end of the data instead,
// and the callers' caps bound what they allocate ahead of it.
inline bool streamHasBytes(CInputStream& in, long long bytes) {
    if (bytes <= 0)
        return true;
    CPosInputStream* positioned = dynamic_cast<CPosInputStream*>(&in);
    if (positioned == nullptr)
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

} // namespace kor
