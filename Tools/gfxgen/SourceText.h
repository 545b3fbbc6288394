#pragma once
// The text sources of gfxgen: lines of words separated by spaces or tabs; a "#"
// followed by a space, a tab or the line's end starts a comment to the end of the
// line (so "#rrggbb" is a word); blank lines are ignored. Every refusal names the file and the
// line, as "<file>:<line>: error: <text>".
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gfxgen {

// A refused source or a failed check: the message is what the build shows.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SourceLine {
    int number = 0;
    std::vector<std::string> words;
};

struct SourceFile {
    std::string path;
    std::vector<SourceLine> lines;

    [[noreturn]] void fail(int line, const std::string& text) const {
        throw Failure(path + ":" + std::to_string(line) + ": error: " + text);
    }
};

inline SourceFile parseSource(const std::string& path, const std::string& text) {
    SourceFile file;
    file.path = path;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
            if (hash + 1 == line.size() || line[hash + 1] == ' ' || line[hash + 1] == '\t' || line[hash + 1] == '\r') {
                line.erase(hash);
                break;
            }
        std::istringstream words(line);
        SourceLine parsed;
        parsed.number = number;
        for (std::string word; words >> word;)
            parsed.words.push_back(word);
        if (!parsed.words.empty())
            file.lines.push_back(std::move(parsed));
    }
    return file;
}

// A number in [low, high] (finite), or the line's error.
inline double parseNumber(const SourceFile& file, int line, const std::string& word, double low, double high,
                          const char* what) {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || end == nullptr || *end != '\0' || !std::isfinite(value))
        file.fail(line, std::string(what) + " '" + word + "' is not a number");
    if (value < low || value > high) {
        std::ostringstream range;
        range << what << " " << word << " is outside " << low << " to " << high;
        file.fail(line, range.str());
    }
    return value;
}

inline void expectWords(const SourceFile& file, const SourceLine& line, size_t low, size_t high, const char* form) {
    if (line.words.size() < low || line.words.size() > high)
        file.fail(line.number, std::string("expected: ") + form);
}

} // namespace gfxgen
