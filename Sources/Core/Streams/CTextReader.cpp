#include "Core/Streams/CTextReader.h"

#include <cstring>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Text/UnicodeDecoding.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CTextReader")

namespace {

// Appends one character; the text widens at the first character above 255.
void appendChar(CString& text, int c) {
    // Builds a one-character string of the right width and appends it; a negative c also takes the
    // wide branch.
    CString one;
    if (c >= 0 && c < 256) {
        const char byte = static_cast<char>(c);
        one.assign(&byte, 1);
    } else {
        const wchar_t wide = static_cast<wchar_t>(c);
        one.assign(&wide, 1);
    }
    text.append(one);
}

// ASCII letters only; non-ASCII letters are not identifier characters.
bool isLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

CTextReader::~CTextReader() = default;

// Fills the three placeholders of message with a file name, line and column; an anchor without its
// own file name uses the file being read.
unsigned long CTextReader::raiseAt(CErrorMessage message, const CTextAnchor& place) const {
    const CString& fileName = place.fileName ? *place.fileName : m_fileName;
    return thisSource.raise(message, fileName, itos(place.line), itos(place.pos));
}

unsigned long CTextReader::openFile(const CString& path, int encoding) {
    m_fileName = path;
    m_encoding = encoding;

    CFileReader reader;
    if (unsigned long err = reader.open(path, 0))
        return thisSource.passOn(err);
    long long size = 0;
    if (unsigned long err = reader.getSize(size))
        return thisSource.passOn(err);
    // The size is checked before it is narrowed to int for the buffer and the read.
    if (size < 0 || size > kMaxFileSize)
        return thisSource.raise("@korstr_CTextReader_openFile_FileTooLarge Text file '%1' is too large (%2 "
                                "bytes, at most %3).",
                                path, convertIntToString(size), convertIntToString(kMaxFileSize));
    m_content.realloc(0); // frees earlier content
    m_content.realloc(static_cast<int>(size));
    // With no bytes left, a failed read below leaves a reader that returns end of input instead of
    // decoding a partly filled buffer.
    m_bytesLeft = 0;
    m_readPos = 0;
    if (unsigned long err = reader.read(m_content.getData(), static_cast<int>(size)))
        return thisSource.passOn(err);
    if (unsigned long err = reader.close())
        return thisSource.passOn(err);

    m_line = 1;
    m_pos = 0;
    m_newlinePending = 0;
    m_nextFirstOnLine = 1;
    m_lineStart = 1;
    m_specialBlock = 0;
    m_inString = 0;
    m_skipNextLineFeed = 1;
    m_skipNextLineFeedDefault = 1;
    m_readPos = 0;
    m_bytesLeft = static_cast<int>(size);
    return 0;
}

// Returns 0 at the end of the content, and the callers take that as end of input. A trailing piece
// too short for one whole unit is skipped and also gives 0.
int CTextReader::decodeChar() {
    if (m_bytesLeft <= 0)
        return 0;
    const unsigned char* p = m_content.getData() + m_readPos;
    int unitSize = 1;
    int c = 0;
    // UTF-32 and UTF-16 units are copied with memcpy, in host byte order and without needing
    // alignment. Any encoding value other than the three named ones is read as UTF-16.
    switch (m_encoding) {
    case kEncodingUTF8:
        c = decodeUTF8Character(p, m_bytesLeft, unitSize);
        break;
    case kEncodingUTF32: {
        if (m_bytesLeft < 4) {
            m_readPos += m_bytesLeft;
            m_bytesLeft = 0;
            return 0;
        }
        uint32_t unit;
        std::memcpy(&unit, p, 4);
        unitSize = 4;
        c = decodeUTF32Unit(unit);
        // A surrogate pair written as two units is one character.
        if (isHighSurrogate(unit) && m_bytesLeft >= 8) {
            uint32_t next;
            std::memcpy(&next, p + 4, 4);
            if (isLowSurrogate(next)) {
                c = combineSurrogates(static_cast<int32_t>(unit), static_cast<int32_t>(next));
                unitSize = 8;
            }
        }
        break;
    }
    // Each byte is one character, 0 to 255.
    case kEncodingBytes:
        c = p[0];
        break;
    default: {
        if (m_bytesLeft < 2) {
            m_readPos += m_bytesLeft;
            m_bytesLeft = 0;
            return 0;
        }
        uint16_t unit;
        std::memcpy(&unit, p, 2);
        unitSize = 2;
        c = unit;
        // A low surrogate without a high one, or a high surrogate not followed by a low one,
        // becomes the replacement character and uses only its own 2 bytes. Example: units D83D
        // DE00 combine to U+1F600 and use 4 bytes.
        if (isLowSurrogate(unit)) {
            c = kReplacementCharacter;
        } else if (isHighSurrogate(unit)) {
            c = kReplacementCharacter;
            if (m_bytesLeft >= 4) {
                uint16_t next;
                std::memcpy(&next, p + 2, 2);
                if (isLowSurrogate(next)) {
                    c = combineSurrogates(unit, next);
                    unitSize = 4;
                }
            }
        }
        break;
    }
    }
    m_readPos += unitSize;
    m_bytesLeft -= unitSize;
    return c;
}

// Pushed-back characters come out last-in first-out. Each brings back the line, column,
// first-on-line flag and escape flag saved with it, so errors point to where it was first read.
int CTextReader::nextRawChar() {
    const int count = m_pushback.getCount();
    if (count > 0) {
        const CPushedChar pushed = m_pushback[count - 1];
        m_pushback.setItemCount(count - 1);
        m_line = pushed.line;
        m_pos = pushed.pos;
        m_nextFirstOnLine = pushed.firstOnLine;
        m_rawEscaped = pushed.escaped;
        return pushed.c;
    }
    // Freshly decoded characters are never escaped; only pushed-back ones can carry the flag.
    m_rawEscaped = 0;
    const int c = decodeChar();
    if (c != 0) {
        if (m_newlinePending) {
            ++m_line;
            m_pos = 1;
            m_newlinePending = 0;
        } else {
            ++m_pos;
        }
    }
    return c;
}

// Saves the current place with c, which is the place of the character just read.
void CTextReader::pushBack(int c) {
    // A pushed-back escaped character that comes back stays what it was.
    m_pushback.add(CPushedChar{c, m_line, m_pos, m_firstOnLine, m_rawEscaped});
}

// Applies the layout rules to raw characters. Escaped characters pass untouched, carriage returns
// vanish, line feeds may be swallowed, and blanks are dropped while m_lineStart is set, at the
// start of a line or of a token. Dropped characters still advance the column.
int CTextReader::nextLaidOutChar() {
    for (;;) {
        const int c = nextRawChar();
        // An escaped character ends any run of leading blanks and is never taken as layout.
        if (m_rawEscaped) {
            m_firstOnLine = m_nextFirstOnLine;
            m_lineStart = 0;
            m_nextFirstOnLine = 0;
            return c;
        }
        if (c == 0)
            return 0;
        if (c == '\r')
            continue;
        m_firstOnLine = m_nextFirstOnLine;
        if (c == '\n') {
            m_newlinePending = 1;
            m_nextFirstOnLine = 1;
            m_lineStart = 1;
            // A set m_skipNextLineFeed swallows this one line feed, and the flag then takes its
            // default again for the next one.
            const int swallow = m_skipNextLineFeed;
            m_skipNextLineFeed = m_skipNextLineFeedDefault;
            if (swallow)
                continue;
            return c;
        }
        if (c == '\t') {
            // Tabs move the column up to a multiple of 4: a tab read at column 5 leaves column 8,
            // while one read at column 4 stays at 4.
            m_pos = (m_pos + 3) / 4 * 4;
            if (m_lineStart)
                continue;
            m_nextFirstOnLine = 0;
            return c;
        }
        // Blanks before the first visible character are dropped, and the next character stays
        // marked as first on its line.
        if (c == ' ') {
            if (m_lineStart)
                continue;
            m_nextFirstOnLine = 0;
            return c;
        }
        m_lineStart = 0;
        m_nextFirstOnLine = 0;
        return c;
    }
}

// Returns the character in c together with 0, or an error. m_escaped tells whether c came from an
// escape, so a caller can tell an escaped quote, slash or zero from a real one.
unsigned long CTextReader::readChar(int& c) {
    for (;;) {
        c = nextLaidOutChar();
        // A character pushed back after its escape was resolved is returned as it is; a high
        // surrogate still tries to pair with what follows.
        if (m_rawEscaped) {
            m_escaped = 1;
            if (isHighSurrogate(c))
                if (unsigned long err = pairEscapedSurrogate(c))
                    return thisSource.passOn(err);
            return 0;
        }
        // A slash starts a comment only outside strings and special blocks. Line-feed swallowing
        // is off while the next character is looked at, so a slash followed by a line feed is seen
        // as such.
        if (c == '/' && !m_inString && !m_specialBlock) {
            const CTextAnchor slash = here();
            const int slashFirstOnLine = m_firstOnLine;
            const int savedDefault = m_skipNextLineFeedDefault;
            m_skipNextLineFeed = 0;
            m_skipNextLineFeedDefault = 0;
            const int next = nextLaidOutChar();
            const bool nextEscaped = m_rawEscaped != 0;
            // An escaped star or slash after the slash does not start a comment.
            if (next == '*' && !nextEscaped) {
                if (unsigned long err = skipCommentBlock(slash))
                    return thisSource.passOn(err);
            } else if (next == '/' && !nextEscaped) {
                // A // line whose first character is $ goes to processSpecialBlock with
                // m_specialBlock set. Any other line comment is read up to and including its line
                // feed, so that line feed is not returned.
                const int first = nextLaidOutChar();
                if (first == '$') {
                    m_specialBlock = 1;
                    const unsigned long err = processSpecialBlock();
                    m_specialBlock = 0;
                    if (err)
                        return thisSource.passOn(err);
                } else {
                    for (int dropped = first; dropped != '\n' && dropped != 0;)
                        dropped = nextLaidOutChar();
                }
            } else {
                // A lone slash: the look-ahead character goes back on the stack and the place
                // returns to the slash, so c stays '/' and is returned unescaped.
                pushBack(next);
                m_line = slash.line;
                m_pos = slash.pos;
                m_firstOnLine = slashFirstOnLine;
                m_skipNextLineFeed = savedDefault;
                m_skipNextLineFeedDefault = savedDefault;
                m_escaped = 0;
                return 0;
            }
            // After a comment the flags are restored and reading goes on with the next character.
            m_skipNextLineFeed = savedDefault;
            m_skipNextLineFeedDefault = savedDefault;
            continue;
        }
        // A backslash escape: the next laid-out character decides the result. It is read with
        // line-feed swallowing off so that a backslash at the end of a line is seen.
        if (c == '\\') {
            const CTextAnchor backslash = here();
            const int savedDefault = m_skipNextLineFeedDefault;
            m_skipNextLineFeed = 0;
            m_skipNextLineFeedDefault = 0;
            const int next = nextLaidOutChar();
            bool dropped = false;
            switch (next) {
            // A backslash at the end of input is an error placed at the backslash.
            case 0:
                return raiseAt("@korstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', "
                               "line %2, pos %3).",
                               backslash);
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case 'r':
                c = '\r';
                break;
            case 'b':
                c = '\b';
                break;
            case 'u':
            case 'U':
            case 'x':
                if (unsigned long err = readHex(next == 'u' ? 4 : next == 'U' ? 8 : -1, c, backslash))
                    return thisSource.passOn(err);
                m_skipNextLineFeed = savedDefault;
                m_skipNextLineFeedDefault = savedDefault;
                if (isHighSurrogate(c)) {
                    if (unsigned long err = pairEscapedSurrogate(c))
                        return thisSource.passOn(err);
                } else if (isLowSurrogate(c)) {
                    c = kReplacementCharacter;
                }
                break;
            // A backslash before a line feed, space or tab drops both and sets m_skipNextLineFeed,
            // so the next line feed read is swallowed whatever the default.
            case '\n':
            case ' ':
            case '\t':
                dropped = true;
                break;
            // Any other character after a backslash stands for itself, escaped; an escaped quote,
            // for example, does not close a string.
            default:
                c = next;
                break;
            }
            m_skipNextLineFeed = savedDefault;
            m_skipNextLineFeedDefault = savedDefault;
            if (dropped) {
                m_skipNextLineFeed = 1;
                continue;
            }
            m_escaped = 1;
            return 0;
        }
        m_escaped = 0;
        return 0;
    }
}

unsigned long CTextReader::pairEscapedSurrogate(int& c) {
    // The place of the high surrogate's escape, given back to it when only a look ahead was taken.
    const int line = m_line;
    const int pos = m_pos;
    const int firstOnLine = m_firstOnLine;
    const int high = c;
    c = kReplacementCharacter;
    auto restorePlace = [&] {
        m_line = line;
        m_pos = pos;
        m_firstOnLine = firstOnLine;
        m_escaped = 1;
    };

    const int next = nextLaidOutChar();
    if (m_rawEscaped) {
        // An escaped character pushed back earlier comes next; it pairs only if it is a low surrogate.
        if (isLowSurrogate(next)) {
            c = combineSurrogates(high, next);
        } else {
            pushBack(next);
            restorePlace();
        }
        return 0;
    }
    // Only an escape can supply the low half; any other character is left for the next read.
    if (next != '\\') {
        pushBack(next);
        restorePlace();
        return 0;
    }
    const CTextAnchor backslash = here();
    const int backslashFirstOnLine = m_firstOnLine;
    const int savedDefault = m_skipNextLineFeedDefault;
    m_skipNextLineFeed = 0;
    m_skipNextLineFeedDefault = 0;
    const int kind = nextLaidOutChar();
    if (kind != 'u' && kind != 'U' && kind != 'x') {
        // Another escape, or a backslash at the end: both are read again as they are.
        pushBack(kind);
        // The backslash goes on top of the stack so it is read before the character after it, and
        // it carries its own place, not the current one.
        m_pushback.add(CPushedChar{'\\', backslash.line, backslash.pos, backslashFirstOnLine, 0});
        m_skipNextLineFeed = savedDefault;
        m_skipNextLineFeedDefault = savedDefault;
        restorePlace();
        return 0;
    }
    int low = 0;
    if (unsigned long err = readHex(kind == 'u' ? 4 : kind == 'U' ? 8 : -1, low, backslash))
        return thisSource.passOn(err);
    m_skipNextLineFeed = savedDefault;
    m_skipNextLineFeedDefault = savedDefault;
    if (isLowSurrogate(low)) {
        c = combineSurrogates(high, low);
        return 0;
    }
    // The second escape stands on its own: it is the next character, still escaped.
    m_pushback.add(CPushedChar{low, m_line, m_pos, m_firstOnLine, 1});
    restorePlace();
    return 0;
}

unsigned long CTextReader::readHex(int digits, int& value, const CTextAnchor& anchor) {
    uint32_t accumulated = 0;
    int count = 0;
    for (;;) {
        const int c = nextLaidOutChar();
        const int digit = hexDigitValue(c);
        if (digit >= 0) {
            accumulated = accumulated * 16 + static_cast<uint32_t>(digit);
            ++count;
            if (digits != -1 && count == digits) {
                value = static_cast<int>(accumulated);
                return 0;
            }
            continue;
        }
        // A fixed-length escape that meets a non-hex character before its count is complete is an
        // error.
        if (digits != -1)
            return raiseAt(
                "@korstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', "
                "line %2, pos %3).",
                anchor);
        if (count == 0)
            return raiseAt(
                "@korstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line "
                "%2, pos %3).",
                anchor);
        // The first non-hex character after a variable-length escape is read again as ordinary
        // input.
        pushBack(c);
        value = static_cast<int>(accumulated);
        return 0;
    }
}

unsigned long CTextReader::skipCommentBlock(const CTextAnchor& anchor) {
    const int savedLineStart = m_lineStart;
    // Blanks inside the comment are read as characters rather than skipped as layout; the caller's
    // m_lineStart comes back at the end.
    m_lineStart = 0;
    int c = nextLaidOutChar();
    for (;;) {
        if (c == 0)
            return raiseAt("@korstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file "
                           "'%1', line %2, pos %3).",
                           anchor);
        if (c == '*') {
            c = nextLaidOutChar();
            if (c == '/')
                break;
            continue; // a run of stars, or any other character, is looked at again
        }
        c = nextLaidOutChar();
    }
    m_lineStart = savedLineStart;
    return 0;
}

// Reads up to and including the line feed or the end of input and discards the characters.
unsigned long CTextReader::processSpecialBlock() {
    for (int c = nextLaidOutChar(); c != '\n' && c != 0;)
        c = nextLaidOutChar();
    return 0;
}

// Reads one string value made of one or more quoted parts, which are joined: "ab" "cd" gives abcd.
// The first part's quote, double or single, must close it and must open every later part; a quote
// of the other kind inside is text. The anchor gets the place of the opening quote.
unsigned long CTextReader::parseStr(CString& text, CTextAnchor* anchor) {
    text = CString::EmptyString;
    const int savedDefault = m_skipNextLineFeedDefault;
    m_skipNextLineFeed = 0;
    m_skipNextLineFeedDefault = 0;
    int quote = '"';
    int parts = 0;
    // Blanks before the string are skipped as leading blanks.
    m_lineStart = 1;
    for (;;) {
        int c = 0;
        if (unsigned long err = readChar(c))
            return thisSource.passOn(err);
        const bool isQuote = (c == '"' || c == '\'') && !m_escaped;
        if (isQuote && (parts == 0 || c == quote)) {
            if (parts == 0) {
                quote = c;
                if (anchor)
                    *anchor = here();
            }
            // Inside the quotes a slash does not start a comment. An escaped quote, line feed or
            // zero is text; unescaped ones end the part or raise an error.
            m_inString = 1;
            for (;;) {
                if (unsigned long err = readChar(c))
                    return thisSource.passOn(err);
                if (c == quote && !m_escaped)
                    break;
                if (c == '\n' && !m_escaped)
                    return raiseAt("@korstr_CTextReader_parseStr_UnfinishedLine Unfinished line (file '%1', "
                                   "line %2, pos %3).",
                                   here());
                if (c == 0 && !m_escaped)
                    return raiseAt("@korstr_CTextReader_parseStr_PrematureEOF Premature end of file (file "
                                   "'%1', line %2, pos %3).",
                                   here());
                appendChar(text, c);
            }
            m_inString = 0;
            ++parts;
            m_lineStart = 1;
            continue;
        }
        // Before the first quote, an escaped quote character is taken as text, and any other
        // character is an error at its place.
        if (parts == 0) {
            if (m_escaped && (c == '"' || c == '\'')) {
                appendChar(text, c);
                continue;
            }
            return raiseAt("@korstr_CTextReader_parseStr_StringStartExpected String's starting quote "
                           "expected (file '%1', line %2, pos %3).",
                           here());
        }
        // Between parts, a line feed is passed over when the caller's default swallows line feeds,
        // so the parts can stand on separate lines.
        if (c == '\n' && savedDefault)
            continue;
        // The first character after the last part, including a quote of the other kind, is left
        // for the next read.
        pushBack(c);
        break;
    }
    m_skipNextLineFeed = savedDefault;
    m_skipNextLineFeedDefault = savedDefault;
    return 0;
}

// Reads an identifier made of ASCII letters, underscores, the two extra characters and, after the
// first character, digits. The anchor marks the place of the first character.
unsigned long CTextReader::parseId(CString& text, CTextAnchor* anchor, int extra1, int extra2) {
    text = CString::EmptyString;
    const int savedDefault = m_skipNextLineFeedDefault;
    m_skipNextLineFeed = 0;
    m_skipNextLineFeedDefault = 0;
    // Blanks before the identifier are skipped as leading blanks.
    m_lineStart = 1;
    for (;;) {
        int c = 0;
        if (unsigned long err = readChar(c))
            return thisSource.passOn(err);
        const bool first = text.empty();
        if (first && anchor)
            *anchor = here();
        const bool digit = c >= '0' && c <= '9';
        // The extra characters match real characters only: -1 is their "none", and
        // an escape can produce a negative character.
        const bool extra = c > 0 && (c == extra1 || c == extra2);
        const bool idChar = isLetter(c) || c == '_' || extra || (digit && !first);
        if (idChar) {
            appendChar(text, c);
            continue;
        }
        // An identifier may not start with a digit; the message shows that character as its
        // number.
        if (first && digit)
            return thisSource.raise("@korstr_CTextReader_parseId_InvalidChar Invalid character '%1' "
                                    "encountered (file '%2', line %3, pos %4).",
                                    itos(c), m_fileName, itos(m_line), itos(m_pos));
        // Any other character where the first one should be, end of input included, raises this
        // error.
        if (first)
            return raiseAt("@korstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line "
                           "%2, pos %3).",
                           here());
        // The ending character is read again by the next call, unless it is a line feed that the
        // caller's default would swallow, in which case it is consumed here.
        if (!(c == '\n' && savedDefault))
            pushBack(c);
        break;
    }
    m_skipNextLineFeed = savedDefault;
    m_skipNextLineFeedDefault = savedDefault;
    return 0;
}

} // namespace kor
