/*
 * Implements the image-set data set: numbered image slots that own their images, and named ranges.
 * Loading clears the set, then reads the stream form field by field; each count is checked against
 * what the stream can hold before its loop, and any read or check failure returns at once, passing
 * the error on and keeping whatever was read so far. Storing writes the same form, counting only
 * filled slots, so a stored set reloads with the same numbers. The public load and store entry
 * points wrap the protected parts, which fonts reuse when they embed a set.
 */
#include "UI/Graphics/CImageSet.h"

#include <cstdio>

#include "Core/Foundation/KorTag.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Graphics/DataSetLimits.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/UI/Graphics/CImageSet")

namespace {

// The fewest bytes one range or one image can take in the stream, used to bound the counts a
// stream declares.
constexpr int kMinRangeBytes = 12;
constexpr int kMinImageBytes = 8;
// A range count, like the image count, cannot exceed what the stream holds; this
// cap only bounds a stream that cannot tell its size.
constexpr int kMaxRanges = 65536;

} // namespace

CImageSet::~CImageSet() { clear(); }

int CImageSet::getDataSetId() { return tag("imgs"); }

void CImageSet::clear() {
    // Slots are emptied in reverse and nulled before the count drops to 0; empty slots hold null,
    // so deleting them does nothing.
    for (int n = images.getCount() - 1; n >= 0; --n) {
        delete images[n];
        images[n] = nullptr;
    }
    images.setItemCount(0);
    ranges.clear();
}

void CImageSet::setImage(int number, CImage* image) {
    // The set takes ownership even on refusal: an image for a number outside 0 to 65,535 is
    // deleted at once.
    if (number < 0 || number > kMaxImageNumber) {
        delete image;
        return;
    }
    const int old = images.getCount();
    // Growing fills every new slot with null, the target included, so the delete below frees only
    // an image already there; setting number 10 on a set of 3 slots leaves slots 3 to 9 empty.
    if (number >= old) {
        images.setItemCount(number + 1);
        for (int n = old; n <= number; ++n)
            images[n] = nullptr;
    }
    delete images[number];
    images[number] = image;
}

CRange CImageSet::getRange(const CString& name) const {
    const auto* node = ranges.findNode(name);
    return node ? node->value : CRange{};
}

int CImageSet::getRangeStartIndex(const CString& name) const {
    if (const auto* node = ranges.findNode(name))
        return node->value.first;
    // An empty name is a quiet miss; any other missing name is logged, cut to fit the 1,024-byte
    // line.
    if (!name.empty()) {
        char line[1024];
        std::snprintf(line, sizeof line, "Range not found <%s>", name.convertToASCII().c_str());
        CConsole::writeToLog(CString(line));
    }
    return 0;
}

unsigned long CImageSet::loadSetFromStream(CInputStream* stream) {
    if (unsigned long err = loadImageSet(stream))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CImageSet::storeSetToStream(COutputStream* stream) {
    if (unsigned long err = storeImageSet(stream))
        return thisSource.passOn(err);
    return 0;
}

unsigned long CImageSet::loadImageSet(CInputStream* stream) {
    // Cleared first, so a failed or unversioned load never mixes with the previous contents.
    clear();
    int version = 0;
    if (unsigned long err = stream->readInt32(version))
        return thisSource.passOn(err);
    // Any version but 1 is not an error: the set is left empty and loading reports success.
    if (version != 1)
        return 0;
    int rangeCount = 0;
    if (unsigned long err = stream->readInt32(rangeCount))
        return thisSource.passOn(err);
    // Checked before the loop, so a corrupt count fails at once instead of after up to that many
    // reads.
    if (!countFits(stream, rangeCount, kMinRangeBytes, kMaxRanges))
        return thisSource.raise("@korstr_CImageSet_loadSetFromStream_RangeCount Invalid range count %1.",
                                itos(rangeCount));
    for (int i = 0; i < rangeCount; ++i) {
        CString name;
        int first = 0, last = 0;
        if (unsigned long err = stream->readString(name))
            return thisSource.passOn(err);
        if (unsigned long err = stream->readInt32(first))
            return thisSource.passOn(err);
        if (unsigned long err = stream->readInt32(last))
            return thisSource.passOn(err);
        setRange(name, first, last);
    }
    int imageCount = 0;
    if (unsigned long err = stream->readInt32(imageCount))
        return thisSource.passOn(err);
    if (!countFits(stream, imageCount, kMinImageBytes, kMaxImageNumber + 1))
        return thisSource.raise("@korstr_CImageSet_loadSetFromStream_ImageCount Invalid image count %1.",
                                itos(imageCount));
    for (int i = 0; i < imageCount; ++i) {
        int number = 0;
        if (unsigned long err = stream->readInt32(number))
            return thisSource.passOn(err);
        // Checked here so a bad number is reported; setImage would instead drop the image
        // silently.
        if (number < 0 || number > kMaxImageNumber)
            return thisSource.raise("@korstr_CImageSet_loadSetFromStream_ImageNumber Invalid image number %1 (0 to "
                                    "%2).",
                                    itos(number), itos(kMaxImageNumber));
        CImage* image = new CImage;
        // The set does not own the image yet, so it is freed here when its record fails to read.
        if (unsigned long err = image->readFromStream(stream)) {
            delete image;
            return thisSource.passOn(err, "@korstr_CImageSet_loadSetFromStream_Image Unable to read image %1.",
                                     itos(number));
        }
        // A number listed twice replaces the earlier image, which setImage deletes.
        setImage(number, image);
    }
    return 0;
}

unsigned long CImageSet::storeImageSet(COutputStream* stream) {
    if (unsigned long err = stream->writeInt32(1))
        return thisSource.passOn(err);
    if (unsigned long err = stream->writeInt32(ranges.getCount()))
        return thisSource.passOn(err);
    for (const auto& range : ranges) {
        if (unsigned long err = stream->writeString(range.key))
            return thisSource.passOn(err);
        if (unsigned long err = stream->writeInt32(range.value.first))
            return thisSource.passOn(err);
        if (unsigned long err = stream->writeInt32(range.value.last))
            return thisSource.passOn(err);
    }
    // Only filled slots are counted, matching the records written below, since the loader reads
    // exactly this many number-and-image pairs.
    int present = 0;
    for (int n = 0; n < images.getCount(); ++n)
        present += images[n] != nullptr;
    if (unsigned long err = stream->writeInt32(present))
        return thisSource.passOn(err);
    for (int n = 0; n < images.getCount(); ++n) {
        if (images[n] == nullptr)
            continue;
        if (unsigned long err = stream->writeInt32(n))
            return thisSource.passOn(err);
        if (unsigned long err = images[n]->writeToStream(stream))
            return thisSource.passOn(err);
    }
    return 0;
}

} // namespace kor
