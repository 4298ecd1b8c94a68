// Objects a host holds through the handles of the exported functions. A
// handle is a number that the process never gives twice (no address), so
// that a handle already ended, or one the library never gave, finds nothing
// even after a new object takes the freed memory of the old one. Every
// table draws from one count: a handle of one kind is never a live handle
// of another.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace zel {

// The next handle number of the process, from 1 on; never null, never
// repeated (a 64-bit count does not wrap).
uintptr_t NextHandleNumber();

template <typename T>
class LiveHandles {
public:
    // Hands out a new handle; the object lives until Take.
    void* Add(std::unique_ptr<T> object) {
        const uintptr_t number = NextHandleNumber();
        std::unique_lock<std::shared_mutex> hold(mutex_);
        live_[number] = std::move(object);
        return reinterpret_cast<void*>(number);
    }

    // The live object of handle; null for null, ended and unknown handles.
    T* Find(void* handle) const {
        if (!handle) return nullptr;
        std::shared_lock<std::shared_mutex> hold(mutex_);
        const auto found = live_.find(reinterpret_cast<uintptr_t>(handle));
        return found == live_.end() ? nullptr : found->second.get();
    }

    // Takes the object out of the table; null when it was not live.
    std::unique_ptr<T> Take(void* handle) {
        std::unique_lock<std::shared_mutex> hold(mutex_);
        const auto found = live_.find(reinterpret_cast<uintptr_t>(handle));
        if (found == live_.end()) return nullptr;
        std::unique_ptr<T> object = std::move(found->second);
        live_.erase(found);
        return object;
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<uintptr_t, std::unique_ptr<T>> live_;
};

}  // namespace zel
