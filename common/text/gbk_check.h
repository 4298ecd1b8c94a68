// Checks that a text meant to be GBK is GBK. Every file the libraries read as
// GBK (corpus, rule, table, batch and configuration files) is checked on the
// way in, so that a file saved as UTF-8 is refused with a message that says
// so instead of being read as other characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

// Byte offset of the first byte of text that starts no GBK character (a lead
// byte without its trail byte), or npos when the whole text is GBK.
size_t FirstNonGbkByte(std::string_view text);

// Whether text is well-formed UTF-8 holding at least one character beyond ASCII.
bool LooksLikeUtf8(std::string_view text);

// Where a whole file's text is not GBK: line 0 when it is. Many GBK texts
// are also well-formed UTF-8 (系统 in GBK reads as two Greek letters), so a
// text is taken for UTF-8 only where it is well-formed UTF-8 throughout and
// holds Chinese as UTF-8 writes it, even where its bytes pair up as GBK
// characters (Chinese UTF-8 text often does); line is then its first line
// beyond ASCII. Otherwise line and byte (both from 1) name the first byte that
// starts no GBK character.
struct GbkCheck {
    size_t line = 0;
    size_t byte = 0;
    bool utf8 = false;
    // The line (from 1) of the first zero byte, which no text line can
    // carry; 0 when there is none. Found by the same pass.
    size_t zeroByteLine = 0;
};
GbkCheck CheckGbkText(std::string_view text);

// The same check over a file read a line at a time (lines without their line
// ends), for files too large to hold whole.
class GbkLineCheck {
public:
    void Line(std::string_view line);
    GbkCheck Result() const;

private:
    size_t lines_ = 0;
    bool utf8_ = true;         // every line so far is well-formed UTF-8
    bool utf8Chinese_ = false; // a line so far holds Chinese written as UTF-8
    size_t beyondAscii_ = 0;   // first line with a byte beyond ASCII
    GbkCheck notGbk_;          // first line that is not GBK
};

// The check over the file at path, read a line at a time; false when it
// cannot be opened.
bool CheckGbkFile(const std::string& path, GbkCheck& check);

// "FILE line N is not GBK text, it reads as UTF-8; convert the file to GBK",
// or "FILE line N is not GBK text (byte B); convert the file to GBK".
std::string NotGbkMessage(const std::string& file, const GbkCheck& check);

}  // namespace qz
