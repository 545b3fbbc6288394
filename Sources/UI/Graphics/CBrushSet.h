#pragma once
// kor::CBrushSet, the brush-set data set (.bs, id "brsh"): the brushes of one
// stream in stream order. A view that draws lines takes the brush whose width is
// nearest to the width it wants.
//
// Stream form: int32 version (1), u32 brush count, then the brushes.
#include "Core/Foundation/CArray.h"
#include "Core/Services/CDataSet.h"
#include "UI/Graphics/CBrush.h"

namespace kor {

class CBrushSet : public CDataSet {
public:
    // What a stream may declare (each brush takes at least 16 bytes).
    static constexpr int kMaxBrushes = 64;

    unsigned long loadSetFromStream(CInputStream* stream) override;
    unsigned long storeSetToStream(COutputStream* stream) override;
    int getDataSetId() override;

    int getCount() const { return brushes.getCount(); }
    CBrush* getBrush(int index) const { return const_cast<CBrush*>(&brushes[index]); }
    // Appends a new empty brush (for writers).
    CBrush& addBrush() { return brushes.add(); }

private:
    CStructArray<CBrush, 8 * static_cast<int>(sizeof(void*))> brushes;
};

} // namespace kor
