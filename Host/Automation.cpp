/*
 * Parses automation text line by line into AutomationLine records: it strips "#" comments and
 * surrounding blanks, skips empty lines, and splits each remaining line into a time token, a name
 * and the rest as the value. A time ending in "f" is read as a whole frame count, any other as
 * seconds with an optional "s". A bad line throws HostError prefixed "PATH:LINE: ".
 * readAutomationFile reads the whole file, capped in size, and hands its text to the same parser.
 */
#include "Host/Automation.h"

#include "Host/HostError.h"
#include "Host/SafeFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace dthost {

namespace {

// 16 << 20 bytes, 16 MiB; a larger file is refused by readWholeFile.
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr size_t kMaxLines = 1000000;

// Strips spaces, tabs and carriage returns at both ends, so " a b\r" gives "a b"; an all-blank
// text gives empty.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::vector<AutomationLine> parseAutomation(const std::string& text, const std::string& path) {
    std::vector<AutomationLine> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        auto fail = [&](const std::string& what) {
            return HostError(path + ":" + std::to_string(number) + ": " + what);
        };
        // Everything from the first "#" on is comment, so a value cannot contain "#".
        const size_t hash = raw.find('#');
        const std::string content = trimmed(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (content.empty())
            continue;
        // Counted only over non-empty lines and checked before the push, so at most kMaxLines are
        // kept.
        if (lines.size() >= kMaxLines)
            throw fail("too many lines (at most " + std::to_string(kMaxLines) + ")");
        std::istringstream fields(content);
        AutomationLine line;
        line.line = number;
        std::string time;
        fields >> time >> line.name;
        // The value is the whole rest of the line, so "1.5 Mode Soft Knee" gives the value "Soft
        // Knee".
        std::getline(fields, line.value);
        line.value = trimmed(line.value);
        if (line.name.empty() || line.value.empty())
            throw fail("expected \"TIME NAME VALUE\", got \"" + content + "\"");
        const char* begin = time.c_str();
        char* end = nullptr;
        // time is never empty here, since content is trimmed and not empty, so back() is safe.
        if (time.back() == 'f') {
            errno = 0;
            // For "72000f" strtoll stops at the "f" with 72000. "f", "-1f", "1.5f" and
            // out-of-range counts (errno) are refused.
            const long long frames = std::strtoll(begin, &end, 10);
            if (end == begin || *end != 'f' || end[1] != '\0' || errno != 0 || frames < 0)
                throw fail("bad time \"" + time + "\" (frames are a whole number >= 0 with the suffix f)");
            line.frames = frames;
        } else {
            // "1.5" and "1.5s" pass; "1.5ms", NaN, infinity, negatives and more than 1e7 seconds
            // do not. The unused time keeps its -1.
            const double seconds = std::strtod(begin, &end);
            if (end == begin || !(*end == '\0' || (*end == 's' && end[1] == '\0')) || !std::isfinite(seconds) ||
                seconds < 0.0 || seconds > 1e7)
                throw fail("bad time \"" + time + "\" (seconds >= 0, or frames with the suffix f)");
            line.seconds = seconds;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<AutomationLine> readAutomationFile(const std::string& path) {
    return parseAutomation(readWholeFile(path, kMaxFileBytes), path);
}

} // namespace dthost
