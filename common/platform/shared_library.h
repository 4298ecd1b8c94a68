// A shared library opened when a program first needs it rather than when the
// program starts: a library with a long chain of its own dependencies (the
// HTTP client and server) would otherwise be loaded and relocated by every
// run, even by the many runs that never speak HTTP.
#pragma once

#include <dlfcn.h>

#include <string>

namespace qz {

class SharedLibrary {
public:
    // Opens the library by its soname. It stays loaded for the rest of the
    // process: threads it started (a server's) may outlive any owner here.
    explicit SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) error_ = dlerror();
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool ok() const { return handle_ != nullptr && error_.empty(); }
    // Why the library or one of its functions could not be had.
    const std::string& error() const { return error_; }

    // Points fn at the library's function of that name (declared by the
    // library's own header, so the type is the header's). A missing function
    // makes the whole library unusable.
    template <class F>
    void Bind(F*& fn, const char* name) {
        fn = handle_ ? reinterpret_cast<F*>(dlsym(handle_, name)) : nullptr;
        if (handle_ && !fn && error_.empty()) error_ = std::string("no function ") + name;
    }

private:
    void* handle_;
    std::string error_;
};

}  // namespace qz
