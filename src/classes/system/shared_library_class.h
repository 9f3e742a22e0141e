// SharedLibrary: loads a dynamic library (a file, or a binary element of the pack written to a
// private temporary file) and calls its exported functions with arguments marshalled from
// script values by a signature text, through libffi (platform/posix/dynamic_library.h).
#pragma once
#include <memory>
#include <string>

#include "lang/object.h"
#include "platform/posix/dynamic_library.h"

namespace kestrel {

class CElement;

class CISharedLibrary final : public CIBaseClassImpl {
public:
    CISharedLibrary(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    ~CISharedLibrary() override;
    void Construct() override;
    void Invoke(uint32_t member) override;

    bool IsLoaded() const { return m_library != nullptr; }
    const std::string& TemporaryPath() const { return m_temporaryPath; }

private:
    int32_t Load();
    int32_t LoadElement(CElement& element);
    int32_t LoadFile(const std::string& name);
    // Holds a library that has loaded: only now is the previous one let go.
    void Hold(std::unique_ptr<CDynamicLibrary> library, std::string temporaryPath);
    void Unload();
    int32_t CallFunction();

    std::unique_ptr<CDynamicLibrary> m_library;
    std::string m_temporaryPath;  // host path of the file a pack library was written to
};

}  // namespace kestrel
