#pragma once
// The fonts from their text source, rasterised with FreeType: per font file the
// face, the pixel size, the line metrics and the advance range at scale 1.0, and
// the glyph codes every font holds, and the codes drawn from the face's glyph of
// another code.
#include <string>

namespace gfxgen {

void makeFonts(const std::string& sourcePath, const std::string& faceFolder, const std::string& outputFolder);

} // namespace gfxgen
