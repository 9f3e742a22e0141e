/*
 * Opens shared libraries with dlopen, finds their functions with dlsym, and calls them through
 * libffi, which is itself loaded lazily through g_ffi. Open loads libffi first, so it never
 * returns a library whose functions could not then be called. Find adds a fallback for decorated
 * Windows names, and LibraryNameForms lists file names to try in order. CallForeign builds a
 * libffi call description from ForeignArg values and returns the int32 result, or 0 when libffi is
 * missing or the description cannot be prepared.
 */
#include "platform/posix/dynamic_library.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cctype>

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the libffi library is opened at the first use (platform/lazy_library.h).
#define FFIAPI_FUNCTIONS(X) \
    X(ffi_call) \
    X(ffi_prep_cif) \
    X(ffi_type_double) \
    X(ffi_type_float) \
    X(ffi_type_pointer) \
    X(ffi_type_sint32)
// Each X entry names a libffi symbol that g_ffi-> reaches below under the same name; the ffi_type_
// entries are used as pointers to type descriptors.
KESTREL_LAZY_TABLE(FfiApi, FFIAPI_FUNCTIONS)
CLazyLibrary<FfiApi> g_ffi("the libffi library", {"libffi.so.8"});

}  // namespace
}  // namespace kestrel

namespace kestrel {

std::unique_ptr<CDynamicLibrary> CDynamicLibrary::Open(const std::string& path, std::string& error) {
    if (!g_ffi.Load()) {  // calls into the library need it
        error = g_ffi.Error();
        return nullptr;
    }
    // Clears any earlier message, so the dlerror after a failed dlopen reports this call's error.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = dlerror();
        error = message != nullptr ? message : "the library could not be loaded";
        return nullptr;
    }
    return std::unique_ptr<CDynamicLibrary>(new CDynamicLibrary(handle));
}

// Open only ever constructs the object with a non-null handle, so dlclose always gets a real one.
CDynamicLibrary::~CDynamicLibrary() { dlclose(m_handle); }

void* CDynamicLibrary::Find(std::string_view name) const {
    // An empty name, or one with a NUL that c_str() would cut short, finds nothing.
    if (name.empty() || name.find('\0') != std::string_view::npos) return nullptr;
    const std::string text(name);
    if (void* f = dlsym(m_handle, text.c_str())) return f;
    // "_Name@8": the decoration of the standard calling convention, which no ELF library has.
    const size_t at = text.rfind('@');
    // Example: "_MessageBoxA@16" has at 12 and is retried as "MessageBoxA"; at > 1 needs a name
    // between the underscore and '@', and at + 1 < size needs at least one digit after it.
    if (text[0] == '_' && at != std::string::npos && at > 1 && at + 1 < text.size()) {
        bool digits = true;
        for (size_t i = at + 1; i < text.size(); ++i) digits = digits && std::isdigit(static_cast<unsigned char>(text[i]));
        if (digits) return dlsym(m_handle, text.substr(1, at - 1).c_str());
    }
    return nullptr;
}

std::vector<std::string> LibraryNameForms(std::string_view name) {
    // The name as given always comes first. Example: "sys/foo.DLL" gives "sys/foo.DLL",
    // "sys/foo.so" and "sys/libfoo.so"; "bar" gives "bar", "bar.so", "libbar.so" and "bar.dll".
    std::vector<std::string> forms{std::string(name)};
    const size_t slash = name.find_last_of('/');
    const std::string_view dir = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = file.rfind('.');
    std::string_view stem;
    if (dot == std::string_view::npos) {
        stem = file;
    } else {
        const std::string_view ext = file.substr(dot);
        // OR with 0x20 lowers an ASCII letter, so ".dll", ".DLL" and ".Dll" all match.
        const bool dll = ext.size() == 4 && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'l' && (ext[3] | 0x20) == 'l';
        if (!dll) return forms;
        stem = file.substr(0, dot);
    }
    // A name such as ".dll" has an empty stem and keeps only its own form.
    if (stem.empty()) return forms;
    forms.push_back(std::string(dir) + std::string(stem) + ".so");
    forms.push_back(std::string(dir) + "lib" + std::string(stem) + ".so");
    if (dot == std::string_view::npos) forms.push_back(std::string(dir) + std::string(stem) + ".dll");
    return forms;
}

int32_t CallForeign(void* function, const std::vector<ForeignArg>& args) {
    if (function == nullptr || !g_ffi.Load()) return 0;
    std::vector<ffi_type*> types(args.size());
    // values points into args, so args must stay alive and unchanged until ffi_call returns.
    std::vector<void*> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const ForeignArg& a = args[i];
        switch (a.kind) {
            case ForeignArg::kInt32:
                types[i] = g_ffi->ffi_type_sint32;
                values[i] = const_cast<int32_t*>(&a.i);
                break;
            case ForeignArg::kFloat:
                types[i] = g_ffi->ffi_type_float;
                values[i] = const_cast<float*>(&a.f);
                break;
            case ForeignArg::kDouble:
                types[i] = g_ffi->ffi_type_double;
                values[i] = const_cast<double*>(&a.d);
                break;
            case ForeignArg::kPointer:
                types[i] = g_ffi->ffi_type_pointer;
                values[i] = const_cast<void**>(&a.p);
                break;
        }
    }
    ffi_cif cif;
    // The return type is always sint32 and the ABI the default one, with one argument per
    // ForeignArg.
    if (g_ffi->ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(args.size()), g_ffi->ffi_type_sint32, types.data()) != FFI_OK) {
        return 0;
    }
    // ffi_arg is at least register-wide, as libffi needs for small integer results; the cast keeps
    // the low 32 bits.
    ffi_arg result = 0;
    // With no arguments a null array is passed, not the data pointer of the empty vector.
    g_ffi->ffi_call(&cif, reinterpret_cast<void (*)()>(function), &result, values.empty() ? nullptr : values.data());
    return static_cast<int32_t>(result);
}

}  // namespace kestrel
