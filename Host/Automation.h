#pragma once
// Automation files: one change per line, "TIME NAME VALUE".
//   TIME   seconds ("1.5", "1.5s") or frames with the suffix f ("72000f"), from the
//          start of the input;
//   NAME   a parameter's name as --list-params shows it;
//   VALUE  the plug-in's own text for a value ("-6", "Pumping"), or "@" and an
//          automation value ("@0.25").
// "#" starts a comment; blank lines are skipped. Lines need not be in time order;
// changes at the same frame apply in the order of their lines.
#include <cstdint>
#include <string>
#include <vector>

namespace dthost {

struct AutomationLine {
    int line = 0;
    // Exactly one of the two times is set: frames >= 0, or seconds >= 0.
    int64_t frames = -1;
    double seconds = -1.0;
    std::string name;
    std::string value;
};

// Reads and checks the syntax of an automation file; a bad line throws HostError
// with "FILE:LINE: what is wrong".
std::vector<AutomationLine> readAutomationFile(const std::string& path);
// The same for text (for messages, path names the source).
std::vector<AutomationLine> parseAutomation(const std::string& text, const std::string& path);

} // namespace dthost
