// The text form of preset banks (PresetSource.h): a line reader with one error per
// refused line.
#include "PresetSource.h"

#include <cctype>
#include <set>

namespace presetc {

namespace {

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

// Carriage returns count as blanks, so a line from a CRLF text ends cleanly and atEnd() still sees
// the end of the line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A cursor over one line that tags every error with that line's number; it holds a reference to
// the text, so the line must outlive it, and a copy moves on its own over the same text.
class LineReader {
public:
    LineReader(const std::string& text, int line) : m_text(text), m_line(line) {}

    void skipBlanks() {
        while (m_at < m_text.size() && isBlank(m_text[m_at]))
            ++m_at;
    }
    // True at the end of the line or at a comment.
    bool atEnd() {
        skipBlanks();
        return m_at >= m_text.size() || m_text[m_at] == '#';
    }
    bool peek(char c) {
        skipBlanks();
        return m_at < m_text.size() && m_text[m_at] == c;
    }
    // Reads only letters, digits, '.', '-' and '_', so a name such as "modDeepThump.lf-gain" is
    // one word and stops before '=' or a blank; an empty result means no name starts here.
    std::string word() {
        skipBlanks();
        const size_t start = m_at;
        while (m_at < m_text.size() && isNameChar(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }
    // A run of characters up to a blank or a comment.
    std::string token() {
        skipBlanks();
        const size_t start = m_at;
        while (m_at < m_text.size() && !isBlank(m_text[m_at]) && m_text[m_at] != '#')
            ++m_at;
        return m_text.substr(start, m_at - start);
    }
    bool quoted(std::string& out, SourceError& error) {
        skipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return fail(error, "expected a quoted text");
        ++m_at;
        out.clear();
        while (m_at < m_text.size()) {
            char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (m_at >= m_text.size())
                    break;
                c = m_text[m_at++];
                if (c != '"' && c != '\\')
                    return fail(error, std::string("unknown escape \\") + c + " in a quoted text");
            }
            out.push_back(c);
        }
        return fail(error, "a quoted text is not closed");
    }
    // One value: a quoted text, or the trimmed characters up to , ; * # or the end.
    bool value(std::string& out, SourceError& error) {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == '"')
            return quoted(out, error);
        // A bare value also stops at a quote, so text like abc"def is refused as a whole rather
        // than split into two values.
        const size_t start = m_at;
        while (m_at < m_text.size() && std::string(",;*#\"").find(m_text[m_at]) == std::string::npos)
            ++m_at;
        if (m_at < m_text.size() && m_text[m_at] == '"')
            return fail(error, "a quote inside a bare value (quote the whole value)");
        // Trailing blanks are trimmed, so in "-6.0 , 2" the first value is "-6.0"; an empty run,
        // as after a trailing comma, is refused.
        size_t end = m_at;
        while (end > start && isBlank(m_text[end - 1]))
            --end;
        out = m_text.substr(start, end - start);
        if (out.empty())
            return fail(error, "a value is missing");
        return true;
    }
    // Returns false at the end of the line or at a comment, which is how parseValues knows the
    // item's values are over.
    bool next(char& c) {
        skipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] == '#')
            return false;
        c = m_text[m_at++];
        return true;
    }
    // Always returns false, so callers can write "return fail(...)".
    bool fail(SourceError& error, const std::string& text) const {
        error.line = m_line;
        error.text = text;
        return false;
    }

private:
    const std::string& m_text;
    int m_line;
    size_t m_at = 0;
};

bool parseValues(LineReader& reader, SourceItem& item, SourceError& error) {
    // "default" alone: the definition's defaults.
    {
        // A copy of the reader tests for a lone bare "default" without using up input; a quoted
        // "default" or "default, 3" falls through and is read as ordinary texts.
        LineReader probe = reader;
        std::string first;
        if (!probe.peek('"') && probe.value(first, error) && first == "default" && probe.atEnd()) {
            item.isDefault = true;
            reader.value(first, error);
            return true;
        }
    }
    // Starts with one group holding one empty element, so the first value becomes its first
    // position.
    item.groups.assign(1, SourceGroup(1));
    for (;;) {
        std::string text;
        if (!reader.value(text, error))
            return false;
        item.groups.back().back().push_back(text);
        char separator = 0;
        if (!reader.next(separator))
            return true;
        // Example: "1*2, 3; 4" builds two groups, the first with elements ["1","2"] and ["3"], the
        // second with ["4"].
        if (separator == '*') {
        } else if (separator == ',') {
            item.groups.back().emplace_back();
        } else if (separator == ';') {
            item.groups.emplace_back(1);
        } else {
            return reader.fail(error, std::string("unexpected '") + separator + "' after a value");
        }
    }
}

} // namespace

