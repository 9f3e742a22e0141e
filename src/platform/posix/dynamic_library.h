// Dynamic libraries and calls into them: dlopen and dlsym, and calls made with libffi from a
// list of typed arguments. Knows nothing of the script language: the SharedLibrary class turns
// script values into ForeignArg.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class CDynamicLibrary {
public:
    // Opens the library at a host path (or a bare name for the system's loader). Null on
    // failure, with `error` set to the loader's message.
    static std::unique_ptr<CDynamicLibrary> Open(const std::string& path, std::string& error);
    ~CDynamicLibrary();
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // An exported function, or null. A name in the decorated form of Windows' standard calling
    // convention ("_Name@8") that is not found is looked for as "Name".
    void* Find(std::string_view name) const;

private:
    explicit CDynamicLibrary(void* handle) : m_handle(handle) {}
    void* m_handle;
};

// The candidates for a library named as Windows would name it (bytes as the host has them):
// "x.dll" is also looked for as "x.so" and "libx.so"; a name without an extension also as
// "x.so", "libx.so" and "x.dll"; other names only as they are.
std::vector<std::string> LibraryNameForms(std::string_view name);

struct ForeignArg {
    enum Kind : uint8_t { kInt32, kFloat, kDouble, kPointer } kind = kInt32;
    int32_t i = 0;
    float f = 0;
    double d = 0;
    void* p = nullptr;
};

// Calls `function` with the arguments in order and returns its 32-bit integer result. The
// marshalling itself cannot fail for any list of arguments; what the function does with them is
// its own affair.
int32_t CallForeign(void* function, const std::vector<ForeignArg>& args);

}  // namespace kestrel
