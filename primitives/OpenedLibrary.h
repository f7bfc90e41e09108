#pragma once

#include <dlfcn.h>

// A shared library opened when it is first needed instead of with the program, and kept
// open for the rest of the process: the libraries opened this way start threads and keep
// state of their own, which closing them would pull away. The framework's DynamicLibrary
// closes its library when it goes, hence this.
class OpenedLibrary
{
public:
    explicit OpenedLibrary (const char* fileName) noexcept : handle (::dlopen (fileName, RTLD_NOW | RTLD_LOCAL)) {}

    OpenedLibrary (const OpenedLibrary&) = delete;
    OpenedLibrary& operator= (const OpenedLibrary&) = delete;

    bool isOpen() const noexcept { return handle != nullptr; }

    // Sets the function to the library's symbol of that name (null when the library or the
    // symbol is missing); whether it was found.
    template <typename Function>
    bool find (Function& function, const char* name) const noexcept
    {
        function = handle != nullptr ? reinterpret_cast<Function> (::dlsym (handle, name)) : nullptr;
        return function != nullptr;
    }

private:
    void* handle;
};
