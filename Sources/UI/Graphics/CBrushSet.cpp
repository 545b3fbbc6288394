/*
 * Loads and stores the brush-set data set as a version, a brush count and then each brush through
 * CBrush's own stream methods. Loading clears the set first and keeps only brushes read in full,
 * so after a failure the set holds the brushes that came before the bad one.
 */
#include "UI/Graphics/CBrushSet.h"

#include "Core/Foundation/KorTag.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/DataSetLimits.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CBrushSet")

namespace {

// Width, sub-pixel bits and scale count.
constexpr int kMinBrushBytes = 16;

} // namespace

int CBrushSet::getDataSetId() { return tag("brsh"); }

unsigned long CBrushSet::loadSetFromStream(CInputStream* stream) {
    // Cleared before the version is read, so an unreadable or unknown version leaves the set
    // empty.
    brushes.setItemCount(0);
    int version = 0;
    if (unsigned long err = stream->readInt32(version))
        return thisSource.passOn(err);
    // Any version other than 1 ends the load successfully with no brushes.
    if (version != 1)
        return 0;
    int count = 0;
    if (unsigned long err = stream->readInt32(count))
        return thisSource.passOn(err);
    // The count is checked before any brush is made, against 16 bytes per brush and at most
    // kMaxBrushes.
    if (!countFits(stream, count, kMinBrushBytes, kMaxBrushes))
        return thisSource.raise("@korstr_CBrushSet_loadSetFromStream_BrushCount Invalid brush count %1 "
                                "(at most %2).",
                                itos(count), itos(kMaxBrushes));
    for (int i = 0; i < count; ++i) {
        CBrush& brush = brushes.add();
        if (unsigned long err = brush.readFromStream(stream)) {
            // The brush that failed is dropped at once, and the brushes before it stay.
            brushes.removeAt(brushes.getCount() - 1);
            return thisSource.passOn(err, "@korstr_CBrushSet_loadSetFromStream_Brush Unable to read brush %1.",
                                     itos(i));
        }
    }
    return 0;
}

unsigned long CBrushSet::storeSetToStream(COutputStream* stream) {
    if (unsigned long err = stream->writeInt32(1))
        return thisSource.passOn(err);
    if (unsigned long err = stream->writeInt32(brushes.getCount()))
        return thisSource.passOn(err);
    for (int i = 0; i < brushes.getCount(); ++i)
        if (unsigned long err = brushes[i].writeToStream(stream))
            return thisSource.passOn(err);
    return 0;
}

} // namespace kor
