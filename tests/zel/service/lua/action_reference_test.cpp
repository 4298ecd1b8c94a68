// docs/rule-actions.md is the reference of the functions rule actions call:
// it must name every registered name, and nothing else.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/service/lua/regist_func.h"

namespace {

// The function behind every global of a state that holds nothing but the
// registered names.
std::map<std::string, const void*> RegisteredFunctions() {
    lua_State* L = luaL_newstate();
    zel::RegistFunc(L);
    std::map<std::string, const void*> functions;
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
            functions[lua_tostring(L, -2)] = reinterpret_cast<const void*>(lua_tocfunction(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    return functions;
}

struct Entry {
    std::vector<std::string> names;  // from the heading, in order
    std::string body;                // up to the next heading
};

// Every "### `Name`, `Alias`" section of the reference.
std::vector<Entry> ReferenceEntries() {
    std::istringstream guide(qztest::ReadFile(qztest::DataDir() + "/../../docs/rule-actions.md"));
    std::vector<Entry> entries;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("#", 0) == 0) {
            if (line.rfind("### ", 0) != 0) continue;
            entries.emplace_back();
            // The names are the texts between back quotes.
            for (size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
                const size_t close = line.find('`', open + 1);
                if (close == std::string::npos) break;
                entries.back().names.push_back(line.substr(open + 1, close - open - 1));
                open = close + 1;
            }
        } else if (!entries.empty()) {
            entries.back().body += line + "\n";
        }
    }
    return entries;
}

TEST(ActionReference, NamesEveryRegisteredFunctionAndNothingElse) {
    const std::map<std::string, const void*> registered = RegisteredFunctions();
    ASSERT_EQ(registered.size(), 88u);
    std::set<std::string> documented;
    for (const Entry& entry : ReferenceEntries()) {
        ASSERT_FALSE(entry.names.empty());
        EXPECT_NE(entry.body.find("```lua\n"), std::string::npos) << entry.names[0] << " has no example";
        for (const std::string& name : entry.names) {
            EXPECT_TRUE(documented.insert(name).second) << name << " has two entries";
            EXPECT_EQ(registered.count(name), 1u) << name << " is documented but not registered";
        }
    }
    for (const auto& [name, function] : registered) {
        EXPECT_EQ(documented.count(name), 1u) << name << " is registered but not documented";
        // An alias is documented in the heading of the name it shares its
        // function with, so a reader finds all names of a function together.
        for (const Entry& entry : ReferenceEntries()) {
            bool here = false, sibling = false;
            for (const std::string& other : entry.names) {
                here = here || other == name;
                sibling = sibling || (other != name && registered.count(other) && registered.at(other) == function);
            }
            if (sibling) {
                EXPECT_TRUE(here) << name << " is not beside its alias in \"" << entry.names[0] << "\"";
            }
        }
    }
}

}  // namespace
