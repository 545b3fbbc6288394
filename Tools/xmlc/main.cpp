// xmlc: the description compiler.
//
//   xmlc <input.xml> <output>
//
// Reads a text XML description and writes its binary form (DescriptionCompiler.h).
// Errors and warnings go to the standard error as "<input>:<line>:<column>: error:"
// or "warning:" lines. Exit status: 0 written (warnings possible), 1 refused, 2 bad
// usage or a file that cannot be read or written. A refused description leaves the
// output as it was: the bytes are written to a temporary file beside it and renamed
// over it only when complete.
#include "DescriptionCompiler.h"
#include "XmlDocument.h"

#include "../Common/ToolFiles.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

using kortool::readFile;
using kortool::writeFile;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: xmlc <input.xml> <output>\n";
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    std::string text;
    if (!readFile(input, text)) {
        std::cerr << input << ": error: cannot read the file\n";
        return 2;
    }
    xmlc::XmlElement root;
    xmlc::XmlError parseError;
    if (!xmlc::parseXmlDocument(text, root, parseError)) {
        std::cerr << input << ':' << parseError.line << ':' << parseError.column << ": error: " << parseError.text
                  << '\n';
        return 1;
    }
    xmlc::DescriptionCompiler compiler;
    std::vector<uint8_t> payload;
    const bool compiled = compiler.compile(root, payload);
    for (const auto& d : compiler.diagnostics())
        std::cerr << input << ':' << d.line << ':' << d.column << ": " << (d.isError ? "error: " : "warning: ")
                  << d.text << '\n';
    if (!compiled)
        return 1;
    if (!writeFile(output, payload)) {
        std::cerr << output << ": error: cannot write the file\n";
        return 2;
    }
    return 0;
}
