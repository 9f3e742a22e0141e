// What the storage classes share: their script error numbers and the run's list of temporary
// files.
#pragma once
#include <string>
#include <vector>

#include "lang/interpreter.h"

namespace kestrel {

inline constexpr int kErrEmptyName = 29;        // an empty file or path name
inline constexpr int kErrNoOpenFile = 48;       // a File member that needs an open file
inline constexpr int kErrAccessArgument = 99;   // a Registry access argument that is not one
inline constexpr int kErrNoCurrentKey = 100;    // a Registry member that needs a current key
inline constexpr int kErrValueTypeMismatch = 101;
inline constexpr int kErrUnsupportedValueType = 102;

// Temporary files made for the program (host paths), deleted when the interpreter goes.
class CTemporaryFiles {
public:
    ~CTemporaryFiles();
    void Add(std::string hostPath) { m_paths.push_back(std::move(hostPath)); }

private:
    std::vector<std::string> m_paths;
};
CTemporaryFiles& TemporaryFiles(CInterpretor& x);

}  // namespace kestrel
