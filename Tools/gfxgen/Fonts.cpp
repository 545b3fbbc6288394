#include "Fonts.h"

#include "SourceText.h"

namespace gfxgen {

// The fonts are not made yet: refuse rather than report an empty success.
void makeFonts(const std::string& sourcePath, const std::string&, const std::string&) {
    throw Failure(sourcePath + ": error: gfxgen does not make fonts yet");
}

} // namespace gfxgen
