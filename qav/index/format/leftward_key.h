// The key a text of a Chinese query is compared with in left contexts. A left
// context is its words' texts, nearest first, each reversed two bytes at a
// time from the word's own beginning with an odd last byte dropped. Which
// bytes of the text end up in one pair therefore depends on where the
// corpus's words begin inside it, or before it (where dots or a longer word
// take the rest of a word), which the query does not know: a key made from
// one guess of those words misses the records of every other.
#pragma once

#include <string>
#include <string_view>

namespace qav {

class CWordList;
class WordEndings;

// What every way of making the text's end out of words of the list reads in
// a left context: the longest beginning they share, so that every record
// whose words end with the text begins with it. Blanks are left out of the
// text, as corpus words hold none.
std::string LeftwardTextKey(std::string_view text, const CWordList& words, const WordEndings& endings);

}  // namespace qav
