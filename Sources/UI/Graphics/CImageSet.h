#pragma once
// kor::CImageSet, the image-set data set (.is, id "imgs"): images by number (slots
// may be empty) and named ranges of image numbers. Views pick a range by name and
// count their images from its first number; a font is an image set whose numbers
// are character codes.
//
// Stream form: int32 version (1), int32 range count, per range its name (string),
// int32 first and int32 last, int32 image count, per image its number (int32) and
// its image record. Writers list ranges by name and images by number.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Services/CDataSet.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CImage.h"

namespace kor {

// The first and last image number of a range, both included; a range looked up
// and not found reads as 0 to −1.
struct CRange {
    int32_t first = 0;
    int32_t last = -1;
};

class CImageSet : public CDataSet {
public:
    // What a stream may declare: image numbers 0 to kMaxImageNumber; ranges take at
    // least 12 bytes each and images 8.
    static constexpr int kMaxImageNumber = 65535;

    CImageSet() = default;
    ~CImageSet() override;

    unsigned long loadSetFromStream(CInputStream* stream) override;
    unsigned long storeSetToStream(COutputStream* stream) override;
    int getDataSetId() override;

    // Deletes every image (the slots' storage stays) and every range.
    void clear();
    // The first number of the named range; 0 when the set lacks it, logging
    // "Range not found <name>" unless the name is empty.
    int getRangeStartIndex(const CString& name) const;

    // One more than the highest image number loaded.
    int getImageCount() const { return images.getCount(); }
    // The image of that number, or null (out of range or an empty slot).
    CImage* getImage(int number) const {
        return number >= 0 && number < images.getCount() ? images[number] : nullptr;
    }
    // The named range, or 0 to −1.
    CRange getRange(const CString& name) const;
    const CMap<CString, CRange>& getRanges() const { return ranges; }
    // Puts an image into slot number (0 to kMaxImageNumber), deleting one there (for writers).
    void setImage(int number, CImage* image);
    void setRange(const CString& name, int first, int last) { ranges.insertNode(name)->value = CRange{first, last}; }

protected:
    // Loads the image-set part (from its version on), as fonts embed it.
    unsigned long loadImageSet(CInputStream* stream);
    unsigned long storeImageSet(COutputStream* stream);

    CArray<CImage*, 4 * static_cast<int>(sizeof(void*))> images;
    CMap<CString, CRange> ranges;
};

} // namespace kor