bool parseSource(const std::string& text, SourceFile& file, SourceError& error) {
    // Clears any earlier contents, so a failed parse never leaves records from a previous text.
    file = SourceFile();
    bool formatSeen = false;
    std::set<std::string> itemNames;
    int lineNumber = 0;
    size_t start = 0;
    // The "<=" lets the final line be read even without a closing newline; an empty text is read
    // as one blank line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        LineReader reader(line, lineNumber);
        if (reader.atEnd()) {
            // A blank or comment-only last line ends the loop here, because start has gone one
            // past the text's size.
            if (end == text.size())
                break;
            continue;
        }
        const std::string keyword = reader.word();
        if (keyword.empty())
            return reader.fail(error, "expected a directive or an item name");

        // These directives may come in any order before the first bank; a repeated 'registry' or
        // 'definitions' replaces the earlier one, while a repeated 'format' is refused.
        if (keyword == "format" || keyword == "registry" || keyword == "definitions") {
            if (!file.banks.empty())
                return reader.fail(error, "'" + keyword + "' must come before the first bank");
            const std::string argument = reader.token();
            if (argument.empty())
                return reader.fail(error, "'" + keyword + "' needs an argument");
            if (keyword == "format") {
                if (formatSeen)
                    return reader.fail(error, "'format' given twice");
                if (argument != "bank" && argument != "list")
                    return reader.fail(error, "the format is 'bank' or 'list', not '" + argument + "'");
                formatSeen = true;
                file.isList = argument == "list";
                file.formatLine = lineNumber;
            } else if (keyword == "registry") {
                // The id is joined to each preset name with a ':', so an id holding one could not
                // be told apart from the name.
                if (argument.find(':') != std::string::npos)
                    return reader.fail(error, "a registry id holds no ':'");
                file.registryId = argument;
            } else {
                file.definitions = argument;
            }
        } else if (keyword == "bank") {
            if (!formatSeen)
                return reader.fail(error, "'format' must come before the first bank");
            if (file.definitions.empty())
                return reader.fail(error, "'definitions' must come before the first bank");
            if (file.registryId.empty())
                return reader.fail(error, "'registry' must come before the first bank");
            if (!file.isList && !file.banks.empty())
                return reader.fail(error, "a 'bank' format holds exactly one bank");
            SourceBank bank;
            bank.line = lineNumber;
            if (!reader.quoted(bank.name, error))
                return false;
            file.banks.push_back(bank);
        } else if (keyword == "preset") {
            if (file.banks.empty())
                return reader.fail(error, "a preset outside a bank");
            SourcePreset preset;
            preset.line = lineNumber;
            if (!reader.quoted(preset.name, error))
                return false;
            file.banks.back().presets.push_back(preset);
            // Item names are checked per preset, and by stored name, so two items made through
            // different parameters but stored under the same name collide.
            itemNames.clear();
        } else {
            if (file.banks.empty() || file.banks.back().presets.empty())
                return reader.fail(error, "an item outside a preset");
            SourceItem item;
            item.line = lineNumber;
            item.parameterName = keyword;
            item.storedName = keyword;
            // Without '=' right after the name, only "stored-as <name>" may follow before the '='.
            if (!reader.peek('=')) {
                if (reader.word() != "stored-as")
                    return reader.fail(error, "expected '=' or 'stored-as' after the parameter name");
                item.storedName = reader.word();
                if (item.storedName.empty())
                    return reader.fail(error, "'stored-as' needs a name");
            }
            char equals = 0;
            if (!reader.next(equals) || equals != '=')
                return reader.fail(error, "expected '='");
            // The duplicate check runs before the values are read, so the error points at the
            // repeated name even if its values are also wrong.
            if (!itemNames.insert(item.storedName).second)
                return reader.fail(error, "the preset already has an item '" + item.storedName + "'");
            if (!parseValues(reader, item, error))
                return false;
            file.banks.back().presets.back().items.push_back(item);
        }
        // Whatever a line held, only blanks or a comment may follow what was read.
        if (!reader.atEnd())
            return reader.fail(error, "unexpected text at the end of the line");
        if (end == text.size())
            break;
    }
    if (!formatSeen)
        return LineReader(text, lineNumber).fail(error, "the text has no 'format'");
    if (file.banks.empty())
        return LineReader(text, lineNumber).fail(error, "the text has no bank");
    return true;
}

} // namespace presetc
