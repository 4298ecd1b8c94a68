// The escapes of rule-action text in a compiled network: the compiler writes
// the characters that the rule syntax reserves as a backslash and a stand-in,
// and the engine turns them back before the action runs. The compiler's
// check of an action's Lua reads the text the engine will run.
#pragma once

#include <string>

namespace zel {

// The character a backslash and c stand for, or 0 when the backslash is
// kept: & * - / ! < > @ _ ` | give " { + ~ # [ ] line break ? $ } in turn.
char DecodedActionEscape(char c);

// text with every escape decoded and appended to out. A two-byte GBK
// character is stepped over whole: its second byte may be a backslash.
void AppendDecodedAction(const std::string& text, std::string& out);

}  // namespace zel
