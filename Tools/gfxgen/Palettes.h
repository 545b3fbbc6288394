#pragma once
// The product's palettes from two text sources: the role table (every role's
// colour, opacity and whether it follows the theme; the variant families) and the
// themes (the hue and chroma a theme gives the roles that follow it, its opacities).
// See Sources/Plugins/DeepThump/Gfx/README.md for both forms.
#include <string>
#include <vector>

namespace gfxgen {

// The 591 colour names every palette holds, in no particular order, and the six
// variant families (32 members each).
const std::vector<std::string>& paletteNames();
const std::vector<std::string>& paletteFamilies();
constexpr int kFamilyMembers = 32;

// Writes <outputFolder>/<theme>.pal for every theme of the themes source.
void makePalettes(const std::string& rolesPath, const std::string& themesPath, const std::string& outputFolder);

} // namespace gfxgen
