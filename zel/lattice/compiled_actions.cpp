#include "zel/lattice/compiled_actions.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace zel {

namespace {

// What the kept forms and their texts may hold in all; past it they are
// dropped together, so that texts that came once do not pile up.
constexpr size_t kKeptBytes = size_t{16} << 20;

struct KeptForms {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> byText;
    size_t bytes = 0;
};

KeptForms& Kept() {
    static KeptForms kept;
    return kept;
}

// lua_dump's writer: appends to a string; no exception may cross into Lua.
int AppendForm(lua_State*, const void* bytes, size_t size, void* form) {
    try {
        static_cast<std::string*>(form)->append(static_cast<const char*>(bytes), size);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

}  // namespace

int LoadActionChunk(lua_State* L, const char* code) {
    const size_t length = std::strlen(code);
    KeptForms& kept = Kept();
    std::string form;
    try {
        std::lock_guard<std::mutex> hold(kept.mutex);
        const auto found = kept.byText.find(std::string(code, length));
        if (found != kept.byText.end()) form = found->second;
    } catch (const std::bad_alloc&) {
        form.clear();
    }
    if (!form.empty()) return luaL_loadbufferx(L, form.data(), form.size(), "=action", "b");
    const int status = luaL_loadbufferx(L, code, length, "=action", "t");
    if (status != LUA_OK) return status;
    try {
        // With its line information: errors still name the action's line.
        if (lua_dump(L, AppendForm, &form, 0) != 0 || form.empty()) return status;
        std::lock_guard<std::mutex> hold(kept.mutex);
        const size_t bytes = form.size() + length;
        if (kept.bytes + bytes > kKeptBytes) {
            kept.byText.clear();
            kept.bytes = 0;
        }
        if (bytes <= kKeptBytes && kept.byText.emplace(std::string(code, length), std::move(form)).second)
            kept.bytes += bytes;
    } catch (const std::bad_alloc&) {
        // Not kept: the next state compiles the text again.
    }
    return status;
}

}  // namespace zel
