/*
 * Reads and writes a font as a version, then the inherited image set that holds the glyphs, then
 * the ascent, descent and internal leading in that order.
 */
#include "UI/Graphics/CFont.h"

#include "Core/Foundation/KorTag.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CFont")

int CFont::getDataSetId() { return tag("font"); }

unsigned long CFont::loadSetFromStream(CInputStream* stream) {
    int version = 0;
    if (unsigned long err = stream->readInt32(version))
        return thisSource.passOn(err);
    // Any other version ends the load successfully without reading the images or the metrics.
    if (version != 1)
        return 0;
    if (unsigned long err = loadImageSet(stream))
        return thisSource.passOn(err);
    int32_t* metrics[] = {&ascent, &descent, &internalLeading};
    for (int32_t* metric : metrics) {
        int value = 0;
        if (unsigned long err = stream->readInt32(value))
            return thisSource.passOn(err);
        // Each metric is checked before it is stored, so a bad descent leaves the ascent that was
        // already read in place.
        if (value < 0 || value > kMaxMetric)
            return thisSource.raise("@korstr_CFont_loadSetFromStream_Metric Font metric %1 outside 0 to %2.",
                                    itos(value), itos(kMaxMetric));
        *metric = value;
    }
    return 0;
}

unsigned long CFont::storeSetToStream(COutputStream* stream) {
    if (unsigned long err = stream->writeInt32(1))
        return thisSource.passOn(err);
    if (unsigned long err = storeImageSet(stream))
        return thisSource.passOn(err);
    // Written in the same order that loading reads them.
    for (int value : {ascent, descent, internalLeading})
        if (unsigned long err = stream->writeInt32(value))
            return thisSource.passOn(err);
    return 0;
}

} // namespace kor
