// Ini: settings files of sections and keys. An object remembers a file name; every call reads or
// writes the file itself (storage/ini_file.h keeps reads cheap and writes atomic). A name that
// is not a full path lives in the folder that stands for the Windows directory.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "io/code_page.h"
#include "io/host_path.h"
#include "platform/posix/host_info.h"
#include "storage/atomic_file.h"
#include "storage/ini_file.h"

namespace kestrel {

// Member codes start at 1. kIniSplit comes one past the last member and is handed to kIniClass.
enum IniMember : uint32_t { kOpenFile = 1, kCloseFile, kSetValue, kGetStrValue, kGetIntValue, kDeleteItem, kIniSplit };

// Pairs the class name and each member name with its code. No entry is a constant, so kIniClass
// passes nullptr and 0 for constants.
constexpr MemberEntry kIniTable[] = {
    {kClassIni, "Ini", 0, 0},
    {kOpenFile, "OpenFile", 0, 0},
    {kCloseFile, "CloseFile", 0, 0},
    {kSetValue, "SetValue", 0, 0},
    {kGetStrValue, "GetStrValue", 0, 0},
    {kGetIntValue, "GetIntValue", 0, 0},
    {kDeleteItem, "DeleteItem", 0, 0},
};

// The host path of a settings file name: a full path or one that starts with "." or ".." is
// taken as it stands, any other lives in the Windows directory.
std::string IniHostPath(const std::string& name) {
    // A drive prefix is a letter and a colon, as in "c:\app.ini". TakeName only passes names that
    // Given found non-empty, so name[0] exists.
    const bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    const bool rooted = name[0] == '\\' || name[0] == '/';
    // Dotted names are ".", "..", and anything starting ".\", "./" or "..". So "..\a.ini" is taken
    // as it stands, while ".hidden" goes below the Windows directory.
    const bool dotted = name[0] == '.' && (name.size() == 1 || name[1] == '\\' || name[1] == '/' || name[1] == '.');
    if (drive || rooted || dotted) return ResolveHostPath(name);
    // After the code page conversion, every backslash becomes a slash so the split below sees a
    // single separator. For example, "Sub\App.ini" becomes "Sub/App.ini".
    std::string relative = AnsiToHostName(name);
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    // Below the Windows directory each name that does not exist exactly is matched without
    // regard to case, as everywhere else.
    std::string path = NormaliseHostPath(WindowsDirectory());
    // The bound is <= so the part after the last slash is handled too. When no slash is left, j is
    // the size and i becomes size + 1, which ends the loop.
    size_t i = 0;
    while (i <= relative.size()) {
        size_t j = relative.find('/', i);
        if (j == std::string::npos) j = relative.size();
        std::string part = relative.substr(i, j - i);
        i = j + 1;
        // Empty parts (from "a//b" or a trailing slash) and "." parts add nothing to the path.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." is resolved against the path built so far, so it can climb above the Windows
            // directory.
            path = NormaliseHostPath(path + "/..");
            continue;
        }
        std::string exact = path + "/" + part;
        struct stat st;
        // The directory is scanned only when the exact name is missing. Among several names that
        // match without regard to case, the smallest byte string wins, so the choice does not
        // depend on readdir order. For example, with "Win.ini" and "win.ini" present, "WIN.INI"
        // resolves to "Win.ini".
        if (lstat(exact.c_str(), &st) != 0) {
            if (DIR* dir = opendir(path.c_str())) {
                std::string match;
                while (dirent* entry = readdir(dir)) {
                    std::string_view candidate(entry->d_name);
                    if (EqualNamesNoCase(candidate, part) && (match.empty() || candidate < match)) match = candidate;
                }
                closedir(dir);
                // With no match or an unreadable directory, the name is kept as given, so the path
                // names the file a later write would create.
                if (!match.empty()) exact = path + "/" + match;
            }
        }
        // Each resolved part becomes the base for the next one, so case matching applies at every
        // level of the path.
        path = std::move(exact);
    }
    return path;
}

