// Settings files of any bytes: parsing, the lookups and every edit must neither crash nor lose
// lines. The first bytes choose a section and key to look up and change; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/ini_file.h"
#include "storage/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t cut = std::min<size_t>(all.size(), 16);
    std::string_view head = all.substr(0, cut);
    std::string_view text = all.substr(cut);
    std::string_view section = head.substr(0, head.size() / 2);
    std::string_view key = head.substr(head.size() / 2);

    kestrel::IniDocument document;
    document.Parse(text);
    const std::string once = document.Serialize();
    kestrel::IniDocument again;
    again.Parse(once);
    if (again.Serialize() != once) __builtin_trap();  // a rewrite is stable

    (void)document.Find(section, key);
    (void)document.Sections();
    (void)document.Keys(section);
    if (section.find_first_of("\r\n]") == std::string_view::npos && key.find_first_of("\r\n=") == std::string_view::npos &&
        !section.empty() && !key.empty() && section.find_first_not_of(" \t") != std::string_view::npos &&
        key.find_first_not_of(" \t") != std::string_view::npos && key[0] != ';' && key[0] != '#' && key[0] != '[' &&
        section == std::string_view(section).substr(0) && key.front() != ' ' && key.back() != ' ' &&
        key.front() != '\t' && key.back() != '\t' && section.front() != ' ' && section.back() != ' ' &&
        section.front() != '\t' && section.back() != '\t') {
        document.Set(section, key, "value");
        const std::string* found = document.Find(section, key);
        if (found == nullptr || *found != "value") __builtin_trap();  // a key set is found
    }
    document.DeleteKey(section, key);
    if (document.Find(section, key) != nullptr) __builtin_trap();
    document.DeleteSection(section);
    (void)kestrel::WildcardMatch(section, key);
    (void)kestrel::FileNameMatches(key, text.substr(0, 512));
    return 0;
}
