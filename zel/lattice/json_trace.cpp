/*
 * Prints a JSON text's tree for diagnosis: Parse owns the parsed tree only while traverse_node
 * walks it depth-first, children in list order.
 */
#include "zel/lattice/json_trace.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <memory>

namespace zel {

void traverse_node(const cJSON* node) {
    if (!node) return;
    const char* name = node->string ? node->string : "";
    if (cJSON_IsNumber(node)) {
        std::printf("%s %d", name, node->valueint);
    } else if (cJSON_IsString(node)) {
        std::printf("%s %s", name, node->valuestring);
    } else if (cJSON_IsArray(node) || cJSON_IsObject(node)) {
        for (const cJSON* child = node->child; child; child = child->next) traverse_node(child);
    }
}

void Parse(const char* text) {
    if (!text) return;
    // The tree is freed with cJSON_Delete on return; a failed parse gives null, which
    // traverse_node ignores.
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(text), cJSON_Delete);
    traverse_node(json.get());
}

}  // namespace zel
