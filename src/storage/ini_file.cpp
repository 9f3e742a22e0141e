/*
 * Keeps INI files as lines that remember their original text, so serializing returns every
 * untouched line as it was, all with one line ending. IniDocument parses, indexes the first line
 * of each section-and-key pair by folded name and edits lines in place; the functions of `ini`
 * wrap it with a process-wide cache per path guarded by one mutex. Reads parse a file again only
 * when its stat stamp changed; writes run under ReplaceHostFile's lock and reuse the cached
 * document when its text equals the content found under the lock.
 */
#include "storage/ini_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "io/code_page.h"
#include "storage/atomic_file.h"

namespace kestrel {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs; line breaks never reach here from Parse.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Matching double or single quotes are removed: "\"a b\"" gives "a b"; a lone quote or mixed
// quotes stay.
std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) return s.substr(1, s.size() - 2);
    return s;
}

// Parsed names hold no line break, so the newline separates section from key: [Main] with Size
// gives "main\nsize".
std::string IndexKey(std::string_view section, std::string_view key) {
    std::string k = FoldName(section);
    k += '\n';
    k += FoldName(key);
    return k;
}

}  // namespace

// ASCII names are folded here; a single byte of 0x80 or above hands the whole name to
// ProgramLowerCase.
std::string FoldName(std::string_view name) {
    for (char c : name) {
        // Names beyond ASCII fold in the program's code page, as its text methods do.
        if (static_cast<unsigned char>(c) >= 0x80) return ProgramLowerCase(name);
    }
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

// A leading '[' makes a section named by what lies up to the first ']', or to the line's end
// without one: "[ Main ] ; x" gives "Main". Lines starting with ';' or '#', lines without '=' and
// lines with an empty name before '=' stay plain. "Size = \"10\" " gives the key "Size" with the
// value "10"; the full text is kept either way.
IniDocument::Line IniDocument::MakeLine(std::string text) {
    Line line;
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        std::string_view inner = t.substr(1);
        const size_t close = inner.find(']');
        if (close != std::string_view::npos) inner = inner.substr(0, close);
        line.kind = kSection;
        line.name = Trim(inner);
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
        const size_t eq = t.find('=');
        if (eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
            line.kind = kKey;
            line.name = Trim(t.substr(0, eq));
            line.value = Unquote(Trim(t.substr(eq + 1)));
        }
    }
    line.text = std::move(text);
    return line;
}

// Splits at CR, LF or CRLF. The first ending found is used for every line when serializing (CRLF
// when the text has none), and a final ending adds no empty line: "a\nb\n" gives two lines.
void IniDocument::Parse(std::string_view text) {
    m_lines.clear();
    m_lineEnd = "\r\n";
    bool endKnown = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string_view::npos) {
            m_lines.push_back(MakeLine(std::string(text.substr(i))));
            break;
        }
        m_lines.push_back(MakeLine(std::string(text.substr(i, j - i))));
        // CR followed by LF is one ending; a lone CR or a lone LF is one as well.
        size_t endLength = text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n' ? 2 : 1;
        if (!endKnown) {
            m_lineEnd = std::string(text.substr(j, endLength));
            endKnown = true;
        }
        i = j + endLength;
    }
    Reindex();
}

// Every line, the last one included, is followed by the document's line ending.
std::string IniDocument::Serialize() const {
    size_t total = 0;
    for (const Line& line : m_lines) total += line.text.size() + m_lineEnd.size();
    std::string out;
    out.reserve(total);
    for (const Line& line : m_lines) {
        out += line.text;
        out += m_lineEnd;
    }
    return out;
}

// Keys before the first section header are never indexed, so Find does not see them; for a
// repeated section-and-key pair, even under separate headers of the same section, only the first
// line is indexed.
void IniDocument::Reindex() {
    m_index.clear();
    std::string section;  // folded name of the section the lines belong to
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == kSection) {
            section = FoldName(line.name);
            inSection = true;
        } else if (line.kind == kKey && inSection) {
            std::string key = section;
            key += '\n';
            key += FoldName(line.name);
            m_index.emplace(std::move(key), i);  // the first wins
        }
    }
}

// The pointer is into the line list and holds only until the document changes.
const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
    auto it = m_index.find(IndexKey(section, key));
    return it == m_index.end() ? nullptr : &m_lines[it->second].value;
}

// A section with several headers is listed once, in the spelling of its first header.
std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> out;
    std::unordered_map<std::string, bool> seen;
    for (const Line& line : m_lines) {
        if (line.kind == kSection && seen.emplace(FoldName(line.name), true).second) out.push_back(line.name);
    }
    return out;
}

