// A diagnostic print of a JSON tree on standard output.
#pragma once

struct cJSON;

namespace zel {

// Prints the numbers ("name value", the value as an integer) and the texts
// ("name text") of the tree, arrays by index and objects in member order,
// without line breaks; other kinds print nothing. A value without a name
// (an array element, the root) prints an empty name.
void traverse_node(const cJSON* node);
// Parses the text and prints it with traverse_node; nothing when the text
// is no JSON.
void Parse(const char* text);

}  // namespace zel
