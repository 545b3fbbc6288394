// gfxgen: makes the editor's graphics data sets from text sources at build time.
//
//   gfxgen palettes <roles> <themes> <output folder>    one <theme>.pal per theme
//   gfxgen brushes <source> <output>                     the brush set (.bs)
//   gfxgen fonts <source> <face folder> <output folder>  one .fnt per font line
//   gfxgen imagesets <source> <output folder>            <set>.is from <set>.txt
//
// Each set is made with the graphics code itself, written by its own writer and
// read back by its own reader before it is written out. A refused source or a
// failed check prints "<file>:<line>: error: ..." (or names the output) and exits
// with 1, leaving earlier outputs as they were; bad usage exits with 2.
#include <cstdio>
#include <iostream>
#include <string>

#include "Brushes.h"
#include "Fonts.h"
#include "ImageSets.h"
#include "Palettes.h"
#include "SourceText.h"

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    try {
        if (kind == "palettes" && argc == 5)
            gfxgen::makePalettes(argv[2], argv[3], argv[4]);
        else if (kind == "brushes" && argc == 4)
            gfxgen::makeBrushes(argv[2], argv[3]);
        else if (kind == "fonts" && argc == 5)
            gfxgen::makeFonts(argv[2], argv[3], argv[4]);
        else if (kind == "imagesets" && argc == 4)
            gfxgen::makeImageSet(argv[2], argv[3]);
        else {
            std::cerr << "usage: gfxgen palettes <roles> <themes> <output folder>\n"
                         "       gfxgen brushes <source> <output>\n"
                         "       gfxgen fonts <source> <face folder> <output folder>\n"
                         "       gfxgen imagesets <source> <output folder>\n";
            return 2;
        }
    } catch (const gfxgen::Failure& failure) {
        std::fflush(stdout);
        std::cerr << failure.what() << '\n';
        return 1;
    }
    return 0;
}
