// A temporary directory for one test, removed with everything in it when the test ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrel::test {

class TempDir {
public:
    // mkdtemp needs a writable, NUL-terminated buffer, so the pattern is copied into one; it
    // replaces the trailing XXXXXX with a unique suffix and creates the directory.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        m_path = mkdtemp(buf.data());
    }
    // The error_code overload of remove_all keeps the destructor from throwing if removal fails.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file (creating its folders) and returns its path.
    std::string Write(const std::string& name, const std::string& content) const {
        // For a nested name such as "a/b/c.txt", the folders a and a/b are created first.
        std::string full = *this / name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        // Binary mode writes the bytes unchanged, and the temporary stream is flushed and closed
        // when the statement ends.
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }

private:
    std::string m_path;
};

// Returns the whole file as bytes, or an empty string if it cannot be opened.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrel::test
