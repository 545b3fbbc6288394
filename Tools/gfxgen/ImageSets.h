#pragma once
// The image sets from their text sources: per image its number (or a series of
// numbers), per layer its colour slot, its size at 1.0 and the shapes that the
// painter draws at the source scale; the layer coder's scaler makes the stored
// scales. The set's name is the source's file name without ".txt"; it must be one
// of the product's sets, and its ranges must be names that set has.
#include <string>

namespace gfxgen {

// The source scale at which the layers are painted.
constexpr double kImageSourceScale = 5.0;

// Makes <output folder>/<set>.is from <folder>/<set>.txt.
void makeImageSet(const std::string& sourcePath, const std::string& outputFolder);

} // namespace gfxgen
