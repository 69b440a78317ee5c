#pragma once

#include <dlfcn.h>

namespace harbex {

// A shared library opened when it is first needed instead of linked: the dynamic
// linker loads a linked library, and every library it brings, before `main`. Once
// opened it stays open for the rest of the program (its functions are kept).
class RuntimeLibrary {
public:
    explicit RuntimeLibrary(const char* soname) : handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

    // Points `function` at the library's function `name` (null when it has none).
    template <class Function>
    void bind(Function*& function, const char* name) {
        function = handle ? reinterpret_cast<Function*>(::dlsym(handle, name)) : nullptr;
        missing = missing || !function;
    }
    // Whether the library opened and had every function bound.
    bool complete() const { return handle && !missing; }

private:
    void* handle;
    bool missing = false;
};

} // namespace harbex
