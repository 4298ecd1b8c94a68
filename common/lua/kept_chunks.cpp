#include "common/lua/kept_chunks.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace qz {

namespace {

// What the kept byte code and its keys may hold in all; past it everything
// kept is dropped together, so that texts that came once (from a client)
// do not pile up.
constexpr size_t kKeptBytes = size_t{16} << 20;

struct KeptChunks {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> byKey;  // name, NUL, text -> byte code
    size_t bytes = 0;
};

// Never destroyed: a thread may still load a chunk while the process ends.
KeptChunks& Kept() {
    static KeptChunks& kept = *new KeptChunks;
    return kept;
}

// lua_dump's writer: appends to a string; no exception may cross into Lua.
int AppendByteCode(lua_State*, const void* bytes, size_t size, void* code) {
    try {
        static_cast<std::string*>(code)->append(static_cast<const char*>(bytes), size);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

}  // namespace

int LoadKeptChunk(lua_State* L, const char* text, size_t length, const char* name) {
    KeptChunks& kept = Kept();
    std::string key, code;
    try {
        key.reserve(std::strlen(name) + 1 + length);
        key.append(name).push_back('\0');
        key.append(text, length);
        std::lock_guard<std::mutex> hold(kept.mutex);
        const auto found = kept.byKey.find(key);
        if (found != kept.byKey.end()) code = found->second;
    } catch (const std::bad_alloc&) {
        return luaL_loadbufferx(L, text, length, name, "t");
    }
    if (!code.empty()) return luaL_loadbufferx(L, code.data(), code.size(), name, "b");
    const int status = luaL_loadbufferx(L, text, length, name, "t");
    if (status != LUA_OK) return status;
    try {
        if (lua_dump(L, AppendByteCode, &code, 0) != 0 || code.empty()) return status;
        const size_t bytes = key.size() + code.size();
        std::lock_guard<std::mutex> hold(kept.mutex);
        if (kept.bytes + bytes > kKeptBytes) {
            kept.byKey.clear();
            kept.bytes = 0;
        }
        if (bytes <= kKeptBytes && kept.byKey.emplace(std::move(key), std::move(code)).second) kept.bytes += bytes;
    } catch (const std::bad_alloc&) {
        // Not kept: the next state compiles the text again.
    }
    return status;
}

}  // namespace qz