// Every block of the section is visited in file order, so keys under a repeated header are listed
// too, each folded name once.
std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> out;
    std::unordered_map<std::string, bool> seen;
    for (size_t h : SectionHeaders(section)) {
        for (size_t i = h + 1, end = BlockEnd(h); i < end; ++i) {
            const Line& line = m_lines[i];
            if (line.kind == kKey && seen.emplace(FoldName(line.name), true).second) out.push_back(line.name);
        }
    }
    return out;
}

std::vector<size_t> IniDocument::SectionHeaders(std::string_view section) const {
    std::vector<size_t> out;
    const std::string folded = FoldName(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == kSection && FoldName(m_lines[i].name) == folded) out.push_back(i);
    }
    return out;
}

// The index of the next header, or the line count when the block runs to the end.
size_t IniDocument::BlockEnd(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != kSection) ++i;
    return i;
}

// The line is rebuilt as "key=value" in the given spelling. An existing key whose text already
// equals that is left alone and gives false; "Size = 10" set to 10 is rewritten as "Size=10" and
// gives true.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string text(key);
    text += '=';
    text += value;
    auto it = m_index.find(IndexKey(section, key));
    if (it != m_index.end()) {
        if (m_lines[it->second].text == text) return false;
        m_lines[it->second] = MakeLine(std::move(text));
        return true;
    }
    std::vector<size_t> headers = SectionHeaders(section);
    if (!headers.empty()) {
        // After the last line of the section that is not blank, before any blank lines that
        // separate it from the next one.
        const size_t header = headers.front();
        size_t at = BlockEnd(header);
        while (at > header + 1 && Trim(m_lines[at - 1].text).empty()) --at;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(std::move(text)));
        // The lines after the new one moved down by one; the new key is the first of its name.
        for (auto& entry : m_index) {
            if (entry.second >= at) ++entry.second;
        }
        const Line& added = m_lines[at];
        // Indexed only when the built line reads back as this key; a key starting with ';' makes a
        // plain line that Find does not see.
        if (added.kind == kKey && FoldName(added.name) == FoldName(key)) m_index.emplace(IndexKey(section, key), at);
        return true;
    } else {
        // Without the section, a header and the key are appended at the end, and Reindex rebuilds
        // the index.
        m_lines.push_back(MakeLine("[" + std::string(section) + "]"));
        m_lines.push_back(MakeLine(std::move(text)));
    }
    Reindex();
    return true;
}

// Removes every line of the key in every block, walking blocks from last to first and lines from
// bottom to top, so an erase never shifts an index still to be visited.
bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const std::string folded = FoldName(key);
    bool changed = false;
    std::vector<size_t> headers = SectionHeaders(section);
    for (auto h = headers.rbegin(); h != headers.rend(); ++h) {
        for (size_t i = BlockEnd(*h); i > *h + 1; --i) {
            const Line& line = m_lines[i - 1];
            if (line.kind == kKey && FoldName(line.name) == folded) {
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
                changed = true;
            }
        }
    }
    if (changed) Reindex();
    return changed;
}

// Whole blocks go from the last header to the first for the same reason; the result tells whether
// any header was found.
bool IniDocument::DeleteSection(std::string_view section) {
    std::vector<size_t> headers = SectionHeaders(section);
    for (auto h = headers.rbegin(); h != headers.rend(); ++h) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*h),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(BlockEnd(*h)));
    }
    if (!headers.empty()) Reindex();
    return !headers.empty();
}

namespace ini {
namespace {

// Device, inode, size and nanosecond times of a file; any difference means its content may have
// changed.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime = 0;
    int64_t ctime = 0;
    bool operator==(const Stamp&) const = default;
};

// Only regular files get a stamp; a missing file or a folder gives false.
bool StampOf(const std::string& path, Stamp& stamp) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    stamp.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

struct CacheEntry {
    Stamp stamp;
    std::shared_ptr<const IniDocument> document;
    std::string text;  // the content the document was parsed from or written as
};

std::mutex g_mutex;
std::unordered_map<std::string, CacheEntry> g_cache;
constexpr size_t kCacheLimit = 64;

void Remember(const std::string& path, const Stamp& stamp, std::shared_ptr<const IniDocument> document,
              std::string text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // When the cache is full and the path is new, the whole cache is cleared rather than one entry
    // dropped.
    if (g_cache.size() >= kCacheLimit && g_cache.find(path) == g_cache.end()) g_cache.clear();
    g_cache[path] = CacheEntry{stamp, std::move(document), std::move(text)};
}

// For an edit: the cached document of the file when it was parsed from exactly `current`,
// taken out of the cache so that the edit may change it (copied when a reader still holds it);
// else null.
std::shared_ptr<IniDocument> TakeCached(const std::string& path, const std::string& current) {
    std::shared_ptr<const IniDocument> cached;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_cache.find(path);
        // The full text is compared, not the stamp, so reuse depends only on the exact content
        // read under the lock.
        if (it == g_cache.end() || it->second.text != current) return nullptr;
        cached = std::move(it->second.document);
        g_cache.erase(it);
    }
    // A count of 1 means no reader holds the document, so it is edited in place; otherwise a copy
    // is edited and readers keep the old one.
    if (cached.use_count() == 1) return std::const_pointer_cast<IniDocument>(cached);
    return std::make_shared<IniDocument>(*cached);
}

