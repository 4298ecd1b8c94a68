// The refusal of a query holding a character that GBK, the code page of
// every corpus, has no form for. Converted to GBK such a character would be
// dropped or become a blank: the query would ask something else than its
// writer wrote, and a translation error would point at another character.
#pragma once

#include <string>
#include <string_view>

namespace qav {

// A JSON error that names the first character of the UTF-8 query without a
// GBK form and its place in the query (characters from 1, as written), with
// that place as "position"; empty when every character has a form. A byte
// that begins no UTF-8 sequence counts as one character.
std::string RefuseCharactersOutsideGbk(std::string_view utf8Query);

}  // namespace qav
