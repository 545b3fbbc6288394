// xmldump: prints a binary description as text XML.
//
//   xmldump <description> [<output.xml>]
//
// Writes to the standard output when no output file is named. Malformed input is
// refused with one "<description>: error: offset N: ..." line on the standard error
// and nothing written. Exit status: 0 printed, 1 refused, 2 bad usage or a file that
// cannot be read or written.
#include "DescriptionReader.h"
#include "XmlPrinter.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: xmldump <description> [<output.xml>]\n";
        return 2;
    }
    const std::string input = argv[1];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": error: cannot read the file\n";
        return 2;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::cerr << input << ": error: cannot read the file\n";
        return 2;
    }
    xmldump::Element root;
    std::string error;
    if (!xmldump::readDescription(bytes.data(), bytes.size(), root, error)) {
        std::cerr << input << ": error: " << error << '\n';
        return 1;
    }
    const std::string text = xmldump::printXml(root);
    if (argc == 2) {
        std::cout << text;
        std::cout.flush();
        return std::cout ? 0 : 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": error: cannot write the file\n";
        return 2;
    }
    return 0;
}
