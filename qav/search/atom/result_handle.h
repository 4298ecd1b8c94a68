// The numbers by which a query program names the results of its search.
#pragma once

#include <cstdint>

namespace qav {

// A number never given before in the process. A result slot takes a new one
// for each result it holds, so that a number kept past its result never
// names the slot's next result, and one search's numbers name none of
// another's slots. The numbers start
// at 2^32, apart from the small counts programs pass, stay below 2^53 (exact
// as a Lua float as well) and tell nothing of where anything lies in memory.
uint64_t NewResultHandle();

// Whether NewResultHandle has given the number: a number that is no handle
// (a count, say) is told from a handle kept past its result.
bool IsGivenResultHandle(uint64_t number);

}  // namespace qav
