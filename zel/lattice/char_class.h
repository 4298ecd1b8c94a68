// Character classes and width conversion of GBK text, and the sentence
// normalisation the lattice is built from: blanks dropped, ASCII letters
// upper-cased, every character made a two-byte full-width one.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zel {

// The normalisation work area and the sentence fields hold this many bytes.
constexpr size_t kSentenceSize = 51200;

// false (out empty) when nothing is left after dropping blanks.
bool NormalizeOneSentence(const char* in, char* out, int size);
// NormalizeOneSentence into this thread's area of kSentenceSize bytes,
// which the next call overwrites; any = its answer.
const char* NormalizedSentence(const char* in, bool* any = nullptr);
// The columns text takes in a normalised sentence: its characters less the
// blanks and control bytes normalisation drops; a single-byte character
// takes a column as a two-byte one does.
int NormalizedColumns(const char* text);
// The characters of text that take those columns, one per column, as text
// writes them (neither widened nor upper-cased).
std::vector<std::string_view> ColumnCharacters(std::string_view text);
// Half width to full width: blank -> A1A1, '$' -> A1E7, '~' -> A1AB, other
// printable ASCII b -> A3 (b + 0x80), the euro sign 0x80 -> A2E3; control bytes and
// 0x7F dropped; two-byte characters copied; a lone lead byte at the end
// dropped. Stops at size - 2 output bytes.
bool Banjiao2Quanjiao(const char* in, char* out, int size);
// Full width to half width: A3A1..A3FE, A1A1, A1E7 and A1AB converted, other
// two-byte characters and single bytes copied; false when the text held a
// byte pair that is not a two-byte character or ended in a lone lead byte.
bool Quanjiao2Banjiao(const char* in, char* out, int size);
// Bytes below 0x80 become A3 (b + 0x80), others are copied one by one, up to
// size / 2 output bytes; returns the byte length of in.
int half2Full(const char* in, char* out, int size);

// The classes of two-byte characters.
enum CharClass : int { kClassNum, kClassEng, kClassPunc, kClassHZ, kClassChar, kCharClassCount };
CharClass CharClassOf(const char* ch);
// "Num", "Eng", "Punc", "HZ" or "Char".
const char* CharClassName(CharClass charClass);
// The name of the class of the two-byte character at ch.
const char* GetCharType(const char* ch);
bool IsBiaoDian(const char* ch);
bool IsBiaodian_QJ(const unsigned char* ch);
bool IsDian_QJ(const unsigned char* ch);
bool IsNotHZ(const unsigned char* ch);
bool IsNumber_QJ(const unsigned char* ch);

// Reverses the order of the two-byte units in place; an odd last byte is
// dropped.
void ReverseSent(char* text);

}  // namespace zel
