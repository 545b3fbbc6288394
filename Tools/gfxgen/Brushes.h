#pragma once
// The brush set from its text source: the sub-pixel bits, the fine-raster
// oversampling and one line per brush with its width, each compiled by
// kor::CBrush::compile at the stored scales.
#include <string>

namespace gfxgen {

void makeBrushes(const std::string& sourcePath, const std::string& outputPath);

} // namespace gfxgen
