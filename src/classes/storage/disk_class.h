// Disk: the singleton of paths, files, directories and drives (class code 3). It holds the last
// operating-system error of disk operations, which File objects also report through it. What a
// script sees on this host (drives, drive types, short names) is in docs/storage.md.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/object.h"

namespace kestrel {

class CIDisk final : public CIBaseClassImpl {
public:
    CIDisk(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return true; }

    uint32_t LastError() const { return m_lastError; }
    void SetLastError(uint32_t code) { m_lastError = code; }

private:
    void ListFiles();
    void ListDrives();
    void CopyOrAppend(bool append);
    void CreateTemporaryFile();
    void LongOrShortPath(bool shortForm);
    void ResultNames(const std::vector<std::string>& names);

    uint32_t m_lastError = 0;
    uint32_t m_nameCount = 0;
};

// Stores an operating-system error in the Disk singleton of the interpreter (when there is one).
void StoreDiskError(CInterpretor& x, uint32_t code);
// The same from errno after a failed call on a host path (null: the path's folder is unknown).
void StoreDiskErrno(CInterpretor& x, int error, const std::string* hostPath);

// A host path in the form scripts see: drive, backslashes, the program's code page.
std::string ScriptPathOf(const std::string& hostPath);

// Orders listed paths: component by component without regard to case; where one path ends and
// the other goes on into a folder, the one that ends comes first.
bool ListedPathLess(std::string_view a, std::string_view b);

}  // namespace kestrel
