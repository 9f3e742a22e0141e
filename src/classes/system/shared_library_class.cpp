/*
 * Gives scripts a SharedLibrary object that holds at most one loaded dynamic library and calls
 * functions it exports. Load takes a pack element, given by number or by an element path, or a
 * file name. An element's bytes are written to a new temporary file, which is opened from there
 * and deleted on Unload. Hold is the only place where a newly opened library replaces the held
 * one, so a failed load leaves the previous library in place. CallFunction marshals the script
 * arguments after the function name and signature into foreign arguments, one signature character
 * for each.
 */
#include "classes/system/shared_library_class.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "classes/core/binary_class.h"
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/system/class_helpers.h"
#include "io/code_page.h"
#include "io/file.h"
#include "io/host_path.h"
#include "pack/element.h"
#include "platform/posix/host_info.h"

namespace kestrel {

// Member numbers run from 1, and kSharedLibrarySplit follows the last member in the class
// definition.
enum SharedLibraryMember : uint32_t { kLoad = 1, kUnload, kCallFunction, kIsLoaded, kSharedLibrarySplit };

constexpr uint32_t kClassSharedLibrary = 40;

constexpr MemberEntry kSharedLibraryTable[] = {
    {kClassSharedLibrary, "SharedLibrary", 0, 0},
    {kLoad, "Load", 0, 0},
    {kUnload, "Unload", 0, 0},
    {kCallFunction, "CallFunction", 0, 0},
    {kIsLoaded, "IsLoaded", 0, 0},
};

extern const ClassDefinition kSharedLibraryClass = {
    kClassSharedLibrary, kSharedLibraryTable, std::size(kSharedLibraryTable), kSharedLibrarySplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CISharedLibrary(x, d); },
};

