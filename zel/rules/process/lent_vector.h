// An empty list in room lent from the thread's last user of the same kind:
// a rule run or an entry attachment happens for every sentence, and a list
// grown afresh each time spent more on its memory than on its contents.
#pragma once

#include <vector>

namespace zel {

// Empty when the thread's spare list is already lent out, as it is to a run
// that an action starts inside another run.
template <typename T>
class LentVector {
public:
    LentVector() { items.swap(Spare()); }
    ~LentVector() {
        items.clear();
        items.swap(Spare());
    }
    LentVector(const LentVector&) = delete;
    LentVector& operator=(const LentVector&) = delete;

    std::vector<T> items;

private:
    // Reached through a function: a thread_local in a shared library costs
    // a call wherever it is named.
    [[gnu::noinline]] static std::vector<T>& Spare() {
        thread_local std::vector<T> spare;
        return spare;
    }
};

}  // namespace zel
