// The Lua state a search object runs query programs in.
#pragma once

struct lua_State;

namespace qav {

class CBMSearch;
class CQAVSearch;

// A state with the standard libraries, the query functions (the table,
// math and utf8 libraries and the functions made when a program first reads
// them), search in its search slot (structured engine) and the query
// sandbox; null when no state can be made. Given to CQAVSearch as its state
// maker. It is the thread's prepared state, as it was prepared whatever
// programs ran in it before (common/lua/lua_state_template.h), unless that
// is out; then a new one.
lua_State* NewQueryState(CQAVSearch* search);
// The same for a full-text search object; the caller closes the state.
lua_State* NewFullTextQueryState(CBMSearch* search);

}  // namespace qav