namespace {

// True only for an existing regular file. An empty path or a directory answers false, so the
// candidate loop in LoadFile skips it.
bool IsFile(const std::string& hostPath) {
    struct stat st;
    return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name carries a folder or drive when it has any '/' or '\\', or ':' as its second character, as
// in "C:helper". Such a name is tried only where it points.
bool HasFolder(std::string_view name) {
    return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
           (name.size() >= 2 && name[1] == ':');
}

}  // namespace

// Unload also deletes the temporary file of a pack library.
CISharedLibrary::~CISharedLibrary() { Unload(); }

void CISharedLibrary::Construct() {
    CInterpretor& x = *m_interpreter;
    Register();
    // Without arguments the object starts empty; with any, the first argument is loaded as by a
    // Load call.
    if (x.ArgCount() > 0) Load();
}

void CISharedLibrary::Hold(std::unique_ptr<CDynamicLibrary> library, std::string temporaryPath) {
    // Unload runs only once the new library is open, and it deletes the previous temporary file,
    // if there is one.
    Unload();
    m_library = std::move(library);
    m_temporaryPath = std::move(temporaryPath);
}

void CISharedLibrary::Unload() {
    // The library is closed before its file is deleted.
    m_library.reset();
    if (!m_temporaryPath.empty()) {
        unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
}

// Answers 1 when a library was loaded and 0 otherwise. A number always names a pack element. A
// text names an element only when it contains "://" and resolves to a binary element; otherwise it
// is a file name.
int32_t CISharedLibrary::Load() {
    CInterpretor& x = *m_interpreter;
    RequireCount(x, 1);
    const CValue& source = x.Arg(0);
    switch (source.Type()) {
        case VALUE_INTEGER:
        case VALUE_FLOAT: {
            CElement* element = BinaryElementOf(x, source);
            return element != nullptr ? LoadElement(*element) : 0;
        }
        case VALUE_STRING: {
            const std::string name = source.StringData();
            if (name.empty()) return 0;
            // An element path ("Main://Binary Data/helper") names a library carried in the pack.
            if (name.find("://") != std::string::npos) {
                // A text with "://" that names no binary element falls through to the file search.
                if (CElement* element = BinaryElementOf(x, source)) return LoadElement(*element);
            }
            return LoadFile(name);
        }
        // A default argument loads nothing.
        case VALUE_DEFAULT: return 0;
        default: Raise(kErrArgumentType);
    }
}

int32_t CISharedLibrary::LoadElement(CElement& element) {
    std::vector<uint8_t> data;
    if (!ReadElementData(element, data)) return 0;
    std::string name;
    // An answer of 0xFFFFFFFF is taken as failure to make the temporary file.
    if (MakeTempFileName(nullptr, "DLL", name, "DLL", true, 0) == 0xFFFFFFFFu) return 0;
    const std::string host = ResolveHostPath(name);
    chmod(host.c_str(), 0600);  // private to the user until it goes
    FileHandle file = OpenFile(name, kOpenWrite);
    // A file that did not open or a short write leaves written false, and then the library is not
    // opened.
    bool written = file != kInvalidFile && WriteExact(file, data.data(), static_cast<uint32_t>(data.size())) == kOk;
    if (file != kInvalidFile) CloseFile(file);
    std::string error;
    std::unique_ptr<CDynamicLibrary> library = written ? CDynamicLibrary::Open(host, error) : nullptr;
    if (!library) {
        // The file is removed whether writing it or opening it failed.
        unlink(host.c_str());
        return 0;  // the library already held stays
    }
    Hold(std::move(library), host);
    return 1;
}

// Candidates are tried in order, and the first regular file that opens wins. For a name without a
// folder the order goes form by form, each form beside the program first and then in the library
// folder.
int32_t CISharedLibrary::LoadFile(const std::string& name) {
    std::string error;
    std::vector<std::string> candidates;
    if (HasFolder(name)) {
        for (const std::string& form : LibraryNameForms(name)) candidates.push_back(ResolveHostPath(form));
    } else {
        // Beside the program, then in the folder of installed libraries, then wherever the
        // system's loader looks.
        std::vector<std::string> folders;
        // An empty application directory adds no folder.
        if (!m_interpreter->ApplicationDirectory().empty()) folders.push_back(m_interpreter->ApplicationDirectory());
        folders.push_back(SystemLibraryDirectory());
        for (const std::string& form : LibraryNameForms(name)) {
            for (const std::string& folder : folders) {
                candidates.push_back(ResolveHostPath(HostPathToProgram(folder) + "/" + form));
            }
        }
    }
    for (const std::string& path : candidates) {
        if (!IsFile(path)) continue;
        if (std::unique_ptr<CDynamicLibrary> library = CDynamicLibrary::Open(path, error)) {
            Hold(std::move(library), "");
            return 1;
        }
    }
    // Only bare names reach the system loader's own search, with each form passed without a
    // folder.
    if (!HasFolder(name)) {
        for (const std::string& form : LibraryNameForms(name)) {
            if (std::unique_ptr<CDynamicLibrary> library = CDynamicLibrary::Open(AnsiToHostName(form), error)) {
                Hold(std::move(library), "");
                return 1;
            }
        }
    }
    return 0;
}

// Answers the foreign call's result, or 0 when no library is held or the name is not exported. The
// first argument must be text, and the second must be a signature text or default.
int32_t CISharedLibrary::CallFunction() {
    CInterpretor& x = *m_interpreter;
    if (!m_library) return 0;
    if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
    void* function = m_library->Find(x.Arg(0).StringData());
    if (function == nullptr) return 0;
    std::string signature;
    if (ArgIsText(x, 1)) {
        signature = x.Arg(1).StringData();
    } else if (!x.ArgIsDefault(1)) {
        Raise(kErrArgumentType);
    }
    std::vector<ForeignArg> args;
    std::vector<std::vector<char>> texts;  // the texts passed, alive until the call returns
    // At most one text is added for each argument, so this reserve keeps the list from growing
    // while pointers into its texts are held.
    texts.reserve(static_cast<size_t>(x.ArgCount()));
    for (int i = 2; i < x.ArgCount(); ++i) {
        const size_t position = static_cast<size_t>(i - 2);
        // Signature character k describes script argument k + 2: with "SI", argument 2 goes as a
        // text pointer and argument 3 as a 32-bit integer. A default argument, or one past the
        // signature's end, is not passed, and later arguments move up one place in the native
        // call.
        if (x.ArgIsDefault(i) || position >= signature.size()) continue;
        ForeignArg a;
        switch (std::toupper(static_cast<unsigned char>(signature[position]))) {
            case 'B': {
                a.kind = ForeignArg::kPointer;
                auto* binary = x.Arg(i).IsObjectOfClass(kClassBinary) ? static_cast<CIBinary*>(x.Arg(i).Object()) : nullptr;
                // A Binary object passes a pointer to its bytes, which the function may change.
                // Any other value, or an empty Binary, passes a null pointer.
                a.p = binary != nullptr && !binary->Data().empty() ? binary->MutableData().data() : nullptr;
                break;
            }
            case 'D':
                a.kind = ForeignArg::kDouble;
                a.d = x.ArgDouble(i);
                break;
            case 'F':
                a.kind = ForeignArg::kFloat;
                a.f = x.ArgFloat(i);
                break;
            case 'I':
                a.kind = ForeignArg::kInt32;
                a.i = x.ArgInt(i);
                break;
            case 'S': {
                const char* text = x.ArgText(i);
                std::string_view view = text != nullptr ? text : "";
                texts.emplace_back(view.begin(), view.end());
                // Each text is copied with a terminating zero, so the pointer is a C string that
                // lives until CallForeign returns.
                texts.back().push_back('\0');
                a.kind = ForeignArg::kPointer;
                a.p = texts.back().data();
                break;
            }
            default: continue;  // a character the signature does not know: not passed
        }
        args.push_back(a);
    }
    return CallForeign(function, args);
}

void CISharedLibrary::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kLoad: ResultInt(x, Load()); return;
        case kUnload: Unload(); return;
        case kCallFunction: ResultInt(x, CallFunction()); return;
        case kIsLoaded: ResultInt(x, m_library ? 1 : 0); return;
        default: CIBaseClassImpl::Invoke(member); return;
    }
}

}  // namespace kestrel
