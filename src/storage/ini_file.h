// Settings files of sections and keys ("[Section]", "key=value"), read and written the way
// Windows programs expect: section and key names match without regard to letter case, values
// lose surrounding blanks and one pair of surrounding quotes, and a rewrite keeps every comment,
// blank and unknown line where it was. Names and values are bytes in the program's code page.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

// One parsed file. Lines are kept as they were read; an edit changes only the lines it must.
class IniDocument {
public:
    void Parse(std::string_view text);
    std::string Serialize() const;

    // The value of the first key of that name in a section of that name, or nothing.
    const std::string* Find(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;                      // each name once, file order
    std::vector<std::string> Keys(std::string_view section) const;  // each name once, file order

    // Edits; false when nothing changed.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

private:
    enum Kind : uint8_t { kOther, kSection, kKey };
    struct Line {
        std::string text;   // as in the file, without its line end
        Kind kind = kOther;
        std::string name;   // the section's or key's name, trimmed
        std::string value;  // a key's value, trimmed and unquoted
    };
    static Line MakeLine(std::string text);
    void Reindex();
    // The first line of each block of lines under a header of that name (the header's index).
    std::vector<size_t> SectionHeaders(std::string_view section) const;
    size_t BlockEnd(size_t header) const;

    std::vector<Line> m_lines;
    std::string m_lineEnd = "\r\n";
    std::unordered_map<std::string, size_t> m_index;  // folded "section\nkey" -> line of its first key
};

// What a name means for folded lookups: letters in lower case (beyond ASCII, those of the
// program's code page).
std::string FoldName(std::string_view name);

// Files by host path. Reads go through a cache that holds each parsed file as long as its size
// and modification time stay the same; every write takes the file's lock, edits the content
// found there and replaces the file atomically (storage/atomic_file.h).
namespace ini {

std::optional<std::string> Read(const std::string& hostPath, std::string_view section, std::string_view key);
std::vector<std::string> Sections(const std::string& hostPath);
std::vector<std::string> Keys(const std::string& hostPath, std::string_view section);

// False when the file could not be written. A name holding a line break, or a section name
// holding ']', is refused; a value is cut at its first line break, so that no write can add
// lines of its own to the file.
bool Write(const std::string& hostPath, std::string_view section, std::string_view key, std::string_view value);
bool DeleteKey(const std::string& hostPath, std::string_view section, std::string_view key);
bool DeleteSection(const std::string& hostPath, std::string_view section);

// Forgets every cached file (tests).
void ClearCache();

}  // namespace ini
}  // namespace kestrel
