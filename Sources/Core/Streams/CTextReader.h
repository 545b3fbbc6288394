#pragma once
// A text file as a stream of characters for hand-written parsers. The reader loads
// the whole file, decodes it in the encoding the caller names, tracks line and
// position, drops carriage returns and blanks at the start of lines, removes
// comments ("//" to the end of the line, "/*" to "*/"), resolves backslash
// escapes and offers two token readers: quoted strings and identifiers. A line
// comment that begins with "//$" goes to the virtual processSpecialBlock.
//
// By default every line feed is swallowed; line feeds reach a caller only inside
// parseStr and parseId, which use them to end or join tokens.
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CBuffer.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace kor {

// A place in a text file: line and position are 1-based; the file name is the
// reader's own, valid while the reader lives.
struct CTextAnchor {
    int line = 0;
    int pos = 0;
    const CString* fileName = nullptr;
};

class CTextReader : public CCheckedObject {
public:
    // Encodings of openFile.
    enum {
        kEncodingUTF8 = 0,
        kEncodingUTF32 = 2, // 32-bit units in the host's byte order
        kEncodingBytes = 3, // each byte is a character
        kEncodingUTF16 = 1, // any other value: 16-bit units in the host's byte order
    };
    // The largest file that openFile loads: the whole file is held in memory.
    static constexpr long long kMaxFileSize = 16 * 1024 * 1024;

    CTextReader() = default;
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;
    virtual ~CTextReader();

    // Loads the whole file and resets the reading state (pushed-back characters
    // are kept). A file above kMaxFileSize bytes is refused.
    unsigned long openFile(const CString& path, int encoding);
    // The next character of the token stream in c, 0 at the end of the input.
    unsigned long readChar(int& c);
    // A hexadecimal number of exactly digits digits, or of any length (at least
    // one digit) when digits is -1; errors name the anchor.
    unsigned long readHex(int digits, int& value, const CTextAnchor& anchor);
    // Skips the rest of a block comment whose "/*" lies at the anchor.
    unsigned long skipCommentBlock(const CTextAnchor& anchor);
    // Called for a line comment that begins with "//$", right after those three
    // characters; must consume the rest of the line. This one ignores it.
    virtual unsigned long processSpecialBlock();
    // One quoted string (single or double quotes; adjacent parts with the same
    // quote joined, also across line ends) into text; anchor, if not null,
    // receives the place of the opening quote.
    unsigned long parseStr(CString& text, CTextAnchor* anchor);
    // One identifier (letters, "_", extra1, extra2, and digits after the first
    // place) into text; extra1 and extra2 are character codes, -1 for none (never 0).
    // A negative character (an escape such as \UFFFFFFFF) never belongs to one.
    unsigned long parseId(CString& text, CTextAnchor* anchor, int extra1, int extra2);

    const CString& getFileName() const { return m_fileName; }
    int getLine() const { return m_line; }
    int getPos() const { return m_pos; }
    // Whether the character last returned was the first of its line.
    bool isFirstOnLine() const { return m_firstOnLine != 0; }
    // Whether the character last returned came from a backslash escape.
    bool isEscaped() const { return m_escaped != 0; }

protected:
    // The next character after the layout rules (carriage returns dropped, blanks
    // at the start of a line skipped, line feeds swallowed while the skip flag is
    // set); 0 at the end of the input.
    int nextLaidOutChar();

private:
    struct CPushedChar {
        int c;
        int line;
        int pos;
        int firstOnLine;
        // A character that came from an escape: delivered again as it is, past
        // the layout, comment and escape rules.
        int escaped;
    };

    int nextRawChar();
    int decodeChar();
    void pushBack(int c);
    // After an escaped high surrogate in c: an escape of a low surrogate right
    // after it makes one character with it; otherwise c becomes U+FFFD and what
    // followed is read next as before.
    unsigned long pairEscapedSurrogate(int& c);
    CTextAnchor here() const { return CTextAnchor{m_line, m_pos, &m_fileName}; }
    // Raises message with the file name, line and position of place as %1 .. %3.
    unsigned long raiseAt(CErrorMessage message, const CTextAnchor& place) const;

    int m_lineStart = 0;
    int m_firstOnLine = 0;
    CString m_fileName;
    int m_encoding = kEncodingUTF8;
    CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> m_content;
    int m_readPos = 0;
    int m_bytesLeft = 0;
    int m_line = 1;
    int m_pos = 0;
    int m_newlinePending = 0;
    int m_nextFirstOnLine = 0;
    int m_specialBlock = 0;
    int m_inString = 0;
    int m_skipNextLineFeed = 0;
    int m_skipNextLineFeedDefault = 0;
    int m_escaped = 0;
    CArray<CPushedChar, 2 * static_cast<int>(sizeof(CPushedChar))> m_pushback; // two records inline
    // Whether the character nextRawChar returned last was a pushed-back escaped one.
    int m_rawEscaped = 0;
};

} // namespace kor
