/*
 * Checks counts read from data sets before anything is sized by them. A count above its cap fails.
 * Where a positioned stream reports its size, a count also fails if its minimum byte need exceeds
 * what is left to read. Embedded resources are recognised so readers may point into them.
 */
#include "UI/Graphics/DataSetLimits.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CResourceReader.h"

namespace kor {

long long getBytesLeft(CInputStream* stream) {
    auto* positioned = dynamic_cast<CPosInputStream*>(stream);
    if (positioned == nullptr)
        return -1;
    long long position = 0;
    long long size = 0;
    unsigned long err = positioned->getPosition(position);
    if (!err)
        err = positioned->getSize(size);
    if (err) {
        // A failed position or size query is released and treated as an unknown size, not as an
        // error.
        CErrorCodeInfo::release(err);
        return -1;
    }
    return size > position ? size - position : 0;
}

bool countFits(CInputStream* stream, long long count, long long minBytes, long long cap) {
    if (count <= 0)
        return true;
    if (count > cap)
        return false;
    const long long left = getBytesLeft(stream);
    // For example, 100 colours at 780 bytes each need 78000 bytes left; a stream of unknown size
    // passes on the cap alone.
    return left < 0 || count * minBytes <= left;
}

bool readsEmbeddedMemory(CInputStream* stream) {
    return dynamic_cast<CResourceReader*>(stream) != nullptr && stream->getDataPtr() != nullptr;
}

} // namespace kor