namespace {

constexpr size_t kStringBuffer = 4096;  // GetStrValue: 4095 bytes and the terminator
constexpr size_t kIntBuffer = 30;       // GetIntValue: the characters converted at most

// Works like atoi: skips leading white space, takes one optional sign, then digits up to the first
// non-digit. For example, "  -42x" gives -42, "abc" gives 0, "3000000000" gives INT32_MAX, and
// "-99999999999" gives INT32_MIN.
int32_t TextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping the magnitude at 2^31 keeps the int64 from overflowing on long digit runs. It
        // also lets "-2147483648" come out exactly.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// Holds only the host path of the file. Every member goes through ini::Read, Write, DeleteKey or
// DeleteSection on each call, so nothing is cached here.
class CIIni final : public CIBaseClassImpl {
public:
    CIIni(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    // The first constructor argument names the file, as it does for OpenFile. Without one the
    // object starts with no file.
    void Construct() override {
        TakeName(0);
        Register();
    }
    void Invoke(uint32_t member) override;

private:
    // A text argument that is present and not empty, or nothing.
    bool Given(int i, std::string& out) {
        CInterpretor& x = *m_interpreter;
        if (i >= x.ArgCount() || x.ArgIsDefault(i)) return false;
        const CValue& a = x.Arg(i);
        if (a.Type() == VALUE_STRING) {
            if (a.StringIsNull()) return false;
            out.assign(a.StringData(), a.StringLength());
        } else {
            out = x.ArgText(i);
        }
        return !out.empty();
    }
    // Clearing first means a missing or empty name leaves the object with no file, even if one was
    // open before.
    void TakeName(int i) {
        std::string name;
        m_file.clear();
        if (Given(i, name)) m_file = IniHostPath(name);
    }
    // Returns nullopt when there is no file, when the section or key is absent or empty, or when
    // ini::Read finds nothing.
    std::optional<std::string> Lookup(std::string& section, std::string& key) {
        if (m_file.empty() || !Given(0, section) || !Given(1, key)) return std::nullopt;
        return ini::Read(m_file, section, key);
    }

    std::string m_file;  // host path; empty: no file
};

// None of these branches raises a script error. A missing file, section or key just returns, and
// Get members then fall back to their default.
void CIIni::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    std::string section, key;
    switch (member) {
        case kOpenFile: TakeName(0); return;
        case kCloseFile: m_file.clear(); return;
        case kSetValue: {
            std::string value;
            // The value must be given, but unlike section and key it is read directly rather than
            // through Given. That means an empty text is written as an empty value.
            if (m_file.empty() || !Given(0, section) || !Given(1, key) || x.ArgIsDefault(2)) return;
            const CValue& v = x.Arg(2);
            if (v.Type() == VALUE_STRING) {
                value.assign(v.StringData(), v.StringLength());
            } else {
                value = x.ArgText(2);
            }
            // Parent directories are made before the write, so "/w/Sub/App.ini" creates "/w/Sub".
            // slash > 0 skips the root for a file directly under "/".
            const size_t slash = m_file.find_last_of('/');
            if (slash != std::string::npos && slash > 0) MakeHostDirectories(m_file.substr(0, slash));
            ini::Write(m_file, section, key, value);
            return;
        }
        case kGetStrValue: {
            std::string fallback;
            // A missing or empty default yields an empty text when the key is not found.
            Given(2, fallback);
            std::optional<std::string> value = Lookup(section, key);
            std::string result = value ? std::move(*value) : std::move(fallback);
            // A result of 4096 bytes or more is cut to 4095.
            if (result.size() >= kStringBuffer) result.resize(kStringBuffer - 1);
            ResultText(x, result);
            return;
        }
        case kGetIntValue: {
            std::string fallback;
            // A missing default counts as "0", so an absent key with no default gives 0.
            if (!Given(2, fallback)) fallback = "0";
            std::optional<std::string> value = Lookup(section, key);
            std::string text = value ? std::move(*value) : std::move(fallback);
            // Only the first 30 characters are converted. For example, 30 spaces followed by "5"
            // convert as all spaces, which gives 0.
            if (text.size() > kIntBuffer) text.resize(kIntBuffer);
            ResultInt(x, TextToInt(text));
            return;
        }
        case kDeleteItem: {
            // With a key, only that key is removed. With no key or an empty one, the whole section
            // goes.
            if (m_file.empty() || !Given(0, section)) return;
            if (Given(1, key)) {
                ini::DeleteKey(m_file, section, key);
            } else {
                ini::DeleteSection(m_file, section);
            }
            return;
        }
        default: return;
    }
}

}  // namespace

// Registers no constants. The factory makes a CIIni for each new object.
extern const ClassDefinition kIniClass = {
    kClassIni, kIniTable, std::size(kIniTable), kIniSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIIni(x, d); },
};

}  // namespace kestrel
