// resembed: the build's resource embedder.
//
//   resembed <manifest> <table> <output.cpp> <output.h>
//
// The manifest holds one resource per line: its exact resource name, a tab, and
// the path of the file that holds its bytes. Every resource becomes one block in
// the generated source: its byte count as a little-endian int32, then the bytes,
// which is the layout that the resource table of the application reads. The
// generated header declares each block under namespace kor::embedded::<table> by a
// symbol made from the resource name, and a table `Table` of {block, name} rows in
// manifest order, ended by a row whose block is null, ready to be handed to
// kor::CResourceReader::registerResources. The blocks are written as string
// literals, which compile quickly however large they are.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Resource {
    std::string name;
    std::string path;
    std::string symbol;
    std::vector<unsigned char> bytes;
};

bool fail(const std::string& text) {
    std::cerr << "resembed: " << text << '\n';
    return false;
}

bool isAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isIdentifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        return false;
    for (char c : s)
        if (!isAlnum(c) && c != '_')
            return false;
    return true;
}

// "../../../Gfx/Palettes/Default.pal" -> "Gfx_Palettes_Default_pal": leading
// punctuation dropped, every run of other characters one underscore.
std::string symbolFor(const std::string& name) {
    std::string out;
    bool pendingUnderscore = false;
    for (char c : name) {
        if (isAlnum(c)) {
            if (pendingUnderscore && !out.empty())
                out += '_';
            pendingUnderscore = false;
            out += c;
        } else {
            pendingUnderscore = true;
        }
    }
    if (!out.empty() && out[0] >= '0' && out[0] <= '9')
        out = "r" + out;
    return out;
}

// The name as a C++ string literal; every byte outside printable ASCII, and the
// characters that would end or escape the literal, as an octal escape.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The name inside a // comment: printable ASCII only, so no comment can be ended
// or continued by a resource name.
std::string commentSafe(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        out += (c >= 0x20 && c < 0x7F && c != '\\') ? static_cast<char>(c) : '?';
    return out;
}

bool readManifest(const std::string& path, std::vector<Resource>& resources) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read manifest " + path);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            return fail(path + ":" + std::to_string(lineNo) + ": expected <name><TAB><file>");
        resources.push_back({line.substr(0, tab), line.substr(tab + 1), {}, {}});
    }
    return true;
}

bool loadAndName(const std::string& table, std::vector<Resource>& resources) {
    std::set<std::string> names, symbols{"Table"};
    for (Resource& r : resources) {
        if (!names.insert(r.name).second)
            return fail("resource name '" + r.name + "' is listed twice");
        r.symbol = symbolFor(r.name);
        if (!isIdentifier(r.symbol))
            return fail("no C++ name can be made from resource name '" + r.name + "'");
        if (!symbols.insert(r.symbol).second)
            return fail("resource name '" + r.name + "' gives the symbol " + r.symbol +
                        ", which another resource of table " + table + " already has");
        std::ifstream in(r.path, std::ios::binary);
        if (!in)
            return fail("cannot read " + r.path + " (resource '" + r.name + "')");
        r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return fail("error reading " + r.path);
        if (r.bytes.size() > 0x7FFFFFFFu)
            return fail(r.path + " is too large for a resource block (int32 size)");
    }
    return true;
}

std::string makeHeader(const std::string& table, const std::vector<Resource>& resources) {
    std::ostringstream h;
    h << "// Generated by resembed; do not edit.\n"
         "#pragma once\n"
         "#include \"Core/Streams/CResourceReader.h\"\n\n"
         "namespace kor::embedded::"
      << table << " {\n\n";
    for (const Resource& r : resources) {
        h << "// \"" << commentSafe(r.name) << "\": " << r.bytes.size()
          << " bytes after its little-endian int32 size\n"
             "extern const unsigned char "
          << r.symbol << "[];\n";
    }
    h << "\n// Every block above with its resource name, in manifest order; ends with {nullptr, nullptr}.\n"
         "extern const kor::CResourceReader::CResourceEntry Table[];\n\n"
         "} // namespace kor::embedded::"
      << table << '\n';
    return h.str();
}

// A block as string literals (one line of 120 bytes each): compilers read a literal
// many times faster than a list of as many integers, which matters for the
// megabytes of graphics data. Printable characters stand as they are; every other
// byte, and the characters that would end, escape or splice the literal, as a
// three-digit octal escape (which no following digit can lengthen). The array is
// one byte longer than the block, for the literal's terminating zero.
void writeBlockLiteral(std::ostringstream& s, const std::vector<unsigned char>& block) {
    static const char* octal = "01234567";
    std::string line;
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i % 120 == 0) {
            if (i > 0)
                s << "    \"" << line << "\"\n";
            line.clear();
        }
        const unsigned char c = block[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            line += static_cast<char>(c);
        } else {
            line += '\\';
            line += octal[c >> 6];
            line += octal[(c >> 3) & 7];
            line += octal[c & 7];
        }
    }
    s << "    \"" << line << "\"";
}

std::string makeSource(const std::string& table, const std::string& headerName,
                       const std::vector<Resource>& resources) {
    std::ostringstream s;
    s << "// Generated by resembed; do not edit.\n"
         "#include \""
      << headerName << "\"\n\nnamespace kor::embedded::" << table << " {\n";
    for (const Resource& r : resources) {
        const uint32_t n = static_cast<uint32_t>(r.bytes.size());
        std::vector<unsigned char> block = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                            static_cast<unsigned char>(n >> 16),
                                            static_cast<unsigned char>(n >> 24)};
        block.insert(block.end(), r.bytes.begin(), r.bytes.end());
        s << "\n// \"" << commentSafe(r.name) << "\"\nalignas(16) const unsigned char " << r.symbol << "["
          << block.size() + 1 << "] =\n";
        writeBlockLiteral(s, block);
        s << ";\n";
    }
    s << "\nconst kor::CResourceReader::CResourceEntry Table[] = {\n";
    for (const Resource& r : resources)
        s << "    {" << r.symbol << ", " << literal(r.name) << "},\n";
    s << "    {nullptr, nullptr},\n};\n\n} // namespace kor::embedded::" << table << '\n';
    return s.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        return fail("cannot write " + path);
    return true;
}

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: resembed <manifest> <table> <output.cpp> <output.h>\n";
        return 2;
    }
    const std::string manifest = argv[1], table = argv[2], source = argv[3], header = argv[4];
    if (!isIdentifier(table)) {
        fail("table name '" + table + "' is not a C++ identifier");
        return 1;
    }
    std::vector<Resource> resources;
    if (!readManifest(manifest, resources) || !loadAndName(table, resources))
        return 1;
    if (!writeFile(header, makeHeader(table, resources)) ||
        !writeFile(source, makeSource(table, fileName(header), resources)))
        return 1;
    return 0;
}
