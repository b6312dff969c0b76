#pragma once
// A library opened at its first use rather than linked, so that a start that never needs
// it does not map it: its runtime name opened with dlopen, its functions found by name.
// POSIX only; for the *_posix.cpp files of this layer.
#include <dlfcn.h>

#include <string>

namespace platform::shared_library {

// The library named `soname`, or null with `error` saying why.
inline void* open(const char* soname, std::string& error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : soname;
    }
    return library;
}

// The function `name` of `library` into `function`; false with `error` saying why.
template <typename F>
bool look_up(void* library, const char* name, F& function, std::string& error) {
    dlerror();
    void* found = dlsym(library, name);
    if (found == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : std::string("нет функции ") + name;
        return false;
    }
    function = reinterpret_cast<F>(found);
    return true;
}

}  // namespace platform::shared_library
