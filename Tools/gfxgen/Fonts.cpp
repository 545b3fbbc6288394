#include "Fonts.h"
void gfxgen::makeFonts(const std::string&, const std::string&, const std::string&) {}
