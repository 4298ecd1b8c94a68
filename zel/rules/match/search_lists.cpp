#include "zel/rules/match/search_lists.h"

namespace zel {
namespace {

// Reached through a function: a thread_local in a shared library costs a
// call wherever it is named.
[[gnu::noinline]] std::vector<std::unique_ptr<SearchLists>>& SpareLists() {
    thread_local std::vector<std::unique_ptr<SearchLists>> spare;
    return spare;
}

}  // namespace

LentSearchLists::LentSearchLists() {
    std::vector<std::unique_ptr<SearchLists>>& spare = SpareLists();
    if (spare.empty()) {
        lists_ = std::make_unique<SearchLists>();
        return;
    }
    lists_ = std::move(spare.back());
    spare.pop_back();
}

LentSearchLists::~LentSearchLists() {
    std::vector<std::unique_ptr<SearchLists>>& spare = SpareLists();
    // Lists that cannot be kept are dropped: the next attempt grows its own.
    try {
        spare.push_back(std::move(lists_));
    } catch (...) {
    }
}

}  // namespace zel
