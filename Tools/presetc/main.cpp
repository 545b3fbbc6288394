// presetc: the preset bank compiler.
//
//   presetc <description> <source> <output>
//
// Reads a compiled shared description (xmlc's output) for the parameter definitions
// and a preset source (PresetSource.h), and writes the stored block the plug-in
// reads: one compressed "abnk" block holding a bank, or an "alst" block holding a
// bank list (PresetBuilder.h). Errors go to the standard error as
// "<source>:<line>: error: ..." lines. Exit status: 0 written, 1 refused, 2 bad
// usage, a file that cannot be read or written, or a description that does not
// load. A refused source leaves the output as it was: the bytes are written to a
// temporary file beside it and renamed over it only when complete.
#include "PresetBuilder.h"
#include "PresetSource.h"

#include "../Common/ToolFiles.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using kortool::readFile;
using kortool::writeFile;

int run(const std::string& description, const std::string& input, const std::string& output) {
    std::string text;
    if (!readFile(input, text)) {
        std::cerr << input << ": error: cannot read the file\n";
        return 2;
    }
    presetc::SourceFile source;
    presetc::SourceError error;
    if (!presetc::parseSource(text, source, error)) {
        std::cerr << input << ':' << error.line << ": error: " << error.text << '\n';
        return 1;
    }
    presetc::PresetBuilder builder;
    std::string loadError;
    if (!builder.loadDescription(description, loadError)) {
        std::cerr << description << ": error: the description does not load: " << loadError << '\n';
        return 2;
    }
    std::vector<uint8_t> block;
    if (!builder.build(source, block, error)) {
        std::cerr << input << ':' << error.line << ": error: " << error.text << '\n';
        return 1;
    }
    if (!writeFile(output, block)) {
        std::cerr << output << ": error: cannot write the file\n";
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: presetc <description> <source> <output>\n";
        return 2;
    }
    return run(argv[1], argv[2], argv[3]);
}