// The parsed file as it is now; an empty document when it is missing or unreadable.
std::shared_ptr<const IniDocument> Load(const std::string& path) {
    Stamp stamp;
    // A missing or non-regular file gives a fresh empty document that is not cached.
    if (!StampOf(path, stamp)) return std::make_shared<IniDocument>();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_cache.find(path);
        // An unchanged stamp hands out the shared cached document without reading the file.
        if (it != g_cache.end() && it->second.stamp == stamp) return it->second.document;
    }
    std::string content;
    auto document = std::make_shared<IniDocument>();
    // A failed read gives an empty document, also not cached.
    if (!ReadHostFile(path, content)) return document;
    document->Parse(content);
    // The stamp taken before reading: if the file changed meanwhile, the next read sees a new one.
    Remember(path, stamp, document, std::move(content));
    return document;
}

// Edits the content found under the file's lock. A file last read or written by this process
// and unchanged since is not parsed again: the cached document of that very content is edited.
bool Edit(const std::string& path, bool create, const std::function<bool(IniDocument&)>& change) {
    std::shared_ptr<IniDocument> document;
    std::string written;
    Stamp unchanged;  // taken under the lock when the edit changed nothing
    bool keepUnchanged = false;
    ReplaceResult result = ReplaceHostFile(path, create, [&](const std::string& current, std::string& next) {
        document = TakeCached(path, current);
        if (document == nullptr) {
            document = std::make_shared<IniDocument>();
            document->Parse(current);
        }
        if (!change(*document)) {
            // Still the document of this content: kept for the next read or edit.
            keepUnchanged = StampOf(path, unchanged);
            written = current;
            return false;
        }
        next = document->Serialize();
        written = next;
        return true;
    });
    if (result == ReplaceResult::kWritten) {
        Stamp stamp;
        // The stamp is taken after the rename, once the lock is gone, and cached together with the
        // written text.
        if (StampOf(path, stamp)) Remember(path, stamp, document, std::move(written));
    } else if (result == ReplaceResult::kUnchanged && keepUnchanged) {
        Remember(path, unchanged, document, std::move(written));
    }
    // kUnchanged counts as success, also when a delete finds no file.
    return result != ReplaceResult::kFailed;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// Section and key are trimmed of spaces and tabs; the value comes back as a copy.
std::optional<std::string> Read(const std::string& hostPath, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    std::shared_ptr<const IniDocument> document = Load(hostPath);
    const std::string* value = document->Find(section, key);
    if (value == nullptr) return std::nullopt;
    return *value;
}

std::vector<std::string> Sections(const std::string& hostPath) { return Load(hostPath)->Sections(); }

std::vector<std::string> Keys(const std::string& hostPath, std::string_view section) {
    return Load(hostPath)->Keys(Trim(section));
}

// Empty names, line breaks in either name, ']' in the section and '=' in the key are refused,
// since the file could not hold them as given.
bool Write(const std::string& hostPath, std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty()) return false;
    if (HasLineBreak(section) || HasLineBreak(key) || section.find(']') != std::string_view::npos) return false;
    if (key.find('=') != std::string_view::npos) return false;
    // The value is cut at its first line break: "a\nb" is stored as "a"; min with the size covers
    // npos.
    value = value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));
    return Edit(hostPath, true, [&](IniDocument& d) { return d.Set(section, key, value); });
}

bool DeleteKey(const std::string& hostPath, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    // Without `create`, a missing file stays missing and the delete reports success.
    return Edit(hostPath, false, [&](IniDocument& d) { return d.DeleteKey(section, key); });
}

bool DeleteSection(const std::string& hostPath, std::string_view section) {
    section = Trim(section);
    return Edit(hostPath, false, [&](IniDocument& d) { return d.DeleteSection(section); });
}

// The next Load parses again; documents already handed out stay valid through their shared
// pointers.
void ClearCache() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cache.clear();
}

}  // namespace ini
}  // namespace kestrel
