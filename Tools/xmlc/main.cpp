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

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad())
        return false;
    text = all.str();
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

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
